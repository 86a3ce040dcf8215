#include "core/debugqt.h"
#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/devicewidget.h"
#include "editor/maindevicewidget.h"
#include "editor/statuswidget.h"
#include "fieldsim.h"
#include "measure/measurewidget.h"
#include "shell/appsettings.h"
#include "shell/mainwindow.h"
#include "xserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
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
    void keyBeforeABoxDoesNotAnswerIt();

private:
    QTreeWidgetItem *item(int pollingAddress) const;
    MainDeviceWidget *currentEditor() const;
    MainDeviceWidget *select(int pollingAddress);
    MainDeviceWidget *selectIdentified(int pollingAddress);
    void startPolling(int pollingAddress);
    QString treePoint(int pollingAddress) const;
    void give(const QStringList &actions);
    bool waitForInput();
    QList<QByteArray> addressesSent() const;
    static void showTabOf(QWidget *widget);

    QString m_display;
    QTemporaryDir m_dir;
    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<MainWindow> m_window;
    QProcess m_input;
};

void tst_InputHold::initTestCase()
{
    if (m_display.isEmpty())
        QSKIP("No X server can start here (Xvfb): input through the window system is not tried.");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is missing: no input can be given through the window system.");
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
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
    if (m_input.state() != QProcess::NotRunning) {
        m_input.kill();
        m_input.waitForFinished();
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

MainDeviceWidget *tst_InputHold::selectIdentified(int pollingAddress)
{
    MainDeviceWidget *editor = select(pollingAddress);
    child<QPushButton>(editor->findChild<CommonWidget *>(), "btnCheck")->click();
    return editor;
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

// While the generic device's configuration is read, the user puts another
// device in front and clicks its Check: the check goes out once the read
// has ended, not between the read's exchanges.
void tst_InputHold::clickOnAnotherCheckRunsAfterTheRead()
{
    MainDeviceWidget *temperature = select(TemperatureAddress);
    const QString checkPoint = centreOf(child<QPushButton>(temperature->findChild<CommonWidget *>(), "btnCheck"));
    MainDeviceWidget *general = selectIdentified(GeneralAddress);
    auto *read = child<QPushButton>(general, "btnReadCfgFromDevice");
    showTabOf(read);
    int readRequests = -1;
    connect(general, &DeviceWidget::show_final_message, this, [&] { readRequests = int(m_sim->requests().size()); });
    m_sim->clearRequests();

    give({ "mousemove", centreOf(read), "click 1", "sleep 0.3", "mousemove", treePoint(TemperatureAddress),
           "click 1", "sleep 0.2", "mousemove", checkPoint, "click 1" });

    QVERIFY(waitForInput());
    QTRY_VERIFY(readRequests > 0);
    const Device *other = qobject_cast<Device *>(item(TemperatureAddress)->data(0, Qt::UserRole).value<ServerItem *>());
    QTRY_VERIFY(!other->hartDeviceID().isEmpty());
    const QList<QByteArray> addresses = addressesSent();
    QVERIFY(addresses.size() > readRequests);
    const QByteArray readDevice = addresses.first();
    QCOMPARE(addresses.mid(0, readRequests), QList<QByteArray>(readRequests, readDevice));
    QVERIFY(!addresses.mid(readRequests).contains(readDevice));
}

// The generic device does not answer its check: the operation ends with a
// box that names the fault. What the user gave meanwhile - a click into
// the message field, a digit and a Return - does not answer that box: it
// stands until the user answers it, a second later, and then the digit
// lands in the field.
void tst_InputHold::keyBeforeABoxDoesNotAnswerIt()
{
    MainDeviceWidget *general = select(GeneralAddress);
    auto *check = child<QPushButton>(general->findChild<CommonWidget *>(), "btnCheck");
    auto *message = child<QLineEdit>(general, "txtMessage");
    message->clear();
    m_sim->injectFault(GeneralAddress, QJsonObject { { "no_reply", true } }, 100);
    QElapsedTimer boxShown;
    qint64 boxStoodMs = -1;
    QTimer answering;
    connect(&answering, &QTimer::timeout, this, [&] {
        if (!qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (boxShown.isValid() && boxStoodMs < 0)
                boxStoodMs = boxShown.elapsed();
            return;
        }
        if (!boxShown.isValid())
            boxShown.start();
        else if (boxShown.elapsed() >= 1000 && m_input.state() == QProcess::NotRunning)
            give({ "key Return" });
    });
    answering.start(50);

    give({ "mousemove", centreOf(check), "click 1", "sleep 0.3", "mousemove", centreOf(message), "click 1",
           "key 7 Return" });
    QTRY_VERIFY_WITH_TIMEOUT(boxStoodMs >= 0, 60000);
    QVERIFY2(boxStoodMs >= 1000, qPrintable(QString::number(boxStoodMs)));
    QTRY_COMPARE(message->text(), QStringLiteral("7"));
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
