#include "core/debugqt.h"
#include "core/eventpump.h"
#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/devicewidget.h"
#include "editor/maindevicewidget.h"
#include "editor/statuswidget.h"
#include "fieldsim.h"
#include "measure/measurewidget.h"
#include "shell/appsettings.h"
#include "shell/mainwindow.h"
#include "shell/userdialogs.h"
#include "xserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>

// What the user gives the real window through the window system (an X
// server of the test's own, xdotool's synthetic input) while a device
// operation runs against the simulated line: it waits, and runs once the
// operation has ended, in the order given.

namespace {

const int GeneralAddress = 0;
const int TemperatureAddress = 1;
const int PressureAddress = 2;
const int AnalyserAddress = 3;
// What a technician types, one key each 160 ms: longer than the check that
// runs meanwhile, so that the typing goes on across its end.
const char Typed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
const int KeyDelayMs = 160;
// A device that does not answer keeps its operation this long: what the
// user gives meanwhile comes well before the operation's end.
const int ResponseTimeoutMs = 3000;
const char Notice[] = "A device operation is running: what you type or click takes effect when it has finished.";
const char NotTaken[] = "Input given during or right after the operation was not taken: ";
const char Discarded[] = "Escape: input given during the operation is discarded.";
// The generic device's command that reads its range and transfer function.
const int RangeCommand = 15;
// A user reads a box this long before answering it.
const int ReadingMs = 1500;
// Long enough for the user to have seen what an operation showed.
const int SeenMs = 1200;
// The temperature transmitter's current trim: the code it takes, the page
// of its steps, the command that trims 4 mA and the one that drives the
// loop.
const int AccessCode = 1234;
const int CurrentTrimPage = 2;
const int Trim4mACommand = 45;
const int FixedCurrentCommand = 40;
const int AccessCodeCommand = 170;
// The generic device's reset, and the read of its message.
const int ResetCommand = 42;
const int ReadMessageCommand = 12;

template<class T>
T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

QString globalPoint(const QWidget *widget, const QPoint &local)
{
    const QPoint global = widget->mapToGlobal(local);
    return QStringLiteral("%1 %2").arg(global.x()).arg(global.y());
}

QString centreOf(const QWidget *widget)
{
    return globalPoint(widget, widget->rect().center());
}

// Counts the presses that reach a widget.
class PressCounter : public QObject
{
public:
    PressCounter(int *presses, QObject *parent)
        : QObject(parent)
        , m_presses(presses)
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++*m_presses;
        return false;
    }

private:
    int *m_presses;
};

// The status line says that input was not taken, naming the control.
bool namesNotTaken(const QString &message, const QString &control)
{
    return message.startsWith(QLatin1String(NotTaken)) && message.contains(QLatin1Char('"') + control + QLatin1Char('"'));
}

// The keys that type the text, for xdotool's "key".
QStringList keysOf(const QString &text)
{
    QStringList keys;
    for (const QChar c : text) {
        if (c == QLatin1Char(' '))
            keys.append(QStringLiteral("space"));
        else if (c == QLatin1Char('.'))
            keys.append(QStringLiteral("period"));
        else
            keys.append(c);
    }
    return keys;
}

QString typed(const QString &text, int delayMs)
{
    return QStringLiteral("key --delay %1 %2").arg(delayMs).arg(keysOf(text).join(QLatin1Char(' ')));
}

bool writeJson(const QString &fileName, const QJsonObject &object)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// The keys held through the operation land one right after another once it
// has ended; those typed later at the user's pace. Prints how many were
// held and how soon after the end the last of them had landed.
void reportCatchUp(const QList<QPair<qint64, qsizetype>> &landed)
{
    qsizetype at = 0;
    while (at + 1 < landed.size() && landed.at(at + 1).first - landed.at(at).first < KeyDelayMs / 2)
        ++at;
    if (!landed.isEmpty())
        std::printf("%lld keys held through the operation had landed %lld ms after its end\n",
                    qint64(landed.at(at).second), landed.at(at).first);
}

} // namespace

class tst_InputHold : public QObject
{
    Q_OBJECT

public:
    explicit tst_InputHold(const QString &display)
        : m_display(display)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typedTextLandsWhole_data();
    void typedTextLandsWhole();
    void clickOnAnotherCheckRunsAfterTheRead();
    void keyBeforeABoxDoesNotAnswerIt_data();
    void keyBeforeABoxDoesNotAnswerIt();
    void menuOfKeptClickTakesWhatFollows();
    void boxTakesNothingOfTheTypingGoingOn_data();
    void boxTakesNothingOfTheTypingGoingOn();
    void wheelOverAListTheReadFillsIsNotTaken_data();
    void wheelOverAListTheReadFillsIsNotTaken();
    void clickOnAGreyedButtonIsNotTaken();
    void repeatOfTheRunningOperationRunsOnce_data();
    void repeatOfTheRunningOperationRunsOnce();
    void escapeDropsWhatWaits();
    void inputDuringASendOfTheCommandPageWaits_data();
    void inputDuringASendOfTheCommandPageWaits();
    void treeClickDuringAFailingReadShowsThePage_data();
    void treeClickDuringAFailingReadShowsThePage();
    void inputAfterACloseWaitsForIt_data();
    void inputAfterACloseWaitsForIt();
    void trimEntryTypedDuringTheStep_data();
    void trimEntryTypedDuringTheStep();
    void tabChainDuringACheck_data();
    void tabChainDuringACheck();
    void boxInItsFirstMomentAnswersNothing_data();
    void boxInItsFirstMomentAnswersNothing();
    void entryIntoAFieldTheCheckFills_data();
    void entryIntoAFieldTheCheckFills();
    void trimEntryTypedRightAfterTheStep_data();
    void trimEntryTypedRightAfterTheStep();
    void clickWhereAnotherButtonMovedIsNotTaken();
    void adjustClickedAsTheStepRefillsTheReading_data();
    void adjustClickedAsTheStepRefillsTheReading();
    void clickOnNothingWhereTheCodeShowsAButtonIsNotTaken_data();
    void clickOnNothingWhereTheCodeShowsAButtonIsNotTaken();
    void spaceOnAButtonTheCodeFocusedIsNotTaken();
    void boxWaitsForTheUserToPause();

private:
    QTreeWidgetItem *item(int pollingAddress) const;
    MainDeviceWidget *currentEditor() const;
    MainDeviceWidget *select(int pollingAddress);
    MainDeviceWidget *selectIdentified(int pollingAddress);
    MainDeviceWidget *identified(int pollingAddress);
    const Device *deviceAt(int pollingAddress) const;
    QPushButton *configurationRead();
    MainDeviceWidget *atAccessCode();
    MainDeviceWidget *trimAt4mA();
    QString checkPointOf(int pollingAddress);
    QPushButton *failingCheck();
    void startPolling(int pollingAddress);
    QString treePoint(int pollingAddress) const;
    void give(const QStringList &actions);
    bool waitForInput();
    QList<QByteArray> addressesSent() const;
    int checksOf(int pollingAddress) const;
    QList<QByteArray> dataSent(int command) const;
    bool waitForOperationEnd(DeviceWidget *editor, int timeoutMs = 60000);
    void readBoxes();
    void closeBoxes();
    QString statusMessage() const;
    static void showTabOf(QWidget *widget);

    QString m_display;
    QTemporaryDir m_dir;
    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<MainWindow> m_window;
    QProcess m_input;
    // Boxes read by the user: how long the last one stood, and whether the
    // user's input was still being given when it opened.
    QTimer m_reading;
    QElapsedTimer m_boxShown;
    qint64 m_boxStoodMs = -1;
    bool m_boxOpenedDuringInput = false;
    // A box that opened, closed at once as no user would answer it.
    QTimer m_boxCloser;
    bool m_boxAsked = false;
};

