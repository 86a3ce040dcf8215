#ifndef ROWNUMBERHEADER_H
#define ROWNUMBERHEADER_H

#include <QHash>
#include <QHeaderView>

// The row numbers beside a table that grows by a row a second. A plain
// header measures the texts of its first and last hundred rows each time a
// row is added; this one measures a row number once for each number of
// digits (digits are as wide as each other), until its font or style
// changes.
class RowNumberHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit RowNumberHeader(QWidget *parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent *event) override;

private:
    mutable QHash<qsizetype, QSize> m_sizeByLength;
};

#endif // ROWNUMBERHEADER_H
