#include "defaultdevicewidgettest.h"
#include "hartcomm/hartport.h"
#include "lineholder.h"
#include "measure/periodthread.h"
#include "tree/lineturn.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

const int Operated = 0;
const int MaxPollers = 4;
// The measurement page's smallest period.
const int PollPeriodMs = 1000;
const char WaitingText[] = "Waiting for the line to be free…";
// The gap at which the line's link ends a reply: a port's default byte
// time-out.
const int LinkByteGapMs = 50;

// The operated transmitter at polling address 0 and the polled ones at 1 to
// 4, each answering command 3 with four variables: at 1200 baud a poll
// takes about 0.4 s, so three pollers at the smallest period fill the line.
QString lineDevices()
{
    const QJsonArray variables { QJsonObject { { "code", 0 }, { "unit", 12 }, { "value", 42.5 } },
                                 QJsonObject { { "code", 1 }, { "unit", 32 }, { "value", 23.1 } },
                                 QJsonObject { { "code", 2 }, { "unit", 32 }, { "value", 31.4 } },
                                 QJsonObject { { "code", 3 }, { "unit", 39 }, { "value", 12.0 } } };
    QJsonArray devices;
    for (int address = 0; address <= MaxPollers; ++address)
        devices.append(QJsonObject { { "polling_address", address },
                                     { "device_id", QStringLiteral("00 00 %1").arg(16 + address, 2, 16) },
                                     { "tag", QStringLiteral("OP-%1").arg(address) },
                                     { "device_variables", variables },
                                     { "dynamic_variables", QJsonArray { 0, 1, 2, 3 } } });
    return QString::fromUtf8(QJsonDocument(QJsonObject { { "pacing", false }, { "devices", devices } }).toJson());
}

// A user who reads the first box for a while before answering it, and
// counts the polls that the line carried meanwhile.
class ReadingUser : public FakeUserDialogs
{
public:
    static constexpr int ReadingMs = 1200;

    explicit ReadingUser(const std::function<int()> &polls)
        : m_polls(polls)
    {
    }

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton,
                                        QMessageBox::StandardButton escapeButton) override
    {
        if (!pollsWhileOpen.isEmpty())
            return FakeUserDialogs::message(parent, icon, title, text, buttons, defaultButton, escapeButton);
        const int before = m_polls();
        QEventLoop reading;
        QTimer::singleShot(ReadingMs, &reading, &QEventLoop::quit);
        reading.exec();
        pollsWhileOpen.append(m_polls() - before);
        return FakeUserDialogs::message(parent, icon, title, text, buttons, defaultButton, escapeButton);
    }

    QList<int> pollsWhileOpen;

private:
    std::function<int()> m_polls;
};

// What the line carried from a moment on: the poll exchanges before the
// operation's first exchange, the operation's exchanges and the poll
// exchanges between its first and its last.
struct Passage
{
    int pollsBefore = 0;
    int own = 0;
    int pollsBetween = 0;
};

} // namespace

// A technician's operation on a line busy with polls: it is served in its
// turn, behind at most the exchange in progress and one exchange of each
// other waiter, and keeps its turn until it ends, so that polls wait for it
// rather than it for each round of polls; a wait longer than a moment is
// said in the status line. The line goes back whenever the window waits for
// the user, and nothing the window runs meanwhile (another editor's
// operation, a poller's stop) waits for ever.
class tst_LineTurns : public QObject, private DefaultEditorFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void operationTakesItsTurn_data();
    void operationTakesItsTurn();
    void lineOperationTakesItsTurn_data();
    void lineOperationTakesItsTurn();
    void statusLineSaysItWaits_data();
    void statusLineSaysItWaits();
    void lineGoesWhileABoxIsOpen_data();
    void lineGoesWhileABoxIsOpen();
    void operationInsideAnother_data();
    void operationInsideAnother();
    void pollerStopsWhileAnOperationKeepsTheLine();
    void closingAPolledLineWaitsForNobody();