void tst_InputHold::initTestCase()
{
    if (m_display.isEmpty())
        QSKIP("No X server can start here (Xvfb): input through the window system is not tried.");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is missing: no input can be given through the window system.");
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    // A row closes the window; the test goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// The four example devices on one line, answering at the line's pace; the
// window shown in English.
void tst_InputHold::init()
{
    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    QVERIFY2(m_sim->start(QStringLiteral(FIELDSIM_DEVICES)), qPrintable(m_sim->errorString()));
    QJsonArray devices;
    for (const auto &[name, address] : { std::pair { "General", GeneralAddress },
                                         std::pair { "Toron-C", TemperatureAddress },
                                         std::pair { "Brisa-1C", PressureAddress },
                                         std::pair { "Quell-7", AnalyserAddress } }) {
        devices.append(QJsonObject { { "name", name }, { "template", name }, { "polling_address", address } });
    }
    const QJsonObject port { { "name", "Sim" },   { "serial_name", m_sim->slavePath() }, { "baudrate", 1200 },
                             { "parity", 79 },    { "databits", 8 },                     { "stopbits", 1 },
                             { "response_timeout", ResponseTimeoutMs },                  { "devices", devices } };
    QVERIFY(QDir().mkpath("cfg"));
    QVERIFY(writeJson("cfg/input.cfg", { { "srv", QJsonObject { { "ports", QJsonArray { port } } } },
                                         { "app", QJsonObject { { "language", "en_US" } } } }));
    QVERIFY(writeJson("cfg/startup.cfg", { { "cfg_filename", QDir::current().absoluteFilePath("cfg/input.cfg") } }));
    AppSettings::instance()->load();
    m_window = std::make_unique<MainWindow>();
    m_window->move(0, 0);
    m_window->resize(1200, 900);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_InputHold::cleanup()
{
    m_reading.stop();
    m_reading.disconnect();
    m_boxShown.invalidate();
    m_boxStoodMs = -1;
    m_boxOpenedDuringInput = false;
    m_boxCloser.stop();
    m_boxCloser.disconnect();
    m_boxAsked = false;
    // A key pressed and not let go would repeat into the next row.
    if (m_input.state() != QProcess::NotRunning && !m_input.waitForFinished(20000)) {
        m_input.kill();
        m_input.waitForFinished();
    }
    // What a row connected to the window's controls writes to the row's own
    // variables, gone by now; the window's end may still signal.
    if (m_window) {
        m_window->disconnect(this);
        for (QObject *object : m_window->findChildren<QObject *>())
            object->disconnect(this);
    }
    m_window.reset();
    m_sim.reset();
}

QTreeWidgetItem *tst_InputHold::item(int pollingAddress) const
{
    QTreeWidgetItem *port = child<QTreeWidget>(m_window.get(), "treeWidget")->topLevelItem(0)->child(0);
    for (int i = 0; i < port->childCount(); ++i) {
        auto *device = qobject_cast<Device *>(port->child(i)->data(0, Qt::UserRole).value<ServerItem *>());
        if (device && device->address() == pollingAddress)
            return port->child(i);
    }
    qFatal("no device at address %d", pollingAddress);
}

MainDeviceWidget *tst_InputHold::currentEditor() const
{
    return qobject_cast<MainDeviceWidget *>(child<QStackedWidget>(m_window.get(), "stackedWidget")->currentWidget());
}

// The device's editor in front, laid out: its fields stand where a click
// meant for them lands.
MainDeviceWidget *tst_InputHold::select(int pollingAddress)
{
    child<QTreeWidget>(m_window.get(), "treeWidget")->setCurrentItem(item(pollingAddress));
    QTest::qWait(200);
    return currentEditor();
}

// The check runs within the click; the box of one that fails is answered
// (the row then finds the device not identified), and the user sees what
// the check showed before the test goes on.
MainDeviceWidget *tst_InputHold::selectIdentified(int pollingAddress)
{
    MainDeviceWidget *editor = select(pollingAddress);
    QTimer failure;
    connect(&failure, &QTimer::timeout, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "The device's check failed: %s\n", qPrintable(box->text()));
            box->close();
        }
    });
    failure.start(100);
    child<QPushButton>(editor->findChild<CommonWidget *>(), "btnCheck")->click();
    QTest::qWait(SeenMs);
    return editor;
}

// The device's editor once the device is identified; none if it is not.
MainDeviceWidget *tst_InputHold::identified(int pollingAddress)
{
    MainDeviceWidget *editor = selectIdentified(pollingAddress);
    const Device *device = deviceAt(pollingAddress);
    return QTest::qWaitFor([device] { return !device->hartDeviceID().isEmpty(); }, 20000) ? editor : nullptr;
}

const Device *tst_InputHold::deviceAt(int pollingAddress) const
{
    return qobject_cast<Device *>(item(pollingAddress)->data(0, Qt::UserRole).value<ServerItem *>());
}

// The generic device identified, its configuration page in front: the
// page's Read from device, or none if the check failed.
QPushButton *tst_InputHold::configurationRead()
{
    MainDeviceWidget *general = identified(GeneralAddress);
    if (!general)
        return nullptr;
    auto *read = child<QPushButton>(general, "btnReadCfgFromDevice");
    showTabOf(read);
    QTest::qWait(200);
    return read;
}

// The temperature transmitter identified, its current trim started: the
// access code asked for, its field focused.
MainDeviceWidget *tst_InputHold::atAccessCode()
{
    MainDeviceWidget *editor = identified(TemperatureAddress);
    if (!editor)
        return nullptr;
    auto *start = child<QPushButton>(editor, "btnStartAdjust");
    showTabOf(start);
    start->click();
    return editor;
}

// The temperature transmitter in its current trim, at the step that
// drives 4 mA: its access code taken, and the page the code shows seen by
// the user.
MainDeviceWidget *tst_InputHold::trimAt4mA()
{
    MainDeviceWidget *editor = atAccessCode();
    if (!editor)
        return nullptr;
    child<QDoubleSpinBox>(editor, "dspnAdjustCode")->setValue(AccessCode);
    child<QPushButton>(editor, "btnCheckCode")->click();
    QTest::qWait(SeenMs);
    return child<QStackedWidget>(editor, "stackedWidgetAdjust")->currentIndex() == CurrentTrimPage ? editor : nullptr;
}

// Where the device's Check stands on its page.
QString tst_InputHold::checkPointOf(int pollingAddress)
{
    return centreOf(child<QPushButton>(select(pollingAddress)->findChild<CommonWidget *>(), "btnCheck"));
}

// The generic device in front, its Check to be clicked: the device does
// not answer it.
QPushButton *tst_InputHold::failingCheck()
{
    MainDeviceWidget *general = select(GeneralAddress);
    m_sim->injectFault(GeneralAddress, QJsonObject { { "no_reply", true } }, 100);
    return child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
}

// The device's measurement page polls it every second.
void tst_InputHold::startPolling(int pollingAddress)
{
    auto *page = selectIdentified(pollingAddress)->findChild<MeasureWidget *>();
    child<QCheckBox>(page, "chkPeriod")->setChecked(true);
    child<QPushButton>(page, "btnStartStop")->click();
}

QString tst_InputHold::treePoint(int pollingAddress) const
{
    auto *tree = child<QTreeWidget>(m_window.get(), "treeWidget");
    return globalPoint(tree->viewport(), tree->visualItemRect(item(pollingAddress)).center());
}

// The user's actions, as xdotool's commands, given while the test's event
// loop runs.
void tst_InputHold::give(const QStringList &actions)
{
    m_input.start(QStringLiteral("xdotool"), QStringList(actions.join(QLatin1Char(' ')).split(QLatin1Char(' '))));
    QVERIFY(m_input.waitForStarted());
}

bool tst_InputHold::waitForInput()
{
    return QTest::qWaitFor([this] { return m_input.state() == QProcess::NotRunning; }, 60000)
            && m_input.exitCode() == 0;
}

// The device each request went to, as the line addressed it.
QList<QByteArray> tst_InputHold::addressesSent() const
{
    QList<QByteArray> addresses;
    for (const fieldsim::Request &request : m_sim->requestFrames())
        addresses.append(request.deviceAddress());
    return addresses;
}

// The checks the line carried to a device: command 0 at its polling
// address.
int tst_InputHold::checksOf(int pollingAddress) const
{
    int checks = 0;
    for (const fieldsim::Request &request : m_sim->requestFrames()) {
        if (request.command == 0 && !request.isLong() && request.deviceAddress() == QByteArray(1, char(pollingAddress)))
            ++checks;
    }
    return checks;
}

// The data of each request of the command the line carried.
QList<QByteArray> tst_InputHold::dataSent(int command) const
{
    QList<QByteArray> data;
    for (const fieldsim::Request &request : m_sim->requestFrames()) {
        if (request.command == command)
            data.append(request.data);
    }
    return data;
}

bool tst_InputHold::waitForOperationEnd(DeviceWidget *editor, int timeoutMs)
{
    QSignalSpy ended(editor, &DeviceWidget::show_final_message);
    return ended.wait(timeoutMs);
}

