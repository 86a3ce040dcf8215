#include "measure/measuretablemodel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

// The measurement page's result table: the ring keeps the newest rows in
// their order whatever the limit does, rows keep their values whatever
// columns are asked for later, and the texts are the page's: values in the
// program's language on the screen, with a point in files.
class tst_MeasureTableModel : public QObject
{
    Q_OBJECT

private slots:
    void ringKeepsNewestInOrder_data();
    void ringKeepsNewestInOrder();
    void persistentIndexesFollowTheirRows();
    void limitChangedOnAWrappedRing();
    void rowsKeepTheirValues();
    void cellTexts_data();
    void cellTexts();
    void alignmentAndFlags();
    void clearAndHeaders();

private:
    static MeasureTableModel::Row row(int n);
    static QList<int> pvs(const MeasureTableModel &model);
};

MeasureTableModel::Row tst_MeasureTableModel::row(int n)
{
    MeasureTableModel::Row row;
    row.time = 1700000000 + n;
    row.setValue(MeasureTableModel::PVColumn, float(n));
    row.status = QStringLiteral("00 00");
    return row;
}

// The PV of each row, which the tests number the rows by.
QList<int> tst_MeasureTableModel::pvs(const MeasureTableModel &model)
{
    QList<int> values;
    for (int i = 0; i < model.rowCount(); ++i)
        values << qRound(model.row(i).pv);
    return values;
}

void tst_MeasureTableModel::ringKeepsNewestInOrder_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("appended");
    QTest::addColumn<QList<int>>("kept");

    QTest::newRow("below the limit") << 5 << 3 << QList<int> { 1, 2, 3 };
    QTest::newRow("at the limit") << 3 << 3 << QList<int> { 1, 2, 3 };
    QTest::newRow("one beyond") << 3 << 4 << QList<int> { 2, 3, 4 };
    QTest::newRow("wrapped twice and more") << 3 << 8 << QList<int> { 6, 7, 8 };
    QTest::newRow("limit of one") << 1 << 4 << QList<int> { 4 };
}

