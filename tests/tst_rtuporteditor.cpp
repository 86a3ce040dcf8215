/*
 * Drives the page that edits a serial port's settings and compares what the page shows with what
 * the port stores. Each test prepares the port, hands it to the page with setItem(), then acts
 * through the page's controls, found by object name, or through its slots, called by name.
 * Outcomes are read from the controls, from the port's properties or saved record, and from a
 * count of the page's changed signal. Tests that need a working line use a simulator's serial
 * device. A busy line is made by holding the port, either in the test's own thread or in another
 * one.
 */
#include "core/quitrequest.h"
#include "fakeuserdialogs.h"
#include "device/device.h"
#include "fieldsim.h"
#include "lineholder.h"
#include "tree/lineturn.h"
#include "tree/port.h"
#include "shell/rtuporteditor.h"
#include "tree/server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

class tst_RTUPortEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fillsControlsFromPort();
    void parityInTheProgramLanguage();
    void shownPageChangesNothing();
    void storedValueOutsideListIsKept();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row.
    void editsStoreDefaults_data();
    void editsStoreDefaults();
    void editsStayWithinLoaderBounds_data();
    void editsStayWithinLoaderBounds();
    void listsPortsOwnDevice();
    void closeAfterTransactionIsStored();
    void choosingDeviceRenamesPort();
    void choosingDeviceOfAnotherPortIsRefused();
    void choosingDeviceWhileTransactionRunsIsRefused();
    void checkResult_data();
    void checkResult();
    void checkAgainstSimulatorClosesLine();
    void checkWhileTransactionRunsIsRefused();
    void checkWaitsForItsTurn();
    void programEndWhileWaitingIsNoBusyLine_data();
    void programEndWhileWaitingIsNoBusyLine();
    void buttonsFollowPolling();

private:
    // Name and type must both match a child of the page: findChild() returns null otherwise, and
    // the callers dereference the result at once.
    template<typename T>
    T *control(const char *name) { return m_page->findChild<T *>(QLatin1String(name)); }
    QString resultText() { return control<QLabel>("resultLabel")->text(); }
    bool showSimulatedLine(FieldSim &sim);
    void choose(const QString &serialName);
    void check();

    std::unique_ptr<Server> m_server;
    // Comes from m_server and is never deleted here; init() sets it anew for each test.
    Port *m_port = nullptr;
    // Declared after m_server, so it is destroyed before it even when cleanup() has not run.
    std::unique_ptr<RTUPortEditor> m_page;
};

// Qt Test calls this before each test and before each data row, so no row sees values stored by
// the one before. The page has no item yet: tests set up the port first and then call setItem().
void tst_RTUPortEditor::init()
{
    m_server = std::make_unique<Server>(nullptr);
    m_port = m_server->addPort(QStringLiteral("Port 0"), -1);
    m_page = std::make_unique<RTUPortEditor>();
}

void tst_RTUPortEditor::cleanup()
{
    // The page goes first, so that it does not outlive the server that made the port it shows.
    m_page.reset();
    m_server.reset();
}

// The port's serial device is the simulator's line with one device, and the
// page shows the port.
bool tst_RTUPortEditor::showSimulatedLine(FieldSim &sim)
{
    sim.setQuiet(true);
    // The path is asked for only once the simulator has started. The result is returned rather
    // than verified here, because a failed QVERIFY would leave only this helper and not the test
    // that called it.
    if (!sim.start(QStringLiteral(R"({"devices": [{"polling_address": 0}]})")) || !m_port->setSerialName(sim.slavePath()))
        return false;
    m_page->setItem(m_port);
    return true;
}

void tst_RTUPortEditor::choose(const QString &serialName)
{
    // The text goes straight to the slot, so the device need not be in the list. The page lives in
    // the test's thread, which makes this a direct call: it returns when the slot has finished. A
    // slot name that no longer matches makes invokeMethod() return false.
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "on_portChoiceComboBox_currentTextChanged",
                                      Q_ARG(QString, serialName)));
}

// Check is disabled while the list has no current entry; the tests call its
// slot, whatever the list shows.
void tst_RTUPortEditor::check()
{
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "on_b_check_clicked"));
}