// The user reads each box: once it has stood for a while and all input
// given before has been given, Return through the window system answers it.
void tst_InputHold::readBoxes()
{
    connect(&m_reading, &QTimer::timeout, this, [this] {
        if (!qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (m_boxShown.isValid() && m_boxStoodMs < 0)
                m_boxStoodMs = m_boxShown.elapsed();
            return;
        }
        if (!m_boxShown.isValid()) {
            m_boxShown.start();
            m_boxOpenedDuringInput = m_input.state() != QProcess::NotRunning;
        } else if (m_boxShown.elapsed() >= ReadingMs && m_input.state() == QProcess::NotRunning
                   && m_boxStoodMs < 0) {
            give({ "sleep 1", "key Return" });
        }
    });
    m_reading.start(50);
}

// Any box that opens is noted and closed.
void tst_InputHold::closeBoxes()
{
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            m_boxAsked = true;
            box->close();
        }
    });
    m_boxCloser.start(50);
}

QString tst_InputHold::statusMessage() const
{
    return m_window->statusBar()->currentMessage();
}

void tst_InputHold::showTabOf(QWidget *widget)
{
    for (QWidget *page = widget; page && page->parentWidget(); page = page->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget())) {
            tabs->setCurrentWidget(page);
            return;
        }
    }
}

void tst_InputHold::typedTextLandsWhole_data()
{
    QTest::addColumn<bool>("polled");

    QTest::newRow("alone on the line") << false;
    QTest::newRow("three other devices polled") << true;
}

// The generic device's check runs (six exchanges, about 3 s at the line's
// pace); 0.2 s after its start the user puts the temperature transmitter in
// front, clicks into its message field, selects all and types a text, a key
// each 160 ms: the text lands whole, and only once the check has ended. The
// status line says meanwhile that input waits, the busy cursor shows, and
// both go at the end.
void tst_InputHold::typedTextLandsWhole()
{
    QFETCH(bool, polled);

    if (polled) {
        for (const int address : { TemperatureAddress, PressureAddress, AnalyserAddress })
            startPolling(address);
    }
    MainDeviceWidget *temperature = select(TemperatureAddress);
    auto *message = child<QLineEdit>(temperature, "txtMessage");
    message->setText("BEFORE");
    const QString messagePoint = centreOf(message);
    MainDeviceWidget *general = select(GeneralAddress);
    auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");

    QString textAtEnd;
    QWidget *pageAtEnd = nullptr;
    QString noticeAtEnd;
    Qt::CursorShape cursorAtEnd = Qt::ArrowCursor;
    // Each change of the field after the check's end: when, and how long
    // the text was then.
    QElapsedTimer sinceEnd;
    QList<QPair<qint64, qsizetype>> landed;
    connect(message, &QLineEdit::textChanged, this, [&](const QString &text) {
        if (sinceEnd.isValid())
            landed.append({ sinceEnd.elapsed(), text.size() });
    });
    connect(general->findChild<CommonWidget *>(), &DeviceWidget::show_final_message, this, [&] {
        sinceEnd.start();
        textAtEnd = message->text();
        pageAtEnd = currentEditor();
        noticeAtEnd = m_window->statusBar()->currentMessage();
        cursorAtEnd = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    });
    give({ "mousemove", centreOf(check), "click 1", "sleep 0.2", "mousemove", treePoint(TemperatureAddress),
           "click 1", "sleep 0.2", "mousemove", messagePoint, "click 1", "key ctrl+a", "type --delay",
           QString::number(KeyDelayMs), Typed });

    QVERIFY(waitForInput());
    QTRY_VERIFY(pageAtEnd);
    QCOMPARE(pageAtEnd, general);
    QCOMPARE(textAtEnd, QStringLiteral("BEFORE"));
    QCOMPARE(noticeAtEnd, QString::fromLatin1(Notice));
    QCOMPARE(cursorAtEnd, Qt::BusyCursor);
    QTRY_COMPARE(message->text(), QString::fromLatin1(Typed));
    reportCatchUp(landed);
    QCOMPARE(currentEditor(), temperature);
    QVERIFY(message->hasFocus());
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// While the generic device's configuration is read, the user puts two
// other devices in front in turn and clicks their Checks: the checks go out
// once the read has ended, not between the read's exchanges, one after the
// other; while the second waits behind the first, the status line still
// says that input waits.
void tst_InputHold::clickOnAnotherCheckRunsAfterTheRead()
{
    const QString temperatureCheck = checkPointOf(TemperatureAddress);
    const QString pressureCheck = checkPointOf(PressureAddress);
    QPushButton *read = configurationRead();
    QVERIFY(read);
    MainDeviceWidget *general = currentEditor();
    int readRequests = -1;
    connect(general, &DeviceWidget::show_final_message, this, [&] { readRequests = int(m_sim->requests().size()); });
    bool firstCheckSeen = false;
    QString noticeDuringTheFirstCheck;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!firstCheckSeen && checksOf(TemperatureAddress) > 0) {
            firstCheckSeen = true;
            noticeDuringTheFirstCheck = statusMessage();
        }
    });
    watch.start(20);
    m_sim->clearRequests();

    give({ "mousemove", centreOf(read), "click 1", "sleep 0.3", "mousemove", treePoint(TemperatureAddress),
           "click 1", "sleep 0.2", "mousemove", temperatureCheck, "click 1", "sleep 0.2", "mousemove",
           treePoint(PressureAddress), "click 1", "sleep 0.2", "mousemove", pressureCheck, "click 1" });

    QVERIFY(waitForInput());
    QTRY_VERIFY(readRequests > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!deviceAt(PressureAddress)->hartDeviceID().isEmpty(), 20000);
    QVERIFY(!deviceAt(TemperatureAddress)->hartDeviceID().isEmpty());
    QCOMPARE(noticeDuringTheFirstCheck, QString::fromLatin1(Notice));
    const QList<QByteArray> addresses = addressesSent();
    QVERIFY(addresses.size() > readRequests);
    const QByteArray readDevice = addresses.first();
    QCOMPARE(addresses.mid(0, readRequests), QList<QByteArray>(readRequests, readDevice));
    QVERIFY(!addresses.mid(readRequests).contains(readDevice));
    const QByteArray temperature(1, char(TemperatureAddress));
    QVERIFY(addresses.lastIndexOf(temperature) < addresses.indexOf(QByteArray(1, char(PressureAddress))));
}

void tst_InputHold::keyBeforeABoxDoesNotAnswerIt_data()
{
    QTest::addColumn<bool>("rightAfterTheExchange");

    QTest::newRow("the device's check fails") << false;
    QTest::newRow("a box right after the exchange") << true;
}

// An operation ends with a box that names a fault. What the user gave
// during the exchange whose failure opens the box - a click into the
// message field, a digit and a Return - reaches nothing before the
// operation's end and does not answer the box: it stands until the user
// answers it, a while later, and then the digit lands in the field.
// In the first row the generic device does not answer its check. In the
// second the box opens right after the exchange, nothing between them
// running the pending events: what the window system kept meanwhile goes
// behind the hold before the box opens.
void tst_InputHold::keyBeforeABoxDoesNotAnswerIt()
{
    QFETCH(bool, rightAfterTheExchange);

    MainDeviceWidget *general = select(GeneralAddress);
    auto *message = child<QLineEdit>(general, "txtMessage");
    message->clear();
    QString textAtEnd = QStringLiteral("(operation running)");
    readBoxes();
    const QStringList typing { "mousemove", centreOf(message), "click 1", "key 7 Return" };
    if (rightAfterTheExchange) {
        const EventPump::Operation operation;
        {
            const EventPump::Transaction exchange;
            give(typing);
            QVERIFY(m_input.waitForFinished(10000));
            EventPump::wait(500);
        }
        UserDialogs::instance()->warning(m_window.get(), QStringLiteral("Check"),
                                         QStringLiteral("The device did not answer."));
        textAtEnd = message->text();
    } else {
        auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
        m_sim->injectFault(GeneralAddress, QJsonObject { { "no_reply", true } }, 100);
        connect(general->findChild<CommonWidget *>(), &DeviceWidget::show_final_message, this,
                [&] { textAtEnd = message->text(); });
        give(QStringList { "mousemove", centreOf(check), "click 1", "sleep 0.3" } + typing);
    }

    QTRY_VERIFY_WITH_TIMEOUT(m_boxStoodMs >= 0, 60000);
    QVERIFY2(m_boxStoodMs >= ReadingMs, qPrintable(QString::number(m_boxStoodMs)));
    QCOMPARE(textAtEnd, QString());
    QTRY_VERIFY2(message->text() == QStringLiteral("7"), qPrintable(message->text() + " / " + statusMessage()));
}

