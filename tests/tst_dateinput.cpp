#include "editor/dateinput.h"

#include <QtTest>

// The date field that can show no date: empty until a date is set, and
// from empty the user's first step or digit starts from today.
class tst_DateInput : public QObject
{
    Q_OBJECT

private slots:
    void noDateUntilSet_data();
    void noDateUntilSet();
    void entryFromEmpty_data();
    void entryFromEmpty();
};

void tst_DateInput::noDateUntilSet_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("shown");

    QTest::newRow("none set") << QDate() << false;
    QTest::newRow("the first HART date") << QDate(1900, 1, 1) << true;
    QTest::newRow("the last HART date") << QDate(2155, 12, 31) << true;
}

void tst_DateInput::noDateUntilSet()
{
    QFETCH(QDate, date);
    QFETCH(bool, shown);

    DateInput input;
    input.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    if (date.isValid())
        input.setDate(date);
    QCOMPARE(input.hasDate(), shown);
    QCOMPARE(input.text().trimmed(), shown ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());

    input.clearDate();
    QVERIFY(!input.hasDate());
    QCOMPARE(input.text().trimmed(), QString());
}

void tst_DateInput::entryFromEmpty_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("date");

    QTest::newRow("arrow up") << QString() << int(Qt::Key_Up) << QDate::currentDate();
    QTest::newRow("arrow down") << QString() << int(Qt::Key_Down) << QDate::currentDate();
    QTest::newRow("a whole date typed") << QStringLiteral("03042015") << 0 << QDate(2015, 4, 3);
}

void tst_DateInput::entryFromEmpty()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QDate, date);

    DateInput input;
    input.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    input.show();
    QApplication::setActiveWindow(&input);
    QVERIFY(QTest::qWaitForWindowActive(&input));
    QSignalSpy changed(&input, &QDateEdit::dateChanged);

    if (key)
        QTest::keyClick(&input, Qt::Key(key));
    QTest::keyClicks(&input, typed);

    QCOMPARE(input.date(), date);
    QVERIFY(!changed.isEmpty());
}

QTEST_MAIN(tst_DateInput)
#include "tst_dateinput.moc"
