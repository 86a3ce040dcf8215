#ifndef CYCLESDELEGATE_H
#define CYCLESDELEGATE_H

#include <QStyledItemDelegate>

// The editor of a "Cycles" cell of the device test table: a whole number
// within the bounds a test template may give, so that no count the run
// cannot take (its absolute value) is ever typed in.
class CyclesDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

#endif // CYCLESDELEGATE_H