// While the check runs, a right click into a spin box of the page: once
// the check has ended it opens the field's menu, which then takes the
// user's Escape, and the window takes the typing that follows. The menu
// runs a loop of its own, under which the test waits: the user acts from
// a timer, and a menu still open long after is closed so that the row
// fails rather than hangs.
void tst_InputHold::menuOfKeptClickTakesWhatFollows()
{
    MainDeviceWidget *general = select(GeneralAddress);
    auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
    auto *address = child<QSpinBox>(general, "spnPollingAddress");
    auto *message = child<QLineEdit>(general, "txtMessage");
    QElapsedTimer menuShown;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu && !menuShown.isValid()) {
            menuShown.start();
            give({ "sleep 0.3", "key Escape", "sleep 0.3", "mousemove", centreOf(message), "click 1", "key ctrl+a",
                   typed("42", 50) });
        } else if (menu && menuShown.elapsed() > 20000) {
            menu->close();
        }
    });
    user.start(50);

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.3", "mousemove", centreOf(address), "click 3" });
    QTRY_VERIFY_WITH_TIMEOUT(menuShown.isValid(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(message->text(), QStringLiteral("42"), 30000);
    QVERIFY(menuShown.elapsed() < 20000);
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_InputHold::boxTakesNothingOfTheTypingGoingOn_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("onTheBox");
    QTest::addColumn<QString>("resumedAfter"); // seconds after the box opens

    QTest::newRow("typing on across the failure") << "HELLO WORLD AGAIN AND AGAIN 90.5" << QString() << "0";
    QTest::newRow("typing taken up again as the box opens") << "HELLO" << " WORLD 90.5" << "0";
    QTest::newRow("typing taken up again 0.5 s after") << "HELLO" << " WORLD 90.5" << "0.5";
    QTest::newRow("typing taken up again 1.5 s after") << "HELLO" << " WORLD 90.5" << "1.5";
    QTest::newRow("typing taken up again 3 s after") << "HELLO" << " WORLD 90.5" << "3";
}

// The generic device does not answer its check; the user clicks into the
// message field and types at 200 ms a key, a space and a Return among the
// keys: on across the check's failure, or a word, a pause and more as the
// box that names the fault opens or a while after it, as one reads the
// next word from a sheet. The box takes none of it - its space is no
// answer - and stands until the user, having read it, answers it; the
// text then lands whole in the field, and not before.
void tst_InputHold::boxTakesNothingOfTheTypingGoingOn()
{
    QFETCH(QString, before);
    QFETCH(QString, onTheBox);
    QFETCH(QString, resumedAfter);

    QPushButton *check = failingCheck();
    auto *message = child<QLineEdit>(currentEditor(), "txtMessage");
    message->setText("BEFORE");
    QStringList textsWhileBoxStood;
    bool typedOn = false;
    connect(&m_reading, &QTimer::timeout, this, [&] {
        if (!QApplication::activeModalWidget())
            return;
        textsWhileBoxStood.append(message->text());
        if (!onTheBox.isEmpty() && !typedOn && m_input.state() == QProcess::NotRunning) {
            typedOn = true;
            give({ "sleep", resumedAfter, typed(onTheBox, 200), "key Return" });
        }
    });
    readBoxes();

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.3", "mousemove", centreOf(message), "click 1",
           "key ctrl+a", typed(before, 200), onTheBox.isEmpty() ? "key Return" : "sleep 0" });
    QTRY_VERIFY_WITH_TIMEOUT(m_boxStoodMs >= 0, 60000);
    QVERIFY2(m_boxStoodMs >= ReadingMs, qPrintable(QString::number(m_boxStoodMs)));
    QCOMPARE(typedOn, !onTheBox.isEmpty());
    QCOMPARE(textsWhileBoxStood.filter(QStringLiteral("BEFORE")).size(), textsWhileBoxStood.size());
    QTRY_COMPARE(message->text(), before + onTheBox);
}

void tst_InputHold::wheelOverAListTheReadFillsIsNotTaken_data()
{
    QTest::addColumn<bool>("inTheFillingExchange");

    QTest::newRow("early in the read") << false;
    QTest::newRow("in the exchange whose answer fills the list") << true;
}

// The generic device's configuration was never read: its transfer
// function list is empty. During the read the user turns the wheel over the
// list - also while the exchange whose answer fills it goes on, so that the
// window system keeps the turn until the list has been filled. The turn,
// given before the list showed anything, changes nothing: the list shows
// what the device holds, nothing is marked to write, and the status line
// says that the input was not taken.
void tst_InputHold::wheelOverAListTheReadFillsIsNotTaken()
{
    QFETCH(bool, inTheFillingExchange);

    QPushButton *read = configurationRead();
    QVERIFY(read);
    MainDeviceWidget *general = currentEditor();
    auto *function = child<QComboBox>(general, "cmbTransferFunction");
    QCOMPARE(function->currentIndex(), -1);
    QString filled;
    connect(general, &DeviceWidget::show_final_message, this, [&] { filled = function->currentText(); });
    const QStringList turns { "mousemove", centreOf(function), "click 5", "sleep 0.1", "click 5" };
    bool turned = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        const QList<fieldsim::Request> requests = m_sim->requestFrames();
        if (!turned && !requests.isEmpty() && requests.last().command == RangeCommand) {
            turned = true;
            give(turns);
        }
    });
    m_sim->clearRequests();
    if (inTheFillingExchange) {
        m_sim->injectFault(GeneralAddress, QJsonObject { { "command", RangeCommand }, { "reply_delay_ms", 1500 } });
        user.start(20);
        give({ "mousemove", centreOf(read), "click 1" });
    } else {
        give(QStringList { "mousemove", centreOf(read), "click 1", "sleep 0.3" } + turns);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!filled.isEmpty(), 30000);
    QVERIFY(waitForInput());
    QCOMPARE(turned, inTheFillingExchange);
    QTRY_VERIFY2(namesNotTaken(statusMessage(), QStringLiteral("Функция преобразования")),
                 qPrintable(statusMessage()));
    QCOMPARE(function->currentText(), filled);
    QVERIFY(!general->hasUnwrittenChanges());
}

// The generic device was never checked: the Read of its assembly number is
// greyed. A click on it during the check, which turns it into Save, asks
// nothing and writes nothing after the check.
void tst_InputHold::clickOnAGreyedButtonIsNotTaken()
{
    MainDeviceWidget *general = select(GeneralAddress);
    auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
    auto *assembly = child<QPushButton>(general, "btnSaveAssemblyNumber");
    child<QToolBox>(general, "toolBox")->setCurrentWidget(child<QWidget>(general, "pageAssemblyNumber"));
    QTest::qWait(200);
    QVERIFY(!assembly->isEnabled());
    closeBoxes();

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.4", "mousemove", centreOf(assembly), "click 1" });
    QVERIFY(waitForOperationEnd(general->findChild<CommonWidget *>()));
    QVERIFY(waitForInput());
    QTRY_COMPARE(statusMessage(), QString::fromLatin1(NotTaken) + QStringLiteral("\"Read\" could not take it."));
    QTest::qWait(1000);
    QVERIFY(assembly->isEnabled());
    QVERIFY(!m_boxAsked);
}

void tst_InputHold::repeatOfTheRunningOperationRunsOnce_data()
{
    QTest::addColumn<QStringList>("repeat");
    QTest::addColumn<bool>("taken");

    QTest::newRow("clicks on its button") << QStringList { "click 1", "sleep 1", "click 1", "sleep 1", "click 1" }
                                          << false;
    QTest::newRow("space on its button") << QStringList { "key space" } << false;
    QTest::newRow("another device's check at the same place")
            << QStringList { "mousemove", "%tree", "click 1", "sleep 0.2", "mousemove", "%check", "click 1" } << true;
}

