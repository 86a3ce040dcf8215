#ifndef ROWNUMBERHEADER_H
#define ROWNUMBERHEADER_H

#include <QHash>
#include <QHeaderView>
#include <QList>

// The row numbers beside a table that grows by a row a second. A plain
// header measures the texts of its first and last hundred rows each time a
// row is added; this one measures a row number once for each number of
// digits (digits are as wide as each other), until its font or style
// changes.
//
// The rows of a full table move up in place (moveSectionsUp()); the header
// then does what a removal of the first rows would do, each section's size
// moving up with its row, at a cost in the runs of sections of another than
// the default size rather than in the number of rows.
class RowNumberHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit RowNumberHeader(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

public slots:
    // Every row moved up by count places: each section takes the size of
    // the one count places below, the last count sections the default size.
    void moveSectionsUp(int count);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent *event) override;

private:
    // Consecutive sections of one size other than the default.
    struct Run
    {
        int first;
        int last;
        int size;
    };

    void noteSectionSize(int logicalIndex, int oldSize, int newSize);
    void noteSectionsInserted(const QModelIndex &parent, int first, int last);
    void noteSectionsRemoved(const QModelIndex &parent, int first, int last);
    void clearRuns();
    void resizeSections(int first, int last, int size);
    static QList<Run> merged(const QList<Run> &runs);

    mutable QHash<qsizetype, QSize> m_sizeByLength;
    // In order of their sections, runs of equal sizes merged.
    QList<Run> m_runs;
    bool m_movingUp = false;
};

#endif // ROWNUMBERHEADER_H
