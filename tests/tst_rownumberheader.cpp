#include "measure/rownumberheader.h"

#include <QStandardItemModel>
#include <QtTest>

// The row-number header measures like a plain one: for every number of
// digits, and again after its font changes. When the rows move up in place,
// its sections' sizes move as a plain header's do when the first rows are
// removed and as many are added at the end.
class tst_RowNumberHeader : public QObject
{
    Q_OBJECT

private slots:
    void sizesAsAPlainHeader_data();
    void sizesAsAPlainHeader();
    void movesUpAsARemoval_data();
    void movesUpAsARemoval();
};

void tst_RowNumberHeader::sizesAsAPlainHeader_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("one digit") << 9;
    QTest::newRow("three digits") << 150;
    QTest::newRow("five digits") << 10000;
}

void tst_RowNumberHeader::sizesAsAPlainHeader()
{
    QFETCH(int, rows);

    QStandardItemModel model(rows, 1);
    RowNumberHeader header;
    QHeaderView plain(Qt::Vertical);
    header.setModel(&model);
    plain.setModel(&model);
    QCOMPARE(header.sizeHint(), plain.sizeHint());

    // Growing into more digits is measured anew.
    model.setRowCount(rows * 10 + 1);
    QCOMPARE(header.sizeHint(), plain.sizeHint());

    QFont font = header.font();
    font.setPointSize(font.pointSize() * 3);
    header.setFont(font);
    plain.setFont(font);
    QCOMPARE(header.sizeHint(), plain.sizeHint());
}

using Sizes = QList<QPair<int, int>>;

void tst_RowNumberHeader::movesUpAsARemoval_data()
{
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("removedFirst");

    QTest::newRow("all default") << Sizes() << 1 << 0;
    QTest::newRow("one section") << Sizes { { 4, 18 } } << 1 << 0;
    QTest::newRow("the first section") << Sizes { { 0, 18 } } << 1 << 0;
    QTest::newRow("the last section") << Sizes { { 9, 18 } } << 1 << 0;
    QTest::newRow("a run") << Sizes { { 3, 18 }, { 4, 18 }, { 5, 18 } } << 1 << 0;
    QTest::newRow("runs of two sizes side by side")
            << Sizes { { 3, 18 }, { 4, 18 }, { 5, 40 }, { 6, 40 }, { 8, 18 } } << 1 << 0;
    QTest::newRow("three places at once") << Sizes { { 1, 18 }, { 2, 40 }, { 5, 18 }, { 9, 40 } } << 3 << 0;
    QTest::newRow("after the model removed rows") << Sizes { { 2, 18 }, { 3, 18 }, { 7, 40 } } << 1 << 2;
}

void tst_RowNumberHeader::movesUpAsARemoval()
{
    QFETCH(Sizes, sizes);
    QFETCH(int, count);
    QFETCH(int, removedFirst);

    QStandardItemModel moving(10, 1);
    QStandardItemModel removing(10, 1);
    RowNumberHeader header;
    QHeaderView plain(Qt::Vertical);
    header.setModel(&moving);
    plain.setModel(&removing);
    for (const auto &size : sizes) {
        header.resizeSection(size.first, size.second);
        plain.resizeSection(size.first, size.second);
    }
    if (removedFirst > 0) {
        moving.removeRows(0, removedFirst);
        removing.removeRows(0, removedFirst);
    }

    // Three rounds, the sizes given in the first still moving in the last.
    for (int round = 0; round < 3; ++round) {
        header.moveSectionsUp(count);
        removing.removeRows(0, count);
        removing.insertRows(removing.rowCount(), count);
        QCOMPARE(header.count(), plain.count());
        for (int section = 0; section < header.count(); ++section)
            QCOMPARE(header.sectionSize(section), plain.sectionSize(section));
    }
}

QTEST_MAIN(tst_RowNumberHeader)
#include "tst_rownumberheader.moc"
