/*
 * Keeps a list of the row ranges whose height differs from the default, so that heights can follow
 * their rows without looking at every section. The list is fed by two sources: the header's own
 * resize signal, and the model's signals for top-level rows inserted or removed and for a reset.
 * moveSectionsUp() serves a move that neither source reports, and resizes the sections itself.
 * Separately, section sizes are cached by the length of the header text.
 */
#include "measure/rownumberheader.h"

#include <QEvent>

#include <algorithm>

RowNumberHeader::RowNumberHeader(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
    connect(this, &QHeaderView::sectionResized, this, &RowNumberHeader::noteSectionSize);
}

void RowNumberHeader::setModel(QAbstractItemModel *model)
{
    // The parameter hides the method of the same name. Setting the same model again changes
    // nothing, so the connections below are not made twice.
    QAbstractItemModel *old = this->model();
    if (model == old)
        return;
    if (old) {
        disconnect(old, &QAbstractItemModel::rowsInserted, this, &RowNumberHeader::noteSectionsInserted);
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, &RowNumberHeader::noteSectionsRemoved);
        disconnect(old, &QAbstractItemModel::modelReset, this, &RowNumberHeader::clearRuns);
    }
    QHeaderView::setModel(model);
    m_runs.clear();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &RowNumberHeader::noteSectionsInserted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowNumberHeader::noteSectionsRemoved);
    connect(model, &QAbstractItemModel::modelReset, this, &RowNumberHeader::clearRuns);
}

QSize RowNumberHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (!model())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const qsizetype length = model()->headerData(logicalIndex, orientation()).toString().size();
    // Keyed by text length: rows "12" and "57" share one entry, measured from whichever is asked
    // for first.
    auto it = m_sizeByLength.constFind(length);
    if (it == m_sizeByLength.constEnd())
        it = m_sizeByLength.insert(length, QHeaderView::sectionSizeFromContents(logicalIndex));
    return it.value();
}

void RowNumberHeader::changeEvent(QEvent *event)
{
    // Emptied before the base class handles the event, so that a size it asks for meanwhile is
    // measured anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizeByLength.clear();
    QHeaderView::changeEvent(event);
}

// Runs are processed from the first on: a run's sections that leave it go
// back to the default size, unless a later run takes them.
void RowNumberHeader::moveSectionsUp(int count)
{
    if (count <= 0 || m_runs.isEmpty())
        return;
    // resizeSection() emits sectionResized, and noteSectionSize() would replace m_runs while the
    // loop below walks it.
    m_movingUp = true;
    QList<Run> moved;
    for (const Run &run : std::as_const(m_runs)) {
        // With count 2, a run 5..9 becomes 3..7: sections 3..4 take its size and 8..9 the default,
        // while 5..7 already have it. A run ending above row 0 is dropped.
        const Run up { run.first - count, run.last - count, run.size };
        resizeSections(qMax(0, up.first), qMin(run.first - 1, up.last), run.size);
        resizeSections(qMax(up.last + 1, run.first), run.last, defaultSectionSize());
        if (up.last >= 0)
            moved.append({ qMax(0, up.first), up.last, run.size });
    }
    m_runs = moved;
    m_movingUp = false;
}

void RowNumberHeader::resizeSections(int first, int last, int size)
{
    for (int section = first; section <= last; ++section)
        resizeSection(section, size);
}

// The section leaves the run it was in and, at another than the default
// size, becomes a run of its own, merged with neighbours of its size.
void RowNumberHeader::noteSectionSize(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize)
    if (m_movingUp)
        return;
    QList<Run> runs;
    for (const Run &run : std::as_const(m_runs)) {
        if (logicalIndex < run.first || logicalIndex > run.last) {
            runs.append(run);
            continue;
        }
        // Resizing section 4 of a run 2..6 leaves 2..3 and 5..6, with 4 put between them below
        // unless its new size is the default.
        if (run.first < logicalIndex)
            runs.append({ run.first, logicalIndex - 1, run.size });
        if (logicalIndex < run.last)
            runs.append({ logicalIndex + 1, run.last, run.size });
    }
    if (newSize != defaultSectionSize()) {
        const auto at = std::find_if(runs.begin(), runs.end(),
                                     [logicalIndex](const Run &run) { return run.first > logicalIndex; });
        runs.insert(at, { logicalIndex, logicalIndex, newSize });
    }
    m_runs = merged(runs);
}

// The model's own insertions and removals move the sections with their
// rows; the runs follow.
void RowNumberHeader::noteSectionsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    QList<Run> runs;
    for (const Run &run : std::as_const(m_runs)) {
        if (run.last < first) {
            runs.append(run);
        } else if (run.first >= first) {
            runs.append({ run.first + count, run.last + count, run.size });
        } else {
            // Rows 3..4 inserted into a run 2..6 split it into 2..2 and 5..8.
            runs.append({ run.first, first - 1, run.size });
            runs.append({ last + 1, run.last + count, run.size });
        }
    }
    m_runs = runs;
}

void RowNumberHeader::noteSectionsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    QList<Run> runs;
    for (const Run &run : std::as_const(m_runs)) {
        // Length less overlap; the outer qMax turns a negative overlap, from a run apart from the
        // removed rows, into 0.
        const int kept = (run.last - run.first + 1) - qMax(0, qMin(run.last, last) - qMax(run.first, first) + 1);
        if (kept == 0)
            continue;
        // Removing rows 2..5 from a run 4..9 keeps four sections, which start at 2: the run
        // becomes 2..5.
        const int start = run.first < first ? run.first : qMax(first, run.first - count);
        runs.append({ start, start + kept - 1, run.size });
    }
    // A removal can bring together two runs of one size that were apart.
    m_runs = merged(runs);
}

// Neighbouring runs of one size become one.
QList<RowNumberHeader::Run> RowNumberHeader::merged(const QList<Run> &runs)
{
    QList<Run> result;
    for (const Run &run : runs) {
        if (!result.isEmpty() && result.last().last + 1 == run.first && result.last().size == run.size)
            result.last().last = run.last;
        else
            result.append(run);
    }
    return result;
}

void RowNumberHeader::clearRuns()
{
    m_runs.clear();
}