private:
    bool startPolling(int count);
    void stopPolling();
    void operate(const QString &operation);
    bool isPoll(const fieldsim::Request &frame) const;
    int polls() const;
    Passage passage(int first) const;
    // Runs `action` where the window handles events between two steps of
    // the page's read (as it handles a click there), from its first
    // exchange on.
    void atSteps(const std::function<void()> &action);

    QList<Device *> m_polled;
    std::vector<std::unique_ptr<PeriodThread>> m_pollers;
};

// The devices are identified once, at once; each test's line answers at
// 1200 baud.
void tst_LineTurns::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QVERIFY(startLine(lineDevices()));
    m_sim.setLateGap(LinkByteGapMs);
    m_device = addIdentifiedDevice(QStringLiteral("General"), Operated);
    QVERIFY(m_device);
    for (int address = 1; address <= MaxPollers; ++address) {
        Device *device = m_port->addDevice(QStringLiteral("polled%1").arg(address), QStringLiteral("General"), -1);
        device->setAddress(address);
        QVERIFY(device->checkHartDevice(QString(), QString(), false));
        m_polled.append(device);
    }
}

void tst_LineTurns::cleanupTestCase()
{
    stopLine();
}

void tst_LineTurns::init()
{
    openEditor();
    m_editor->showDeviceInfoInFields();
    emit m_editor->findChild<CommonWidget *>()->updateButtons(true);
    m_sim.setPacing(true);
    m_sim.clearRequests();
}

// The editor lets go of a loop it fixed as it goes.
void tst_LineTurns::cleanup()
{
    stopPolling();
    m_sim.setPacing(false);
    m_sim.clearFaults();
    QVERIFY(closeEditor());
    m_sim.updateDevice(Operated, QJsonObject { { "more_status_available", false } });
}

// Starts count pollers and waits until the line has carried a poll of each:
// every poller then waits for the line, is on it or waits for its next tick.
bool tst_LineTurns::startPolling(int count)
{
    QSet<QByteArray> unheard;
    for (int i = 0; i < count; ++i) {
        m_pollers.push_back(std::make_unique<PeriodThread>());
        m_pollers.back()->setDevice(m_polled.at(i), PollPeriodMs);
        QByteArray address = m_polled.at(i)->hartAddress();
        address[0] = char(address.at(0) & 0x3F);
        unheard.insert(address);
    }
    return QTest::qWaitFor([this, &unheard] {
        for (const fieldsim::Request &frame : m_sim.requestFrames()) {
            if (frame.command == 3)
                unheard.remove(frame.deviceAddress());
        }
        return unheard.isEmpty();
    }, 10000);
}

void tst_LineTurns::stopPolling()
{
    for (const std::unique_ptr<PeriodThread> &poller : m_pollers)
        poller->stopThread();
    m_pollers.clear();
}

// A Set of the loop current with its follow-up (the device has more status
// to give: command 48 is read and written back), the page's read of the
// configuration (commands 8, 3, 50, 9, 14, 15), or a Check (0, 48, 7, 13, 15,
// 16).
void tst_LineTurns::operate(const QString &operation)
{
    if (operation == QLatin1String("Set")) {
        m_sim.updateDevice(Operated, QJsonObject { { "more_status_available", true } });
        widget<QDoubleSpinBox>("dspnFixedCurrent")->setValue(12.0);
        button("btnSetFixedCurrent")->click();
    } else if (operation == QLatin1String("read")) {
        button("btnReadCfgFromDevice")->click();
    } else {
        field<QPushButton>(m_editor->findChild<CommonWidget *>(), "btnCheck")->click();
    }
}

bool tst_LineTurns::isPoll(const fieldsim::Request &frame) const
{
    for (const Device *device : m_polled) {
        if (frame.isLong() && frame.deviceAddress() == device->hartAddress())
            return true;
    }
    return false;
}

int tst_LineTurns::polls() const
{
    const QList<fieldsim::Request> frames = m_sim.requestFrames();
    return int(std::count_if(frames.cbegin(), frames.cend(),
                             [this](const fieldsim::Request &frame) { return isPoll(frame); }));
}

Passage tst_LineTurns::passage(int first) const
{
    const QList<fieldsim::Request> frames = m_sim.requestFrames();
    Passage result;
    int pollsSinceOwn = 0;
    for (int i = first; i < frames.size(); ++i) {
        if (!isPoll(frames.at(i))) {
            ++result.own;
            result.pollsBetween += pollsSinceOwn;
            pollsSinceOwn = 0;
        } else if (result.own == 0) {
            ++result.pollsBefore;
        } else {
            ++pollsSinceOwn;
        }
    }
    return result;
}

