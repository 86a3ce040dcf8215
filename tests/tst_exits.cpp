#include "childstart.h"
#include "core/debugqt.h"
#include "core/eventpump.h"
#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/maindevicewidget.h"
#include "editor/statuswidget.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "fulldisk.h"
#include "measure/measurewidget.h"
#include "service/finddevicedialog.h"
#include "shell/application.h"
#include "shell/appsettings.h"
#include "shell/exitguard.h"
#include "shell/mainwindow.h"
#include "shell/signalwatcher.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtEndian>
#include <QtTest>
// The window system's own queue: a click put there waits, as a real one
// does, for an event pump that lets user input through.
#include <qpa/qwindowsysteminterface.h>

#include <signal.h>
#include <string.h>

#include <cstdio>
#include <functional>
#include <memory>

// Every way out in the middle of an exchange: the program's end on a signal,
// another device put in front, the window's close request and a click, each
// arriving while a request waits for its slow reply (about 3 s, as a slow
// line gives it). What counts is what the simulated instrument saw and holds
// afterwards (its fixed loop current, the command 40 frames in order) and
// what the user sees. A program started as a process is the test's own
// copy of main() (runProgram()), whose scripted user works in-process; the
// end without a display is tried on the built program itself as well, with
// the user's clicks coming through the X server.

namespace {

const char ChildVariable[] = "TESSEL_EXITS_CHILD";
// Set: the child lays the window out and says where the user clicks.
const char LayoutVariable[] = "TESSEL_EXITS_LAYOUT";
// Set: the window manager's close comes soon after the signal.
const char CloseVariable[] = "TESSEL_EXITS_CLOSE";
const int SlowReplyMs = 3000;
// The port's response time-out lets the slow replies come.
const int ResponseTimeoutMs = 5000;
// The program ends this soon after the signal, its loop let go.
const int EndWithinMs = 10000;
const int GeneralAddress = 0;
const int PressureAddress = 2;
const int AnalyserAddress = 3;
// What the analyser's metrology page reads while it measures.
const int LiveReadingCommand = 33;
// The trim's access code: the code that starts it, and 0 that completes it.
const int AccessCodeCommand = 170;
const float AccessCode = 1234;
// A second signal, or a close, comes this soon after the first.
const int SecondSignalSoonMs = 200;
// Long enough for a second signal to come while the release waits for it.
const int ReleaseReplyMs = 2000;

// A 4-20 mA test of the generic transmitter: the loop fixed at 4 mA, the
// output read, and the loop let go by the last step.
const char LoopTest[] = R"({
  "name": "loop", "template": "General", "description": "Loop 4 mA",
  "device": { "commands": [
    { "number": 40, "description": "4 mA", "cycles": 1, "parameters": { "fixed_current": [4.0] } },
    { "number": 2, "description": "output", "cycles": 3 },
    { "number": 40, "description": "released", "cycles": 1, "parameters": { "fixed_current": [0] } }
  ] }
})";

// A float as the requests carry it, in hex.
QByteArray floatHex(float value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes.toHex();
}