// The generic device answers each request 1.5 s late; the user gives its
// check again while it runs: the check runs once, and the status line says
// the repeat was not taken. A check asked of another device at the same
// place of its page runs after it.
void tst_InputHold::repeatOfTheRunningOperationRunsOnce()
{
    QFETCH(QStringList, repeat);
    QFETCH(bool, taken);

    MainDeviceWidget *general = select(GeneralAddress);
    auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
    m_sim->injectFault(GeneralAddress, QJsonObject { { "reply_delay_ms", 1500 } }, 100);
    repeat.replaceInStrings(QStringLiteral("%tree"), treePoint(TemperatureAddress));
    repeat.replaceInStrings(QStringLiteral("%check"), centreOf(check));
    m_sim->clearRequests();

    give(QStringList { "mousemove", centreOf(check), "click 1", "sleep 0.5" } + repeat);
    QVERIFY(waitForOperationEnd(general->findChild<CommonWidget *>()));
    QVERIFY(waitForInput());
    if (taken) {
        QTRY_VERIFY_WITH_TIMEOUT(checksOf(TemperatureAddress) == 1, 30000);
    } else {
        QTRY_COMPARE(statusMessage(), QString::fromLatin1(NotTaken) + QStringLiteral("\"Check\" could not take it."));
        QTest::qWait(2000);
        QCOMPARE(checksOf(TemperatureAddress), 0);
    }
    QCOMPARE(checksOf(GeneralAddress), 1);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// During the check the user clicks into the message field and types, then
// presses Escape: nothing of it lands, and the status line says so.
void tst_InputHold::escapeDropsWhatWaits()
{
    MainDeviceWidget *temperature = select(TemperatureAddress);
    auto *message = child<QLineEdit>(temperature, "txtMessage");
    message->setText("BEFORE");
    MainDeviceWidget *general = select(GeneralAddress);
    auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
    QString noticeAtEnd;
    connect(general->findChild<CommonWidget *>(), &DeviceWidget::show_final_message, this,
            [&] { noticeAtEnd = statusMessage(); });

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.2", "mousemove", treePoint(TemperatureAddress),
           "click 1", "sleep 0.2", "mousemove", centreOf(message), "click 1", typed("ABC", 100), "key Escape" });
    QVERIFY(waitForInput());
    QTRY_VERIFY_WITH_TIMEOUT(!noticeAtEnd.isEmpty(), 30000);
    QCOMPARE(noticeAtEnd, QString::fromLatin1(Discarded));
    QTest::qWait(1000);
    QCOMPARE(currentEditor(), general);
    QCOMPARE(message->text(), QStringLiteral("BEFORE"));
}

void tst_InputHold::treeClickDuringAFailingReadShowsThePage_data()
{
    QTest::addColumn<bool>("letGoOnTheBox");

    QTest::newRow("a click") << false;
    QTest::newRow("and a press let go once the box stands") << true;
}

// The generic device stops answering during its configuration read, as on
// a loose cable, and the user clicks another device in the tree meanwhile:
// once the failure's box has been read and answered, that device's page is
// in front. A press on that device's Check given then too, and let go only
// once the box stands - the box takes the release - is a whole click: the
// check runs after the box.
void tst_InputHold::treeClickDuringAFailingReadShowsThePage()
{
    QFETCH(bool, letGoOnTheBox);

    const QString checkPoint = checkPointOf(TemperatureAddress);
    MainDeviceWidget *temperature = currentEditor();
    QPushButton *read = configurationRead();
    QVERIFY(read);
    m_sim->injectFault(GeneralAddress, QJsonObject { { "no_reply", true } }, 100);
    m_sim->clearRequests();
    bool letGo = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget() && !letGo && m_input.state() == QProcess::NotRunning) {
            letGo = true;
            give({ "sleep 0.3", "mouseup 1" });
        }
    });
    QStringList actions { "mousemove", centreOf(read), "click 1", "sleep 0.5", "mousemove",
                          treePoint(TemperatureAddress), "click 1" };
    if (letGoOnTheBox) {
        actions << "sleep 0.2" << "mousemove" << checkPoint << "mousedown 1";
        user.start(50);
    }
    readBoxes();

    give(actions);
    QTRY_VERIFY_WITH_TIMEOUT(m_boxStoodMs >= 0, 60000);
    QCOMPARE(letGo, letGoOnTheBox);
    QTRY_COMPARE(currentEditor(), temperature);
    if (letGoOnTheBox)
        QTRY_VERIFY_WITH_TIMEOUT(checksOf(TemperatureAddress) == 1, 30000);
}

void tst_InputHold::inputDuringASendOfTheCommandPageWaits_data()
{
    QTest::addColumn<bool>("escape");

    QTest::newRow("Send clicked again") << false;
    QTest::newRow("text typed, then Escape") << true;
}

// The command page sends command 0 to the generic device, which answers
// 3 s late: a second click on Send meanwhile sends nothing more, and text
// typed into the page's text field with an Escape after it lands nowhere;
// the status line says which, the Escape's at once, over a second before
// the reply ends the exchange.
void tst_InputHold::inputDuringASendOfTheCommandPageWaits()
{
    QFETCH(bool, escape);

    MainDeviceWidget *general = selectIdentified(GeneralAddress);
    auto *send = child<QPushButton>(general, "btnSendCustomCmd");
    auto *ascii = child<QLineEdit>(general, "txtAscii");
    QTRY_VERIFY(send->isEnabled());
    showTabOf(send);
    child<QSpinBox>(general, "spnCommandNumber")->setValue(0);
    ascii->clear();
    QTest::qWait(200);
    m_sim->injectFault(GeneralAddress, QJsonObject { { "reply_delay_ms", 3000 } });
    m_sim->clearRequests();
    const QStringList again = escape ? QStringList { "mousemove", centreOf(ascii), "click 1", typed("QQ", 100),
                                                     "key Escape" }
                                     : QStringList { "click 1" };
    QElapsedTimer clock;
    clock.start();
    qint64 discardedAt = -1;
    qint64 endedAt = -1;
    connect(m_window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message == QLatin1String(Discarded) && discardedAt < 0)
            discardedAt = clock.elapsed();
    });
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (discardedAt >= 0 && endedAt < 0 && !EventPump::operationRuns())
            endedAt = clock.elapsed();
    });
    watch.start(10);

    give(QStringList { "mousemove", centreOf(send), "click 1", "sleep 0.4" } + again);
    QVERIFY(waitForInput());
    QTRY_COMPARE(statusMessage(), escape ? QString::fromLatin1(Discarded)
                                         : QString::fromLatin1(NotTaken) + "\"Send command\" could not take it.");
    if (escape) {
        QTRY_VERIFY_WITH_TIMEOUT(endedAt >= 0, 10000);
        QVERIFY2(endedAt - discardedAt >= 1000, qPrintable(QString::number(endedAt - discardedAt)));
    }
    QTest::qWait(2500);
    QCOMPARE(m_sim->requestFrames().size(), 1);
    QCOMPARE(ascii->text(), QString());
}

void tst_InputHold::inputAfterACloseWaitsForIt_data()
{
    QTest::addColumn<bool>("closes");

    QTest::newRow("the user stays") << false;
    QTest::newRow("the user closes") << true;
}

// A close asked during the generic device's configuration read, then a
// check asked of another device: the close's question comes once the read
// has ended, before the other device is even shown; staying runs the
// check, closing drops it.
void tst_InputHold::inputAfterACloseWaitsForIt()
{
    QFETCH(bool, closes);

    const QString checkPoint = checkPointOf(TemperatureAddress);
    QPushButton *read = configurationRead();
    QVERIFY(read);
    MainDeviceWidget *general = currentEditor();
    m_sim->clearRequests();
    int checksWhenAsked = -1;
    QWidget *pageWhenAsked = nullptr;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || checksWhenAsked >= 0)
            return;
        checksWhenAsked = checksOf(TemperatureAddress);
        pageWhenAsked = currentEditor();
        box->button(closes ? QMessageBox::Yes : QMessageBox::Cancel)->click();
    });
    answer.start(50);
    QTimer::singleShot(600, m_window.get(), &QWidget::close);

    give({ "mousemove", centreOf(read), "click 1", "sleep 1", "mousemove", treePoint(TemperatureAddress), "click 1",
           "sleep 0.2", "mousemove", checkPoint, "click 1" });
    QVERIFY(waitForInput());
    QTRY_VERIFY_WITH_TIMEOUT(checksWhenAsked >= 0, 30000);
    QCOMPARE(checksWhenAsked, 0);
    QCOMPARE(pageWhenAsked, general);
    if (closes) {
        QTRY_VERIFY(!m_window->isVisible());
        QTest::qWait(2000);
        QCOMPARE(checksOf(TemperatureAddress), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(checksOf(TemperatureAddress) == 1, 30000);
    }
}