void tst_MeasureTableModel::ringKeepsNewestInOrder()
{
    QFETCH(int, limit);
    QFETCH(int, appended);
    QFETCH(QList<int>, kept);

    MeasureTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMaxRowCount(limit);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy movedUp(&model, &MeasureTableModel::rowsMovedUp);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    int dropped = 0;
    for (int n = 1; n <= appended; ++n)
        dropped += model.appendRow(row(n));

    QCOMPARE(pvs(model), kept);
    QCOMPARE(dropped, qMax(0, appended - limit));
    // A full table moves its rows up in place, every cell changed.
    QCOMPARE(removed.count(), 0);
    QCOMPARE(movedUp.count(), dropped);
    QCOMPARE(changed.count(), dropped);
    for (const QList<QVariant> &signal : changed) {
        QCOMPARE(signal.at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(signal.at(1).toModelIndex(), model.index(limit - 1, model.columnCount() - 1));
    }
}

// What points at a row keeps pointing at it while the rows of a full table
// move up; what pointed at the oldest row stays on the first one.
void tst_MeasureTableModel::persistentIndexesFollowTheirRows()
{
    MeasureTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMaxRowCount(4);
    for (int n = 1; n <= 4; ++n)
        model.appendRow(row(n));
    const QPersistentModelIndex oldest = model.index(0, 1);
    const QPersistentModelIndex third = model.index(2, 1);
    const QPersistentModelIndex newest = model.index(3, 0);

    model.appendRow(row(5));
    QCOMPARE(third.row(), 1);
    QCOMPARE(third.data().toString(), QStringLiteral("3.00"));
    QCOMPARE(third.column(), 1);
    QCOMPARE(newest.row(), 2);
    QCOMPARE(oldest.row(), 0);
    QCOMPARE(oldest.data().toString(), QStringLiteral("2.00"));

    model.appendRow(row(6));
    QCOMPARE(third.row(), 0);
    QCOMPARE(newest.row(), 1);
    QCOMPARE(model.data(newest).toString(), model.text(1, 0));
}

// Lowering the limit drops the oldest rows at once; raising it lets the
// table grow again; both keep the order of a ring that has wrapped.
void tst_MeasureTableModel::limitChangedOnAWrappedRing()
{
    MeasureTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMaxRowCount(4);
    for (int n = 1; n <= 6; ++n)
        model.appendRow(row(n));
    QCOMPARE(pvs(model), (QList<int> { 3, 4, 5, 6 }));

    model.setMaxRowCount(2);
    QCOMPARE(pvs(model), (QList<int> { 5, 6 }));
    model.appendRow(row(7));
    QCOMPARE(pvs(model), (QList<int> { 6, 7 }));

    model.setMaxRowCount(5);
    for (int n = 8; n <= 11; ++n)
        model.appendRow(row(n));
    QCOMPARE(pvs(model), (QList<int> { 7, 8, 9, 10, 11 }));
    QCOMPARE(model.maxRowCount(), 5);
}

// A row keeps the values it was added with: a variable column that holds
// a value stays whatever column count is asked for later, until the table
// is cleared; a column added later is empty in the rows added before it.
void tst_MeasureTableModel::rowsKeepTheirValues()
{
    MeasureTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumnCount(8);
    MeasureTableModel::Row first = row(1);
    first.setValue(MeasureTableModel::SVColumn, 2.5f);
    first.setValue(MeasureTableModel::QVColumn, 4.25f);
    model.appendRow(first);

    // A reply with PV alone asks for the five fixed columns.
    model.setColumnCount(5);
    QCOMPARE(model.columnCount(), 8);
    model.appendRow(row(2));
    QCOMPARE(model.text(0, MeasureTableModel::SVColumn), QStringLiteral("2.50"));
    QCOMPARE(model.text(0, MeasureTableModel::QVColumn), QStringLiteral("4.25"));
    QCOMPARE(model.text(1, MeasureTableModel::SVColumn), QString());
    // A value the row was not given is not shown as 0.
    QCOMPARE(model.text(0, MeasureTableModel::TVColumn), QString());

    model.clear();
    model.setColumnCount(6);
    QCOMPARE(model.columnCount(), 6);
    model.appendRow(first);
    model.setColumnCount(8);
    QCOMPARE(model.text(0, MeasureTableModel::SVColumn), QStringLiteral("2.50"));
    QCOMPARE(model.text(0, MeasureTableModel::QVColumn), QString());
    model.appendRow(first);
    QCOMPARE(model.text(1, MeasureTableModel::QVColumn), QStringLiteral("4.25"));

    model.setColumnCount(3);
    QCOMPARE(model.columnCount(), 8);
    model.setColumnCount(12);
    QCOMPARE(model.columnCount(), 8);
    model.clear();
    model.setColumnCount(3);
    QCOMPARE(model.columnCount(), 5);
}

void tst_MeasureTableModel::cellTexts_data()
{
    QTest::addColumn<bool>("measured");
    // The program's language.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("shown");
    // The texts the export and the plot take.
    QTest::addColumn<QStringList>("texts");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QStringList measuredTexts { "17.05.2024 10:15:02", "25.13", "12.04", "00 40", "Configuration changed",
                                      "-1.50", "0.00", "1000000.00" };
    const QStringList failedTexts { "17.05.2024 10:15:02", "", "", "", "Response timeout", "", "", "" };
    QTest::newRow("measured") << true << english << measuredTexts << measuredTexts;
    QTest::newRow("failed poll") << false << english << failedTexts << failedTexts;
    QTest::newRow("measured, in Russian")
            << true << QLocale(QLocale::Russian, QLocale::Russia)
            << QStringList { "17.05.2024 10:15:02", "25,13", "12,04", "00 40", "Configuration changed", "-1,50", "0,00",
                             "1000000,00" }
            << measuredTexts;
}

// Values with two decimals, shown with the separator of the program's
// language and written with a point; the status and info as they came; a
// row of a poll that measured nothing has empty value cells, never 0.00.
void tst_MeasureTableModel::cellTexts()
{
    QFETCH(bool, measured);
    QFETCH(QLocale, locale);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, texts);

    QLocale::setDefault(locale);
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    MeasureTableModel model;
    model.setColumnCount(8);
    MeasureTableModel::Row r;
    const QDateTime time(QDate(2024, 5, 17), QTime(10, 15, 2));
    r.time = time.toSecsSinceEpoch();
    if (measured) {
        r.setValue(MeasureTableModel::PVColumn, 25.125f);
        r.setValue(MeasureTableModel::CurrentColumn, 12.04f);
        r.setValue(MeasureTableModel::SVColumn, -1.5f);
        r.setValue(MeasureTableModel::TVColumn, 0.0f);
        r.setValue(MeasureTableModel::QVColumn, 1e6f);
    }
    r.status = texts.at(MeasureTableModel::StatusColumn);
    r.info = texts.at(MeasureTableModel::InfoColumn);
    model.appendRow(r);
    for (int column = 0; column < texts.size(); ++column) {
        QCOMPARE(model.index(0, column).data().toString(), shown.at(column));
        QCOMPARE(model.text(0, column), texts.at(column));
    }
}

void tst_MeasureTableModel::alignmentAndFlags()
{
    MeasureTableModel model;
    MeasureTableModel::Row r;
    r.setValue(MeasureTableModel::PVColumn, 1.0f);
    model.appendRow(r);
    for (int column = 0; column < model.columnCount(); ++column)
        QVERIFY(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable));
    QVERIFY(!model.index(0, MeasureTableModel::TimeColumn).data(Qt::TextAlignmentRole).isValid());
    QCOMPARE(model.index(0, MeasureTableModel::PVColumn).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignCenter));
    QCOMPARE(model.index(0, MeasureTableModel::InfoColumn).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model.text(0, 9), QString());
    QCOMPARE(model.text(1, 0), QString());
}

void tst_MeasureTableModel::clearAndHeaders()
{
    MeasureTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumnCount(6);
    model.setHeaderLabels({ "Time", "PV\ndegC", "Current", "Status", "Info", "SV\nkPa", "TV", "QV" });
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("PV\ndegC"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("SV\nkPa"));

    model.setMaxRowCount(2);
    for (int n = 1; n <= 3; ++n)
        model.appendRow(row(n));
    QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.appendRow(row(9));
    QCOMPARE(pvs(model), QList<int> { 9 });
    QCOMPARE(model.columnCount(), 6);
}

QTEST_GUILESS_MAIN(tst_MeasureTableModel)
#include "tst_measuretablemodel.moc"