void tst_LineTurns::atSteps(const std::function<void()> &action)
{
    auto exchanges = std::make_shared<int>(0);
    connect(m_device, &Device::modbusMessage, this, [exchanges](int, const QString &line) {
        if (line.contains(QLatin1String(" TX (")))
            ++*exchanges;
    });
    connect(m_editor.get(), &DeviceWidget::next_step, this, [exchanges, action] {
        if (*exchanges > 0)
            action();
    });
}

void tst_LineTurns::operationTakesItsTurn_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("pollers");

    for (int pollers = 1; pollers <= MaxPollers; ++pollers)
        QTest::addRow("Set behind %d pollers", pollers) << "Set" << pollers;
    QTest::newRow("read behind 4 pollers") << "read" << 4;
    QTest::newRow("Check behind 3 pollers") << "Check" << 3;
}

// Counted from what the simulator received: the operation's first exchange
// follows at most one poll of each poller (the one in progress among them),
// and no poll comes between its exchanges; its wait is as short. A tick of
// a poller that falls while the operation runs is missed, not made up.
void tst_LineTurns::operationTakesItsTurn()
{
    QFETCH(QString, operation);
    QFETCH(int, pollers);

    QElapsedTimer row;
    row.start();
    QVERIFY(startPolling(pollers));

    QElapsedTimer clock;
    qint64 waitMs = -1;
    connect(m_device, &Device::modbusMessage, this, [&](int, const QString &) {
        if (waitMs < 0 && QThread::currentThread() == thread())
            waitMs = clock.elapsed();
    }, Qt::DirectConnection);
    const int first = int(m_sim.requestFrames().size());
    const int lateBefore = m_sim.lateFrames();
    clock.start();
    operate(operation);
    const qint64 operationMs = clock.elapsed();
    disconnect(m_device, &Device::modbusMessage, this, nullptr);
    stopPolling();
    const qint64 rowMs = row.elapsed();

    const Passage line = passage(first);
    const QString figures = QStringLiteral("%1 polls before, %2 between %3 own exchanges; waited %4 ms, took %5 ms")
                                    .arg(line.pollsBefore).arg(line.pollsBetween).arg(line.own)
                                    .arg(waitMs).arg(operationMs);
    // The lateness of the frame on the line may still be coming.
    if (!completed() && m_sim.waitForFrameEnd(10000) && m_sim.lateFrames() > lateBefore)
        QSKIP("The simulator's thread ran late on a loaded machine: the line broke its timing, not the program.");
    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY2(line.own >= 3, qPrintable(figures));
    QVERIFY2(line.pollsBefore <= pollers, qPrintable(figures));
    QVERIFY2(line.pollsBetween == 0, qPrintable(figures));
    QVERIFY2(waitMs >= 0 && waitMs < 800 * pollers + 1500, qPrintable(figures));
    for (const Device *device : std::as_const(m_polled).mid(0, pollers)) {
        const QList<fieldsim::Request> frames = m_sim.requestFrames();
        const qsizetype polled = std::count_if(frames.cbegin(), frames.cend(), [device](const auto &frame) {
            return frame.command == 3 && frame.deviceAddress() == device->hartAddress();
        });
        QVERIFY2(polled <= rowMs / PollPeriodMs + 1, qPrintable(QString::number(polled)));
    }
}

void tst_LineTurns::lineOperationTakesItsTurn_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("the port's check") << "check";
    QTest::newRow("a change of serial device") << "serial";
}

