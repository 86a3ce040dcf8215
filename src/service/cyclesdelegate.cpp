/*
 * Lets the base delegate build the cell editor, then limits it to a range symmetric about zero.
 */
#include "service/cyclesdelegate.h"

#include "service/testtemplateloader.h"

#include <QSpinBox>

QWidget *CyclesDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Any other editor, or null, fails the cast and passes through unbounded.
    if (auto *spinBox = qobject_cast<QSpinBox *>(editor))
        spinBox->setRange(-TestTemplateLoader::MaxCycles, TestTemplateLoader::MaxCycles);
    return editor;
}