void tst_RTUPortEditor::fillsControlsFromPort()
{
    // Set on the port before the page knows it, so what the controls show below can only have come
    // from setItem().
    m_port->setProperty("close_port_after_transaction", true);
    m_port->m_hart.setProperty("request_timeout", 6000);
    m_port->m_hart.setProperty("response_timeout", 400);
    m_port->m_hart.setProperty("byte_timeout", 60);
    m_port->m_hart.m_longPreambles = 7;

    m_page->setItem(m_port);

    QCOMPARE(control<QComboBox>("baudrateComboBox")->currentText(), QStringLiteral("1200"));
    QCOMPARE(control<QComboBox>("databitsComboBox")->currentText(), QStringLiteral("8"));
    QCOMPARE(control<QComboBox>("parityComboBox")->currentText(), QStringLiteral("odd"));
    QCOMPARE(control<QComboBox>("stopbitsComboBox")->currentText(), QStringLiteral("1"));
    QVERIFY(control<QCheckBox>("chkTransactionClosePort")->isChecked());
    // Above the box's maximum: shown as the maximum; the port keeps its own.
    QCOMPARE(control<QSpinBox>("spnRequestTimeout")->value(), 5000);
    QCOMPARE(m_port->m_hart.property("request_timeout").toInt(), 6000);
    QCOMPARE(control<QSpinBox>("spnResponseTimeout")->value(), 400);
    QCOMPARE(control<QSpinBox>("spnByteTimeout")->value(), 60);
    QCOMPARE(control<QSpinBox>("spnStartPreamblesCount")->value(), 7);
    // A new port's serial name comes from its naming pattern; no system lists it.
    QCOMPARE(control<QComboBox>("portChoiceComboBox")->currentIndex(), -1);
    QVERIFY(!control<QPushButton>("b_check")->isEnabled());
    QVERIFY(control<QPushButton>("btnRefresh")->isEnabled());
    QVERIFY(control<QLabel>("resultLabel")->isHidden());
    QVERIFY(m_port->serialName().startsWith(QStringLiteral("Port_")));
    // init() added the port as "Port 0"; its name has an underscore where the space was.
    QCOMPARE(m_port->m_name, QStringLiteral("Port_0"));
}

// Every value the loader takes is shown as it is, and showing the page
// neither changes the port nor reports a change.
// The parity is a word of the program's language, in Russian as in
// English; the port keeps its letter.
void tst_RTUPortEditor::parityInTheProgramLanguage()
{
    m_page->setItem(m_port);
    auto *parity = control<QComboBox>("parityComboBox");
    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    // Widgets learn of a new language through events, so the text changes only once the event loop
    // runs; QTRY_COMPARE runs it while it waits.
    QTRY_COMPARE(parity->currentText(), QString::fromUtf8("нечётная"));
    // Later tests compare English texts. Should the comparison above end the test early, the
    // translator's destructor removes it as well.
    QCoreApplication::removeTranslator(&russian);
    QTRY_COMPARE(parity->currentText(), QStringLiteral("odd"));
    // Translating the list again replaces its entry and must not add a second one.
    QCOMPARE(parity->count(), 1);
    QCOMPARE(m_port->parity(), QChar('O'));
}

void tst_RTUPortEditor::shownPageChangesNothing()
{
    // Starting from the port's own record gives load() a complete one, of which only the values
    // under test differ.
    QVariantMap record = m_port->save();
    record.insert("request_timeout", 4000);
    record.insert("response_timeout", 5000);
    record.insert("byte_timeout", 3000);
    record.insert("initial_number_of_preambles", 20);
    record.insert("close_port_after_transaction", true);
    QVERIFY(m_port->load(record));
    // The baseline is what the port made of the record, not the record itself. The next line makes
    // sure that 3000 came through uncut, or the comparison with the page would prove little.
    const QVariantMap loaded = m_port->save();
    QCOMPARE(loaded.value("byte_timeout").toInt(), 3000);

    // The spy is there before setItem(), so a change reported while the controls are being filled
    // would be counted.
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);
    m_page->setItem(m_port);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_port->save(), loaded);
    QCOMPARE(control<QSpinBox>("spnRequestTimeout")->value(), 4000);
    QCOMPARE(control<QSpinBox>("spnResponseTimeout")->value(), 5000);
    QCOMPARE(control<QSpinBox>("spnByteTimeout")->value(), 3000);
    QCOMPARE(control<QSpinBox>("spnStartPreamblesCount")->value(), 20);
    QVERIFY(control<QCheckBox>("chkTransactionClosePort")->isChecked());

    // The user's edit is stored, and reported.
    control<QSpinBox>("spnByteTimeout")->setValue(2500);
    // setValue() makes the box signal just as typing does, so this one edit gives exactly one
    // report.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_port->save().value("byte_timeout").toInt(), 2500);
}

