/*
 * Serves timestamped measurement rows to Qt views from a ring buffer and renders cell text on
 * demand. Row numbers are turned into storage slots in row(), through which the display, the plain
 * text and the reordering read. appendRow() adds at the end of the storage until the limit is
 * reached, then overwrites the oldest slot and advances m_first. This works only because the rows
 * start at slot 0 whenever the table is below its limit, which straighten() restores after the
 * limit changes.
 */
#include "measure/measuretablemodel.h"

#include "core/utils.h"

#include <QDateTime>
#include <QLocale>

namespace {

const int DefaultMaxRowCount = 300000;
// The columns before SVColumn cannot be removed, so the minimum is 5.
const int MinColumnCount = MeasureTableModel::SVColumn;

} // namespace

MeasureTableModel::MeasureTableModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_maxRowCount(DefaultMaxRowCount)
{
}

int MeasureTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent yields 0. The count is m_count, as the storage is
    // briefly longer than that while rows are dropped.
    return parent.isValid() ? 0 : m_count;
}

int MeasureTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant MeasureTableModel::data(const QModelIndex &index, int role) const
{
    // shownText() reads the row unchecked, and row() would wrap a number past the end round to
    // another row.
    if (!index.isValid() || index.row() >= m_count || index.column() >= m_columnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == TimeColumn)
            return QVariant();
        if (index.column() == InfoColumn)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

QVariant MeasureTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole || section < 0 || section >= m_headerLabels.size())
        return QVariant();
    return m_headerLabels.at(section);
}

Qt::ItemFlags MeasureTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MeasureTableModel::setColumnCount(int count)
{
    // Columns that hold values raise the lower bound: with m_filledColumnCount 7, a request for 5
    // columns gives 7.
    count = qBound(qMax(MinColumnCount, m_filledColumnCount), count, int(ColumnLimit));
    if (count > m_columnCount) {
        beginInsertColumns(QModelIndex(), m_columnCount, count - 1);
        m_columnCount = count;
        endInsertColumns();
    } else if (count < m_columnCount) {
        beginRemoveColumns(QModelIndex(), count, m_columnCount - 1);
        m_columnCount = count;
        endRemoveColumns();
    }
}

void MeasureTableModel::setHeaderLabels(const QStringList &labels)
{
    m_headerLabels = labels;
    // Labels may be more or fewer than the columns; the signal covers the existing columns, and
    // one without a label gets an empty header.
    emit headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
}

int MeasureTableModel::maxRowCount() const
{
    return m_maxRowCount;
}

void MeasureTableModel::setMaxRowCount(int rows)
{
    // At least one row must remain possible, since replaceOldest() takes a remainder by m_count.
    m_maxRowCount = qMax(1, rows);
    if (m_count > m_maxRowCount)
        dropOldest(m_count - m_maxRowCount);
    // Needed for a raised limit too: a wrapped ring is no longer full then, and appending to it
    // would put the new row in the wrong place.
    straighten();
}

int MeasureTableModel::appendRow(Row row)
{
    // Clears the bits of columns the table lacks, so that a column added later does not reveal old
    // values. With 5 columns the mask is 31, which keeps bits 0 to 4.
    row.measured &= quint8((1u << m_columnCount) - 1);
    // Searches from the right and stops at the first value found, as only columns beyond the
    // current mark can raise it. A TV value (column 6) moves it from 5 to 7.
    for (int column = m_columnCount - 1; column >= m_filledColumnCount; --column) {
        if (row.hasValue(column)) {
            m_filledColumnCount = column + 1;
            break;
        }
    }
    // Replies mostly repeat the status and info of the one before: the
    // rows then share one copy of the text.
    if (m_count > 0) {
        const Row &last = this->row(m_count - 1);
        if (row.status == last.status)
            row.status = last.status;
        if (row.info == last.info)
            row.info = last.info;
    }
    if (m_count == m_maxRowCount) {
        replaceOldest(std::move(row));
        return 1;
    }

    // Short of the limit the rows stand in order from the storage's start.
    beginInsertRows(QModelIndex(), m_count, m_count);
    m_rows.append(std::move(row));
    ++m_count;
    endInsertRows();
    return 0;
}