// The port page's operations outside a device transaction wait for their
// turn behind four pollers as an exchange does: at most one poll of each
// goes first, the window's timers run meanwhile, and the port says that it
// waits. The changed serial device is a link to the same line, so that the
// polls go on on it.
void tst_LineTurns::lineOperationTakesItsTurn()
{
    QFETCH(QString, operation);

    const QString ownSerial = m_port->serialName();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyLINK"));
    QVERIFY(QFile::link(ownSerial, link));
    QVERIFY(startPolling(MaxPollers));
    int ticks = 0;
    QTimer window;
    connect(&window, &QTimer::timeout, this, [&ticks] { ++ticks; });
    window.start(50);
    QSignalSpy waiting(m_port, &Port::waitingForLine);

    const int pollsFirst = polls();
    QElapsedTimer clock;
    clock.start();
    const bool done = operation == QLatin1String("check")
            ? m_port->testLine() == Port::LineDone
            : m_port->changeSerialName(link) == Port::SerialNameChanged;
    const qint64 waitMs = clock.elapsed();
    const int pollsBefore = polls() - pollsFirst;
    window.stop();
    stopPolling();
    if (m_port->serialName() != ownSerial)
        QCOMPARE(m_port->changeSerialName(ownSerial), Port::SerialNameChanged);

    const QString figures = QStringLiteral("%1 polls before, waited %2 ms, %3 ticks")
                                    .arg(pollsBefore).arg(waitMs).arg(ticks);
    QVERIFY2(done, qPrintable(figures));
    QVERIFY2(pollsBefore <= MaxPollers, qPrintable(figures));
    QVERIFY2(waitMs < 800 * MaxPollers + 1500, qPrintable(figures));
    QVERIFY2(ticks >= waitMs / 250, qPrintable(figures));
    if (waitMs >= 2 * LineTurn::NoticeAfterMs) {
        QVERIFY(!waiting.isEmpty());
        QCOMPARE(waiting.first().first().toBool(), true);
        QCOMPARE(waiting.last().first().toBool(), false);
    }
}

void tst_LineTurns::statusLineSaysItWaits_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("said");

    QTest::newRow("a moment") << 50 << false;
    QTest::newRow("longer") << 1500 << true;
}

// Another thread holds the line when the Set is clicked: once the wait
// lasts longer than a moment, the status line says that the operation waits
// for the line, until its exchange has the line.
void tst_LineTurns::statusLineSaysItWaits()
{
    QFETCH(int, heldMs);
    QFETCH(bool, said);

    QStringList shown;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        const QString text = finalText();
        if (shown.isEmpty() || shown.last() != text)
            shown.append(text);
    });
    look.start(20);
    {
        const LineHolder holder(m_port, heldMs);
        widget<QDoubleSpinBox>("dspnFixedCurrent")->setValue(12.0);
        button("btnSetFixedCurrent")->click();
    }
    look.stop();

    const auto saying = std::find_if(shown.cbegin(), shown.cend(), [](const QString &text) {
        return text.contains(QString::fromUtf8(WaitingText));
    });
    QCOMPARE(saying != shown.cend(), said);
    QVERIFY(completed());
}

void tst_LineTurns::lineGoesWhileABoxIsOpen_data()
{
    QTest::addColumn<QString>("box");

    QTest::newRow("the error box of the result") << "result";
    QTest::newRow("a box inside the operation") << "inside";
}

// Two pollers at the smallest period: while a box of the operation waits
// for the user, the polls go on.
void tst_LineTurns::lineGoesWhileABoxIsOpen()
{
    QFETCH(QString, box);

    m_user.reset();
    auto *user = new ReadingUser([this] { return polls(); });
    m_user.reset(user);
    QVERIFY(startPolling(2));
    if (box == QLatin1String("result")) {
        // The device refuses the current: the result is an error box.
        m_sim.injectFault(Operated, QJsonObject { { "command", 40 }, { "response_code", 6 } });
        widget<QDoubleSpinBox>("dspnFixedCurrent")->setValue(12.0);
        button("btnSetFixedCurrent")->click();
    } else {
        // The tag read back differs from the one checked: a box says so.
        const QByteArray otherTag = HartPort::packAscii(QStringLiteral("OTHER   "))
                + HartPort::packAscii(QString(16, QLatin1Char(' '))) + QByteArray::fromHex("010164");
        m_sim.injectFault(Operated, QJsonObject { { "command", 13 }, { "data", QString::fromLatin1(otherTag.toHex()) } });
        auto *identification = m_editor->findChild<CommonWidget *>();
        field<QLineEdit>(identification, "txtTag")->setText(QStringLiteral("OP-0"));
        field<QPushButton>(identification, "btnCheckByTag")->click();
    }
    stopPolling();

    QVERIFY(!user->pollsWhileOpen.isEmpty());
    QVERIFY2(user->pollsWhileOpen.first() >= 1, qPrintable(QString::number(user->pollsWhileOpen.first())));
}

