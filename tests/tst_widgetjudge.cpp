#include "shell/widgetjudge.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

// How the window's widgets meet input given back after an operation,
// against a view taken as the user gave it: a small form of three fields
// and a button, a spin box with a suffix, and a page that waits beside a
// stack, as the main window keeps its editors.
class tst_WidgetJudge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabMovesAsSeen_data();
    void tabMovesAsSeen();
    void entryStart_data();
    void entryStart();
    void clickOnAChangedControl_data();
    void clickOnAChangedControl();
    void controlIsNamedAsSeen();

private:
    QWindow *window() const { return m_form->windowHandle(); }
    std::shared_ptr<const InputJudge::View> view() const { return m_judge.viewOf(window(), nullptr); }
    QMouseEvent click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton) const;

    WidgetJudge m_judge;
    std::unique_ptr<QWidget> m_form;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
    QLineEdit *m_third = nullptr;
    QDoubleSpinBox *m_current = nullptr;
    QPushButton *m_read = nullptr;
    QLineEdit *m_waiting = nullptr;
};

void tst_WidgetJudge::init()
{
    m_form = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_form.get());
    auto *fields = new QFormLayout;
    m_first = new QLineEdit;
    m_second = new QLineEdit;
    m_third = new QLineEdit;
    m_current = new QDoubleSpinBox;
    m_current->setSuffix(QStringLiteral(" mA"));
    m_current->setDecimals(3);
    fields->addRow(QStringLiteral("First:"), m_first);
    fields->addRow(QStringLiteral("&Second:"), m_second);
    fields->addRow(QStringLiteral("Third:"), m_third);
    fields->addRow(QStringLiteral("Current:"), m_current);
    layout->addLayout(fields);
    auto *group = new QGroupBox(QStringLiteral("Message"));
    auto *groupLayout = new QVBoxLayout(group);
    m_read = new QPushButton(QStringLiteral("Read"));
    groupLayout->addWidget(m_read);
    layout->addWidget(group);
    auto *stack = new QStackedWidget;
    stack->addWidget(new QWidget);
    layout->addWidget(stack);
    auto *shelf = new QWidget(m_form.get());
    shelf->hide();
    auto *page = new QWidget(shelf);
    page->hide();
    m_waiting = new QLineEdit(page);
    (new QVBoxLayout(page))->addWidget(m_waiting);
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void tst_WidgetJudge::cleanup()
{
    m_form.reset();
}

QMouseEvent tst_WidgetJudge::click(QWidget *widget, Qt::MouseButton button) const
{
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    const QPointF local = m_form->mapFromGlobal(global);
    return QMouseEvent(QEvent::MouseButtonPress, local, local, global, button, button, Qt::NoModifier);
}

void tst_WidgetJudge::tabMovesAsSeen_data()
{
    QTest::addColumn<bool>("secondGreyedAsSeen");
    QTest::addColumn<bool>("secondGreyedNow");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("named");

    QTest::newRow("as seen") << false << false << int(InputJudge::Verdict::Stands) << QString();
    QTest::newRow("to a field greyed as seen") << true << false << int(InputJudge::Verdict::CouldNotTake)
                                               << "Second";
    QTest::newRow("past a field greyed since") << false << true << int(InputJudge::Verdict::Changed) << "Second";
}

// The focus in the first field, a Tab given back: it went where it would
// have gone in the window the view shows, or the verdict says which field
// it should have met.
void tst_WidgetJudge::tabMovesAsSeen()
{
    QFETCH(bool, secondGreyedAsSeen);
    QFETCH(bool, secondGreyedNow);
    QFETCH(int, verdict);
    QFETCH(QString, named);

    m_second->setEnabled(!secondGreyedAsSeen);
    const auto seen = view();
    m_second->setEnabled(!secondGreyedNow);
    m_first->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QTest::keyClick(window(), Qt::Key_Tab);
    QObject *to = m_judge.controlOf(window(), &tab);
    QCOMPARE(to, secondGreyedNow ? m_third : m_second);

    const InputJudge::Verdict judged = m_judge.judgeFocusMove(*seen, m_first, to, &tab);
    QCOMPARE(int(judged.kind), verdict);
    QCOMPARE(judged.control, named);
}

void tst_WidgetJudge::entryStart_data()
{
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("selectedWhole");
    QTest::addColumn<bool>("stands");

    QTest::newRow("the text as seen") << "4.000" << "4.000" << false << true;
    QTest::newRow("changed, typed over the whole text") << "0.000" << "4.000" << true << true;
    QTest::newRow("changed, typed into part of it") << "0.000" << "4.000" << false << false;
    QTest::newRow("empty as seen, filled since") << "" << "TEST DEVICE" << false << true;
}