void writeFile(const QString &fileName, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// The folder of a device's archive, in the data folder.
QString archiveFolder(int pollingAddress)
{
    return QStringLiteral("archives/%1").arg(pollingAddress);
}

// The archive file somewhere under the folder; empty while there is none.
QString archiveIn(const QString &folder)
{
    QDirIterator files(folder, { "*.csv" }, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

int archiveLineCount(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

// A device's record; with archives, its polling writes an archive of its
// own, each line at once.
QJsonObject deviceRecord(const QString &name, int pollingAddress, const QString &dataDir, bool archives)
{
    QJsonObject record { { "name", name }, { "template", name }, { "polling_address", pollingAddress } };
    if (archives) {
        record.insert("measure_info", QJsonObject { { "auto_save_file", true },
                                                    { "write_line_count", 1 },
                                                    { "archive_path_name",
                                                      dataDir + '/' + archiveFolder(pollingAddress) } });
    }
    return record;
}

// The data folder of the program: its configuration names the simulated
// line (the generic transmitter, the pressure transmitter and the analyser
// on it), a
// tests folder with the loop test and the settings of app.
void prepareDataFolder(const QString &dataDir, const QString &serialName, QJsonObject app = {},
                       bool archives = false)
{
    const QJsonArray devices { deviceRecord("General", GeneralAddress, dataDir, archives),
                               deviceRecord("Brisa-1C", PressureAddress, dataDir, archives),
                               deviceRecord("Quell-7", AnalyserAddress, dataDir, false) };
    const QJsonObject port { { "name", "Sim" }, { "serial_name", serialName }, { "baudrate", 1200 },
                             { "parity", 79 },  { "databits", 8 },             { "stopbits", 1 },
                             { "response_timeout", ResponseTimeoutMs },        { "devices", devices } };
    app.insert("tests_path", dataDir + "/tests");
    const QJsonObject config { { "srv", QJsonObject { { "ports", QJsonArray { port } } } }, { "app", app } };
    writeFile(dataDir + "/cfg/exits.cfg", QJsonDocument(config).toJson());
    writeFile(dataDir + "/cfg/startup.cfg",
              QJsonDocument(QJsonObject { { "cfg_filename", dataDir + "/cfg/exits.cfg" } }).toJson());
    writeFile(dataDir + "/tests/loop.tpl", LoopTest);
}

template<class T>
T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Drives the real window as the user does: picks a device in the tree,
// checks it and starts an operation on its editor.
class WindowDriver
{
public:
    explicit WindowDriver(MainWindow *window)
        : m_window(window)
    {
    }

    QTreeWidget *tree() const { return child<QTreeWidget>(m_window, "treeWidget"); }

    Port *port() const
    {
        return qobject_cast<Port *>(tree()->topLevelItem(0)->child(0)->data(0, Qt::UserRole).value<ServerItem *>());
    }

    QTreeWidgetItem *item(int pollingAddress) const
    {
        QTreeWidgetItem *port = tree()->topLevelItem(0)->child(0);
        for (int i = 0; i < port->childCount(); ++i) {
            if (device(port->child(i))->address() == pollingAddress)
                return port->child(i);
        }
        qFatal("no device at address %d", pollingAddress);
    }

    static Device *device(QTreeWidgetItem *item)
    {
        return qobject_cast<Device *>(item->data(0, Qt::UserRole).value<ServerItem *>());
    }

    Device *device(int pollingAddress) const { return device(item(pollingAddress)); }

    MainDeviceWidget *currentEditor() const
    {
        return qobject_cast<MainDeviceWidget *>(child<QStackedWidget>(m_window, "stackedWidget")->currentWidget());
    }

    // The device's editor in front, the device identified.
    MainDeviceWidget *selectIdentified(int pollingAddress)
    {
        tree()->setCurrentItem(item(pollingAddress));
        MainDeviceWidget *editor = currentEditor();
        if (device(pollingAddress)->hartDeviceID().isEmpty())
            child<QPushButton>(editor->findChild<CommonWidget *>(), "btnCheck")->click();
        return editor;
    }

    // The operation as its button starts it; it runs until its end.
    void run(const QString &operation, MainDeviceWidget *editor)
    {
        if (operation == "set") {
            child<QDoubleSpinBox>(editor, "dspnFixedCurrent")->setValue(4.0);
            child<QPushButton>(editor, "btnSetFixedCurrent")->click();
        } else if (operation == "trim") {
            child<QPushButton>(editor, "btnStartAdjust")->click();
            child<QDoubleSpinBox>(editor, "dspnAdjustCode")->setValue(AccessCode);
            child<QPushButton>(editor, "btnCheckCode")->click();
            child<QPushButton>(editor, "btnSet4mA")->click();
        } else if (operation == "check") {
            child<QPushButton>(editor->findChild<CommonWidget *>(), "btnCheck")->click();
        } else {
            m_window->testDevice();
        }
    }

    static int addressFor(const QString &operation) { return operation == "trim" ? PressureAddress : GeneralAddress; }

private:
    MainWindow *m_window;
};

// The test dialog as the user runs it: the loop test chosen, Start.
void runLoopTest(QDialog *dialog)
{
    auto *templates = child<QComboBox>(dialog, "cmbTemplates");
    templates->setCurrentIndex(templates->findText("Loop 4 mA"));
    child<QPushButton>(dialog, "btnStart")->click();
}

// The search as the user starts it on the serial device given, for the
// generic transmitter's address, waiting long for a reply.
void runSearch(FindDeviceDialog *dialog, const QString &serialName)
{
    dialog->setSerialDevices({ serialName });
    child<QListWidget>(dialog, "lstPorts")->item(0)->setSelected(true);
    child<QSpinBox>(dialog, "spnResponseTimeout")->setValue(ResponseTimeoutMs);
    child<QSpinBox>(dialog, "spnAddrFrom")->setValue(GeneralAddress);
    child<QSpinBox>(dialog, "spnAddrTo")->setValue(GeneralAddress);
    child<QPushButton>(dialog, "btnStart")->click();
}

void printLine(const QString &text)
{
    std::puts(text.toUtf8().constData());
    std::fflush(stdout);
}

// Both devices poll into archives of their own until the disk takes no
// line more (a file size limit, for the rest of the program), and polling
// stops, but for the device at keepPolling (-1: none). On standard output,
// for each archive: "waiting: ", the file, a tab and the number of lines it
// still waits for (at least, for the device that polls on).
void fillArchivesUntilFull(MainWindow *window, int keepPolling = -1)
{
    WindowDriver driver(window);
    const QList<int> addresses { GeneralAddress, PressureAddress };
    QList<MainDeviceWidget *> editors;
    QStringList files;
    for (const int address : addresses) {
        MainDeviceWidget *editor = driver.selectIdentified(address);
        auto *page = editor->findChild<MeasureWidget *>();
        child<QCheckBox>(page, "chkPeriod")->setChecked(true);
        child<QPushButton>(page, "btnStartStop")->click();
        editors.append(editor);
        files.append(QDir::current().absoluteFilePath(archiveFolder(address)));
    }
    const auto rows = [](MainDeviceWidget *editor) {
        return child<QTableView>(editor, "tableWidget")->model()->rowCount();
    };
    QTest::qWaitFor([&files] {
        return std::all_of(files.cbegin(), files.cend(),
                           [](const QString &folder) { return archiveLineCount(archiveIn(folder)) >= 2; });
    }, 30000);
    rlim_t smallest = RLIM_INFINITY;
    for (QString &file : files) {
        file = archiveIn(file);
        smallest = std::min<rlim_t>(smallest, QFileInfo(file).size());
    }
    static const FileSizeLimit full(smallest);
    for (int index = 0; index < editors.size(); ++index) {
        MainDeviceWidget *editor = editors.at(index);
        const int before = rows(editor);
        QTest::qWaitFor([&] { return rows(editor) >= before + 2 && !editor->archiveBacklog().isEmpty(); }, 30000);
        if (addresses.at(index) != keepPolling)
            child<QPushButton>(editor->findChild<MeasureWidget *>(), "btnStartStop")->click();
    }
    // A reply on its way as polling stopped.
    QTest::qWait(300);
    for (int index = 0; index < editors.size(); ++index) {
        const int waiting = rows(editors.at(index)) - (archiveLineCount(files.at(index)) - 1);
        printLine(QStringLiteral("waiting: %1\t%2").arg(files.at(index)).arg(waiting));
    }
}

// An X server of the test's own on a free display: its name (":N"), or an
// empty text where none can start.
QString startXServer(QProcess &server)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return QString();
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(program, { "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp" });
    QByteArray number;
    const QDeadlineTimer deadline(10000);
    while (!number.contains('\n') && !deadline.hasExpired() && server.waitForReadyRead(int(deadline.remainingTime())))
        number += server.readAllStandardOutput();
    number = number.trimmed();
    return number.isEmpty() ? QString() : QLatin1Char(':') + QString::fromLatin1(number);
}

// The program ended by itself with that status, within EndWithinMs of the
// moment timed.
void verifyEndedSoon(QProcess &program, const QElapsedTimer &timer, int exitCode)
{
    QVERIFY(program.waitForFinished(30000));
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed < EndWithinMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
}

// A lock file (the uucp convention the serial port layer keeps) names the
// serial device in use.
bool serialLockExists(const QString &serialName)
{
    const QString name = QFileInfo(serialName).canonicalFilePath().mid(int(qstrlen("/dev/"))).replace('/', '_');
    return QFileInfo::exists("/var/lock/LCK.." + name) || QFileInfo::exists("/run/lock/LCK.." + name);
}

// The program's environment on that X server.
QProcessEnvironment onDisplay(const QString &display)
{
    QProcessEnvironment environment;
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
}

// Where the program's window shows what the user clicks to fix the generic
// transmitter's loop at 4 mA, from the window's top left corner: the device
// in the tree, its Check, the page with the fixed current and its Set.
struct LoopClicks
{
    bool isComplete() const { return !device.isNull() && !check.isNull() && !page.isNull() && !set.isNull(); }

    QPoint device;
    QPoint check;
    QPoint page;
    QPoint set;
};

// The user's mouse on the program's window, moved and clicked through the X
// server (xdotool) as a real mouse is, from outside the program.
class XMouse
{
public:
    explicit XMouse(const QString &display)
        : m_environment(onDisplay(display))
    {
    }

    static bool isInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

    // Waits until the program's window shows on the display.
    bool findWindow(qint64 pid)
    {
        QString windows;
        if (!run({ "search", "--sync", "--onlyvisible", "--pid", QString::number(pid) }, &windows))
            return false;
        m_window = windows.section('\n', 0, 0);
        return !m_window.isEmpty();
    }

    // A click of the left button at that point of the window.
    bool click(const QPoint &at)
    {
        return run({ "mousemove", "--window", m_window, QString::number(at.x()), QString::number(at.y()), "click",
                     "1" });
    }

    // Empty when it cannot be read.
    QString windowTitle()
    {
        QString title;
        run({ "getwindowname", m_window }, &title);
        return title;
    }

private:
    // True when xdotool did it; output takes what it printed, trimmed.
    bool run(const QStringList &arguments, QString *output = nullptr)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(m_environment);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForFinished(60000)) {
            xdotool.kill();
            xdotool.waitForFinished();
            return false;
        }
        if (output)
            *output = QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
        return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    }

    QProcessEnvironment m_environment;
    QString m_window;
};

// The archives the program said it waits for (fillArchivesUntilFull()):
// each file with the lines it still waits for.
QMap<QString, int> waitingArchives(const QByteArray &printed)
{
    QMap<QString, int> waiting;
    const QStringList lines = QString::fromUtf8(printed).split('\n').filter("waiting: ");
    for (const QString &line : lines) {
        const QStringList fields = line.mid(int(qstrlen("waiting: "))).split('\t');
        if (fields.size() == 2)
            waiting.insert(fields.at(0), fields.at(1).toInt());
    }
    return waiting;
}

// The archive files that standard error names after the line that says the
// program ends, each with the lines it lost.
QMap<QString, int> lostArchiveLines(const QByteArray &errors, const QString &ending, bool english)
{
    const QString text = QString::fromUtf8(errors);
    const qsizetype endingAt = text.indexOf(ending);
    if (endingAt < 0)
        return {};
    const QRegularExpression lost(english
            ? QStringLiteral("\\nThe archive was closed with (?<count>\\d+) lines not written to (?<file>.+?\\.csv)\\.")
            : QStringLiteral("\\nАрхив закрыт, а в (?<file>.+?\\.csv) так и не записано строк: (?<count>\\d+)\\."));
    QMap<QString, int> files;
    for (const QRegularExpressionMatch &match : lost.globalMatch(text, endingAt))
        files.insert(match.captured("file"), match.captured("count").toInt());
    return files;
}

// The user's work: the operation named on its device; or the archives
// filled ("archives"), with "then set" followed by the loop fixed on the
// generic transmitter, and with "polled" the pressure transmitter polling on
// into its archive meanwhile; or the loop fixed on the generic transmitter
// and then its configuration read ("set then read"); or the analyser's live
// readings of its metrology page started and then the loop fixed ("live
// then set"); or a device search ("find"). With "then close", the window's
// close follows, to which the user agrees to lose the archive lines and
// does not save the configuration. On standard output, what the editor's
// status line says once the first operation has run.
void runUserWork(MainWindow *window, FakeUserDialogs *user, const QString &operation)
{
    if (operation == "find") {
        window->find();
        return;
    }
    const bool archives = operation.startsWith("archives");
    if (archives) {
        fillArchivesUntilFull(window, operation.contains("polled") ? PressureAddress : -1);
        if (!operation.contains("then set"))
            return;
    }
    WindowDriver driver(window);
    if (operation.startsWith("live")) {
        MainDeviceWidget *editor = driver.selectIdentified(AnalyserAddress);
        child<QPushButton>(editor, "btnAdjustMeasurement")->click();
    }
    const QString run = operation.contains("then set") || operation == "set then read" ? QStringLiteral("set")
                                                                                          : operation;
    MainDeviceWidget *editor = driver.selectIdentified(WindowDriver::addressFor(run));
    driver.run(run, editor);
    printLine("operation: " + editor->findChild<StatusWidget *>()->lbError->text());
    if (operation.endsWith("then read"))
        child<QPushButton>(editor, "btnReadCfgFromDevice")->click();
    if (operation.endsWith("then close")) {
        user->answers = { QMessageBox::Yes, QMessageBox::No };
        QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
    }
}

// The scripted user, who leaves the box that lists the archive lines lost
// unread: that box stands, a real one, until its event loop ends. On
// standard output "box: " and its title once it stands.
class UserLeavingLostLinesUnread : public FakeUserDialogs
{
public:
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton,
                                        QMessageBox::StandardButton escapeButton) override
    {
        if (title != QCoreApplication::translate("MainWindow", "Archive lines lost"))
            return FakeUserDialogs::message(parent, icon, title, text, buttons, defaultButton, escapeButton);
        QTimer::singleShot(0, parent, [title] { printLine("box: " + title); });
        return UserDialogs::message(parent, icon, title, text, buttons, defaultButton, escapeButton);
    }
};