void tst_RTUPortEditor::storedValueOutsideListIsKept()
{
    m_port->setBaudrate(9600);
    m_page->setItem(m_port);
    // The list has no entry for 9600, so nothing is selected. The port must keep 9600 rather than
    // take over some entry of the list.
    QCOMPARE(control<QComboBox>("baudrateComboBox")->currentIndex(), -1);
    QCOMPARE(m_port->baudrate(), 9600);
}

void tst_RTUPortEditor::editsStoreDefaults_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");

    // A 0 in a box stands for a default: the box goes on showing 0 while the channel gets 200,
    // 370, 50 or 10. The second row of each pair shows that another value is stored as entered,
    // such as 900 for the response timeout.
    QTest::newRow("request timeout 0") << "spnRequestTimeout" << 0 << 200;
    QTest::newRow("request timeout 300") << "spnRequestTimeout" << 300 << 300;
    QTest::newRow("response timeout 0") << "spnResponseTimeout" << 0 << 370;
    QTest::newRow("response timeout 900") << "spnResponseTimeout" << 900 << 900;
    QTest::newRow("byte timeout 0") << "spnByteTimeout" << 0 << 50;
    QTest::newRow("byte timeout 80") << "spnByteTimeout" << 80 << 80;
    QTest::newRow("preambles 0") << "spnStartPreamblesCount" << 0 << 10;
    QTest::newRow("preambles 15") << "spnStartPreamblesCount" << 15 << 15;
}

void tst_RTUPortEditor::editsStoreDefaults()
{
    QFETCH(QString, box);
    QFETCH(int, value);
    QFETCH(int, stored);

    m_page->setItem(m_port);
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);
    auto *spin = control<QSpinBox>(qPrintable(box));
    // A spin box signals only when its value really changes, so each row's value has to differ
    // from the one setItem() put there.
    spin->setValue(value);

    QCOMPARE(spin->value(), value);
    QCOMPARE(changed.count(), 1);
    // All four values are read after the edit, and the box's name picks the one to compare. A name
    // missing from the hash would give 0, which no row expects.
    const QHash<QString, int> channelValue = {
        { "spnRequestTimeout", m_port->m_hart.property("request_timeout").toInt() },
        { "spnResponseTimeout", m_port->m_hart.property("response_timeout").toInt() },
        { "spnByteTimeout", m_port->m_hart.property("byte_timeout").toInt() },
        { "spnStartPreamblesCount", m_port->m_hart.m_longPreambles },
    };
    QCOMPARE(channelValue.value(box), stored);
}

void tst_RTUPortEditor::editsStayWithinLoaderBounds_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");

    // Values beyond a bound end at that bound: 9000 becomes 5000, 1 becomes 2 and 99 becomes 20.
    QTest::newRow("response timeout 9000") << "spnResponseTimeout" << 9000 << 5000;
    QTest::newRow("preambles 1") << "spnStartPreamblesCount" << 1 << 2;
    QTest::newRow("preambles 99") << "spnStartPreamblesCount" << 99 << 20;
}

// What the page stores, the next load takes as it is.
void tst_RTUPortEditor::editsStayWithinLoaderBounds()
{
    QFETCH(QString, box);
    QFETCH(int, value);
    QFETCH(int, stored);

    m_page->setItem(m_port);
    control<QSpinBox>(qPrintable(box))->setValue(value);
    const QVariantMap record = m_port->save();
    // The rows use two boxes only, so one that is not the response timeout is the preamble count.
    const QString key = box == QLatin1String("spnResponseTimeout") ? "response_timeout"
                                                                   : "initial_number_of_preambles";
    QCOMPARE(record.value(key).toInt(), stored);

    // A second port is used so that the value can only come from the record, not from what m_port
    // still holds.
    Port *reloaded = m_server->addPort(QStringLiteral("Port 1"), -1);
    reloaded->load(record);
    QCOMPARE(reloaded->save().value(key).toInt(), stored);
}