// The ring of a full table holds its rows in storage of their number, so the
// oldest row's place is the next one's. Persistent indexes move up with
// their rows; those of the oldest row stay on the first, as a selection that
// began there keeps its remaining rows.
void MeasureTableModel::replaceOldest(Row row)
{
    // Must be collected before the ring advances, while the indexes still carry the old row
    // numbers.
    const QModelIndexList moved = persistentIndexList();
    QModelIndexList to;
    to.reserve(moved.size());
    for (const QModelIndex &index : moved)
        to.append(createIndex(qMax(0, index.row() - 1), index.column()));
    changePersistentIndexList(moved, to);
    // With 3 rows and m_first 2, the new row goes into slot 2 and m_first becomes 0; row(2) then
    // finds it at (0 + 2) % 3 = 2.
    m_rows[m_first] = std::move(row);
    m_first = (m_first + 1) % m_count;
    emit dataChanged(index(0, 0), index(m_count - 1, m_columnCount - 1));
    emit rowsMovedUp(1);
}

void MeasureTableModel::clear()
{
    if (m_count == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, m_count - 1);
    m_rows = QVector<Row>();
    m_first = 0;
    m_count = 0;
    // Without values left, setColumnCount() may remove the variable columns again.
    m_filledColumnCount = 0;
    endRemoveRows();
}

// Needs an index from 0 to m_count - 1 and a table that is not empty, as the remainder is taken by
// the storage size.
const MeasureTableModel::Row &MeasureTableModel::row(int index) const
{
    return m_rows.at((m_first + index) % m_rows.size());
}

QString MeasureTableModel::text(int row, int column) const
{
    if (row < 0 || row >= m_count || column < 0 || column >= m_columnCount)
        return QString();
    const Row &r = this->row(row);
    // Time, status and info have no bit in measured, so only the other columns are tested for a
    // value.
    if (column != TimeColumn && column != StatusColumn && column != InfoColumn && !r.hasValue(column))
        return QString();
    switch (column) {
    case TimeColumn:
        return timeText(r.time);
    case PVColumn:
        return valueText(r.pv);
    case CurrentColumn:
        return valueText(r.current);
    case StatusColumn:
        return r.status;
    case InfoColumn:
        return r.info;
    case SVColumn:
        return valueText(r.sv);
    case TVColumn:
        return valueText(r.tv);
    case QVColumn:
        return valueText(r.qv);
    default:
        return QString();
    }
}

// A cell of a row the table has as the user reads it: a value with two
// decimals and the separator of the program's language.
QString MeasureTableModel::shownText(int row, int column) const
{
    const Row &r = this->row(row);
    const bool valueColumn = column == PVColumn || column == CurrentColumn || column >= SVColumn;
    if (!valueColumn || !r.hasValue(column))
        return text(row, column);
    return localeNumber(QLocale(), double(r.value(column)), 'f', 2);
}

float MeasureTableModel::Row::value(int column) const
{
    switch (column) {
    case PVColumn:
        return pv;
    case CurrentColumn:
        return current;
    case SVColumn:
        return sv;
    case TVColumn:
        return tv;
    case QVColumn:
        return qv;
    default:
        return 0;
    }
}

void MeasureTableModel::Row::setValue(int column, float value)
{
    switch (column) {
    case PVColumn:
        pv = value;
        break;
    case CurrentColumn:
        current = value;
        break;
    case SVColumn:
        sv = value;
        break;
    case TVColumn:
        tv = value;
        break;
    case QVColumn:
        qv = value;
        break;
    default:
        return;
    }
    // Reached only for value columns, as the default case returns first. The 8 bits just suffice
    // for column numbers 0 to 7; SVColumn (5) sets 32.
    measured |= quint8(1u << column);
}

QString MeasureTableModel::timeText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString MeasureTableModel::valueText(float value)
{
    // QString::number() ignores the locale, which keeps the decimal point in any language.
    return QString::number(double(value), 'f', 2);
}

// Only moves the start and the count; the dropped rows stay in storage, whose size row() still
// relies on, until straighten() runs. Expects count from 1 to m_count - 1.
void MeasureTableModel::dropOldest(int count)
{
    beginRemoveRows(QModelIndex(), 0, count - 1);
    m_first = (m_first + count) % m_rows.size();
    m_count -= count;
    endRemoveRows();
}

void MeasureTableModel::straighten()
{
    // Both tests are needed: dropping can bring m_first round to 0 while dropped rows still occupy
    // the storage.
    if (m_first == 0 && m_rows.size() == m_count)
        return;
    QVector<Row> rows;
    rows.reserve(m_count);
    // row() depends on the old m_first and m_rows, so both change only after the copy. Row numbers
    // stay the same, hence no signal to views.
    for (int i = 0; i < m_count; ++i)
        rows.append(row(i));
    m_rows.swap(rows);
    m_first = 0;
}