void tst_InputHold::trimEntryTypedDuringTheStep_data()
{
    QTest::addColumn<bool>("overTheWholeField");
    QTest::addColumn<QString>("adjustAfter"); // seconds after the last key
    QTest::addColumn<QByteArray>("trimmedWith"); // command 45's data; none: no trim
    QTest::addColumn<int>("stepDelayMs");

    const QByteArray typed = QByteArray::fromHex("4080624e"); // 4.012
    QTest::newRow("typed over the whole field, Adjust 0.2 s after") << true << "0.2" << typed << 700;
    QTest::newRow("typed over the whole field, Adjust 1.5 s after") << true << "1.5" << typed << 700;
    QTest::newRow("typed into the field the step refilled") << false << "0.2" << QByteArray() << 700;
    QTest::newRow("typed into the field, the step ending long after") << false << "0.2" << QByteArray() << 3000;
}

// The temperature transmitter's current trim: the user clicks the step that
// drives 4 mA (the device answers it 0.7 s late, or 3 s), 0.2 s later
// clicks into the reading field, which shows 0.000, selects its text or
// not, and types 4.012 at 300 ms a key; the step fills the field with 4.000
// meanwhile, or after the typing. Then the user clicks Adjust. An entry
// typed over the whole field lands whole, and the trim takes what was
// typed, whenever the click comes. Keys typed into part of the refilled
// text are dropped, and the click given right after the drop with them,
// however long ago the user typed: no trim goes out, and the status line
// says so.
void tst_InputHold::trimEntryTypedDuringTheStep()
{
    QFETCH(bool, overTheWholeField);
    QFETCH(QString, adjustAfter);
    QFETCH(QByteArray, trimmedWith);
    QFETCH(int, stepDelayMs);

    MainDeviceWidget *editor = trimAt4mA();
    QVERIFY(editor);
    auto *step = child<QPushButton>(editor, "btnSet4mA");
    auto *reading = child<QDoubleSpinBox>(editor, "dspn4mA");
    auto *adjust = child<QPushButton>(editor, "btnAdjust4mA");
    QCOMPARE(reading->text(), QStringLiteral("0.000"));
    m_sim->injectFault(TemperatureAddress,
                       QJsonObject { { "command", FixedCurrentCommand }, { "reply_delay_ms", stepDelayMs } });
    m_sim->clearRequests();
    bool stepEndedDuringTheTyping = false;
    connect(editor, &DeviceWidget::show_final_message, this,
            [&] { stepEndedDuringTheTyping = m_input.state() != QProcess::NotRunning; });

    give({ "mousemove", centreOf(step), "click 1", "sleep 0.2", "mousemove", centreOf(reading), "click 1",
           overTheWholeField ? "key ctrl+a" : "sleep 0", typed("4.012", 300) });
    QVERIFY(waitForInput());
    QTRY_VERIFY(adjust->isEnabled());
    QVERIFY2(stepEndedDuringTheTyping == (stepDelayMs < 1500),
             "the machine is too slow for this row: the step ended elsewhere than meant");
    give({ "sleep", adjustAfter, "mousemove", centreOf(adjust), "click 1" });
    QVERIFY(waitForInput());
    if (trimmedWith.isEmpty()) {
        QTRY_VERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
        QTest::qWait(1500);
        QCOMPARE(dataSent(Trim4mACommand), QList<QByteArray>());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dataSent(Trim4mACommand), QList<QByteArray> { trimmedWith }, 10000);
    }
}

void tst_InputHold::tabChainDuringACheck_data()
{
    QTest::addColumn<QString>("keys");

    QTest::newRow("Tab, Tab, Tab, Space") << "Tab Tab Tab space";
    QTest::newRow("Shift+Tab, Space") << "shift+Tab space";
    QTest::newRow("Shift+Tab, Ctrl+A, 3") << "shift+Tab ctrl+a 3";
    QTest::newRow("Tab, Tab, Tab, a pause, Space") << "Tab Tab Tab sleep 4 key space";
}

// The generic device was never checked: its Reset and the buttons that
// read and write its fields are greyed. During its check the user clicks
// into the message field, types AB and goes on with keys, one each 150 ms.
// The check enables those buttons; the held keys go where they would have
// gone in the window the user saw, or not at all: no reset goes out, no
// message is read, no question is asked, AB lands, and a key not taken is
// named on the status line. A Tab that was not taken leaves the focus
// where it was: a Space given after a pause, once the check has ended,
// clicks no button the Tab would have reached.
void tst_InputHold::tabChainDuringACheck()
{
    QFETCH(QString, keys);

    MainDeviceWidget *general = select(GeneralAddress);
    auto *common = general->findChild<CommonWidget *>();
    auto *check = child<QPushButton>(common, "btnCheck");
    auto *message = child<QLineEdit>(general, "txtMessage");
    message->clear();
    QVERIFY(!child<QPushButton>(general, "btnReset")->isEnabled());
    closeBoxes();
    m_sim->clearRequests();

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.3", "mousemove", centreOf(message), "click 1",
           "key --delay 150 A B", keys });
    QVERIFY(waitForOperationEnd(common));
    QVERIFY(waitForInput());
    QTRY_VERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
    QTest::qWait(1500);
    QVERIFY2(message->text().startsWith(QStringLiteral("AB")), qPrintable(message->text()));
    QCOMPARE(dataSent(ResetCommand), QList<QByteArray>());
    QCOMPARE(dataSent(ReadMessageCommand), QList<QByteArray>());
    QVERIFY(!m_boxAsked);
}

void tst_InputHold::boxInItsFirstMomentAnswersNothing_data()
{
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<QString>("after"); // seconds after the box shows
    QTest::addColumn<QString>("beneath"); // the control the box's OK is over

    const QStringList clickOnOk { "mousemove", "%ok", "click 1" };
    QTest::newRow("a click on OK over a field") << "HELLO" << clickOnOk << "0.5" << "txtDesc";
    QTest::newRow("a click on OK over a button") << "HELLO" << clickOnOk << "0.5" << "btnCheck";
    QTest::newRow("Return") << QString() << QStringList { "key Return" } << "0.5" << QString();
    QTest::newRow("Space") << "HELLO" << QStringList { "key space" } << "1" << QString();
}

// The generic device does not answer its check; meanwhile the user has
// typed into the message field, or left the focus on Check. The failure's
// box, its OK over the descriptor field or over Check, is answered by the
// user too early: the box, its buttons greyed, takes nothing of it, and
// nothing of it reaches the window beneath - no press where the click
// went, no space in the field, no second check, no notice of input not
// taken. A click on OK 2.5 s after the box showed, its buttons then ready,
// answers it.
void tst_InputHold::boxInItsFirstMomentAnswersNothing()
{
    QFETCH(QString, typedBefore);
    QFETCH(QStringList, answer);
    QFETCH(QString, after);
    QFETCH(QString, beneath);

    QPushButton *check = failingCheck();
    auto *message = child<QLineEdit>(currentEditor(), "txtMessage");
    message->clear();
    QElapsedTimer shown;
    bool greyedAtFirst = false;
    bool readyLater = false;
    int pressesBeneath = 0;
    int checksWhenShown = -1;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        if (!shown.isValid() && m_input.state() == QProcess::NotRunning) {
            shown.start();
            greyedAtFirst = !ok->isEnabled();
            checksWhenShown = checksOf(GeneralAddress);
            const QPoint okCentre = ok->mapToGlobal(ok->rect().center());
            QWidget *under = m_window->childAt(m_window->mapFromGlobal(okCentre));
            QString okPoint = centreOf(ok);
            if (!beneath.isEmpty()) {
                under = child<QWidget>(currentEditor(), qPrintable(beneath));
                box->move(box->pos() + under->mapToGlobal(under->rect().center()) - okCentre);
                okPoint = centreOf(under);
            }
            if (under)
                under->installEventFilter(new PressCounter(&pressesBeneath, under));
            const double rest = 2.5 - after.toDouble();
            give(QStringList { "sleep", after } + QStringList(answer).replaceInStrings("%ok", okPoint)
                 + QStringList { "sleep", QString::number(rest), "mousemove", okPoint, "click 1" });
        } else if (shown.isValid() && shown.elapsed() > 2200) {
            readyLater = ok->isEnabled();
        }
    });
    user.start(50);

    QStringList typing { "mousemove", centreOf(check), "click 1" };
    if (!typedBefore.isEmpty())
        typing << "sleep 0.3" << "mousemove" << centreOf(message) << "click 1" << typed(typedBefore, 150);
    give(typing);
    QTRY_VERIFY_WITH_TIMEOUT(shown.isValid(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
    QVERIFY2(shown.elapsed() >= 2500, qPrintable(QString::number(shown.elapsed())));
    QVERIFY(greyedAtFirst);
    QVERIFY(readyLater);
    QTRY_COMPARE(message->text(), typedBefore);
    QTest::qWait(2000);
    QCOMPARE(message->text(), typedBefore);
    QCOMPARE(pressesBeneath, 0);
    QCOMPARE(checksOf(GeneralAddress), checksWhenShown);
    QVERIFY2(!statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
}

void tst_InputHold::entryIntoAFieldTheCheckFills_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("selectsAll");
    QTest::addColumn<QString>("after"); // empty: as the check filled it

    QTest::newRow("into the empty field") << QString() << false << "PUMP 7";
    QTest::newRow("over its whole text") << "OLD TEXT" << true << "PUMP 7";
    QTest::newRow("into part of its text") << "OLD TEXT" << false << QString();
}

// The generic device was never checked; its check reads the descriptor.
// During the check the user clicks into the descriptor field and types
// PUMP 7: typed into the field that showed nothing, or over all that it
// showed, the entry lands whole, marked to write, replacing what the check
// put there; typed into part of what it showed, it is dropped, and the
// field keeps what the device holds.
void tst_InputHold::entryIntoAFieldTheCheckFills()
{
    QFETCH(QString, before);
    QFETCH(bool, selectsAll);
    QFETCH(QString, after);

    MainDeviceWidget *general = select(GeneralAddress);
    auto *common = general->findChild<CommonWidget *>();
    auto *check = child<QPushButton>(common, "btnCheck");
    auto *descriptor = child<QLineEdit>(general, "txtDesc");
    descriptor->setText(before);
    const QString filled = m_sim->device(GeneralAddress).value("descriptor").toString();

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.3", "mousemove", centreOf(descriptor), "click 1",
           selectsAll ? "key ctrl+a" : "sleep 0", typed("PUMP 7", 150) });
    QVERIFY(waitForOperationEnd(common));
    QVERIFY(waitForInput());
    if (after.isEmpty()) {
        QTRY_VERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
        QCOMPARE(descriptor->text(), filled);
        QVERIFY(!general->hasUnwrittenChanges());
    } else {
        QTRY_COMPARE(descriptor->text(), after);
        QVERIFY(general->hasUnwrittenChanges());
    }
}