// The first key of an entry into a field: it lands where it acts on the
// text as the user saw it or replaces all of it; into a field that showed
// nothing, the text now is selected so that the entry replaces it.
void tst_WidgetJudge::entryStart()
{
    QFETCH(QString, seen);
    QFETCH(QString, now);
    QFETCH(bool, selectedWhole);
    QFETCH(bool, stands);

    m_first->setText(seen);
    const auto seenView = view();
    m_first->setText(now);
    m_first->setFocus();
    m_first->setCursorPosition(1);
    if (selectedWhole)
        m_first->selectAll();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QVERIFY(m_judge.edits(m_first, &key));

    const InputJudge::Verdict judged = m_judge.judgeEntry(*seenView, nullptr, m_first);
    QCOMPARE(judged.stands(), stands);
    QCOMPARE(judged.control, stands ? QString() : QStringLiteral("First"));
    if (stands && !now.isEmpty() && now != seen)
        QCOMPARE(m_first->selectedText(), now);
}

void tst_WidgetJudge::clickOnAChangedControl_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("verdict");

    QTest::newRow("a click into a field refilled") << "click into the field" << int(InputJudge::Verdict::Stands);
    QTest::newRow("a right click into it") << "right click into the field" << int(InputJudge::Verdict::Changed);
    QTest::newRow("a button renamed") << "click on the renamed button" << int(InputJudge::Verdict::Changed);
    QTest::newRow("a button greyed as seen") << "click on the greyed button"
                                             << int(InputJudge::Verdict::CouldNotTake);
    QTest::newRow("a spin box refilled, typed over whole") << "typed over the spin box"
                                                           << int(InputJudge::Verdict::Stands);
}

// A click into a field only puts the focus there, whatever its text
// became; a right click opens a menu that depends on its text, and a
// button acts as what it shows. A spin box selects its number without its
// suffix, which counts as its whole text.
void tst_WidgetJudge::clickOnAChangedControl()
{
    QFETCH(QString, what);
    QFETCH(int, verdict);

    m_first->setText(QStringLiteral("0.000"));
    m_read->setEnabled(what != QLatin1String("click on the greyed button"));
    const auto seen = view();
    m_first->setText(QStringLiteral("4.000"));
    m_read->setEnabled(true);
    m_current->setValue(4);
    if (what == QLatin1String("click on the renamed button"))
        m_read->setText(QStringLiteral("Save"));

    InputJudge::Verdict judged;
    if (what.startsWith(QLatin1String("typed over"))) {
        m_current->setFocus();
        m_current->selectAll();
        judged = m_judge.judgeEntry(*seen, nullptr, m_current);
    } else {
        QWidget *target = what.contains(QLatin1String("button")) ? static_cast<QWidget *>(m_read) : m_first;
        const QMouseEvent press = click(target, what.startsWith(QLatin1String("right")) ? Qt::RightButton
                                                                                         : Qt::LeftButton);
        QCOMPARE(m_judge.controlOf(window(), &press), target);
        judged = m_judge.judge(seen.get(), window(), target, &press);
    }
    QCOMPARE(int(judged.kind), verdict);
}

// A control is named as the user saw it: a button by its text then, a
// field by its label, one in a group by the group's title; a field on a
// page waiting beside the stack is not hidden, as the user's own click may
// bring its page to the front.
void tst_WidgetJudge::controlIsNamedAsSeen()
{
    const auto seen = view();
    m_read->setText(QStringLiteral("Save"));
    m_read->setEnabled(false);
    const QMouseEvent press = click(m_read);
    QCOMPARE(m_judge.judge(seen.get(), window(), m_read, &press).control, QStringLiteral("Read"));
    QCOMPARE(m_judge.nameOf(m_second), QStringLiteral("Second"));
    QCOMPARE(m_judge.nameOf(m_current), QStringLiteral("Current"));

    auto *inGroup = new QLineEdit;
    m_read->parentWidget()->layout()->addWidget(inGroup);
    QCOMPARE(m_judge.nameOf(inGroup), QStringLiteral("Message"));

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QVERIFY(m_judge.judge(seen.get(), window(), m_waiting, &key).stands());
}

QTEST_MAIN(tst_WidgetJudge)
#include "tst_widgetjudge.moc"