// The program as main() runs it, in the data folder it is started in, with
// a user who does the work named (runUserWork()) and says yes to the first
// question (the device test's writes), and leaves a box of archive lines
// lost unread. On standard output also what the
// window's status line says as the program ends on a signal.
int runProgram(int argc, char *argv[], const QString &operation)
{
    DebugQt::instance(DebugQt::StartupFlags, nullptr)->set_emitting(true);
    SignalWatcher::install();
    AppSettings::instance()->load();

    Application app(argc, argv);
    SignalWatcher signalWatcher;
    Application::loadTranslations(QStringLiteral(":/lang"));
    UserLeavingLostLinesUnread user;
    user.answers = { QMessageBox::Yes };

    MainWindow window;
    user.onExec = [&window](QDialog *dialog) {
        if (auto *search = qobject_cast<FindDeviceDialog *>(dialog)) {
            const QString serialName = WindowDriver(&window).port()->serialName();
            QTimer::singleShot(0, search, [search, serialName] { runSearch(search, serialName); });
        } else
            QTimer::singleShot(0, dialog, [dialog] { runLoopTest(dialog); });
        return dialog->exec();
    };
    QObject::connect(&signalWatcher, &SignalWatcher::endRequested, &window, &MainWindow::showProgramEnding);
    QObject::connect(&signalWatcher, &SignalWatcher::endRequested, &window, [&window] {
        printLine("status line: " + window.statusBar()->currentMessage());
        if (qEnvironmentVariableIsSet(CloseVariable)) {
            QTimer::singleShot(SecondSignalSoonMs, &window,
                               [&window] { QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent); });
        }
    });
    const ExitGuard exitGuard([&window] { window.endWithoutDisplay(); });
    window.show();
    QTimer::singleShot(0, &window, [&window, &user, operation] { runUserWork(&window, &user, operation); });
    const int status = app.exec();
    EventPump::stopForGood();
    return status;
}