void tst_InputHold::trimEntryTypedRightAfterTheStep_data()
{
    QTest::addColumn<int>("stepDelayMs");
    QTest::addColumn<int>("lookMs"); // how long the user looks at the step's end first
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QByteArray>("trimmedWith"); // command 45's data; none: no trim

    const QStringList intoReading { "mousemove", "%reading", "click 1" };
    const QStringList editEnd = intoReading + QStringList { "key --delay 150 End BackSpace 3" };
    const QStringList adjust { "sleep 0.2", "mousemove", "%adjust", "click 1" };
    QTest::newRow("the user going on, 4.012 typed")
            << 0 << 0 << intoReading + QStringList { typed("4.012", 150) } + adjust << QByteArray();
    QTest::newRow("the user waiting for the step, its end edited") << 2000 << 0 << editEnd + adjust << QByteArray();
    QTest::newRow("its end edited once the user has seen it")
            << 2000 << SeenMs << editEnd + adjust << QByteArray::fromHex("40801893"); // 4.003
    QTest::newRow("Adjust clicked as the step enables it") << 2000 << 0 << adjust << QByteArray();
    QTest::newRow("Tab, Tab, Space as the step enables Adjust")
            << 2000 << 0 << QStringList { "key --delay 120 Tab Tab space" } << QByteArray();
    QTest::newRow("Adjust clicked once the user has seen the step's end")
            << 2000 << SeenMs << adjust << QByteArray::fromHex("40800000"); // 4.000
}

// The user clicks the step that drives 4 mA, going on or waiting for it.
// Right as it ends - before they could have seen it fill the reading field
// with 4.000 and enable Adjust - they type into part of the field and
// click Adjust, or only click Adjust or reach it by Tab. What they give is
// judged as if given during the step: an entry is dropped, and the click
// after it with it; Adjust, greyed as they saw it, takes nothing. No trim
// goes out, and the status line says so. Given once the user has seen the
// step's end, the same input trims with what the field then shows.
void tst_InputHold::trimEntryTypedRightAfterTheStep()
{
    QFETCH(int, stepDelayMs);
    QFETCH(int, lookMs);
    QFETCH(QStringList, input);
    QFETCH(QByteArray, trimmedWith);

    MainDeviceWidget *editor = trimAt4mA();
    QVERIFY(editor);
    auto *step = child<QPushButton>(editor, "btnSet4mA");
    auto *reading = child<QDoubleSpinBox>(editor, "dspn4mA");
    QCOMPARE(reading->text(), QStringLiteral("0.000"));
    input.replaceInStrings(QStringLiteral("%reading"), centreOf(reading));
    input.replaceInStrings(QStringLiteral("%adjust"), centreOf(child<QPushButton>(editor, "btnAdjust4mA")));
    if (stepDelayMs > 0) {
        m_sim->injectFault(TemperatureAddress,
                           QJsonObject { { "command", FixedCurrentCommand }, { "reply_delay_ms", stepDelayMs } });
    }
    m_sim->clearRequests();
    QElapsedTimer sinceStepEnded;
    connect(editor, &DeviceWidget::show_final_message, this, [&] {
        if (!sinceStepEnded.isValid())
            sinceStepEnded.start();
    });

    give({ "mousemove", centreOf(step), "click 1" });
    QVERIFY(waitForInput());
    QTRY_VERIFY_WITH_TIMEOUT(sinceStepEnded.isValid(), 10000);
    QTest::qWait(lookMs);
    give(input);
    if (lookMs == 0 && sinceStepEnded.elapsed() > 300)
        QSKIP("The machine is too slow for this row: the user would have seen the step's end.");
    QVERIFY(waitForInput());
    if (trimmedWith.isEmpty()) {
        QTest::qWait(1500);
        QCOMPARE(dataSent(Trim4mACommand), QList<QByteArray>());
        QCOMPARE(dataSent(FixedCurrentCommand).size(), 1);
        QCOMPARE(reading->text(), QStringLiteral("4.000"));
        QVERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dataSent(Trim4mACommand), QList<QByteArray> { trimmedWith }, 10000);
    }
}

void tst_InputHold::adjustClickedAsTheStepRefillsTheReading_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QByteArray>("trimmedWith"); // command 45's data; none: no trim

    QTest::newRow("during the step") << "during" << QByteArray();
    QTest::newRow("right after it") << "right after" << QByteArray();
    QTest::newRow("once the user has seen its end") << "seen" << QByteArray::fromHex("40800000"); // 4.000
}

// The temperature transmitter's current trim, its 4 mA step done once:
// Adjust is enabled, and the user has typed 4.013 into the reading field.
// They click the step again (the device answers 1.5 s late) and click
// Adjust during it or right as it ends, when the step has put 4.000 into
// the field: the click is not taken, as the user saw Adjust go with
// 4.013. Once they have seen the step's end, the click trims with 4.000.
void tst_InputHold::adjustClickedAsTheStepRefillsTheReading()
{
    QFETCH(QString, when);
    QFETCH(QByteArray, trimmedWith);

    MainDeviceWidget *editor = trimAt4mA();
    QVERIFY(editor);
    auto *step = child<QPushButton>(editor, "btnSet4mA");
    auto *reading = child<QDoubleSpinBox>(editor, "dspn4mA");
    auto *adjust = child<QPushButton>(editor, "btnAdjust4mA");
    step->click();
    QTRY_VERIFY(adjust->isEnabled());
    reading->setValue(4.013);
    QTest::qWait(SeenMs);
    m_sim->injectFault(TemperatureAddress,
                       QJsonObject { { "command", FixedCurrentCommand }, { "reply_delay_ms", 1500 } });
    m_sim->clearRequests();
    QElapsedTimer sinceStepEnded;
    connect(editor, &DeviceWidget::show_final_message, this, [&] {
        if (!sinceStepEnded.isValid())
            sinceStepEnded.start();
    });

    if (when == QLatin1String("during")) {
        give({ "mousemove", centreOf(step), "click 1", "sleep 0.7", "mousemove", centreOf(adjust), "click 1" });
    } else {
        give({ "mousemove", centreOf(step), "click 1", "sleep 0.7", "mousemove", centreOf(adjust) });
        QVERIFY(waitForInput());
        QTRY_VERIFY_WITH_TIMEOUT(sinceStepEnded.isValid(), 10000);
        if (when == QLatin1String("seen"))
            QTest::qWait(SeenMs);
        give({ "click 1" });
        QVERIFY(waitForInput());
        if (when == QLatin1String("right after") && sinceStepEnded.elapsed() > 400)
            QSKIP("The machine is too slow for this row: the user would have seen the step's end.");
    }
    QVERIFY(waitForInput());
    if (trimmedWith.isEmpty()) {
        QTest::qWait(2500);
        QCOMPARE(dataSent(Trim4mACommand), QList<QByteArray>());
        QVERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dataSent(Trim4mACommand), QList<QByteArray> { trimmedWith }, 10000);
    }
}

