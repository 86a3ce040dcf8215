#include "editor/dateinput.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

const char Refusal[] = "Only a whole date from 01.01.1900 to 31.12.2155 can be entered here.";

// Types the keys one by one; "\b" is Backspace, "\x7f" Delete, "^" the up
// arrow.
void typeKeys(QWidget *field, const QString &keys)
{
    for (const QChar key : keys) {
        if (key == QLatin1Char('\b'))
            QTest::keyClick(field, Qt::Key_Backspace);
        else if (key == QChar(0x7f))
            QTest::keyClick(field, Qt::Key_Delete);
        else if (key == QLatin1Char('^'))
            QTest::keyClick(field, Qt::Key_Up);
        else
            QTest::keyClick(field, key.toLatin1());
    }
}

} // namespace

// The date field that can show no date and takes only the dates a device
// keeps, in the Russian program: empty until a date is set, from empty the
// user's first step starts from today, and a date typed into the empty
// field is the date it shows and holds.
class tst_DateInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void noDateUntilSet_data();
    void noDateUntilSet();
    void stepFromEmpty_data();
    void stepFromEmpty();
    void typedIntoEmpty_data();
    void typedIntoEmpty();
    void typingOverWholeDate();
    void unfinishedTypingHoldsNoDate();
    void tabLeavesField_data();
    void tabLeavesField();
    void stepStopsAtFirstDate();
    void yearInFourDigits_data();
    void yearInFourDigits();
    void undoBringsBackTheDateGiven_data();
    void undoBringsBackTheDateGiven();
    void menuUndoIsTheFieldsUndo();

private:
    // The field in a window of its own, with the keyboard focus.
    void show(DateInput &input);
};

void tst_DateInput::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void tst_DateInput::cleanup()
{
    QToolTip::hideText();
    QTRY_VERIFY(QToolTip::text().isEmpty());
}

void tst_DateInput::show(DateInput &input)
{
    input.show();
    QApplication::setActiveWindow(&input);
    QVERIFY(QTest::qWaitForWindowActive(&input));
    input.setFocus();
    QTRY_VERIFY(input.hasFocus());
}

void tst_DateInput::noDateUntilSet_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("shown");

    QTest::newRow("none set") << QDate() << false;
    QTest::newRow("the first HART date") << QDate(1900, 1, 1) << true;
    QTest::newRow("the last HART date") << QDate(2155, 12, 31) << true;
    QTest::newRow("the day after the last") << QDate(2156, 1, 1) << false;
    QTest::newRow("the largest date") << QDate(9999, 12, 31) << false;
    QTest::newRow("the day before the first") << QDate(1899, 12, 31) << false;
}

// A date the device cannot keep shows as none, never as the nearest one.
void tst_DateInput::noDateUntilSet()
{
    QFETCH(QDate, date);
    QFETCH(bool, shown);

    DateInput input;
    input.showDate(date);
    QCOMPARE(input.hasDate(), shown);
    QCOMPARE(input.text().trimmed(), shown ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());

    input.clearDate();
    QVERIFY(!input.hasDate());
    QCOMPARE(input.text().trimmed(), QString());
}

void tst_DateInput::stepFromEmpty_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("arrow up") << int(Qt::Key_Up);
    QTest::newRow("arrow down") << int(Qt::Key_Down);
}

void tst_DateInput::stepFromEmpty()
{
    QFETCH(int, key);

    DateInput input;
    show(input);
    QSignalSpy changed(&input, &QDateEdit::dateChanged);
    QTest::keyClick(&input, Qt::Key(key));
    QCOMPARE(input.date(), QDate::currentDate());
    QVERIFY(input.hasDate());
    QVERIFY(!changed.isEmpty());
}

