#include "measure/rownumberheader.h"

#include <QStandardItemModel>
#include <QtTest>

// The row-number header measures like a plain one: for every number of
// digits, and again after its font changes.
class tst_RowNumberHeader : public QObject
{
    Q_OBJECT

private slots:
    void sizesAsAPlainHeader_data();
    void sizesAsAPlainHeader();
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

QTEST_MAIN(tst_RowNumberHeader)
#include "tst_rownumberheader.moc"