// The window as the program lays it out, in the data folder it is started
// in and in its language, with its generic transmitter checked. On standard
// output the places, from the window's top left corner, of what the user
// clicks to fix that device's loop (LoopClicks), a name and a place a line.
int printLoopClicks(int argc, char *argv[])
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    AppSettings::instance()->load();
    Application app(argc, argv);
    Application::loadTranslations(QStringLiteral(":/lang"));
    FakeUserDialogs user;
    MainWindow window;
    window.show();
    const auto print = [&window](const char *name, QWidget *widget, const QRect &rect) {
        const QPoint at = widget->mapTo(&window, rect.center());
        printLine(QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(at.x()).arg(at.y()));
    };
    WindowDriver driver(&window);
    QTreeWidget *tree = driver.tree();
    print("device", tree->viewport(), tree->visualItemRect(driver.item(GeneralAddress)));
    MainDeviceWidget *editor = driver.selectIdentified(GeneralAddress);
    auto *check = child<QPushButton>(editor->findChild<CommonWidget *>(), "btnCheck");
    print("check", check, check->rect());
    auto *pages = child<QTabWidget>(editor, "tabMainWidget");
    auto *page = child<QWidget>(editor, "tabInputConfig");
    print("page", pages->tabBar(), pages->tabBar()->tabRect(pages->indexOf(page)));
    pages->setCurrentWidget(page);
    auto *set = child<QPushButton>(editor, "btnSetFixedCurrent");
    print("set", set, set->rect());
    return 0;
}

} // namespace

class tst_Exits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalInTheMiddle_data();
    void signalInTheMiddle();
    void signalWithStandardErrorUnread_data();
    void signalWithStandardErrorUnread();
    void readerGoneInTheMiddleOfACheck();
    void wayOutInTheMiddle_data();
    void wayOutInTheMiddle();
    void clickWaitsForTheExchange();
    void signalNamesLostArchiveLines_data();
    void signalNamesLostArchiveLines();
    void displayLossEndsInOrder_data();
    void displayLossEndsInOrder();
    void displayGoesDuringTheEndOnASignal_data();
    void displayGoesDuringTheEndOnASignal();

private:
    static void addSignalColumns();
    void startProgram(QProcess &program, ChildStart &start, const QString &operation, bool closeAfterSignal,
                      const QProcessEnvironment &more = {});
    void startWithoutArchives(QProcess &program, ChildStart &start, const QString &work, const QJsonObject &app,
                              bool archives, const QProcessEnvironment &more = {});
    void startBuiltProgram(QProcess &program, ChildStart &start, const QString &display);
    LoopClicks measureLoopClicks(const QString &display);
    void fixLoopFromOutside(XMouse &mouse, const LoopClicks &clicks);
    void startItselfFixingLoop(QProcess &program, ChildStart &start, const QString &display,
                               const QString &language, const std::function<void()> &beforeStart = {});
    void endOnSignal();
    void openWindow();
    QList<int> commandsSent() const;
    QList<QByteArray> sent(int command) const;
    QString statusText(MainDeviceWidget *editor) const
    {
        return editor->findChild<StatusWidget *>()->lbError->text();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<MainWindow> m_window;
};

void tst_Exits::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QVERIFY(m_dir.isValid());
    // The data folder is the working directory when the settings are first used.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// The example devices, answering at once but for the request each test
// makes slow.
void tst_Exits::init()
{
    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    QVERIFY2(m_sim->start(QStringLiteral(FIELDSIM_DEVICES)), qPrintable(m_sim->errorString()));
    m_sim->setPacing(false);
    prepareDataFolder(m_dir.path(), m_sim->slavePath());
}

void tst_Exits::cleanup()
{
    m_window.reset();
    m_user.reset();
    m_sim.reset();
}

void tst_Exits::openWindow()
{
    m_user = std::make_unique<FakeUserDialogs>();
    AppSettings::instance()->load();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QList<int> tst_Exits::commandsSent() const
{
    QList<int> commands;
    for (const fieldsim::Request &request : m_sim->requestFrames())
        commands.append(request.command);
    return commands;
}

// The data of the requests of a command the line carried, in hex and in
// order; one device at a time gets them.
QList<QByteArray> tst_Exits::sent(int command) const
{
    QList<QByteArray> data;
    for (const fieldsim::Request &request : m_sim->requestFrames()) {
        if (request.command == command)
            data.append(request.data.toHex());
    }
    return data;
}

void tst_Exits::addSignalColumns()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("sig");
    // A second signal during the orderly end (0: none): soon after the first,
    // or while the first request that sets the device free waits for its
    // reply; or the window manager's close soon after the signal.
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("secondWhen");
    // Standard error: a file, with the default trace levels; or, with every
    // trace level on, a pipe whose reader went away before the signal (the
    // `tee` that the same Ctrl+C ended; with "2>&1" standard output too) or
    // a full pipe that nobody reads.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("language");
}

void tst_Exits::signalInTheMiddle_data()
{
    addSignalColumns();
    QTest::newRow("fixed-current set, SIGTERM") << "set" << int(SIGTERM) << 0 << QString() << "file" << "ru_RU";
    QTest::newRow("fixed-current set, SIGHUP") << "set" << int(SIGHUP) << 0 << QString() << "file" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT") << "set" << int(SIGINT) << 0 << QString() << "file" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, in English")
            << "set" << int(SIGINT) << 0 << QString() << "file" << "en_US";
    QTest::newRow("trim at 4 mA, SIGTERM") << "trim" << int(SIGTERM) << 0 << QString() << "file" << "ru_RU";
    QTest::newRow("trim at 4 mA, SIGINT") << "trim" << int(SIGINT) << 0 << QString() << "file" << "ru_RU";
    QTest::newRow("device test, SIGTERM") << "test" << int(SIGTERM) << 0 << QString() << "file" << "ru_RU";
    QTest::newRow("fixed-current set, SIGTERM, SIGINT soon after")
            << "set" << int(SIGTERM) << int(SIGINT) << "soon" << "file" << "ru_RU";
    QTest::newRow("trim at 4 mA, SIGTERM, SIGINT soon after")
            << "trim" << int(SIGTERM) << int(SIGINT) << "soon" << "file" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, SIGTERM in the release")
            << "set" << int(SIGINT) << int(SIGTERM) << "release" << "file" << "ru_RU";
    QTest::newRow("trim at 4 mA, SIGTERM, SIGINT in the release")
            << "trim" << int(SIGTERM) << int(SIGINT) << "release" << "file" << "ru_RU";
    QTest::newRow("trim at 4 mA, SIGINT, SIGHUP in the release")
            << "trim" << int(SIGINT) << int(SIGHUP) << "release" << "file" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, close soon after")
            << "set" << int(SIGINT) << 0 << "close" << "file" << "en_US";
}

void tst_Exits::signalInTheMiddle()
{
    endOnSignal();
}