void tst_DateInput::typedIntoEmpty_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("held");

    QTest::newRow("with dots") << "03.05.2020" << QDate(2020, 5, 3);
    QTest::newRow("digits only") << "03042015" << QDate(2015, 4, 3);
    QTest::newRow("the first date") << "01.01.1900" << QDate(1900, 1, 1);
    QTest::newRow("the last date") << "31.12.2155" << QDate(2155, 12, 31);
    QTest::newRow("the 31st") << "31.05.2020" << QDate(2020, 5, 31);
    QTest::newRow("a leap day") << "29.02.2024" << QDate(2024, 2, 29);
    QTest::newRow("one digit and a dot") << "3.5.2020" << QDate(2020, 5, 3);
    QTest::newRow("the day after the last") << "01.01.2156" << QDate();
    QTest::newRow("the largest date") << "31.12.9999" << QDate();
    QTest::newRow("the day before the first") << "31.12.1899" << QDate();
}

// The whole date typed key by key, then the focus leaves: the field shows
// what it holds, and a date the device cannot keep is refused naming the
// range and leaves the field empty.
void tst_DateInput::typedIntoEmpty()
{
    QFETCH(QString, typed);
    QFETCH(QDate, held);

    DateInput input;
    show(input);
    QTest::keyClicks(&input, typed);
    QCOMPARE(input.hasDate(), held.isValid());
    if (held.isValid())
        QCOMPARE(input.text(), held.toString(QStringLiteral("dd.MM.yyyy")));
    else
        QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(Refusal));

    input.clearFocus();
    QCOMPARE(input.hasDate(), held.isValid());
    QCOMPARE(input.text().trimmed(), held.isValid() ? held.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    if (held.isValid())
        QCOMPARE(input.date(), held);
}

// Typing over the selected text of a shown date is a new date as well.
void tst_DateInput::typingOverWholeDate()
{
    DateInput input;
    input.showDate(QDate(2015, 4, 30));
    show(input);
    QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&input, QStringLiteral("31.12.2020"));
    QVERIFY(input.hasDate());
    QCOMPARE(input.date(), QDate(2020, 12, 31));
    QCOMPARE(input.text(), QStringLiteral("31.12.2020"));
}

// Typing that has not made a whole date holds none, so no write takes it;
// leaving the field gives it back as it was.
void tst_DateInput::unfinishedTypingHoldsNoDate()
{
    DateInput input;
    show(input);
    QTest::keyClicks(&input, QStringLiteral("03.05.20"));
    QVERIFY(!input.hasDate());
    input.clearFocus();
    QVERIFY(!input.hasDate());
    QCOMPARE(input.text().trimmed(), QString());
    QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(Refusal));
}

void tst_DateInput::tabLeavesField_data()
{
    QTest::addColumn<QDate>("held");
    QTest::addColumn<QString>("typed"); // after Ctrl+A; "\b" is Backspace, "\x7f" Delete
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("leaves");

    const QDate date(2015, 4, 30);
    QTest::newRow("emptied, Tab") << date << "\b" << false << true;
    QTest::newRow("emptied, Shift+Tab") << date << "\b" << true << true;
    QTest::newRow("emptied by Delete, Tab") << date << "\x7f" << false << true;
    QTest::newRow("unfinished date, Tab") << date << "03.05.20" << false << true;
    QTest::newRow("unfinished date, Shift+Tab") << date << "03.05.20" << true << true;
    QTest::newRow("no date, emptied, Tab") << QDate() << "\b" << false << true;
    QTest::newRow("no date, unfinished date, Shift+Tab") << QDate() << "03.05" << true << true;
    // A whole date keeps Tab for its sections.
    QTest::newRow("whole date, Tab") << date << "" << false << false;
}

// Tab and Shift+Tab leave a field whose text makes no date, and the field
// gives back the date it held and says why, as a click elsewhere does.
void tst_DateInput::tabLeavesField()
{
    QFETCH(QDate, held);
    QFETCH(QString, typed);
    QFETCH(bool, backward);
    QFETCH(bool, leaves);

    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *input = new DateInput(&window);
    auto *after = new QLineEdit(&window);
    QWidget::setTabOrder(before, input);
    QWidget::setTabOrder(input, after);
    input->showDate(held);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    input->setFocus();
    QTRY_VERIFY(input->hasFocus());

    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    typeKeys(input, typed);
    QCOMPARE(input->hasDate(), !leaves);
    if (backward)
        QTest::keyClick(input, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(input, Qt::Key_Tab);

    QWidget *focused = input;
    if (leaves)
        focused = backward ? before : after;
    QTRY_VERIFY(focused->hasFocus());
    QCOMPARE(input->hasDate(), held.isValid());
    QCOMPARE(input->text().trimmed(), held.isValid() ? held.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    if (leaves)
        QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(Refusal));
}

void tst_DateInput::stepStopsAtFirstDate()
{
    DateInput input;
    input.showDate(QDate(1900, 1, 1));
    input.stepBy(-1);
    QVERIFY(input.hasDate());
    QCOMPARE(input.date(), QDate(1900, 1, 1));
}

void tst_DateInput::yearInFourDigits_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "04.03.2015";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "3/4/2015";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "04.03.2015";
}

