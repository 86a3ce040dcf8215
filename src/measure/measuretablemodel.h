#ifndef MEASURETABLEMODEL_H
#define MEASURETABLEMODEL_H

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVector>

// The result table of the measurement page: one row per poll reply, newest
// last, with the columns Time, PV, Current, Status, Info, SV, TV and QV (the
// last three only on pages for two, three or four variables). The rows live
// in a ring of at most maxRowCount() entries, so that the oldest row goes in
// constant time once the table is full, and they hold the values rather than
// their texts: the cell texts are made when a view asks for them.
//
// A row keeps the values it was added with: a variable column that holds a
// value of a row stays while the table is not cleared, whatever column
// count is asked for later, and a column added later is empty in the rows
// added before it.
//
// In a full table a new row takes the oldest one's place: every row moves up
// by one place, which views learn as a change of every cell (dataChanged())
// and from rowsMovedUp(); persistent indexes move with their rows. A view
// would spend time in the number of rows on a removal of the first row.
class MeasureTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        TimeColumn,
        PVColumn,
        CurrentColumn,
        StatusColumn,
        InfoColumn,
        SVColumn,
        TVColumn,
        QVColumn,
        ColumnLimit
    };

    struct Row
    {
        // Seconds since the epoch, shown in local time.
        qint64 time = 0;
        float pv = 0;
        float current = 0;
        float sv = 0;
        float tv = 0;
        float qv = 0;
        // The value columns whose values the reply brought, one bit per
        // column; the others stay empty (a failed poll has none).
        quint8 measured = 0;
        QString status;
        QString info;

        // Stores the value of a value column (PV, Current, SV, TV, QV).
        void setValue(int column, float value);
        // The value of a value column; 0 for any other column.
        float value(int column) const;
        bool hasValue(int column) const { return measured & (1u << column); }
    };

    explicit MeasureTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // 5 to 8 columns, and never fewer than the variable columns that hold
    // values of rows; labels for every column, extra ones unused.
    void setColumnCount(int count);
    void setHeaderLabels(const QStringList &labels);

    int maxRowCount() const;
    // The oldest rows beyond the new limit go at once.
    void setMaxRowCount(int rows);

    // Appends a row with its values in the columns the table has and drops
    // the oldest rows beyond maxRowCount(); returns the number dropped.
    int appendRow(Row row);
    void clear();

    const Row &row(int index) const;
    // The text of a cell as files write it (values with a point and two
    // decimals); empty for a cell the row does not have. A view shows the
    // values in the program's language (data()).
    QString text(int row, int column) const;

    static QString timeText(qint64 seconds);
    static QString valueText(float value);

signals:
    // Every row moved up by count places in a full table: the oldest count
    // rows went, as many new ones are the last.
    void rowsMovedUp(int count);

private:
    QString shownText(int row, int column) const;
    void replaceOldest(Row row);
    void dropOldest(int count);
    // Puts the rows in their order at the start of the storage.
    void straighten();

    QVector<Row> m_rows;
    // The storage index of row 0 once the ring has wrapped.
    int m_first = 0;
    int m_count = 0;
    int m_maxRowCount;
    int m_columnCount = 5;
    // The columns up to the last one that holds a value of a row.
    int m_filledColumnCount = 0;
    QStringList m_headerLabels;
};

#endif // MEASURETABLEMODEL_H