void tst_Exits::signalWithStandardErrorUnread_data()
{
    addSignalColumns();
    QTest::newRow("fixed-current set, SIGINT, reader gone")
            << "set" << int(SIGINT) << 0 << QString() << "reader gone" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, 2>&1 reader gone")
            << "set" << int(SIGINT) << 0 << QString() << "2>&1 reader gone" << "ru_RU";
    QTest::newRow("fixed-current set, SIGTERM, reader gone")
            << "set" << int(SIGTERM) << 0 << QString() << "reader gone" << "ru_RU";
    QTest::newRow("fixed-current set, SIGHUP, full") << "set" << int(SIGHUP) << 0 << QString() << "full" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, full") << "set" << int(SIGINT) << 0 << QString() << "full" << "ru_RU";
    QTest::newRow("trim at 4 mA, SIGINT, reader gone")
            << "trim" << int(SIGINT) << 0 << QString() << "reader gone" << "ru_RU";
    QTest::newRow("device test, SIGINT, 2>&1 reader gone")
            << "test" << int(SIGINT) << 0 << QString() << "2>&1 reader gone" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, SIGINT soon after, reader gone")
            << "set" << int(SIGINT) << int(SIGINT) << "soon" << "reader gone" << "ru_RU";
    QTest::newRow("trim at 4 mA, SIGINT, SIGHUP in the release, reader gone")
            << "trim" << int(SIGINT) << int(SIGHUP) << "release" << "reader gone" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, SIGTERM in the release, full")
            << "set" << int(SIGINT) << int(SIGTERM) << "release" << "full" << "ru_RU";
    QTest::newRow("fixed-current set, SIGINT, close soon after, 2>&1 reader gone")
            << "set" << int(SIGINT) << 0 << "close" << "2>&1 reader gone" << "ru_RU";
}

void tst_Exits::signalWithStandardErrorUnread()
{
    endOnSignal();
}

// The program in its data folder, running the operation named.
void tst_Exits::startProgram(QProcess &program, ChildStart &start, const QString &operation, bool closeAfterSignal,
                             const QProcessEnvironment &more)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(more);
    environment.insert(ChildVariable, operation);
    if (closeAfterSignal)
        environment.insert(CloseVariable, "1");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(m_dir.path());
    start.start(program, QCoreApplication::applicationFilePath());
    QVERIFY(program.waitForStarted());
}

// The program in a data folder whose archive folders are gone, reading all
// that it writes on standard error; with archives, each device's polling
// writes one of its own.
void tst_Exits::startWithoutArchives(QProcess &program, ChildStart &start, const QString &work,
                                     const QJsonObject &app, bool archives, const QProcessEnvironment &more)
{
    prepareDataFolder(m_dir.path(), m_sim->slavePath(), app, archives);
    for (const int address : { GeneralAddress, PressureAddress })
        QVERIFY(QDir(m_dir.filePath(archiveFolder(address))).removeRecursively());
    QVERIFY(start.pipeOutput(false, ChildStart::Reads));
    startProgram(program, start, work, false, more);
}

// The program itself, as the user starts it in the data folder, on that X
// server; the pipe that start reads takes its standard error.
void tst_Exits::startBuiltProgram(QProcess &program, ChildStart &start, const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(onDisplay(display));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(m_dir.path());
    QVERIFY(start.pipeOutput(false, ChildStart::Reads));
    start.start(program, QStringLiteral(TESSEL_PROGRAM));
    QVERIFY(program.waitForStarted());
}

// The places of the clicks, from the window that a copy of the program lays
// out on that X server, as the program does: from the same data folder and
// in the same language, its device checked.
LoopClicks tst_Exits::measureLoopClicks(const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(onDisplay(display));
    environment.insert(LayoutVariable, "1");
    QProcess layout;
    layout.setProcessEnvironment(environment);
    layout.setWorkingDirectory(m_dir.path());
    layout.start(QCoreApplication::applicationFilePath());
    LoopClicks clicks;
    if (!layout.waitForFinished(60000)) {
        layout.kill();
        layout.waitForFinished();
        return clicks;
    }
    const QMap<QString, QPoint *> named { { "device", &clicks.device },
                                          { "check", &clicks.check },
                                          { "page", &clicks.page },
                                          { "set", &clicks.set } };
    const QStringList lines = QString::fromUtf8(layout.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        const QStringList fields = line.split(' ');
        if (QPoint *place = fields.size() == 3 ? named.value(fields.at(0)) : nullptr)
            *place = QPoint(fields.at(1).toInt(), fields.at(2).toInt());
    }
    m_sim->clearRequests();
    return clicks;
}

// The user fixes the generic transmitter's loop at 4 mA in the program's
// window: picks the device, checks it - the window's title then marks the
// configuration changed -, opens the page with the fixed current and sets
// it.
void tst_Exits::fixLoopFromOutside(XMouse &mouse, const LoopClicks &clicks)
{
    QVERIFY2(clicks.isComplete(), "The window's layout gave no place to click.");
    const QString title = mouse.windowTitle();
    QVERIFY(!title.isEmpty());
    QVERIFY(mouse.click(clicks.device));
    QVERIFY(mouse.click(clicks.check));
    QTRY_VERIFY2_WITH_TIMEOUT(commandsSent().contains(0), "the click on Check reached no Check", 30000);
    QTRY_VERIFY_WITH_TIMEOUT(mouse.windowTitle() != title, 60000);
    QVERIFY(mouse.click(clicks.page));
    QVERIFY(mouse.click(clicks.set));
    QTRY_VERIFY_WITH_TIMEOUT(!sent(40).isEmpty(), 30000);
    QCOMPARE(sent(40), QList<QByteArray> { floatHex(4.0f) });
}

// The program itself in that language, on that X server, in the data folder,
// and the user fixing its loop; beforeStart runs once the window's layout
// is known, before the program starts.
void tst_Exits::startItselfFixingLoop(QProcess &program, ChildStart &start, const QString &display,
                                      const QString &language, const std::function<void()> &beforeStart)
{
    prepareDataFolder(m_dir.path(), m_sim->slavePath(), QJsonObject { { "language", language } });
    const LoopClicks clicks = measureLoopClicks(display);
    if (beforeStart)
        beforeStart();
    startBuiltProgram(program, start, display);
    XMouse mouse(display);
    QVERIFY(mouse.findWindow(program.processId()));
    fixLoopFromOutside(mouse, clicks);
}