// The temperature transmitter's loop current is set fixed (the device
// answers 1 s late); the user clicks Set again at the same place 0.5 s
// later. As the loop is fixed, the page's notice moves the buttons, and
// Exit fixed mode comes to lie where the user clicked Set: the click is not
// given to it, the loop stays fixed as set, and the status line says so.
void tst_InputHold::clickWhereAnotherButtonMovedIsNotTaken()
{
    MainDeviceWidget *editor = identified(TemperatureAddress);
    QVERIFY(editor);
    const Device *device = deviceAt(TemperatureAddress);
    auto *set = child<QPushButton>(editor, "btnSetFixedCurrent");
    showTabOf(set);
    QTest::qWait(200);
    m_sim->injectFault(TemperatureAddress,
                       QJsonObject { { "command", FixedCurrentCommand }, { "reply_delay_ms", 1000 } });
    m_sim->clearRequests();
    const QString onSet = globalPoint(set, QPoint(set->width() / 4, set->height() / 2));

    give({ "mousemove", onSet, "click 1", "sleep 0.5", "click 1" });
    QVERIFY(waitForInput());
    QTRY_VERIFY_WITH_TIMEOUT(device->isLoopCurrentFixed(), 10000);
    QTest::qWait(2500);
    QCOMPARE(dataSent(FixedCurrentCommand).size(), 1);
    QVERIFY(device->isLoopCurrentFixed());
    QVERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
}

void tst_InputHold::clickOnNothingWhereTheCodeShowsAButtonIsNotTaken_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("taken");

    QTest::newRow("during the code's check") << "during" << false;
    QTest::newRow("right after it") << "right after" << false;
    QTest::newRow("once the user has seen the trim page") << "seen" << true;
}

// The temperature transmitter's current trim, at its access code: the user
// confirms the code (the device answers 1.5 s late) and clicks on an empty
// place of the page, 0.5 s later or right as the check ends, where the
// trim page, once the code is taken, shows the button that drives 4 mA.
// The click is not given to it: the loop current is not fixed, and the
// status line says so. Once the user has seen the trim page, the click
// there drives 4 mA.
void tst_InputHold::clickOnNothingWhereTheCodeShowsAButtonIsNotTaken()
{
    QFETCH(QString, when);
    QFETCH(bool, taken);

    MainDeviceWidget *editor = atAccessCode();
    QVERIFY(editor);
    const Device *device = deviceAt(TemperatureAddress);
    auto *pages = child<QStackedWidget>(editor, "stackedWidgetAdjust");
    auto *confirm = child<QPushButton>(editor, "btnCheckCode");
    auto *step = child<QPushButton>(editor, "btnSet4mA");
    child<QDoubleSpinBox>(editor, "dspnAdjustCode")->setValue(AccessCode);
    const int codePage = pages->currentIndex();
    pages->setCurrentIndex(CurrentTrimPage);
    QTest::qWait(200);
    const QPoint onStep = step->mapToGlobal(step->rect().center());
    pages->setCurrentIndex(codePage);
    QTest::qWait(200);
    const QWidget *there = QApplication::widgetAt(onStep);
    QVERIFY(there && !qobject_cast<const QAbstractButton *>(there) && !there->focusPolicy());
    m_sim->injectFault(TemperatureAddress,
                       QJsonObject { { "command", AccessCodeCommand }, { "reply_delay_ms", 1500 } });
    m_sim->clearRequests();

    const QString onNothing = QStringLiteral("%1 %2").arg(onStep.x()).arg(onStep.y());
    if (when == QLatin1String("during")) {
        give({ "mousemove", centreOf(confirm), "click 1", "sleep 0.5", "mousemove", onNothing, "click 1" });
        QVERIFY(waitForInput());
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), CurrentTrimPage, 10000);
    } else {
        give({ "mousemove", centreOf(confirm), "click 1", "sleep 0.5", "mousemove", onNothing });
        QVERIFY(waitForInput());
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), CurrentTrimPage, 10000);
        QElapsedTimer sinceShown;
        sinceShown.start();
        if (taken)
            QTest::qWait(SeenMs);
        give({ "click 1" });
        QVERIFY(waitForInput());
        if (!taken && sinceShown.elapsed() > 400)
            QSKIP("The machine is too slow for this row: the user would have seen the trim page.");
    }
    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(dataSent(FixedCurrentCommand), QList<QByteArray> { QByteArray::fromHex("40800000") },
                                  10000);
        return;
    }
    QTest::qWait(2500);
    QCOMPARE(dataSent(FixedCurrentCommand), QList<QByteArray>());
    QVERIFY(!device->isLoopCurrentFixed());
    QVERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
}

// The temperature transmitter's current trim, at its access code: the user
// types the code, Tab, Space (the device answers at the line's pace) and
// Space again right as the code is taken - the trim page shows and puts
// the focus on one of its buttons. The second Space clicks nothing: no
// current is driven, the metrology mode is not left, and the status line
// says so.
void tst_InputHold::spaceOnAButtonTheCodeFocusedIsNotTaken()
{
    MainDeviceWidget *editor = atAccessCode();
    QVERIFY(editor);
    auto *pages = child<QStackedWidget>(editor, "stackedWidgetAdjust");
    give({ "key --delay 150 1 2 3 4 Tab" });
    QVERIFY(waitForInput());
    QVERIFY(child<QPushButton>(editor, "btnCheckCode")->hasFocus());
    m_sim->clearRequests();

    give({ "key space" });
    QVERIFY(waitForInput());
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), CurrentTrimPage, 10000);
    QElapsedTimer sinceShown;
    sinceShown.start();
    give({ "key space" });
    QVERIFY(waitForInput());
    if (sinceShown.elapsed() > 400)
        QSKIP("The machine is too slow for this row: the user would have seen the trim page.");
    QTest::qWait(2500);
    QCOMPARE(dataSent(AccessCodeCommand).size(), 1);
    QCOMPARE(dataSent(FixedCurrentCommand), QList<QByteArray>());
    QCOMPARE(pages->currentIndex(), CurrentTrimPage);
    QVERIFY2(statusMessage().startsWith(QLatin1String(NotTaken)), qPrintable(statusMessage()));
}

// The generic device does not answer its check; meanwhile the user goes
// back and forth between the message and the descriptor field, a click and
// a letter each, past the moment the check fails. Its box opens once the
// user pauses, not under a click: none of their clicks is lost to a box
// turning modal, and each letter lands in the field it was typed into.
void tst_InputHold::boxWaitsForTheUserToPause()
{
    QPushButton *check = failingCheck();
    MainDeviceWidget *general = currentEditor();
    const QList<QLineEdit *> fields { child<QLineEdit>(general, "txtMessage"), child<QLineEdit>(general, "txtDesc") };
    QStringList expected(fields.size());
    for (QLineEdit *field : fields)
        field->clear();
    readBoxes();

    QStringList actions { "mousemove", centreOf(check), "click 1" };
    for (int i = 0; i < 16; ++i) {
        const QString letter(QLatin1Char(Typed[i]));
        actions << "sleep 0.15" << "mousemove" << centreOf(fields.at(i % 2)) << "click 1" << "sleep 0.1" << "key"
                << letter;
        expected[i % 2] += letter;
    }
    give(actions);
    QVERIFY(waitForInput());
    QTRY_VERIFY_WITH_TIMEOUT(m_boxStoodMs >= 0, 60000);
    QVERIFY(!m_boxOpenedDuringInput);
    QTRY_COMPARE(fields.at(0)->text(), expected.at(0));
    QTRY_COMPARE(fields.at(1)->text(), expected.at(1));
}

// The X server comes before the application, whose windows live on it.
int main(int argc, char *argv[])
{
    XServer server;
    const bool started = server.start();
    QApplication application(argc, argv);
    tst_InputHold test(started ? server.display() : QString());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inputhold.moc"
