/*
 * Opens the dialog afresh in each test and drives it through its child widgets, found by object
 * name, because the table and the buttons are not reached through the dialog's own interface.
 * Ticks go in through the check state of column 0 and come out in two places: whether OK is
 * enabled, and the map from userSelection(), which takes a shown name to a template id. No state
 * passes from one test to the next, except that the Russian test installs a translator on the
 * application and must take it off again.
 */
#include "shell/deviceadddialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

// The template table and the ticked rows that it hands back.
class tst_DeviceAddDialog : public QObject
{
    Q_OBJECT

private slots:
    void opensWithNothingTicked();
    void tickingEnablesOk();
    void selection_data();
    void selection();
    void selectingIsNotTicking();
    void russianNames();

private:
    static QTableWidget *table(DeviceAddDialog &dialog);
    static bool okEnabled(DeviceAddDialog &dialog);
    static void tick(DeviceAddDialog &dialog, int row, bool on = true);
};

QTableWidget *tst_DeviceAddDialog::table(DeviceAddDialog &dialog)
{
    // findChild gives null when no child has this object name and type, and the callers use the
    // pointer unchecked, so renaming the widget in the form makes the tests crash rather than
    // fail.
    return dialog.findChild<QTableWidget *>("tableWidget");
}

bool tst_DeviceAddDialog::okEnabled(DeviceAddDialog &dialog)
{
    auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
    return buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

void tst_DeviceAddDialog::tick(DeviceAddDialog &dialog, int row, bool on)
{
    table(dialog)->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void tst_DeviceAddDialog::opensWithNothingTicked()
{
    DeviceAddDialog dialog;
    QTableWidget *templates = table(dialog);
    QCOMPARE(templates->rowCount(), 5);
    QCOMPARE(templates->columnCount(), 5);
    QCOMPARE(templates->horizontalHeaderItem(3)->text(), QString("Description"));

    QStringList ids;
    for (int row = 0; row < templates->rowCount(); ++row) {
        QCOMPARE(templates->item(row, 0)->checkState(), Qt::Unchecked);
        for (int column = 0; column < templates->columnCount(); ++column)
            QVERIFY(!(templates->item(row, column)->flags() & Qt::ItemIsEditable));
        ids << templates->item(row, 1)->text();
    }
    // The order is the row order on which the row numbers in the other tests rest: 0 is Toron-C, 3
    // is Quell-7 and 4 is General.
    QCOMPARE(ids, QStringList({ "Toron-C", "Sabre-C", "Brisa-1C", "Quell-7", "General" }));
    QCOMPARE(templates->item(4, 2)->text(), QString("Anyone"));
    QVERIFY(!okEnabled(dialog));
    QVERIFY(dialog.userSelection().isEmpty());
}

void tst_DeviceAddDialog::tickingEnablesOk()
{
    DeviceAddDialog dialog;
    tick(dialog, 2);
    QVERIFY(okEnabled(dialog));
    tick(dialog, 2, false);
    QVERIFY(!okEnabled(dialog));
}

void tst_DeviceAddDialog::selection_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("templates");

    // Rows 0 and 4 are Toron-C and General, yet General is expected first: a QMap gives its keys
    // sorted, whatever the order of rows or ticks.
    QTest::newRow("in name order") << QList<int>({ 0, 4 }) << QStringList({ "General", "Toron-C" })
                                   << QStringList({ "General", "Toron-C" });
    QTest::newRow("one row") << QList<int>({ 3 }) << QStringList({ "Quell-7" })
                             << QStringList({ "Quell-7" });
    QTest::newRow("all rows")
            << QList<int>({ 4, 3, 2, 1, 0 })
            << QStringList({ "Brisa-1C", "General", "Quell-7", "Sabre-C", "Toron-C" })
            << QStringList({ "Brisa-1C", "General", "Quell-7", "Sabre-C", "Toron-C" });
}

void tst_DeviceAddDialog::selection()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, names);
    QFETCH(QStringList, templates);

    DeviceAddDialog dialog;
    for (int row : rows)
        tick(dialog, row);
    const QMap<QString, QString> selection = dialog.userSelection();
    QCOMPARE(selection.keys(), names);
    QCOMPARE(selection.values(), templates);
}

void tst_DeviceAddDialog::selectingIsNotTicking()
{
    DeviceAddDialog dialog;
    // This moves only the highlight; the check state of row 2 stays as it was, so OK must stay
    // disabled.
    table(dialog)->selectRow(2);
    QVERIFY(!okEnabled(dialog));
    QVERIFY(dialog.userSelection().isEmpty());
}

void tst_DeviceAddDialog::russianNames()
{
    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    // The translator has to be in place before the dialog is built, since the texts checked below
    // are the ones it has right after construction.
    QCoreApplication::installTranslator(&russian);

    DeviceAddDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Выберите тип прибора..."));
    QCOMPARE(table(dialog)->horizontalHeaderItem(0)->text(), QString("Наименование"));
    QCOMPARE(table(dialog)->item(3, 3)->text(), QString("рН-метр"));
    tick(dialog, 4);
    tick(dialog, 0);
    const QMap<QString, QString> selection = dialog.userSelection();
    // Only the key is translated. The value stays the untranslated id, so the choice means the
    // same template in either language.
    QCOMPARE(selection.value("Общий"), QString("General"));
    QCOMPARE(selection.value("Toron-C"), QString("Toron-C"));
    QCoreApplication::removeTranslator(&russian);
}

QTEST_MAIN(tst_DeviceAddDialog)
#include "tst_deviceadddialog.moc"