// Two digits would hide the century: 2015 and 2115 are both dates a
// device keeps.
void tst_DateInput::yearInFourDigits()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);

    DateInput input;
    input.setLocale(locale);
    input.showDate(QDate(2015, 3, 4));
    QCOMPARE(input.text(), shown);
}

void tst_DateInput::undoBringsBackTheDateGiven_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("given"); // invalid: none
    QTest::addColumn<QString>("typed"); // after Ctrl+A, as typeKeys() types it
    QTest::addColumn<int>("undos");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDate date(2023, 5, 17);
    QTest::newRow("a whole date typed over, English") << english << date << "6/18/2023" << 1;
    QTest::newRow("a whole date typed over, undone twice") << english << date << "6/18/2023" << 2;
    QTest::newRow("a whole date typed over") << russian << date << "18.06.2023" << 1;
    QTest::newRow("a date typed in part") << russian << date << "18.06" << 1;
    QTest::newRow("the same date typed") << russian << date << "17.05.2023" << 1;
    QTest::newRow("a year typed over in part") << russian << date << "18.06.20" << 1;
    QTest::newRow("erased") << russian << date << "\b" << 1;
    QTest::newRow("typed, then stepped") << russian << date << "18.06.2023^" << 1;
    QTest::newRow("typed into the empty field") << russian << QDate() << "18.06.2023" << 1;
    QTest::newRow("nothing typed") << russian << date << "" << 1;
}

// The spin box writes the text anew as the user types: an undo brings back
// the date the field was given, never a date made of the keys typed last,
// and leaving the field keeps it. The binding hears of it last.
void tst_DateInput::undoBringsBackTheDateGiven()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, given);
    QFETCH(QString, typed);
    QFETCH(int, undos);

    DateInput input;
    input.setLocale(locale);
    input.showDate(given);
    const QString shown = input.text();
    show(input);
    QSignalSpy changed(&input, &QDateEdit::dateChanged);

    QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
    typeKeys(&input, typed);
    for (int i = 0; i < undos; ++i)
        QTest::keyClick(&input, Qt::Key_Z, Qt::ControlModifier);

    QCOMPARE(input.text(), shown);
    QCOMPARE(input.hasDate(), given.isValid());
    QVERIFY(!input.holdsTypedDate());
    if (given.isValid())
        QCOMPARE(input.date(), given);
    if (!changed.isEmpty())
        QCOMPARE(changed.last().at(0).toDate(), input.date());
    input.clearFocus();
    QCOMPARE(input.text(), shown);
    QVERIFY(QToolTip::text().isEmpty());
}

// Undo in the field's menu is the field's undo, not the line's.
void tst_DateInput::menuUndoIsTheFieldsUndo()
{
    DateInput input;
    input.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    input.showDate(QDate(2023, 5, 17));
    show(input);
    QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
    typeKeys(&input, QStringLiteral("6/18/2023"));
    QCOMPARE(input.date(), QDate(2023, 6, 18));

    bool offered = false;
    QTimer::singleShot(0, &input, [&offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->text().startsWith(QLatin1String("&Undo"))) {
                offered = action->isEnabled();
                action->trigger();
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), input.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&input, &event);

    QVERIFY(offered);
    QCOMPARE(input.date(), QDate(2023, 5, 17));
    QCOMPARE(input.text(), QStringLiteral("5/17/2023"));
    QVERIFY(!input.holdsTypedDate());
}

QTEST_MAIN(tst_DateInput)
#include "tst_dateinput.moc"