// The program, started as a process, gets the signal while the request that
// fixes the loop at 4 mA waits for its reply: it ends within ten seconds, in
// order, and the device's loop is free, let go by a command 40 with 0 after
// the one that fixed it; a trim also takes the device out of its metrology
// mode first (command 170 with the completion code 0). A further signal or
// a close during that end cuts none of it short, and neither does a standard
// error that takes nothing. Meanwhile the window's status line says that the
// program is ending and releases the loop, and so does a line on standard
// error whatever the trace levels; the operation the end cut short is shown
// stopped, not failed.
void tst_Exits::endOnSignal()
{
    QFETCH(QString, operation);
    QFETCH(int, sig);
    QFETCH(int, second);
    QFETCH(QString, secondWhen);
    QFETCH(QString, output);
    QFETCH(QString, language);
    const int address = WindowDriver::addressFor(operation);
    const bool trim = operation == "trim";
    m_sim->injectFault(address, QJsonObject { { "command", 40 }, { "reply_delay_ms", SlowReplyMs } });
    QJsonObject app { { "language", language } };
    if (output != "file")
        app.insert("log_flags", QJsonArray { "ERR", "WARN", "INFO" });
    prepareDataFolder(m_dir.path(), m_sim->slavePath(), app);

    QProcess program;
    const QString logName = m_dir.filePath("program.log");
    QFile::remove(logName);
    ChildStart start;
    if (output == "file") {
        program.setStandardErrorFile(logName);
    } else {
        QVERIFY(start.pipeOutput(output.startsWith("2>&1"),
                                 output == "full" ? ChildStart::NeverReads : ChildStart::Reads));
    }
    startProgram(program, start, operation, secondWhen == "close");

    QTRY_VERIFY_WITH_TIMEOUT(sent(40).contains(floatHex(4.0f)), 30000);
    if (output.endsWith("reader gone"))
        start.endReader();
    // The first request of the release is slow too: the second signal comes
    // while it waits for its reply.
    const int firstReleaseCommand = trim ? AccessCodeCommand : 40;
    if (secondWhen == "release") {
        m_sim->injectFault(address,
                           QJsonObject { { "command", firstReleaseCommand }, { "reply_delay_ms", ReleaseReplyMs } });
    }
    QElapsedTimer timer;
    timer.start();
    QVERIFY(signalProgram(program, sig));
    if (secondWhen == "soon")
        QTest::qWait(SecondSignalSoonMs);
    else if (secondWhen == "release")
        QTRY_VERIFY_WITH_TIMEOUT(sent(firstReleaseCommand).contains(floatHex(0.0f)), EndWithinMs);
    if (second != 0)
        QVERIFY(signalProgram(program, second));
    QVERIFY(program.waitForFinished(30000));
    const qint64 elapsed = timer.elapsed();

    QVERIFY2(elapsed < EndWithinMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!m_sim->device(address).contains("fixed_current"));
    QCOMPARE(sent(40), (QList<QByteArray> { floatHex(4.0f), floatHex(0.0f) }));
    if (trim) {
        QCOMPARE(sent(AccessCodeCommand), (QList<QByteArray> { floatHex(AccessCode), floatHex(0.0f) }));
        QVERIFY(commandsSent().lastIndexOf(AccessCodeCommand) < commandsSent().lastIndexOf(40));
    }
    if (output.startsWith("2>&1"))
        return;

    const bool english = language == "en_US";
    const QString ending = english
            ? QStringLiteral("The program is ending: it first releases any loop current it fixed. Please wait.")
            : QStringLiteral("Программа завершается: сначала освобождается ток петли, если она его "
                             "зафиксировала. Подождите.");
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(printed.contains("status line: " + ending + "\n"), qPrintable(printed));
    if (operation != "test") {
        const QString stopped = english ? "stopped: the program is ending" : "остановлено: программа завершается";
        QVERIFY2(printed.contains(QRegularExpression("operation: [^\n]*" + stopped)), qPrintable(printed));
    }
    if (output == "file") {
        QFile log(logName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString errors = QString::fromUtf8(log.readAll());
        const QString line = QStringLiteral("SIG%1: %2\n").arg(sigabbrev_np(sig), ending);
        QVERIFY2(errors.startsWith(line) || errors.contains("\n" + line), qPrintable(errors));
    }
}

// `tessel 2>&1 | head`, every trace level on: the reader has its lines and
// goes away while the Check waits for its slow reply. The program goes on
// as if nothing happened - the Check completes - and still ends in order on
// Ctrl+C.
void tst_Exits::readerGoneInTheMiddleOfACheck()
{
    m_sim->injectFault(GeneralAddress, QJsonObject { { "command", 0 }, { "reply_delay_ms", SlowReplyMs } });
    prepareDataFolder(m_dir.path(), m_sim->slavePath(),
                      QJsonObject { { "language", "en_US" }, { "log_flags", QJsonArray { "ERR", "WARN", "INFO" } } });
    QProcess program;
    ChildStart start;
    QVERIFY(start.pipeOutput(false, ChildStart::Reads));
    startProgram(program, start, "check", false);

    QTRY_VERIFY_WITH_TIMEOUT(commandsSent().contains(0), 30000);
    start.endReader();
    QTRY_VERIFY_WITH_TIMEOUT(program.waitForReadyRead(100) || program.canReadLine(), 30000);
    QCOMPARE(program.readLine(), QByteArray("operation: <p style=\"color: green;\">completed successfully</p>\n"));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(signalProgram(program, SIGINT));
    QVERIFY(program.waitForFinished(EndWithinMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_Exits::wayOutInTheMiddle_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("way");

    for (const char *operation : { "set", "trim", "check" }) {
        for (const char *way : { "another device", "close request" })
            QTest::addRow("%s, %s", operation, way) << operation << way;
    }
}

// Another device put in front, or the window manager's close, while the
// operation's request waits for its slow reply. The operation runs on at its
// pace and opens no box; once it has ended the editor that was left lets the
// loop go, and the close asks the usual question, then closes and lets it
// go. The tree names the checked device with its tag whatever is in front.
void tst_Exits::wayOutInTheMiddle()
{
    QFETCH(QString, operation);
    QFETCH(QString, way);
    openWindow();
    WindowDriver driver(m_window.get());
    const int address = WindowDriver::addressFor(operation);
    const int otherAddress = address == GeneralAddress ? PressureAddress : GeneralAddress;
    driver.selectIdentified(otherAddress);
    // The device to check is not identified yet: its name has no tag.
    MainDeviceWidget *editor = nullptr;
    if (operation == "check") {
        driver.tree()->setCurrentItem(driver.item(address));
        editor = driver.currentEditor();
    } else {
        editor = driver.selectIdentified(address);
    }
    m_sim->clearRequests();
    const int slowCommand = operation == "check" ? 0 : 40;
    m_sim->injectFault(address, QJsonObject { { "command", slowCommand }, { "reply_delay_ms", SlowReplyMs } });

    QTimer::singleShot(SlowReplyMs / 3, m_window.get(), [this, &driver, way, otherAddress] {
        if (way == "another device")
            driver.tree()->setCurrentItem(driver.item(otherAddress));
        else
            QCoreApplication::postEvent(m_window->windowHandle(), new QCloseEvent);
    });
    m_user->answers = { QMessageBox::No };
    driver.run(operation, editor);

    QVERIFY2(statusText(editor).contains("completed successfully"), qPrintable(statusText(editor)));
    QVERIFY(m_user->messages.isEmpty());
    if (way == "another device") {
        QCOMPARE(driver.currentEditor() != editor, true);
    } else {
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("The window closes when the running device operation has finished."));
        QTRY_VERIFY(!m_window->isVisible());
        QCOMPARE(m_user->texts(),
                 QStringList { "Configuration has been modified.\nDo you want to save your changes?" });
    }
    if (operation == "check") {
        const QString name = driver.device(address)->m_name;
        QVERIFY2(name.contains(m_sim->device(address).value("tag").toString()), qPrintable(name));
        QVERIFY2(driver.item(address)->text(0).startsWith(name + " [>"), qPrintable(driver.item(address)->text(0)));
        return;
    }
    QTRY_VERIFY(!m_sim->device(address).contains("fixed_current"));
    QVERIFY(!driver.device(address)->isLoopCurrentFixed());
    QVERIFY(child<QLabel>(editor, "lbFixedLoop")->isHidden());
    QCOMPARE(sent(40), (QList<QByteArray> { floatHex(4.0f), floatHex(0.0f) }));
}

// A click on another device in the tree that comes while the fixed-current
// request waits for its reply waits in the window system's queue: it takes
// effect once the operation has ended (its port free again), and the editor
// that was left lets the loop go.
void tst_Exits::clickWaitsForTheExchange()
{
    openWindow();
    WindowDriver driver(m_window.get());
    driver.selectIdentified(PressureAddress);
    MainDeviceWidget *editor = driver.selectIdentified(GeneralAddress);
    m_sim->clearRequests();
    m_sim->injectFault(GeneralAddress, QJsonObject { { "command", 40 }, { "reply_delay_ms", SlowReplyMs } });

    Port *port = driver.device(GeneralAddress)->port();
    int portFreeAtSelection = -1;
    connect(driver.tree(), &QTreeWidget::currentItemChanged, this,
            [&portFreeAtSelection, port] { portFreeAtSelection = port->m_transactionLock.isFree(); });
    QTimer::singleShot(SlowReplyMs / 3, m_window.get(), [this, &driver] {
        QTreeWidget *tree = driver.tree();
        const QPoint inTree = tree->visualItemRect(driver.item(PressureAddress)).center();
        const QPointF local = tree->viewport()->mapTo(m_window.get(), inTree);
        const QPointF global = m_window->mapToGlobal(local);
        QWindow *window = m_window->windowHandle();
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, local, global, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::LeftButton, type);
        }
    });
    driver.run("set", editor);

    QTRY_COMPARE(portFreeAtSelection, 1);
    QVERIFY(driver.currentEditor() != editor);
    QTRY_VERIFY(!m_sim->device(GeneralAddress).contains("fixed_current"));
    QCOMPARE(sent(40),
             (QList<QByteArray> { floatHex(4.0f), floatHex(0.0f) }));
}