void tst_LineTurns::operationInsideAnother_data()
{
    QTest::addColumn<bool>("samePort");

    QTest::newRow("on the same line") << true;
    QTest::newRow("on another busy line") << false;
}

// While the page's read runs, the window handles a click on another
// editor's Set between two exchanges: that Set runs there and then, on the
// same line or on another one that a poller keeps busy, and both end.
void tst_LineTurns::operationInsideAnother()
{
    QFETCH(bool, samePort);

    FieldSim otherLine;
    Port *port = nullptr;
    // The other line's port goes after the editor and before the line.
    const auto removePort = qScopeGuard([this, &port] {
        if (port)
            m_server->removePort(port->m_name);
    });
    Device *inner = m_polled.last();
    PeriodThread otherPoller;
    if (!samePort) {
        otherLine.setQuiet(true);
        QVERIFY(otherLine.start(lineDevices()));
        port = m_server->addPort(QStringLiteral("COM2"), -1);
        QVERIFY(port->setSerialName(otherLine.slavePath()));
        inner = port->addDevice(QStringLiteral("inner"), QStringLiteral("General"), -1);
        inner->setAddress(1);
        QVERIFY(inner->checkHartDevice(QString(), QString(), false));
        Device *polled = port->addDevice(QStringLiteral("polled"), QStringLiteral("General"), -1);
        polled->setAddress(2);
        QVERIFY(polled->checkHartDevice(QString(), QString(), false));
        otherLine.setPacing(true);
        otherPoller.setDevice(polled, PollPeriodMs);
    }
    DefaultEditor innerEditor;
    innerEditor.setItem(inner);
    innerEditor.showDeviceInfoInFields();
    emit innerEditor.findChild<CommonWidget *>()->updateButtons(true);
    QVERIFY(startPolling(1));

    bool clicked = false;
    atSteps([&innerEditor, &clicked] {
        if (std::exchange(clicked, true))
            return;
        field<QDoubleSpinBox>(&innerEditor, "dspnFixedCurrent")->setValue(12.0);
        field<QPushButton>(&innerEditor, "btnSetFixedCurrent")->click();
    });
    QElapsedTimer clock;
    clock.start();
    operate(QStringLiteral("read"));
    const qint64 ms = clock.elapsed();
    otherPoller.stopThread();
    stopPolling();

    QVERIFY(clicked);
    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY(innerEditor.findChild<StatusWidget *>()->lbError->text().contains(QLatin1String("completed successfully")));
    QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));
}

// A poller started while an operation keeps the line waits for its turn;
// stopped before it comes, it gives up at once and sends nothing.
void tst_LineTurns::pollerStopsWhileAnOperationKeepsTheLine()
{
    PeriodThread poller;
    QElapsedTimer waiting;
    qint64 stopMs = -1;
    atSteps([&] {
        if (!waiting.isValid()) {
            poller.setDevice(m_polled.first(), PollPeriodMs);
            waiting.start();
        } else if (stopMs < 0 && waiting.elapsed() >= 100) {
            QElapsedTimer clock;
            clock.start();
            poller.stopThread();
            stopMs = clock.elapsed();
        }
    });
    operate(QStringLiteral("read"));

    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY(stopMs >= 0);
    QVERIFY2(stopMs < 500, qPrintable(QString::number(stopMs)));
    QCOMPARE(polls(), 0);
}

// A page that stops its polling closes the line unless another device
// keeps it polled: then the line stays open at once, whatever the other
// pollers have queued.
void tst_LineTurns::closingAPolledLineWaitsForNobody()
{
    QVERIFY(startPolling(3));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_port->closeLine(), Port::LineDone);
    const qint64 ms = clock.elapsed();
    QVERIFY(m_port->isOpened());
    QVERIFY2(ms < 250, qPrintable(QString::number(ms)));
}

QTEST_MAIN(tst_LineTurns)
#include "tst_lineturns.moc"