// A serial device the system does not list (a pseudo-terminal, a device
// unplugged at the moment) is still the port's: the list shows it, and
// Check works on it.
void tst_RTUPortEditor::listsPortsOwnDevice()
{
    FieldSim sim;
    QVERIFY2(showSimulatedLine(sim), qPrintable(sim.errorString()));

    auto *list = control<QComboBox>("portChoiceComboBox");
    QCOMPARE(list->currentText(), sim.slavePath());
    auto *checkButton = control<QPushButton>("b_check");
    // Needed before the click: click() does nothing on a disabled button, and the result would
    // stay empty.
    QVERIFY(checkButton->isEnabled());
    checkButton->click();
    QCOMPARE(resultText(), QStringLiteral("<p style=\"color: green;\">Success.</p>"));

    // Refresh keeps it, also when it is gone.
    sim.stop();
    control<QPushButton>("btnRefresh")->click();
    QCOMPARE(list->currentText(), sim.slavePath());
    QCOMPARE(m_port->serialName(), sim.slavePath());
}

void tst_RTUPortEditor::closeAfterTransactionIsStored()
{
    m_page->setItem(m_port);
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);
    auto *box = control<QCheckBox>("chkTransactionClosePort");

    // The count of two below relies on the box starting unchecked, because setChecked() with the
    // state a box already has signals nothing.
    box->setChecked(true);
    QCOMPARE(m_port->property("close_port_after_transaction").toBool(), true);
    box->setChecked(false);
    QCOMPARE(m_port->property("close_port_after_transaction").toBool(), false);
    QCOMPARE(changed.count(), 2);
}

void tst_RTUPortEditor::choosingDeviceRenamesPort()
{
    m_page->setItem(m_port);
    // A result left from the device before says nothing about the new one, so the choice has to
    // clear it.
    control<QLabel>("resultLabel")->setText(QStringLiteral("old result"));
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);

    choose(QStringLiteral("/dev/ttyTESSEL9"));

    QCOMPARE(m_port->serialName(), QStringLiteral("/dev/ttyTESSEL9"));
    QCOMPARE(m_port->m_name, QStringLiteral("/dev/ttyTESSEL9"));
    QCOMPARE(changed.count(), 1);
    // Check was disabled for the new port's generated serial name; choosing a device enables it.
    QVERIFY(control<QPushButton>("b_check")->isEnabled());
    QCOMPARE(resultText(), QString());
}

void tst_RTUPortEditor::choosingDeviceOfAnotherPortIsRefused()
{
    Port *other = m_server->addPort(QStringLiteral("Port 1"), -1);
    // The other port takes the name first, so the choice below collides with it on the same
    // server.
    QVERIFY(other->setSerialName(QStringLiteral("/dev/ttyTAKEN")));
    m_page->setItem(m_port);
    const QString ownSerialName = m_port->serialName();
    // Has to exist before the choice is made: it collects the title and text of the message that
    // the page would show to the user.
    FakeUserDialogs user;
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);

    choose(QStringLiteral("/dev/ttyTAKEN"));

    QCOMPARE(user.messages.size(), 1);
    QCOMPARE(user.messages.first().title, QStringLiteral("Port configuration"));
    QCOMPARE(user.messages.first().text, QStringLiteral("Port /dev/ttyTAKEN already exists!"));
    QCOMPARE(m_port->serialName(), ownSerialName);
    QCOMPARE(m_port->m_name, QStringLiteral("Port_0"));
    QCOMPARE(changed.count(), 0);
    // A refused choice leaves Check as it was for the unlisted serial name.
    QVERIFY(!control<QPushButton>("b_check")->isEnabled());
}

void tst_RTUPortEditor::choosingDeviceWhileTransactionRunsIsRefused()
{
    m_page->setItem(m_port);
    const QString ownSerialName = m_port->serialName();
    FakeUserDialogs user;
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);
    {
        // The turn is held by the test's own thread until the block ends. The slot runs inside it
        // and could never wait it out, so it has to refuse at once.
        const LineTurn transaction(m_port);
        choose(QStringLiteral("/dev/ttyTESSEL9"));
    }

    // Comparing the whole list also makes sure that the user is told only once.
    QCOMPARE(user.texts(), QStringList { m_port->busyText() });
    QCOMPARE(m_port->serialName(), ownSerialName);
    QCOMPARE(changed.count(), 0);
}