void tst_Exits::signalNamesLostArchiveLines_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("language");

    QTest::newRow("SIGTERM") << "archives" << int(SIGTERM) << "ru_RU";
    QTest::newRow("SIGHUP, in English") << "archives" << int(SIGHUP) << "en_US";
    QTest::newRow("SIGTERM while the box of the lines lost at the close stands")
            << "archives then set then close" << int(SIGTERM) << "ru_RU";
}

// Two archives hold lines that a full disk did not take, polling stopped,
// and a signal ends the program, which cannot ask: standard error names
// each file with the lines it lost, after the line that says the program
// is ending, with the default trace levels (none) too. So it does when the
// window's close had closed the archives and the box that lists the lines
// lost stands unread as the signal comes: the end takes the box away.
void tst_Exits::signalNamesLostArchiveLines()
{
    QFETCH(QString, work);
    QFETCH(int, sig);
    QFETCH(QString, language);
    QProcess program;
    ChildStart start;
    startWithoutArchives(program, start, work, QJsonObject { { "language", language } }, true);
    QByteArray printed;
    const auto ready = [&program, &printed, work] {
        printed += program.readAllStandardOutput();
        return printed.count("waiting: ") == 2 && (work == "archives" || printed.contains("box: "));
    };
    QTRY_VERIFY_WITH_TIMEOUT(ready(), 90000);
    QVERIFY(signalProgram(program, sig));
    QVERIFY(program.waitForFinished(EndWithinMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const bool english = language == "en_US";
    const QString ending = english
            ? QStringLiteral("The program is ending: it first releases any loop current it fixed. Please wait.")
            : QStringLiteral("Программа завершается: сначала освобождается ток петли, если она его "
                             "зафиксировала. Подождите.");
    QVERIFY(start.readUntil(QStringLiteral("SIG%1: %2\n").arg(sigabbrev_np(sig), ending).toUtf8(), EndWithinMs));
    const QMap<QString, int> waiting = waitingArchives(printed);
    QCOMPARE(waiting.size(), 2);
    for (const int count : waiting)
        QVERIFY(count >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(lostArchiveLines(start.text(), ending, english), waiting, EndWithinMs);
}

void tst_Exits::displayLossEndsInOrder_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("language");
    // The built program itself, which the user drives through the X server;
    // else the test's copy of main(), which does the work in-process.
    QTest::addColumn<bool>("itself");

    QTest::newRow("the program itself, loop fixed") << "loop fixed" << "ru_RU" << true;
    QTest::newRow("the program itself, the request that fixes the loop waiting for its reply, in English")
            << "set" << "en_US" << true;
    QTest::newRow("loop fixed, archive lines held") << "archives then set" << "ru_RU" << false;
    QTest::newRow("loop fixed, archive lines held, another device polling, in English")
            << "archives polled then set" << "en_US" << false;
    QTest::newRow("loop released by the close, the box of the archive lines it lost standing")
            << "archives then set then close" << "ru_RU" << false;
    QTest::newRow("loop fixed, a read on its line waiting for its reply") << "set then read" << "ru_RU" << false;
    QTest::newRow("the request that fixes the loop waiting for its reply, in English") << "set" << "en_US" << false;
    QTest::newRow("in a trim, its request that fixes the loop waiting for its reply") << "trim" << "ru_RU" << false;
    QTest::newRow("loop fixed, live readings on its line, in English") << "live then set" << "en_US" << false;
    QTest::newRow("a search waiting for a reply on its own line") << "find" << "ru_RU" << false;
}

// The X server ends under the program (a remote session dropped, a local
// one stopped) while it holds a loop fixed at 4 mA and archive lines that a
// full disk did not take, maybe while another device polls on. The program,
// which can neither ask nor show anything now, ends within ten seconds and
// in order: the loop is let go by a command 40 with 0, and standard error
// says that the program ends and names each archive file with the lines it
// lost, and closes the line. It ends with status 1, as the window system
// asks, not by a crash. Where the display goes while a request of the
// window's own waits for its reply, that request will never go on: the end
// takes its turn on the line over once the reply has come, and lets go of a
// loop that the request itself may have fixed; in a trim it takes the
// device out of its metrology mode first. Every serial line closes, also
// one that a page's live readings poll or that a search opened for itself.
// Where the window's close had let the loop go and closed the archives, and
// the box that lists the lines they lost stands unread as the display goes,
// standard error names them all the same.
void tst_Exits::displayLossEndsInOrder()
{
    QFETCH(QString, work);
    QFETCH(QString, language);
    QFETCH(bool, itself);
    const bool archives = work.startsWith("archives");
    const bool english = language == "en_US";
    const bool trim = work == "trim";
    const bool search = work == "find";
    const int address = WindowDriver::addressFor(work);
    // The request that the display's loss cuts short, if any: the one that
    // fixes the loop, a command of the read that the device's check does
    // not send, or the search's first.
    const QMap<QString, int> slowCommands { { "set", 40 }, { "trim", 40 }, { "set then read", 14 }, { "find", 0 } };
    const int slowCommand = slowCommands.value(work, -1);
    const QList<QByteArray> loopRequests { floatHex(4.0f), floatHex(0.0f) };
    QProcess xServer;
    const QString display = startXServer(xServer);
    if (display.isEmpty())
        QSKIP("No X server can start here (Xvfb): the end without a display is not tried.");
    if (itself && !XMouse::isInstalled())
        QSKIP("No xdotool here: the program itself is not driven through the X server.");
    QProcess program;
    ChildStart start;
    QByteArray printed;
    if (itself) {
        startItselfFixingLoop(program, start, display, language, [&] {
            if (slowCommand >= 0)
                m_sim->injectFault(address, QJsonObject { { "command", slowCommand }, { "reply_delay_ms", SlowReplyMs } });
        });
        if (QTest::currentTestFailed())
            return;
        if (slowCommand < 0)
            QTRY_VERIFY_WITH_TIMEOUT(m_sim->device(address).contains("fixed_current"), 30000);
    } else {
        if (slowCommand >= 0)
            m_sim->injectFault(address, QJsonObject { { "command", slowCommand }, { "reply_delay_ms", SlowReplyMs } });
        startWithoutArchives(program, start, work, QJsonObject { { "language", language } }, archives,
                             onDisplay(display));
    }
    // The copy of main() says when its operation has run, and when the box
    // of the archive lines lost stands.
    const QByteArray awaited = work.endsWith("then close") ? "box: " : "operation: ";
    const auto operationDone = [&program, &printed, &awaited] {
        printed += program.readAllStandardOutput();
        return printed.contains(awaited);
    };
    if (slowCommand == 40) {
        QTRY_COMPARE_WITH_TIMEOUT(sent(40), QList<QByteArray> { floatHex(4.0f) }, 60000);
    } else if (!search && !itself) {
        QTRY_VERIFY_WITH_TIMEOUT(operationDone(), 90000);
        QVERIFY2(printed.contains("operation: <p style=\"color: green;\">"), printed.constData());
        // The close has let the loop go before its box.
        QCOMPARE(sent(40), work.endsWith("then close") ? loopRequests : QList<QByteArray> { floatHex(4.0f) });
    }
    if (slowCommand >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(commandsSent().contains(slowCommand), 60000);
    if (work.startsWith("live")) {
        const qsizetype readings = commandsSent().count(LiveReadingCommand);
        QTRY_VERIFY_WITH_TIMEOUT(commandsSent().count(LiveReadingCommand) > readings, 30000);
    }

    QElapsedTimer timer;
    timer.start();
    xServer.terminate();
    verifyEndedSoon(program, timer, 1);
    xServer.waitForFinished(EndWithinMs);
    if (QTest::currentTestFailed())
        return;
    printed += program.readAllStandardOutput();

    const QString ending = english
            ? QStringLiteral("The connection to the display is lost. The program is ending: it first releases "
                             "any loop current it fixed. Please wait.")
            : QStringLiteral("Связь с дисплеем потеряна. Программа завершается: сначала освобождается ток петли, "
                             "если она его зафиксировала. Подождите.");
    QVERIFY(!m_sim->device(address).contains("fixed_current"));
    QCOMPARE(sent(40), search ? QList<QByteArray>() : loopRequests);
    QVERIFY(start.readUntil(ending.toUtf8(), EndWithinMs));
    if (trim) {
        QCOMPARE(sent(AccessCodeCommand), (QList<QByteArray> { floatHex(AccessCode), floatHex(0.0f) }));
        QVERIFY(commandsSent().lastIndexOf(AccessCodeCommand) < commandsSent().lastIndexOf(40));
    }
    QVERIFY(!serialLockExists(m_sim->slavePath()));
    if (!archives)
        return;
    // The device that polls on may have lost more lines than it said.
    const QMap<QString, int> waiting = waitingArchives(printed);
    QCOMPARE(waiting.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(lostArchiveLines(start.text(), ending, english).keys(), waiting.keys(), EndWithinMs);
    const QMap<QString, int> lost = lostArchiveLines(start.text(), ending, english);
    for (auto file = waiting.cbegin(); file != waiting.cend(); ++file)
        QVERIFY2(lost.value(file.key()) >= file.value(), qPrintable(file.key()));
}

void tst_Exits::displayGoesDuringTheEndOnASignal_data()
{
    QTest::addColumn<bool>("displayFirst");

    QTest::newRow("SIGHUP, the display gone while the loop is let go") << false;
    QTest::newRow("the display gone, SIGHUP while the loop is let go") << true;
}

// A session that drops sends SIGHUP and takes the display away at once, in
// either order. The program itself, its loop fixed by the user through the
// X server: the second comes while the end that the first began waits for
// the device to let its loop go. That end goes on undisturbed, as it runs
// no window events any more, and the program ends as on the first alone -
// with 0 on the signal, with 1 as the window system asks on the display's
// loss -, its loop free and its line closed.
void tst_Exits::displayGoesDuringTheEndOnASignal()
{
    QFETCH(bool, displayFirst);
    QProcess xServer;
    const QString display = startXServer(xServer);
    if (display.isEmpty())
        QSKIP("No X server can start here (Xvfb): the end without a display is not tried.");
    if (!XMouse::isInstalled())
        QSKIP("No xdotool here: the program itself is not driven through the X server.");
    QProcess program;
    ChildStart start;
    startItselfFixingLoop(program, start, display, QStringLiteral("en_US"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->device(GeneralAddress).contains("fixed_current"), 30000);
    m_sim->injectFault(GeneralAddress, QJsonObject { { "command", 40 }, { "reply_delay_ms", ReleaseReplyMs } });

    QElapsedTimer timer;
    timer.start();
    if (displayFirst)
        xServer.terminate();
    else
        QVERIFY(signalProgram(program, SIGHUP));
    QTRY_VERIFY_WITH_TIMEOUT(sent(40).contains(floatHex(0.0f)), EndWithinMs);
    if (displayFirst)
        QVERIFY(signalProgram(program, SIGHUP));
    else
        xServer.terminate();
    verifyEndedSoon(program, timer, displayFirst ? 1 : 0);
    xServer.waitForFinished(EndWithinMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_sim->device(GeneralAddress).contains("fixed_current"));
    QCOMPARE(sent(40), (QList<QByteArray> { floatHex(4.0f), floatHex(0.0f) }));
    QVERIFY(!serialLockExists(m_sim->slavePath()));
    const QByteArray ending = "The program is ending: it first releases any loop current it fixed. Please wait.\n";
    QVERIFY(start.readUntil(displayFirst ? "The connection to the display is lost. " + ending : "SIGHUP: " + ending,
                            EndWithinMs));
}

int main(int argc, char *argv[])
{
    const QByteArray operation = qgetenv(ChildVariable);
    if (!operation.isEmpty())
        return runProgram(argc, argv, QString::fromLatin1(operation));
    if (qEnvironmentVariableIsSet(LayoutVariable))
        return printLoopClicks(argc, argv);

    QApplication app(argc, argv);
    tst_Exits test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exits.moc"
