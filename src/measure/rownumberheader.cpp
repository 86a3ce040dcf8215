#include "measure/rownumberheader.h"

#include <QEvent>

RowNumberHeader::RowNumberHeader(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
}

QSize RowNumberHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (!model())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const qsizetype length = model()->headerData(logicalIndex, orientation()).toString().size();
    auto it = m_sizeByLength.constFind(length);
    if (it == m_sizeByLength.constEnd())
        it = m_sizeByLength.insert(length, QHeaderView::sectionSizeFromContents(logicalIndex));
    return it.value();
}

void RowNumberHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizeByLength.clear();
    QHeaderView::changeEvent(event);
}