void tst_RTUPortEditor::checkResult_data()
{
    QTest::addColumn<QString>("serialName");
    QTest::addColumn<QString>("result");

    QTest::newRow("missing device")
        << "/dev/ttyTESSEL-missing"
        << "<p style=\"color: red;\">Failure: serial device '/dev/ttyTESSEL-missing' not found.</p>";
    // The label's text is markup, so the name must be escaped in it: <b>& has to arrive as
    // &lt;b&gt;&amp; and would otherwise turn the rest bold.
    QTest::newRow("markup in the name is shown as text")
        << "/tmp/<b>&x"
        << "<p style=\"color: red;\">Failure: serial device '/tmp/&lt;b&gt;&amp;x' not found.</p>";
}

void tst_RTUPortEditor::checkResult()
{
    QFETCH(QString, serialName);
    QFETCH(QString, result);

    QVERIFY(m_port->setSerialName(serialName));
    m_page->setItem(m_port);
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);
    check();

    QCOMPARE(resultText(), result);
    // The label is hidden while there is no result, so a right text alone would not show that the
    // user sees it.
    QVERIFY(!control<QLabel>("resultLabel")->isHidden());
    QVERIFY(!m_port->isOpened());
    // A check changes no setting, so it must not be reported as an edit.
    QCOMPARE(changed.count(), 0);
}

void tst_RTUPortEditor::checkAgainstSimulatorClosesLine()
{
    FieldSim sim;
    QVERIFY2(showSimulatedLine(sim), qPrintable(sim.errorString()));

    check();
    QCOMPARE(resultText(), QStringLiteral("<p style=\"color: green;\">Success.</p>"));
    // Success means that the line could be opened, so a closed port here shows that the check
    // closed it again.
    QVERIFY(!m_port->isOpened());

    // An open line is closed, opened again and left closed.
    QVERIFY(m_port->openHart());
    check();
    QCOMPARE(resultText(), QStringLiteral("<p style=\"color: green;\">Success.</p>"));
    QVERIFY(!m_port->isOpened());
}

void tst_RTUPortEditor::checkWhileTransactionRunsIsRefused()
{
    FieldSim sim;
    QVERIFY2(showSimulatedLine(sim), qPrintable(sim.errorString()));
    {
        const LineTurn transaction(m_port);
        check();
    }

    // The check reports a busy line in its result label, where the choice of a device opens a
    // message. The text is escaped there like a device name.
    QCOMPARE(resultText(), QStringLiteral("<p style=\"color: red;\">Failure: %1</p>")
                               .arg(m_port->busyText().toHtmlEscaped()));
    QVERIFY(!m_port->isOpened());
}

// Another thread's transaction holds the line when Check is clicked: the
// page says that the check waits, and the check runs once the line is free.
void tst_RTUPortEditor::checkWaitsForItsTurn()
{
    FieldSim sim;
    QVERIFY2(showSimulatedLine(sim), qPrintable(sim.errorString()));
    const LineHolder transaction(m_port, 1000);
    QStringList shown;
    QTimer look;
    // check() returns only when it is done, so the waiting text can be seen only from inside it.
    // The timer fires there because the page keeps the event loop running while it waits; a look
    // every 50 ms gives about twenty during the 1000 ms.
    connect(&look, &QTimer::timeout, this, [this, &shown] { shown.append(resultText()); });
    look.start(50);

    check();

    QVERIFY2(shown.contains(QStringLiteral("Waiting for the line to be free…")), qPrintable(shown.join('|')));
    QCOMPARE(resultText(), QStringLiteral("<p style=\"color: green;\">Success.</p>"));
    QVERIFY(!m_port->isOpened());
}

void tst_RTUPortEditor::programEndWhileWaitingIsNoBusyLine_data()
{
    QTest::addColumn<bool>("checking");

    QTest::newRow("a change of serial device") << false;
    QTest::newRow("the port's check") << true;
}

// The program is asked to end while the page's operation waits behind
// another thread's transaction: the wait is given up there and then, long
// before the transaction ends, the serial device is not opened, and the
// page neither opens a box nor says that the line is busy: that was not the
// reason.
void tst_RTUPortEditor::programEndWhileWaitingIsNoBusyLine()
{
    QFETCH(bool, checking);

    // The request outlasts the test function, so it is taken back on every way out, a failed
    // QVERIFY included. Otherwise the next row would start with the program already ending.
    const auto endQuit = qScopeGuard([] { QuitRequest::reset(); });
    FieldSim sim;
    QVERIFY2(showSimulatedLine(sim), qPrintable(sim.errorString()));
    // Every open of the simulator's serial device from now on, as the kernel
    // reports it.
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(opens >= 0);
    const auto closeOpens = qScopeGuard([opens] { ::close(opens); });
    // Watched only after the simulator has started, so that opens made during its start are not
    // counted.
    QVERIFY(inotify_add_watch(opens, QFile::encodeName(sim.slavePath()).constData(), IN_OPEN) >= 0);
    FakeUserDialogs user;
    const int heldMs = 2000;
    const LineHolder transaction(m_port, heldMs);
    // Fires in this thread, from the event loop that runs while the page's operation waits.
    QTimer::singleShot(300, [] { QuitRequest::request(); });

    QElapsedTimer clock;
    clock.start();
    if (checking)
        check();
    else
        choose(QStringLiteral("/dev/ttyTESSEL9"));
    // The request comes at 300 ms and the line is free at 2000 ms. The limit of 1500 ms tells the
    // two apart and still leaves a slow machine more than a second.
    const qint64 ms = clock.elapsed();

    // Given up at the request, not when the transaction lets go of the line.
    QVERIFY2(ms < heldMs - 500, qPrintable(QString::number(ms)));
    // The serial device is not opened, not even after the transaction.
    pollfd opened = { opens, POLLIN, 0 };
    // Watches until 2500 ms after the start, 500 ms past the transaction's end: if the wait ended
    // at 310 ms, this polls for 2190 ms. A result of 0 means that the time ran out without an
    // open. qMax keeps the timeout from going negative, which would make poll() wait forever.
    QCOMPARE(::poll(&opened, 1, int(qMax<qint64>(0, heldMs + 500 - clock.elapsed()))), 0);
    QVERIFY2(user.texts().isEmpty(), qPrintable(user.texts().join('|')));
    QVERIFY2(!resultText().contains(m_port->busyText().toHtmlEscaped()), qPrintable(resultText()));
    // For the row that chooses a device this shows that the new name was not stored.
    QCOMPARE(m_port->serialName(), sim.slavePath());
}

// While a device of the port is polled, the line belongs to the polling: Check
// and Refresh are refused, the other controls still store their values.
void tst_RTUPortEditor::buttonsFollowPolling()
{
    const QString serialName = QStringLiteral("/dev/ttyTESSEL9");
    QVERIFY(m_port->setSerialName(serialName));
    Device *device = m_port->addDevice(QStringLiteral("Toron-C"), QStringLiteral("Toron-C"), -1);
    // Only the flag is set, no polling is started; the page has to go by the flag.
    device->m_tagState |= Device::StatePolled;
    m_page->setItem(m_port);
    QVERIFY(!control<QPushButton>("btnRefresh")->isEnabled());
    // The port's device as if the system listed it.
    auto *list = control<QComboBox>("portChoiceComboBox");
    {
        // Without the blocker, selecting the entry would reach the page's slot as if the user had
        // chosen the device.
        const QSignalBlocker blocker(list);
        list->addItem(serialName);
        list->setCurrentIndex(list->count() - 1);
    }

    // The page heard nothing of the blocked change, so its buttons are brought up to date by hand.
    // The list now has a current entry, which leaves polling as the reason for Check being
    // disabled.
    m_page->updateButtons();
    QVERIFY(!control<QPushButton>("b_check")->isEnabled());
    QVERIFY(!control<QPushButton>("btnRefresh")->isEnabled());
    QSignalSpy changed(m_page.get(), &RTUPortEditor::changed);
    control<QSpinBox>("spnByteTimeout")->setValue(70);
    QCOMPARE(m_port->m_hart.property("byte_timeout").toInt(), 70);
    QCOMPARE(changed.count(), 1);
    // Another serial device chosen meanwhile leaves Check refused.
    choose(QStringLiteral("/dev/ttyTESSEL8"));
    QCOMPARE(m_port->serialName(), QStringLiteral("/dev/ttyTESSEL8"));
    QVERIFY(!control<QPushButton>("b_check")->isEnabled());

    // Between the refusal above and the enabled buttons below only this flag changes, so it alone
    // decides.
    device->m_tagState &= ~Device::StatePolled;
    m_page->updateButtons();
    QVERIFY(control<QPushButton>("b_check")->isEnabled());
    QVERIFY(control<QPushButton>("btnRefresh")->isEnabled());
}

// Widgets need a QApplication, which this macro creates. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_RTUPortEditor)
#include "tst_rtuporteditor.moc"
