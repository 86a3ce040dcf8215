/*
 * Drives a real MainWindow the way a user would, through its tree, actions and editors, and checks
 * what it shows, what it writes to disk and what it sends to simulated devices. A test writes a
 * configuration and a startup.cfg naming it, opens the window, then works on widgets found by
 * object name. The scripted user in m_user supplies the answers to boxes and dialogs and records
 * them, so it is made before the window and outlives it. Tests that need a line start a FieldSim,
 * point a port at its path and read its request log. The cfg folder is emptied before each data
 * row, while the rest of the temporary folder stays for the whole run.
 */
#include "shell/application.h"
#include "shell/appsettings.h"
#include "core/debugqt.h"
#include "models/brisa1widget.h"
#include "models/defaultdevicewidget.h"
#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/dateinput.h"
#include "editor/statuswidget.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "fulldisk.h"
#include "measure/measurewidget.h"
#include "shell/helpviewer.h"
#include "shell/mainwindow.h"
#include "tree/port.h"
#include "shell/rtuporteditor.h"
#include "service/finddevicedialog.h"
#include "service/testdevicedialog.h"
#include "models/quell7widget.h"
#include "models/toron2widget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

namespace {

// A poll that holds the line: the simulator sends its answer a byte at a
// time, each SlowPollGapMs after the one before (about a second for the
// answer), within the port's byte time-out.
constexpr int SlowPollGapMs = 40;
// Five times the 40 ms gap, so a pause between two bytes of the slow answer does not end it early.
// A larger SlowPollGapMs has to stay well below this value.
constexpr int SlowPollByteTimeoutMs = 200;

// Builds the fault for a poll (command 3) as 25 chunks of one byte. The 24 gaps between them take
// 24 × 40 = 960 ms, which is how long such an answer keeps the line busy.
QJsonObject slowPollAnswer()
{
    QJsonArray chunks;
    for (int i = 0; i < 25; ++i)
        chunks.append(1);
    return { { "command", 3 }, { "chunks", chunks }, { "chunk_gap_ms", SlowPollGapMs } };
}

// Fixes the line settings for all ports of the tests; the name, the serial device and the device
// list vary. A test that needs one more setting inserts it into the returned object, as
// startProcedure() does with the byte time-out.
QJsonObject portRecord(const QString &name, const QString &serialName, const QJsonArray &devices)
{
    return { { "name", name }, { "serial_name", serialName }, { "baudrate", 1200 },
             { "databits", 8 },  { "parity", 79 },            { "stopbits", 1 },
             { "devices", devices } };
}

// The template name doubles as the record's name. What the tree shows is derived from the template
// and the tag or address, so deviceRecord("General", 0) appears as General_{0}.
QJsonObject deviceRecord(const QString &templateName, int address, const QJsonObject &extra = {})
{
    QJsonObject record { { "name", templateName }, { "template", templateName },
                         { "polling_address", address } };
    // QJsonObject::insert replaces the value of a key that exists, so an entry in extra can also
    // override one of the three defaults.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Two ports; the devices are named by the tree as "<template>_{<tag or address>}".
QJsonObject sampleConfig(const QString &currentItem = QString())
{
    // Toron-C has a tag and is shown as Toron-C_{TT1}; the template Mystery is unknown to the
    // program, which gives the tests a device without an editor. Many tests rely on the totals of
    // two ports and three devices and on these names, so a change here reaches all of them.
    const QJsonArray port0 {
        deviceRecord("Toron-C", 1, { { "comment", "boiler 2" }, { "parameters", QJsonObject { { "tag", "TT1" } } } }),
        deviceRecord("Mystery", 2),
    };
    const QJsonArray port1 { deviceRecord("General", 0) };
    return { { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Port_0", "/dev/ttyTESSEL0", port0),
                                                            portRecord("Port_1", "/dev/ttyTESSEL1", port1) } } } },
             { "app", QJsonObject { { "current_item", currentItem } } } };
}

// A file that cannot be opened gives the same empty array as an empty file. Tests that must tell
// the two apart also ask QFile::exists().
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty parts are dropped, so the newline that ends the last line adds no line and a missing file
// counts as zero lines. For an archive the first line is the header, which is why the tests
// compare with the number of rows plus one.
QStringList fileLines(const QString &fileName)
{
    return QString::fromUtf8(readAll(fileName)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The archive file somewhere under the folder; empty while there is none.
QString archiveIn(const QString &folder)
{
    // Returns the first match of the iterator, whose order is not defined, so it suits a folder
    // that holds a single archive. The tests give each polled device a folder of its own for that
    // reason.
    QDirIterator files(folder, { "*.csv" }, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// A failed check in here returns from this helper alone: the calling test is marked as failed but
// runs on.
void writeAll(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// A missing file, broken JSON or a missing key all lead to 0, because the Qt JSON getters return
// empty values for what is not there.
int portCountIn(const QString &fileName)
{
    const QJsonObject object = QJsonDocument::fromJson(readAll(fileName)).object();
    return int(object.value("srv").toObject().value("ports").toArray().size());
}

// Lets a test see whether a file was left alone or replaced by a new one with the same content. 0
// stands for a file that cannot be examined.
ino_t inodeOf(const QString &fileName)
{
    struct stat info;
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? info.st_ino : 0;
}

// Lets a reader or a writer stuck on a FIFO go after a while, so that such
// a fault fails a test rather than hanging it.
class FifoRelease
{
public:
    // The thread looks at m_done every 10 ms for at most 3 s, then opens and closes both ends of
    // the FIFO. The 3 s lie above the 2 s that the tests allow, so a call that really got stuck
    // comes back too late and fails the time check.
    explicit FifoRelease(const QString &fileName)
        : m_thread([this, fileName] {
              const QDeadlineTimer deadline(3000);
              while (!m_done && !deadline.hasExpired())
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              const QByteArray path = QFile::encodeName(fileName);
              // The reading end comes first: a non-blocking open for writing fails with ENXIO
              // while nobody reads. Opening the reader frees a blocked writer, and opening and
              // closing the writer gives a blocked reader its end of file. On a folder the open
              // for writing fails, and the loop below skips a negative descriptor.
              const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
              const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
              for (const int end : { writer, reader }) {
                  if (end >= 0)
                      ::close(end);
              }
          })
    {
    }
    // Ends the wait within about 10 ms instead of the full 3 s. The join is required, as
    // destroying a std::thread that is still joinable terminates the program.
    ~FifoRelease()
    {
        m_done = true;
        m_thread.join();
    }

private:
    // Declared before the thread because members are initialised in order of declaration, and the
    // thread reads this flag as soon as it starts.
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

// Runs as the user "nobody" for the lifetime of the object when the tests
// run as the superuser, with the data folder open to that user; otherwise
// changes nothing.
class NotSuperuser
{
public:
    // Opens the folders first and drops the rights second, since the modes can no longer be
    // changed once the process acts as another user. The configuration file under test keeps its
    // own permissions, which are what the test is about.
    explicit NotSuperuser(const QString &dataDir)
        : m_dataDir(dataDir)
    {
        // An ordinary user has nothing to switch: m_valid keeps its initial true and the
        // destructor does nothing.
        if (geteuid() != 0)
            return;
        // A QTemporaryDir is open to its owner alone, so without this the other user could not
        // even enter it. startup.cfg gets write access because the window may write that file
        // while it starts.
        for (const QString &dir : { m_dataDir, m_dataDir + "/cfg" })
            ::chmod(QFile::encodeName(dir).constData(), 0777);
        ::chmod(QFile::encodeName(m_dataDir + "/cfg/startup.cfg").constData(), 0666);
        // The group has to change first, because after seteuid() the process no longer has the
        // right to set it. Only the effective ids change, so the real user stays root and the
        // destructor can switch back.
        m_switched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        m_valid = m_switched;
    }
    ~NotSuperuser()
    {
        if (!m_switched)
            return;
        ::seteuid(0);
        ::setegid(0);
        // Runs after the effective user is root again, as a folder's mode can be changed by its
        // owner or the superuser alone.
        for (const QString &dir : { m_dataDir, m_dataDir + "/cfg" })
            ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // Also true when no switch was needed. False means that the tests run as root but could not
    // give the rights up, so that a check of an unreadable file would prove nothing.
    bool isValid() const { return m_valid; }

private:
    QString m_dataDir;
    bool m_switched = false;
    bool m_valid = true;
};

// A scripted user who also lays each message box out, as the real box is
// before it shows: what that costs counts in the time to the window.
class LayoutUser : public FakeUserDialogs
{
public:
    // Builds a real QMessageBox without showing it; adjustSize() makes it lay out its text. The
    // base class then records the message and answers it as usual, so a test reads the messages in
    // the same way with either user.
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton,
                                        QMessageBox::StandardButton escapeButton) override
    {
        QMessageBox box(icon, title, text, buttons);
        box.adjustSize();
        return FakeUserDialogs::message(parent, icon, title, text, buttons, defaultButton, escapeButton);
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, takes the rows for a test from
// the slot of the same name with _data, and wraps init() and cleanup() around each row. Everything
// below "private:" is a helper and is not run by itself. Helpers that return void and use QVERIFY
// leave only themselves on a failure, so a caller that depends on their result checks
// QTest::currentTestFailed().
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithEmptyConfiguration();
    void showsLoadedConfiguration();
    void temperatureTemplatesShareTheEditor_data();
    void temperatureTemplatesShareTheEditor();
    void phAnalyserOpensItsEditor();
    void pagesAreMadeWhenShown();
    void editorsBeyondTheRecentOnesGo();
    void editorHoldingWorkStays_data();
    void editorHoldingWorkStays();
    void archiveBacklogIsNotLostWithTheEditor_data();
    void archiveBacklogIsNotLostWithTheEditor();
    void removalAsksBeforeArchiveLinesGo_data();
    void removalAsksBeforeArchiveLinesGo();
    void remadeEditorStartsFromTheDevice();
    void remadeMeasurementPageShowsWhatItShowed_data();
    void remadeMeasurementPageShowsWhatItShowed();
    void chosenFileOfAnotherWriterIsRefused_data();
    void chosenFileOfAnotherWriterIsRefused();
    void nonRegularArchiveFileIsRefused_data();
    void nonRegularArchiveFileIsRefused();
    void selectsSavedItem_data();
    void selectsSavedItem();
    void deviceLabel_data();
    void deviceLabel();
    void changeMarkFollowsWhatIsLeftToWrite_data();
    void changeMarkFollowsWhatIsLeftToWrite();
    void identifiedDeviceIsBoldAndTestable();
    void factoryIdentityReportedReachesEditor_data();
    void factoryIdentityReportedReachesEditor();
    void appliesTraceLevels_data();
    void appliesTraceLevels();

    void addsAndRemovesPorts();
    void addsDevicesFromTemplateDialog();
    void addWithoutNewNodeStillMarksModified();
    void valueTypedBackLeavesTheConfigurationUnmodified_data();
    void valueTypedBackLeavesTheConfigurationUnmodified();
    void removingPortRemovesDevicesAndPages();
    void removeRefusedWhilePolledOrArchived_data();
    void removeRefusedWhilePolledOrArchived();
    void closeWaitsForTheOperation();
    void inputDuringAnOperationWaits_data();
    void inputDuringAnOperationWaits();
    void foundDevicesJoinPortOfTheirSerialDevice();
    void findAddsTickedDevicesOnce();

    void damagedConfigurationIsKeptAside_data();
    void damagedConfigurationIsKeptAside();
    void fifoCountsAsMissingAndIsRefused();
    void wrongShapeIsReportedAndKept_data();
    void wrongShapeIsReportedAndKept();
    void unreadableConfigurationIsLeftAlone();
    void largeDamageIsReportedBriefly_data();
    void largeDamageIsReportedBriefly();

    void saveMakesBackupFirst();
    void failedWriteKeepsFileAndMark();
    void rollbackRestoresBackupOfThisSave();
    void failedRollbackKeepsFile();
    void backupFailureStillMarksModified();
    void backupOntoFullDiskKeepsOlderBackup();
    void damagedCopyThatCannotBeWrittenIsSaid();
    void startupFileThatCannotBeWrittenIsSaid();
    void backupKeepsOlderBackupOfNonConfiguration_data();
    void backupKeepsOlderBackupOfNonConfiguration();
    void saveAsKeepsCurrentFile();
    void saveWithoutFileGoesThroughSaveAs();
    void okToContinue_data();
    void okToContinue();
    void closeAsksBeforeExit();
    void leavingReleasesFixedLoops_data();
    void leavingReleasesFixedLoops();
    void procedureEndsBeforeTheEditorGoes_data();
    void procedureEndsBeforeTheEditorGoes();
    void newTreeKeepsCurrentFile();
    void openBadFileKeepsEverything_data();
    void openBadFileKeepsEverything();
    void openLoadsFile();
    void acceptedSettingsMarkOnlyTheWindow();
    void geometryMarksNothing();
    // Last: the translations it registers stay for the whole program.
    void showsRussianTexts();

private:
    // An empty name gives the path of the folder itself.
    QString cfgPath(const QString &name) const { return m_dir.path() + "/cfg/" + name; }
    void writeConfig(const QString &name, const QJsonObject &config);
    void startWith(const QString &name);
    std::unique_ptr<MainWindow> openWindow();
    void loadSample(const QString &currentItem = QString());
    void openOnLine(FieldSim &sim, const char *simulatedDevices);
    void loadLongPort(FieldSim &sim, int answering = 1);
    void startProcedure(FieldSim &sim, const char *startButton, bool polled, QPointer<QWidget> *editor);
    void showTheOthers();
    QPointer<QWidget> showEditor(const QString &path);
    void identify(QWidget *editor);
    void markIdentified(QWidget *editor, const QString &path);
    void pressStart(QWidget *editor);
    static int rows(QWidget *editor);

    // The getters look the widgets up by object name on every call and keep no pointers, so they
    // stay correct when a test replaces m_window. They need an open window, and the names must
    // match those in the program.
    QTreeWidget *tree() const { return m_window->findChild<QTreeWidget *>("treeWidget"); }
    QTreeWidgetItem *top() const { return tree()->topLevelItem(0); }
    QWidget *currentPage() const { return m_window->findChild<QStackedWidget *>("stackedWidget")->currentWidget(); }
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(name); }
    QTreeWidgetItem *item(const QString &path) const;
    QStringList childTexts(QTreeWidgetItem *parent) const;
    QString countText() const;
    // Making an item current puts its page in front, as a click would. Selecting the item that is
    // already current emits no signal, so a test that wants a node's label or actions refreshed
    // goes to the top item first and comes back.
    void select(QTreeWidgetItem *item) { tree()->setCurrentItem(item); }
    Device *device(const QString &path) const;

    // Lives for the whole run. init() empties only its cfg folder, so archives, links and special
    // files that a test puts beside it are still there for the next row and are removed by the
    // test that makes them.
    QTemporaryDir m_dir;
    // Declared before the window so that, even without cleanup(), the window would be destroyed
    // first and could still ask its user.
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<MainWindow> m_window;
};

void tst_MainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The data folder is the working directory when the settings are first used.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // Writing beyond the process's file size limit raises SIGXFSZ, which by default kills the
    // program. Ignored, the write fails with EFBIG instead ("File too large"), and the
    // FileSizeLimit tests are built on that failure.
    std::signal(SIGXFSZ, SIG_IGN);
}

void tst_MainWindow::init()
{
    // Removes the configurations, backups, damaged copies and startup.cfg of the row before, so a
    // window opened without further preparation meets an empty folder.
    QDir(m_dir.path() + "/cfg").removeRecursively();
    QDir().mkpath(m_dir.path() + "/cfg");
    // The window can open boxes while it loads its configuration, so the scripted user has to be
    // there before any openWindow().
    m_user = std::make_unique<FakeUserDialogs>();
}

void tst_MainWindow::cleanup()
{
    // The window goes first: closing its editors may still lead to a message, which needs the
    // scripted user.
    m_window.reset();
    m_user.reset();
}

void tst_MainWindow::writeConfig(const QString &name, const QJsonObject &config)
{
    writeAll(cfgPath(name), QJsonDocument(config).toJson());
}

// Writes just the name of the configuration to load, not the file itself. Some tests rely on this
// and create a damaged file afterwards, or none at all.
void tst_MainWindow::startWith(const QString &name)
{
    writeConfig("startup.cfg", { { "cfg_filename", cfgPath(name) } });
}

// Returns a window that is constructed but hidden. Tests that depend on focus, on activation or on
// real layout show it themselves.
std::unique_ptr<MainWindow> tst_MainWindow::openWindow()
{
    auto window = std::make_unique<MainWindow>();
    // Without this the tree would be inspected before the window has dealt with the event it posts
    // to itself at start.
    QCoreApplication::processEvents(); // the posted first event
    return window;
}

// The standard start of a test: a.cfg holds the sample tree and is named in startup.cfg. The
// argument is stored as the saved current item; empty, it leaves the top item current.
void tst_MainWindow::loadSample(const QString &currentItem)
{
    writeConfig("a.cfg", sampleConfig(currentItem));
    startWith("a.cfg");
    m_window = openWindow();
}

// Two generic devices, at addresses 0 and 1, on the simulated line that
// answers at once as the devices describe; the window active.
void tst_MainWindow::openOnLine(FieldSim &sim, const char *simulatedDevices)
{
    // Pacing off makes the simulator answer without keeping to the line's real speed; at the 1200
    // baud of portRecord() each exchange would otherwise cost noticeable time.
    sim.setQuiet(true);
    sim.setPacing(false);
    // On a failure this returns from the helper and not from the test, which is why the callers
    // check QTest::currentTestFailed() right after the call.
    QVERIFY2(sim.start(QString::fromLatin1(simulatedDevices)), qPrintable(sim.errorString()));
    const QJsonArray devices { deviceRecord("General", 0), deviceRecord("General", 1) };
    writeConfig("a.cfg", { { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Port_0", sim.slavePath(),
                                                                                      devices) } } } } });
    startWith("a.cfg");
    m_window = openWindow();
    m_window->show();
    m_window->activateWindow();
    // Key events sent to fields and shortcuts depend on an active window, so the helper does not
    // return before it is.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Walks down from the top item, one name per path part. An empty path gives the top item itself,
// and a part that matches no child gives null. If two children of one parent had the same name,
// the last would be taken, as the loop does not stop at a match.
QTreeWidgetItem *tst_MainWindow::item(const QString &path) const
{
    QTreeWidgetItem *found = top();
    const QStringList names = path.split('/', Qt::SkipEmptyParts);
    for (const QString &name : names) {
        QTreeWidgetItem *parent = found;
        found = nullptr;
        for (int i = 0; i < parent->childCount(); ++i) {
            // The part before the first blank is the name; marks and comment follow it.
            // "Toron-C_{TT1} [>*]boiler 2" is therefore still found as "Toron-C_{TT1}" after the
            // label has been drawn.
            if (parent->child(i)->text(0).section(' ', 0, 0) == name)
                found = parent->child(i);
        }
        if (!found)
            return nullptr;
    }
    return found;
}

// Null for a path that leads nowhere and for a node that is no device, such as a port: each item
// carries a ServerItem pointer, and qobject_cast lets only a Device through.
Device *tst_MainWindow::device(const QString &path) const
{
    QTreeWidgetItem *deviceItem = item(path);
    return deviceItem ? qobject_cast<Device *>(deviceItem->data(0, Qt::UserRole).value<ServerItem *>()) : nullptr;
}

// Takes the whole label, marks, comment and a trailing blank included, so the expected strings
// differ for nodes that have been current and nodes that have not.
QStringList tst_MainWindow::childTexts(QTreeWidgetItem *parent) const
{
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i)
        texts.append(parent->child(i)->text(0));
    return texts;
}

QString tst_MainWindow::countText() const
{
    // The count label is the status bar's label indented by 50 pixels.
    const QList<QLabel *> labels = m_window->statusBar()->findChildren<QLabel *>();
    // The first label with that indent wins. When there is none the result is a null string, which
    // fails the comparison in the test rather than crashing it.
    for (QLabel *label : labels) {
        if (label->indent() == 50)
            return label->text();
    }
    return QString();
}

// ------------------------------------------------------------ tree and pages

void tst_MainWindow::startsWithEmptyConfiguration()
{
    m_window = openWindow();

    QCOMPARE(tree()->topLevelItemCount(), 1);
    QCOMPARE(top()->text(0), QStringLiteral("Ports & Devices"));
    QCOMPARE(top()->childCount(), 0);
    QVERIFY(qobject_cast<HelpViewer *>(currentPage()));
    QCOMPARE(countText(), QStringLiteral("ports: 0, devices: 0"));
    // windowTitle() returns the text with its "[*]" placeholder; Qt replaces it with the
    // modification mark only in the title bar. The current file name would follow it, and here
    // there is none.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel. Tessel - [*]"));
    QVERIFY(!m_window->isWindowModified());
    // init() left the folder empty, so this file can only come from the window's own start.
    QVERIFY(QFile::exists(cfgPath("startup.cfg")));
}

void tst_MainWindow::showsLoadedConfiguration()
{
    loadSample();

    // Plain names without marks, since a label is drawn with its extras only once its node has
    // been current.
    QCOMPARE(childTexts(top()), QStringList({ "Port_0", "Port_1" }));
    QCOMPARE(childTexts(item("Port_0")), QStringList({ "Toron-C_{TT1}", "Mystery_{2}" }));
    QCOMPARE(childTexts(item("Port_1")), QStringList({ "General_{0}" }));
    QCOMPARE(countText(), QStringLiteral("ports: 2, devices: 3"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel. Tessel - [*]") + cfgPath("a.cfg"));
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("a.cfg"));
    QVERIFY(!m_window->isWindowModified());
    // The sample was written with an empty saved item, so the top item is current and the help
    // page is in front.
    QCOMPARE(tree()->currentItem(), top());
    QVERIFY(qobject_cast<HelpViewer *>(currentPage()));

    // Each node brings its page; a device of an unknown template has none.
    select(item("Port_0"));
    QVERIFY(qobject_cast<RTUPortEditor *>(currentPage()));
    select(item("Port_0/Toron-C_{TT1}"));
    QVERIFY(qobject_cast<Toron2Widget *>(currentPage()));
    // Kept to compare with further down: the node Mystery_{2} brings no page of its own.
    QWidget *toronPage = currentPage();
    // The page's texts and the tree's tab are the program's language.
    QCOMPARE(toronPage->findChild<QPushButton *>("btnCheck")->toolTip(),
             QStringLiteral("Check the connection and read the identity"));
    QCOMPARE(toronPage->findChild<QPushButton *>("btnCheckByTag")->toolTip(),
             QStringLiteral("Check the connection and read the identity by the tag"));
    QCOMPARE(m_window->findChild<QTabWidget *>("mainTabWidget")->tabText(0), QStringLiteral("Devices"));
    select(item("Port_0/Mystery_{2}"));
    // For a device without an editor the page stack stays as it was, so the Toron-C page is still
    // in front although another node is current. Helpers that return currentPage() have the same
    // property.
    QCOMPARE(currentPage(), toronPage);
    select(item("Port_1/General_{0}"));
    QVERIFY(qobject_cast<DefaultDeviceWidget *>(currentPage()));
    // Looking through the pages fills their fields, and that must not count as a change made by
    // the user.
    QVERIFY(!m_window->isWindowModified());
}

void tst_MainWindow::temperatureTemplatesShareTheEditor_data()
{
    // Two template names that have to lead to the same editor class.
    QTest::addColumn<QString>("templateName");

    QTest::newRow("Toron-C") << "Toron-C";
    QTest::newRow("Sabre-C") << "Sabre-C";
}

void tst_MainWindow::temperatureTemplatesShareTheEditor()
{
    QFETCH(QString, templateName);

    const QJsonArray devices { deviceRecord(templateName, 1) };
    writeConfig("a.cfg", { { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Port_0", "/dev/ttyTESSEL0",
                                                                                      devices) } } } } });
    startWith("a.cfg");
    m_window = openWindow();
    // The record has no tag, so the address stands between the braces.
    select(item("Port_0/" + templateName + "_{1}"));
    QVERIFY(qobject_cast<Toron2Widget *>(currentPage()));
}

void tst_MainWindow::phAnalyserOpensItsEditor()
{
    const QJsonArray devices { deviceRecord("Quell-7", 3) };
    writeConfig("a.cfg", { { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Port_0", "/dev/ttyTESSEL0",
                                                                                      devices) } } } } });
    startWith("a.cfg");
    m_window = openWindow();
    // The path is made from the template and the address 3, as for any device without a tag.
    select(item("Port_0/Quell-7_{3}"));
    QVERIFY(qobject_cast<Quell7Widget *>(currentPage()));
}

// A large configuration opens with its tree alone: a page is made when its
// node is first shown, filled from the node and wired to the window as it
// always was. The pages of the nodes shown last stay, and only the page in
// front counts in the size of the page stack.
void tst_MainWindow::pagesAreMadeWhenShown()
{
    loadSample();
    auto *stack = m_window->findChild<QStackedWidget *>("stackedWidget");
    // The smallest size of the stack while only the help page exists. It is the reference for the
    // check that hidden pages do not add to it.
    const QSize helpOnly = stack->minimumSizeHint();
    // Right after loading, with three devices and two ports in the tree, no editor of either kind
    // may exist.
    QVERIFY(m_window->findChildren<MainDeviceWidget *>().isEmpty());
    QVERIFY(m_window->findChildren<RTUPortEditor *>().isEmpty());

    select(item("Port_0"));
    // A QPointer becomes null when its widget is deleted. Comparing it later proves that the same
    // page came back and not a new one of the same class.
    const QPointer<QWidget> portPage = currentPage();
    QVERIFY(qobject_cast<RTUPortEditor *>(portPage));
    select(item("Port_0/Toron-C_{TT1}"));
    const QPointer<Toron2Widget> toron = qobject_cast<Toron2Widget *>(currentPage());
    QVERIFY(toron);
    // The tag comes from the parameters of the configuration record, so the new page was filled
    // from its node.
    QCOMPARE(toron->findChild<QLineEdit *>("txtTag")->text(), QStringLiteral("TT1"));
    QVERIFY(!m_window->isWindowModified());
    select(item("Port_1/General_{0}"));
    QVERIFY(qobject_cast<DefaultDeviceWidget *>(currentPage()));

    // The pages stay; only the page in front counts in the size of the
    // stack, however many were made.
    select(top());
    // Back on the help page the hint has to equal the first value, although three more pages now
    // exist in the stack.
    QCOMPARE(stack->minimumSizeHint(), helpOnly);
    select(item("Port_0"));
    QCOMPARE(currentPage(), portPage.data());
    select(item("Port_0/Toron-C_{TT1}"));
    QCOMPARE(currentPage(), toron.data());
    // Two device editors, those of Toron-C and General. Toron-C was shown twice and still has one
    // editor, and Mystery was never given one.
    QCOMPARE(m_window->findChildren<MainDeviceWidget *>().size(), 2);

    // An editor made late must be connected like one made at start: the window's closeApplication
    // has to arrive at the editor's signal of the same name, and the editor's changed() has to
    // mark the window.
    QSignalSpy closing(toron, &MainDeviceWidget::closeApplication);
    emit m_window->closeApplication();
    QCOMPARE(closing.count(), 1);
    emit toron->changed();
    QVERIFY(m_window->isWindowModified());
}

// A port of KeptEditors + 2 General devices on the simulated line, so that
// showing the others after the first leaves the first's editor beyond the
// recent ones; the devices at the first addresses answer.
void tst_MainWindow::loadLongPort(FieldSim &sim, int answering)
{
    // The tree gets the addresses 0 to KeptEditors + 1, while the simulator knows just the first
    // answering ones. The index of a device in the port therefore equals its address, and devices
    // that are only shown need no answer.
    sim.setQuiet(true);
    QJsonArray simulated;
    for (int address = 0; address < answering; ++address)
        simulated.append(QJsonObject { { "polling_address", address } });
    QVERIFY2(sim.start(QJsonObject { { "pacing", false }, { "devices", simulated } }), qPrintable(sim.errorString()));
    QJsonArray devices;
    // The upper bound is inclusive: KeptEditors + 2 devices, that is the first one and KeptEditors
    // + 1 others. One less would leave the first editor within the number that is kept.
    for (int address = 0; address <= MainWindow::KeptEditors + 1; ++address)
        devices.append(deviceRecord("General", address));
    writeConfig("a.cfg", { { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Port_0", sim.slavePath(),
                                                                                      devices) } } } } });
    startWith("a.cfg");
    m_window = openWindow();
}

// Shows every device of the long port but the first, in order.
void tst_MainWindow::showTheOthers()
{
    // Leaves the last device current. For an editor that holds nothing, the KeptEditors + 1
    // selections are just enough to have it released.
    QTreeWidgetItem *port = item("Port_0");
    for (int index = 1; index < port->childCount(); ++index)
        select(port->child(index));
}

// Returns a QPointer so that the caller can watch whether the editor is released later. For a node
// without an editor it would return the page that was in front before.
QPointer<QWidget> tst_MainWindow::showEditor(const QString &path)
{
    select(item(path));
    return currentPage();
}

// Check on the identification page, as the user presses it.
void tst_MainWindow::identify(QWidget *editor)
{
    // The click runs the whole exchange before it returns, so the result can be checked at once.
    // The read button is enabled only for an identified device, which makes it a test of the
    // Check's success.
    editor->findChild<QPushButton *>("btnCheck")->click();
    QVERIFY(editor->findChild<QPushButton *>("btnReadCfgFromDevice")->isEnabled());
}

// The device identified, and its editor's buttons enabled as a Check
// leaves them, without the Check's reads.
void tst_MainWindow::markIdentified(QWidget *editor, const QString &path)
{
    // The device has to be identified first; the signal then enables the buttons for it. The tests
    // use this where the requests and messages of a full Check would be in the way.
    QVERIFY(device(path)->checkHartDevice(QString(), QString(), false));
    emit editor->findChild<CommonWidget *>()->updateButtons(true);
}

void tst_MainWindow::pressStart(QWidget *editor)
{
    // Periodic polling has to be ticked before the button is pressed. The same button stops the
    // polling, so the tests click btnStartStop directly for that.
    auto *page = editor->findChild<MeasureWidget *>();
    page->findChild<QCheckBox *>("chkPeriod")->setChecked(true);
    page->findChild<QPushButton *>("btnStartStop")->click();
}

// The rows of the editor's measurement table.
int tst_MainWindow::rows(QWidget *editor)
{
    // One row for each poll result shown. Clear empties the table but not the queue of lines still
    // to be written to the archive, a difference the backlog test depends on.
    return editor->findChild<QTableView *>("tableWidget")->model()->rowCount();
}

void tst_MainWindow::editorsBeyondTheRecentOnesGo()
{
    FieldSim sim;
    loadLongPort(sim);
    QTreeWidgetItem *first = item("Port_0/General_{0}");
    select(first);
    const QPointer<QWidget> editor = currentPage();
    QVERIFY(qobject_cast<DefaultDeviceWidget *>(editor));

    QTreeWidgetItem *port = item("Port_0");
    // KeptEditors other devices have been shown after the first, and its editor must still be
    // there. The one further device that showTheOthers() adds is what releases it, so the two
    // checks pin the limit from both sides.
    for (int index = 1; index <= MainWindow::KeptEditors; ++index)
        select(port->child(index));
    QVERIFY(editor);
    showTheOthers();
    QVERIFY(editor.isNull());
    // The number kept does not include the editor in front: the KeptEditors + 1 devices shown
    // since all have one, and the first has lost its own.
    QCOMPARE(m_window->findChildren<MainDeviceWidget *>().size(), MainWindow::KeptEditors + 1);

    // Shown again, the device gets an editor made as on first show, with
    // what the device holds now.
    device("Port_0/General_{0}")->setDeviceInfo("tag", "TT9");
    // The tag was changed while the device had no editor. The new editor has to show TT9, which it
    // can only have from the device itself.
    select(first);
    auto *remade = qobject_cast<DefaultDeviceWidget *>(currentPage());
    QVERIFY(remade);
    QCOMPARE(remade->findChild<QLineEdit *>("txtTag")->text(), QStringLiteral("TT9"));
    QVERIFY(!m_window->isWindowModified());
    // A remade editor needs its connections to the window again, just as one made for the first
    // time.
    QSignalSpy closing(remade, &MainDeviceWidget::closeApplication);
    emit m_window->closeApplication();
    QCOMPARE(closing.count(), 1);
}

void tst_MainWindow::editorHoldingWorkStays_data()
{
    // Each row names one kind of unsaved work. The test leaves exactly that behind, so a failing
    // row points at the condition that was not respected.
    QTest::addColumn<QString>("work");

    QTest::newRow("a changed field") << "field";
    QTest::newRow("measurement results") << "results";
    QTest::newRow("the device polled") << "polled";
    QTest::newRow("the loop left fixed") << "loop";
    QTest::newRow("an operation running") << "operation";
    QTest::newRow("a message typed, not read") << "message";
    QTest::newRow("a message typed after it was read") << "read message";
    QTest::newRow("a command number typed") << "command";
    QTest::newRow("request bytes not sent") << "request";
}

// An editor that holds something the user would lose stays, however many
// devices are shown after it, and is the one shown again.
void tst_MainWindow::editorHoldingWorkStays()
{
    QFETCH(QString, work);

    FieldSim sim;
    loadLongPort(sim);
    QTreeWidgetItem *first = item("Port_0/General_{0}");
    Device *general = device("Port_0/General_{0}");
    select(first);
    const QPointer<QWidget> editor = currentPage();
    QVERIFY(qobject_cast<DefaultDeviceWidget *>(editor));

    // Held only in the row "operation", until the other devices have been shown.
    std::unique_ptr<DeviceWidget::ExchangeGuard> operation;
    // The field turns what is typed into capitals, so the later comparison is with "PUMP".
    if (work == "field") {
        QTest::keyClicks(editor->findChild<QLineEdit *>("txtDesc"), "pump");
    } else if (work == "message" || work == "read message") {
        // Both message rows identify the device first; one of them also reads the message, so that
        // text is typed over a value known from the device, and in the other over one that was
        // never read.
        identify(editor);
        if (work == "read message")
            editor->findChild<QPushButton *>("btnReadSaveMessage")->click();
        auto *message = editor->findChild<QLineEdit *>("txtMessage");
        message->selectAll();
        QTest::keyClicks(message, "pump 7");
        QCOMPARE(message->text(), QStringLiteral("PUMP 7"));
    } else if (work == "results") {
        // Feeds one result straight into the page's slot. No polling starts, so the row shows that
        // results alone hold the editor, apart from the row where the device is polled.
        const QVariantMap result { { "PV", 21.5f }, { "PVUnitCodeText", "degC" }, { "output_current", 12.0f },
                                   { "DateTime", QDateTime::currentDateTime() }, { "statusCode", "00 00" } };
        QVERIFY(QMetaObject::invokeMethod(editor->findChild<MeasureWidget *>(), "showPeriodResponsePV",
                                          Qt::DirectConnection, Q_ARG(QVariantMap, result)));
    } else if (work == "polled") {
        // Marks the device itself as polled without using the editor's Start. The call is balanced
        // by endPolling() at the end of the test.
        general->beginPolling();
    } else if (work == "loop") {
        QVERIFY(general->checkHartDevice(QString(), QString(), false));
        // The four bytes are the big-endian float 12.0, a loop current of 12 mA. Command 40 with a
        // value other than zero fixes the loop.
        QByteArray request = QByteArray::fromHex("41400000");
        QByteArray answer;
        QCOMPARE(general->write(QStringLiteral("set fixed current"), 40, request, answer), 1);
        // The device refuses the release as the editor leaves.
        sim.injectFault(0, QJsonObject { { "command", 40 }, { "response_code", 16 } });
    } else if (work == "command") {
        // The old number is selected first, so that the keys replace it instead of being added to
        // it.
        auto *number = editor->findChild<QSpinBox *>("spnCommandNumber");
        number->selectAll();
        QTest::keyClicks(number, "48");
        QCOMPARE(number->value(), 48);
    } else if (work == "request") {
        // One digit is typed and the request field shows the byte as two digits, "07". The request
        // is built but never sent, and that is the work to keep.
        QTest::keyClicks(editor->findChild<QLineEdit *>("txtByte"), "7");
        editor->findChild<QPushButton *>("btnAddByte")->click();
        QCOMPARE(editor->findChild<QLineEdit *>("txtCmd")->text(), QStringLiteral("07"));
    } else {
        // The remaining row, "operation": an object of this class stands for a running exchange as
        // long as it lives.
        operation = std::make_unique<DeviceWidget::ExchangeGuard>();
    }

    showTheOthers();
    QVERIFY(editor);
    // The running operation ends before the first device is selected again, so that the check
    // below works on a window at rest.
    operation.reset();
    select(first);
    // The address of the editor is compared and not just its class: an editor made again would
    // have lost the work even if it looked the same.
    QCOMPARE(currentPage(), editor.data());
    if (work == "field")
        QCOMPARE(editor->findChild<QLineEdit *>("txtDesc")->text(), QStringLiteral("PUMP"));
    if (work == "message" || work == "read message")
        QCOMPARE(editor->findChild<QLineEdit *>("txtMessage")->text(), QStringLiteral("PUMP 7"));
    if (work == "command")
        QCOMPARE(editor->findChild<QSpinBox *>("spnCommandNumber")->value(), 48);
    // Takes back the beginPolling() above, so that the window is not destroyed with a device still
    // counted as polled.
    if (work == "polled")
        general->endPolling();
}

void tst_MainWindow::archiveBacklogIsNotLostWithTheEditor_data()
{
    // The disk row shows a device that is full from the first line, the limit rows a file that
    // could be written for a while. Removal is tested only with the limit, as its expected report
    // is computed from the lines that reached the file.
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("removeDevice");

    QTest::newRow("full disk, other devices shown") << true << false;
    QTest::newRow("file size limit, other devices shown") << false << false;
    QTest::newRow("file size limit, device removed") << false << true;
}

// Polling into an archive that can take no more (a full disk from the
// start, or a file that reaches the size limit) queues the lines in the
// archive writer. Stopped and cleared, the editor still holds them: showing
// many other devices keeps them, and once there is room every line is in
// the file, numbered in order. Lines that go with a removed device are
// counted on the status line.
void tst_MainWindow::archiveBacklogIsNotLostWithTheEditor()
{
    QFETCH(bool, fullDisk);
    QFETCH(bool, removeDevice);

    const QString folder = m_dir.filePath("backlog");
    // An earlier row leaves its archive here, since init() does not touch this folder, and
    // archiveIn() must find only the new one.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    bool mounted = false;
    // The guard unmounts on every way out, including a failed check or a skip. It looks at the
    // flag by reference, so it does nothing in the rows that mount nothing.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute("umount", { folder });
    });
    if (fullDisk) {
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // A result other than 0 also covers a mount program that cannot be started, so a machine
        // without this possibility skips the row instead of failing it.
        if (QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder }) != 0)
            QSKIP("no tmpfs can be mounted here");
        mounted = true;
        // The whole disk taken by another file, to the last byte.
        QFile filler(folder + "/filler");
        // Unbuffered, so that each write goes to the file system at once and a short count shows
        // that the disk is full. With a buffer the failure would appear later than the loop could
        // see.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Blocks of 512 bytes fill most of the disk, and the single bytes after them take what is
        // left when a whole block no longer fits.
        while (filler.write(QByteArray(512, 'x')) == 512) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    FieldSim sim;
    loadLongPort(sim);
    Device *general = device("Port_0/General_{0}");
    // Set before the editor exists, so that its measurement page starts with these settings. With
    // a line count of 1 a line is written for every result, which makes the file grow predictably.
    general->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                           { "archive_path_name", folder } };
    const QPointer<QWidget> editor = showEditor("Port_0/General_{0}");
    identify(editor);
    pressStart(editor);
    auto *page = editor->findChild<MeasureWidget *>();
    auto *label = page->findChild<QLabel *>("lbFileName");
    std::unique_ptr<FileSizeLimit> limit;
    if (!fullDisk) {
        // Waits for the header and at least two rows, then sets the limit to the size the file has
        // at that moment, so the next line finds no room. While no archive exists, archiveIn() is
        // empty and fileLines() gives no lines, so the wait simply goes on.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(archiveIn(folder)).size() >= 3, 10000);
        limit = std::make_unique<FileSizeLimit>(QFileInfo(archiveIn(folder)).size());
    }
    // The page shows a failed archive write by a red file name. From here on new lines gather in
    // the queue.
    QTRY_VERIFY_WITH_TIMEOUT(label->styleSheet().contains("red"), 10000);
    const int failedAt = rows(editor);
    // Three more results after the failure was seen make sure that several lines are waiting and
    // not just the one that failed.
    QTRY_VERIFY_WITH_TIMEOUT(rows(editor) >= failedAt + 3, 10000);
    page->findChild<QPushButton *>("btnStartStop")->click();
    // The number of results is taken after the stop, as this is what the file has to hold in the
    // end. Clearing the table below must not change it.
    const int polled = rows(editor);
    m_user->answers = { QMessageBox::Yes };
    page->findChild<QPushButton *>("btnClear")->click();
    // The table is empty now, so an editor that judged its work by the rows alone would be
    // released together with the waiting lines.
    QCOMPARE(rows(editor), 0);

    if (removeDevice) {
        // The name of the archive is noted before the removal, because the report is expected to
        // name it. The Yes answers the question about the lines that would be lost.
        const QString archive = archiveIn(folder);
        m_user->answers = { QMessageBox::Yes };
        action("actionRemove")->trigger();
        QVERIFY(!device("Port_0/General_{0}"));
        // The header is not a result, hence the 1 subtracted. With 6 results and a file of 3
        // lines, 2 were written and the report has to say 4. The size limit still holds here, so
        // nothing more can have been written during the removal.
        const int written = int(fileLines(archive).size()) - 1;
        QVERIFY(written < polled);
        const QString report = m_user->texts().last();
        QVERIFY2(report.contains(QStringLiteral("The archive was closed with %1 lines not written to %2.")
                                         .arg(polled - written)
                                         .arg(archive)),
                 qPrintable(report));
        return;
    }
    showTheOthers();
    // Proves that lines are really missing before room is made; otherwise the wait below could
    // succeed without any queue.
    QVERIFY(fileLines(archiveIn(folder)).size() < polled + 1);
    limit.reset();
    if (fullDisk)
        QVERIFY(QFile::remove(folder + "/filler"));
    // Nothing is pressed between making room and this check: the writer has to bring the waiting
    // lines in by itself, for an editor that is not in front.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(archiveIn(folder)).size(), polled + 1, 10000);
    const QStringList lines = fileLines(archiveIn(folder));
    for (int number = 1; number <= polled; ++number)
        QVERIFY2(lines.at(number).startsWith(QString::number(number) + ';'), qPrintable(lines.at(number)));
}

void tst_MainWindow::removalAsksBeforeArchiveLinesGo_data()
{
    // The number of backlogs decides how many files the question has to list, and the kind of
    // removal decides which other questions come with it.
    QTest::addColumn<QString>("removal");
    QTest::addColumn<int>("backlogs");

    QTest::newRow("port, two backlogs") << "port" << 2;
    QTest::newRow("new tree, three backlogs") << "new tree" << 3;
    QTest::newRow("another configuration opened, three backlogs") << "open" << 3;
    QTest::newRow("window closed, two backlogs") << "close" << 2;
}

// Devices whose archives hold lines that could not be written (the file
// size limit is reached from the start) are removed with their port, a new
// tree or another configuration, or the window is closed: the user is asked
// first, every file named with the lines it still waits for, and by default
// everything stays, the window and the lines it holds too. When the user
// agrees, a box names every file with the lines it lost. Closing asks about
// the lines before the configuration, and agreeing to lose them is the
// answer to whether to exit.
void tst_MainWindow::removalAsksBeforeArchiveLinesGo()
{
    QFETCH(QString, removal);
    QFETCH(int, backlogs);

    FieldSim sim;
    // As many devices answer as are to have a backlog; the remaining ones of the port only stand
    // in the tree.
    loadLongPort(sim, backlogs);
    QStringList paths;
    QStringList folders;
    QList<QPointer<QWidget>> editors;
    // Starts all devices side by side, each with a folder of its own, so that archives.at(i),
    // editors.at(i) and paths.at(i) belong to the same device.
    for (int address = 0; address < backlogs; ++address) {
        paths.append(QStringLiteral("Port_0/General_{%1}").arg(address));
        folders.append(m_dir.filePath(QStringLiteral("backlog%1").arg(address)));
        QVERIFY(QDir(folders.last()).removeRecursively());
        device(paths.last())->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                                            { "archive_path_name", folders.last() } };
        editors.append(showEditor(paths.last()));
        identify(editors.last());
        pressStart(editors.last());
    }
    QStringList archives;
    rlim_t smallest = RLIM_INFINITY;
    for (const QString &folder : std::as_const(folders)) {
        // Header and one result at least: each archive has to exist before the limit is set, as a
        // file that was never begun would make another case.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(archiveIn(folder)).size() >= 2, 10000);
        archives.append(archiveIn(folder));
        // The file size limit holds for the whole process, so it has to stop the smallest archive
        // too. The files that are larger are already beyond it and cannot grow either.
        smallest = std::min<rlim_t>(smallest, QFileInfo(archives.last()).size());
    }
    {
        // No archive file takes another line.
        const FileSizeLimit limit(smallest);
        for (const QPointer<QWidget> &editor : std::as_const(editors)) {
            const int before = rows(editor);
            // Two more results per device arrive under the limit, so at least two lines wait for
            // every file, as checked below.
            QTRY_VERIFY_WITH_TIMEOUT(rows(editor) >= before + 2, 10000);
            editor->findChild<MeasureWidget *>()->findChild<QPushButton *>("btnStartStop")->click();
            QTRY_VERIFY(!qobject_cast<MainDeviceWidget *>(editor)->archiveBacklog().isEmpty());
        }
        QStringList waiting;
        QStringList lost;
        for (int index = 0; index < backlogs; ++index) {
            // Results minus the lines in the file, without its header. For example 4 rows and a
            // file of 2 lines leave 4 - (2 - 1) = 3 unwritten. The count must be taken after the
            // stop, or a further result could change it.
            const int unwritten = rows(editors.at(index)) - int(fileLines(archives.at(index)).size() - 1);
            QVERIFY(unwritten >= 2);
            waiting.append(QStringLiteral("%1: %2 lines").arg(archives.at(index)).arg(unwritten));
            lost.append(QStringLiteral("The archive was closed with %1 lines not written to %2.")
                                .arg(unwritten)
                                .arg(archives.at(index)));
        }

        const bool closing = removal == "close";
        bool closed = false;
        // Carries the removal out once. NoButton queues no answer for the question about the
        // lines, and the test then expects everything to stay. The recorded messages are cleared
        // first, so what is checked afterwards belongs to this attempt.
        const auto remove = [&](QMessageBox::StandardButton answer) {
            m_user->messages.clear();
            m_user->answers.clear();
            // Removing a port never asks to save, and the other ways do so only for a modified
            // window. An answer queued for a question that does not come would be used for the
            // next one.
            const bool asksToSave = removal != "port" && m_window->isWindowModified();
            // The answers are used in the order in which the boxes come. A new tree and an opened
            // file ask about saving first and about the lines second; closing does it the other
            // way round.
            if (asksToSave && !closing)
                m_user->answers.append(QMessageBox::No);
            if (answer != QMessageBox::NoButton)
                m_user->answers.append(answer);
            // For closing, the answer to the save question is queued after the one about the
            // lines. In the first attempt the line question ends the closing, so this answer stays
            // unused and is cleared by the next call.
            if (asksToSave && closing)
                m_user->answers.append(QMessageBox::No);
            if (closing) {
                closed = m_window->close();
            } else if (removal == "port") {
                select(item("Port_0"));
                action("actionRemove")->trigger();
            } else if (removal == "new tree") {
                action("actionNew")->trigger();
            } else {
                m_user->fileNames = { cfgPath("a.cfg") };
                action("actionOpen")->trigger();
            }
        };
        remove(QMessageBox::NoButton);
        for (const QPointer<QWidget> &editor : std::as_const(editors))
            QVERIFY(editor);
        // The last message, because the question about saving may come before it.
        const FakeUserDialogs::Message question = m_user->messages.last();
        QCOMPARE(question.title, QStringLiteral("Archive lines not written"));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        // Each file has a line of its own in the box, with its name and the number waiting.
        for (const QString &file : std::as_const(waiting))
            QVERIFY2(question.text.contains(file + '\n'), qPrintable(question.text));
        QVERIFY2(question.text.endsWith(closing ? "Close all the same?" : "Remove all the same?"),
                 qPrintable(question.text));
        if (closing) {
            // Just one box: the refusal to lose the lines ends the closing before anything else is
            // asked.
            QCOMPARE(m_user->messages.size(), 1);
            QVERIFY(!closed);
            for (int index = 0; index < backlogs; ++index) {
                // The refused closing must not have tried to finish the archives: the backlog is
                // reported with the same number as before.
                QCOMPARE(qobject_cast<MainDeviceWidget *>(editors.at(index))->archiveBacklog(),
                         QStringList { waiting.at(index) });
            }
        }

        remove(QMessageBox::Yes);
        if (closing) {
            QVERIFY(closed);
            // Agreeing to the loss closes the window without the usual exit question, so the user
            // is not asked the same thing twice.
            QCOMPARE(m_user->messages.first().title, QStringLiteral("Archive lines not written"));
            QVERIFY(!m_user->texts().contains("Are you sure you want to exit the application ?"));
        } else {
            // The editors go with their devices. The QPointers show it, as nothing else of them
            // can be used any more.
            for (const QPointer<QWidget> &editor : std::as_const(editors))
                QVERIFY(!editor);
        }
        QCOMPARE(m_user->messages.last().title, QStringLiteral("Archive lines lost"));
        // One report for all files, as it comes last and has to contain the line computed for each
        // of them.
        const QString report = m_user->messages.last().text;
        for (const QString &file : std::as_const(lost))
            QVERIFY2(report.contains(file), qPrintable(report));
    }
}

// An identified device whose editor was released is shown again as it was
// left: its buttons enabled as after Check, the polling option ticked, the
// tab in front, the device's additional status option and the log of the
// Check; it reads and polls without a new Check.
void tst_MainWindow::remadeEditorStartsFromTheDevice()
{
    FieldSim sim;
    loadLongPort(sim);
    const QPointer<QWidget> editor = showEditor("Port_0/General_{0}");
    identify(editor);
    // Puts the state into the editor that the remade one has to show: the tab in front, the
    // polling option with a period of 2, and the status option.
    auto *tabs = editor->findChild<QTabWidget *>("tabMainWidget");
    tabs->setCurrentWidget(editor->findChild<MeasureWidget *>());
    editor->findChild<QCheckBox *>("chkPeriod")->setChecked(true);
    editor->findChild<QSpinBox *>("spnPeriod")->setValue(2);
    editor->findChild<QCheckBox *>("chkAdditionalStatus")->setChecked(true);
    showTheOthers();
    QVERIFY(editor.isNull());

    const QPointer<QWidget> remade = showEditor("Port_0/General_{0}");
    // These buttons are enabled by a Check, and no Check is made on the new editor, so their state
    // has to come from the device.
    for (const char *name : { "btnReadCfgFromDevice", "btnSaveTagDescDate", "btnSendCustomCmd" })
        QVERIFY2(remade->findChild<QPushButton *>(name)->isEnabled(), name);
    auto *start = remade->findChild<MeasureWidget *>()->findChild<QPushButton *>("btnStartStop");
    QVERIFY(start->isEnabled());
    QVERIFY(remade->findChild<QCheckBox *>("chkPeriod")->isChecked());
    QCOMPARE(remade->findChild<QSpinBox *>("spnPeriod")->value(), 2);
    QCOMPARE(remade->findChild<QTabWidget *>("tabMainWidget")->currentWidget(),
             remade->findChild<MeasureWidget *>());
    QVERIFY(remade->findChild<QCheckBox *>("chkAdditionalStatus")->isChecked());
    QVERIFY(remade->findChild<QPlainTextEdit *>("modbusLogTextEdit")->toPlainText().contains("Checked successfully"));

    // Drops the requests of the first Check, so that the list below holds only those of the read.
    sim.clearRequests();
    remade->findChild<QPushButton *>("btnReadCfgFromDevice")->click();
    const QList<fieldsim::Request> requests = sim.requestFrames();
    QVERIFY(!requests.isEmpty());
    // Five bytes are the long address of an identified device; the short polling address takes
    // one. The read therefore used the identity that was kept and did not have to ask for it
    // again.
    for (const fieldsim::Request &request : requests)
        QCOMPARE(request.address.size(), 5);
    // Start is pressed without touching the period option, so the poll also proves that the ticked
    // option has its effect and is not just displayed.
    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(rows(remade) >= 1, 10000);
    start->click();
}

void tst_MainWindow::remadeMeasurementPageShowsWhatItShowed_data()
{
    QTest::addColumn<int>("variables");

    // With one variable the displays of the others must stay away, with three they have to come
    // back.
    QTest::newRow("primary variable only") << 1;
    QTest::newRow("three variables") << 3;
}

// A device polled, stopped and cleared, its editor released with the others
// shown: the measurement page made again shows, before any poll, what the
// released one showed: the table's columns with their units, the displays
// of the variables the device has with their readings and units.
void tst_MainWindow::remadeMeasurementPageShowsWhatItShowed()
{
    QFETCH(int, variables);

    FieldSim sim;
    loadLongPort(sim);
    QJsonArray deviceVariables;
    // Each variable gets a unit code and a value of its own: codes 32, 33, 34 with 20.5, 21.5,
    // 22.5. Two displays that were mixed up would then look different.
    for (int code = 0; code < variables; ++code)
        deviceVariables.append(QJsonObject { { "code", code }, { "unit", 32 + code }, { "value", 20.5 + code } });
    // Applied after loadLongPort() started the simulator, so the device describes its variables
    // before the editor makes its Check.
    QVERIFY(sim.updateDevice(0, QJsonObject { { "device_variables", deviceVariables } }));
    m_window->show();
    const QPointer<QWidget> editor = showEditor("Port_0/General_{0}");
    identify(editor);
    auto *page = editor->findChild<MeasureWidget *>();
    editor->findChild<QTabWidget *>("tabMainWidget")->setCurrentWidget(page);
    pressStart(editor);
    // The columns and displays are set from the results of polls, so there have to be some before
    // the look of the page is taken.
    QTRY_VERIFY_WITH_TIMEOUT(rows(editor) >= 2, 10000);
    page->findChild<QPushButton *>("btnStartStop")->click();
    m_user->answers = { QMessageBox::Yes };
    page->findChild<QPushButton *>("btnClear")->click();
    QCOMPARE(rows(editor), 0);

    // The header and width of each column, and each display with its unit
    // and reading.
    const auto look = [](QWidget *editor) {
        // Header text and width are put into one string per column, so one list comparison covers
        // the number, the order, the texts and the widths.
        QStringList shown;
        auto *table = editor->findChild<QTableView *>("tableWidget");
        for (int column = 0; column < table->model()->columnCount(); ++column)
            shown.append(QStringLiteral("%1 %2").arg(table->model()->headerData(column, Qt::Horizontal).toString())
                                 .arg(table->columnWidth(column)));
        return shown;
    };
    const auto displays = [](QWidget *editor) {
        // The displays are compared as a picture, which catches a wrong reading, a missing unit
        // and a display that should be hidden alike.
        return editor->findChild<MeasureWidget *>()->findChild<QWidget *>("groupBox_2")->grab().toImage();
    };
    const QStringList columns = look(editor);
    // Four fixed columns and one for each variable: 5 in the first row, 7 in the second.
    QCOMPARE(columns.size(), 4 + variables);
    // The header of the second column has to have its two lines by now. Without this check,
    // headers that were incomplete on both pages would compare as equal.
    QVERIFY2(columns.at(1).contains('\n'), qPrintable(columns.at(1)));
    const QImage shown = displays(editor);

    showTheOthers();
    QVERIFY(editor.isNull());
    const QPointer<QWidget> remade = showEditor("Port_0/General_{0}");
    // Compared right after the page was made again, with no poll in between.
    QCOMPARE(look(remade), columns);
    QCOMPARE(displays(remade), shown);
}

void tst_MainWindow::chosenFileOfAnotherWriterIsRefused_data()
{
    // The alias is the way the second device names the file. The last row replaces the first
    // device by a separate process.
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("otherProgram");

    QTest::newRow("another page, same name") << "same name" << false;
    QTest::newRow("another page, hard link") << "hard link" << false;
    QTest::newRow("another page, symbolic link") << "symbolic link" << false;
    QTest::newRow("another program, hard link") << "hard link" << true;
}

// A chosen archive file that another page or program is writing, by
// whatever name, is refused at Start, naming the file and the device that
// writes it; once the other has stopped and written its lines, the file is
// free and is continued.
void tst_MainWindow::chosenFileOfAnotherWriterIsRefused()
{
    QFETCH(QString, alias);
    QFETCH(bool, otherProgram);

    FieldSim sim;
    loadLongPort(sim, 2);
    // The files in the temporary folder outlive a row, so an archive left by the row before is
    // removed; its lines would spoil the counts.
    const QString shared = m_dir.filePath("shared.csv");
    QFile::remove(shared);
    Device *first = device("Port_0/General_{0}");
    Device *second = device("Port_0/General_{1}");
    // With default_file_name off, the archive goes to the file given in archive_file_name and not
    // to one named by the program.
    first->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                         { "default_file_name", false }, { "archive_file_name", shared } };
    const QPointer<QWidget> writing = showEditor("Port_0/General_{0}");
    identify(writing);
    // Another program that locks the file as this one does, until its input closes.
    QProcess other;
    if (otherProgram) {
        // The flock tool takes the lock, then runs the command. The line "held" tells that the
        // lock is in place, and cat keeps the process alive until its standard input is closed.
        other.start("flock", { shared, "-c", "echo held; exec cat" });
        QVERIFY(other.waitForReadyRead(10000));
    } else {
        pressStart(writing);
        // The first device has to have written the header and a line, so that it really is the
        // writer when the second one starts.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(shared).size() >= 2, 10000);
    }

    QString name = shared;
    // A hard link is the same file under another name with nothing in the path to show it, so
    // comparing paths would not be enough. The old link is removed first because link() fails when
    // the name exists.
    if (alias == "hard link") {
        name = m_dir.filePath("link.csv");
        QFile::remove(name);
        QCOMPARE(::link(QFile::encodeName(shared).constData(), QFile::encodeName(name).constData()), 0);
    } else if (alias == "symbolic link") {
        name = m_dir.filePath("symlink.csv");
        QFile::remove(name);
        QVERIFY(QFile::link(shared, name));
    }
    second->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                          { "default_file_name", false }, { "archive_file_name", name } };
    const QPointer<QWidget> refused = showEditor("Port_0/General_{1}");
    identify(refused);
    m_user->messages.clear();
    pressStart(refused);
    // The refusal has to come before the polling starts, and the button must not stay pressed as
    // though it had.
    QVERIFY(!second->isPolled());
    QVERIFY(!refused->findChild<MeasureWidget *>()->findChild<QPushButton *>("btnStartStop")->isChecked());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Archive file"));
    // The message contains the name as the second device has it, even if it is a link, and for a
    // page of this program also the device that holds the file.
    const QString refusal = otherProgram
            ? QStringLiteral("The file %1 is being written by another program.").arg(name)
            : QStringLiteral("The file %1 is being written by the archive of the device %2.").arg(name, first->m_name);
    QCOMPARE(m_user->messages.first().text, refusal);

    // Stays 0 for the other program, which writes no lines. The line counts below therefore work
    // for both cases.
    int polled = 0;
    if (otherProgram) {
        // Closing its input ends cat, and with the process the lock goes too.
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
    } else {
        select(item("Port_0/General_{0}"));
        writing->findChild<MeasureWidget *>()->findChild<QPushButton *>("btnStartStop")->click();
        // The number of results the first device has put in the file. The header comes on top, and
        // the wait below makes sure that all of them have arrived.
        polled = rows(writing);
        QTRY_COMPARE(fileLines(shared).size(), polled + 1);
        select(item("Port_0/General_{1}"));
    }
    // The writer lets go of the file once its last lines are in.
    QTRY_VERIFY_WITH_TIMEOUT(
        (refused->findChild<MeasureWidget *>()->findChild<QPushButton *>("btnStartStop")->click(), second->isPolled()),
        5000);
    // Header, the lines of the first writer and at least one of the second: polled + 2. After the
    // other program it is the header and one line.
    QTRY_VERIFY_WITH_TIMEOUT(fileLines(shared).size() >= polled + 2, 10000);
    refused->findChild<MeasureWidget *>()->findChild<QPushButton *>("btnStartStop")->click();
    // The numbering goes on where the first writer stopped. With 3 lines from the first device,
    // the line at index 4 has to start with "4;".
    QVERIFY(fileLines(shared).at(polled + 1).startsWith(QString::number(polled + 1) + ';'));
}

void tst_MainWindow::nonRegularArchiveFileIsRefused_data()
{
    // The two kinds behave differently when opened: a FIFO can block the caller, a folder gives an
    // error.
    QTest::addColumn<QString>("kind");

    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

// A FIFO or a folder as the archive file, named in the settings or chosen,
// is refused with a clear message at once; nothing waits on it.
void tst_MainWindow::nonRegularArchiveFileIsRefused()
{
    QFETCH(QString, kind);

    FieldSim sim;
    loadLongPort(sim);
    const QString special = m_dir.filePath("archive." + kind);
    // Both calls are needed: the file call removes a FIFO of an earlier run, the folder call a
    // directory, and whichever does not apply does nothing.
    QFile::remove(special);
    QDir(special).removeRecursively();
    QString refusal = QStringLiteral("%1 is not a regular file: it cannot be an archive.").arg(special);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
    } else {
        QVERIFY(QDir().mkdir(special));
        // A folder has a text of its own, so the expected message is replaced for that row.
        refusal = QStringLiteral("%1 is a folder: it cannot be an archive.").arg(special);
    }
    Device *general = device("Port_0/General_{0}");
    general->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "default_file_name", false },
                                           { "archive_file_name", special } };
    const QPointer<QWidget> editor = showEditor("Port_0/General_{0}");
    identify(editor);
    m_user->messages.clear();
    QElapsedTimer timer;
    {
        // Covers the time in which the program could wait on the FIFO. The block ends the helper's
        // thread before the special file is used again.
        FifoRelease release(special);
        timer.start();
        pressStart(editor);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
    QVERIFY(!general->isPolled());
    // One message and nothing else: no second box about a file that could not be opened.
    QCOMPARE(m_user->texts(), QStringList { refusal });

    auto *field = editor->findChild<QLineEdit *>("txtFileName");
    // Emptied first, so that a field still empty at the end shows that the chosen name was not
    // taken over.
    field->clear();
    // The file dialog that the button opens is answered with the special file.
    m_user->fileNames = { special };
    {
        FifoRelease release(special);
        timer.start();
        editor->findChild<QPushButton *>("btnSelectFile")->click();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
    QCOMPARE(m_user->texts(), QStringList({ refusal, refusal }));
    QVERIFY(field->text().isEmpty());
}

void tst_MainWindow::selectsSavedItem_data()
{
    // The saved path may begin with the name of the server node, and what cannot be found leads to
    // the top item. An empty string in "selected" stands for the top item, as item() understands
    // it.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("selected");

    // The visible server's node is named by the tree's rules: blanks become "_".
    QTest::newRow("port") << "Ports_&_Devices/Port_1" << "Port_1";
    // Without the server's name in front the path is found as well.
    QTest::newRow("device") << "Port_0/Mystery_{2}" << "Port_0/Mystery_{2}";
    QTest::newRow("top item") << "serverRoot/Ports & Devices" << "";
    QTest::newRow("no such item") << "Port_7/x" << "";
}

void tst_MainWindow::selectsSavedItem()
{
    QFETCH(QString, saved);
    QFETCH(QString, selected);

    loadSample(saved);
    // The item is looked up after loading, so a null result for a wrong expectation could not
    // match the current item.
    QCOMPARE(tree()->currentItem(), item(selected));
}

void tst_MainWindow::deviceLabel_data()
{
    // The state is a set of bits, each with its mark in the label: 4 gives ">", 8 "<", 2 "*", 0x10
    // "@" and 0x40 "!". Bit 1 has none. The marks stand in one pair of brackets between the name
    // and the comment, and without any mark the brackets are left out.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("errorCount");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");

    QTest::newRow("as in the file") << 1 << 0 << 2 << "Toron-C_{TT1} boiler 2" << QColor(Qt::black);
    // 4 + 2 has both marks, ">" before "*". With no errors and the status 2 the text of a device
    // that was read is green.
    QTest::newRow("read and changed") << 4 + 2 << 0 << 2 << "Toron-C_{TT1} [>*]boiler 2" << QColor(Qt::darkGreen);
    // One error with the status 3 turns it red.
    QTest::newRow("read, then failed") << 4 << 1 << 3 << "Toron-C_{TT1} [>]boiler 2" << QColor(Qt::red);
    // A device that was written but whose status is 1 stays black.
    QTest::newRow("written, status reset") << 8 << 0 << 1 << "Toron-C_{TT1} [<]boiler 2" << QColor(Qt::black);
    // Errors and the status 3 do not colour a device that has neither the read nor the written
    // mark.
    QTest::newRow("never read nor written") << 2 << 3 << 3 << "Toron-C_{TT1} [*]boiler 2" << QColor(Qt::black);
    // Polled and archived alone give marks but no colour.
    QTest::newRow("polled and archived") << 0x10 + 0x40 << 0 << 2 << "Toron-C_{TT1} [@!]boiler 2" << QColor(Qt::black);
}

void tst_MainWindow::deviceLabel()
{
    QFETCH(int, state);
    QFETCH(int, errorCount);
    QFETCH(int, status);
    QFETCH(QString, label);
    QFETCH(QColor, color);

    loadSample();
    QTreeWidgetItem *deviceItem = item("Port_0/Toron-C_{TT1}");
    QCOMPARE(deviceItem->text(0), QStringLiteral("Toron-C_{TT1}")); // not drawn until selected
    Device *toron = device("Port_0/Toron-C_{TT1}");
    // The fields are set directly and no signal is sent, so the label changes only when the
    // selection below has it drawn.
    toron->m_tagState = state;
    toron->m_errorCount = errorCount;
    toron->m_state = status;

    select(deviceItem);
    QCOMPARE(deviceItem->text(0), label);
    QCOMPARE(deviceItem->foreground(0).color(), color);
    // Bold is for an identified device, and this one never was.
    QVERIFY(!deviceItem->font(0).bold());
}

void tst_MainWindow::changeMarkFollowsWhatIsLeftToWrite_data()
{
    // A row is a list of actions done in order. The marks use the letters of the tree label: ">"
    // for read, "<" for written, "*" for a change still to be written.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("marks"); // the device's marks in the tree at the end
    QTest::addColumn<QString>("held"); // the date the device holds at the end

    const QString date = "2023-05-17";
    // ">" is there in the rows that do not save the configuration, since the test begins with a
    // Check that reads the device.
    QTest::newRow("the descriptor typed") << QStringList { "descriptor" } << "[>*]" << date;
    // After the undo the field holds what the device holds, so "*" disappears again.
    QTest::newRow("the descriptor typed and undone")
            << QStringList { "descriptor", "undo descriptor" } << "[>]" << date;
    QTest::newRow("the date typed and undone") << QStringList { "date", "undo date", "leave" } << "[>]" << date;
    QTest::newRow("the date typed, undone and saved")
            << QStringList { "date", "undo date", "leave", "save" } << "[><]" << date;
    // The only row in which the device gets another date. In the row before it the date was
    // brought back first, so the save writes the old value.
    QTest::newRow("the date typed and saved") << QStringList { "date", "leave", "save" } << "[><]" << "2023-06-18";
    // The Check fills the descriptor from the device again, so nothing of the user's is left to
    // write.
    QTest::newRow("the descriptor typed, then checked again")
            << QStringList { "descriptor", "check" } << "[>]" << date;
    // A Check does not fill the fixed current, so the typed value is still waiting and the mark
    // stays.
    QTest::newRow("a fixed current typed, then checked again")
            << QStringList { "fixed current", "check" } << "[>*]" << date;
    QTest::newRow("the descriptor typed, another device shown")
            << QStringList { "descriptor", "other device" } << "[>*]" << date;
    // Saving the configuration takes the read mark away, but the descriptor typed has still not
    // gone to the device.
    QTest::newRow("the descriptor typed, the configuration saved")
            << QStringList { "descriptor", "save configuration" } << "[*]" << date;
    QTest::newRow("the descriptor typed and undone, the configuration saved")
            << QStringList { "descriptor", "undo descriptor", "save configuration" } << "" << date;
}

// The tree marks a device changed while its editor holds a change of the
// user left to write: a field taken back, written or filled again leaves no
// mark, whatever else the user did meanwhile; what a field holds is what
// the device gets.
void tst_MainWindow::changeMarkFollowsWhatIsLeftToWrite()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, marks);
    QFETCH(QString, held);

    FieldSim sim;
    openOnLine(sim, R"({"devices": [{"polling_address": 0, "tag": "FT1", "descriptor": "FEED",
                                     "date": "2023-05-17"}]})");
    // A failure in openOnLine() leaves only that helper, and without a window the steps below
    // would use null pointers.
    QVERIFY(!QTest::currentTestFailed());
    QTreeWidgetItem *otherItem = item("Port_0/General_{1}");
    QTreeWidgetItem *deviceItem = item("Port_0/General_{0}");
    select(deviceItem);
    QWidget *editor = currentPage();
    identify(editor);
    auto *descriptor = editor->findChild<QLineEdit *>("txtDesc");
    auto *date = editor->findChild<DateInput *>("dateDev");
    // Makes sure that the Check filled the date. Undoing later has to come back to this value.
    QCOMPARE(date->date(), QDate(2023, 5, 17));

    // Types like a user, so that the field sees real edits and has something to undo; setText()
    // would bypass both. Select all makes the first key replace the old content.
    const auto typeOver = [](QWidget *field, const QString &text) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    };
    for (const QString &step : std::as_const(steps)) {
        if (step == "descriptor") {
            typeOver(descriptor, "pump 7");
        } else if (step == "fixed current") {
            typeOver(editor->findChild<QDoubleSpinBox *>("dspnFixedCurrent"), "12");
        } else if (step == "date") {
            // The text is built with the field's own locale and format, so the keys fit the date
            // field under any language setting.
            typeOver(date, date->locale().toString(QDate(2023, 6, 18), date->displayFormat()));
        } else if (step == "undo descriptor") {
            QTest::keyClick(descriptor, Qt::Key_Z, Qt::ControlModifier);
        } else if (step == "undo date") {
            QTest::keyClick(date, Qt::Key_Z, Qt::ControlModifier);
        } else if (step == "leave") {
            // Moving the focus away completes the entry in the date field. The rows with a date do
            // this after typing, or after the undo.
            descriptor->setFocus();
            QTRY_VERIFY(descriptor->hasFocus());
        } else if (step == "save") {
            // The answer to the question the save button asks before it writes.
            m_user->answers = { QMessageBox::Yes };
            editor->findChild<QPushButton *>("btnSaveTagDescDate")->click();
            // The click returns after the exchange, so no transaction may be open when the next
            // step starts.
            QVERIFY(!DeviceWidget::anyActiveTransaction());
        } else if (step == "check") {
            identify(editor);
        } else if (step == "other device") {
            // Leaving and coming back must neither lose the typed text nor the mark.
            select(otherItem);
            select(deviceItem);
        } else {
            QVERIFY(m_window->save());
        }
    }

    // Everything after the first blank. These devices have no comment, so the marks are all there
    // is, and an empty string means no mark.
    QCOMPARE(deviceItem->text(0).section(' ', 1), marks);
    // Asks the simulated device itself, not the editor, what was written.
    QCOMPARE(sim.device(0).value("date").toString(), held);
}

void tst_MainWindow::identifiedDeviceIsBoldAndTestable()
{
    FieldSim sim;
    sim.setQuiet(true);
    sim.setPacing(false);
    QVERIFY2(sim.start(QStringLiteral(R"({"devices": [{"polling_address": 1, "tag": "TT1"}]})")),
             qPrintable(sim.errorString()));
    loadSample();
    // The sample's port names a serial device that does not exist. The simulator's path is set
    // after loading, so this test can use the sample tree on a working line.
    QVERIFY(m_window->portByName("Port_0")->setSerialName(sim.slavePath()));
    Device *toron = device("Port_0/Toron-C_{TT1}");
    QTreeWidgetItem *deviceItem = item("Port_0/Toron-C_{TT1}");

    select(deviceItem);
    // Before identification the test action must be off although a device is selected.
    QVERIFY(!action("actionTest")->isEnabled());
    QVERIFY(toron->checkHartDevice(QString(), QString(), false));
    // Goes to the top item and back, because identifying the device directly does not redraw its
    // label here; coming back also brings the actions up to date.
    select(top());
    select(deviceItem);
    QVERIFY(deviceItem->font(0).bold());
    QVERIFY(action("actionTest")->isEnabled());

    // The test dialog runs for the device; a changed test folder marks the configuration.
    m_user->onExec = [](QDialog *dialog) {
        // Sends the dialog's signal as though the test folder had been changed, then rejects the
        // dialog. The mark on the window therefore comes from the signal and not from an OK.
        emit qobject_cast<TestDeviceDialog *>(dialog)->changed();
        return int(QDialog::Rejected);
    };
    action("actionTest")->trigger();
    QCOMPARE(m_user->executed, QStringList { "TestDeviceDialog" });
    QVERIFY(m_window->isWindowModified());

    // Ctrl+Shift+F opens the factory identity dialog for a device only.
    m_user->onExec = nullptr;
    // With a device selected the shortcut adds the dialog to the list; with the top item it must
    // add nothing, so the list ends with two entries.
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    select(top());
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_user->executed, QStringList({ "TestDeviceDialog", "FactoryNumberDialog" }));
}

void tst_MainWindow::factoryIdentityReportedReachesEditor_data()
{
    // The response code is the one given to the write (command 253). A code other than 0 may be a
    // warning from a device that has nevertheless taken the new identity.
    QTest::addColumn<int>("responseCode");
    // Command 0 data the device reports after the write instead of the
    // identity written.
    QTest::addColumn<QString>("reported");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    // The editor's status list line that names the write's response code.
    QTest::addColumn<QString>("codeLine");

    // Stored as int because the column has that type.
    const int success = QMessageBox::Information;
    // An empty "reported" means that the simulator answers with the identity written, here the
    // device number 9 in the last three bytes of the address.
    QTest::newRow("taken") << 0 << "" << success << "Success!" << "2091000009" << "";
    // Code 8 is mentioned in the box but has no line of its own in this table.
    QTest::newRow("taken under code 8")
        << 8 << "" << success << "Success!\nThe device answered the write with the response code 8."
        << "2091000009" << "";
    // 14 is 0x0E, the first byte in the expected line; the line has to call it a warning.
    QTest::newRow("taken under code 14")
        << 14 << "" << success << "Success!\nThe device answered the write with the response code 14."
        << "2091000009" << "[0E 40] *** warning code: 14 hex: 0e";
    // The device confirms the write but then reports the number 8. The box is an error, and the
    // editor still has to follow the address that was reported.
    QTest::newRow("another identity reported")
        << 0 << "fe e0 91 05 07 01 01 08 00 00 00 08 05 01 00 00 00 00 e0 00 e0 01" << int(QMessageBox::Critical)
        << "The device reports the long address 20 91 00 00 08 instead of 20 91 00 00 09." << "2091000008"
        << "";
}

// A device that acts on a new factory identity, whatever it answers the
// write with (a warning code too): the editor shows the identity the device
// then reports, the one written or another, its next exchange reaches the
// device there, and the configuration is to be saved. A write the device
// took leaves no error in the editor's status list and reads as a success;
// the list names a warning code by what it means for the write, never by
// another command's reason.
void tst_MainWindow::factoryIdentityReportedReachesEditor()
{
    QFETCH(int, responseCode);
    QFETCH(QString, reported);
    QFETCH(int, icon);
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, codeLine);

    FieldSim sim;
    sim.setQuiet(true);
    sim.setPacing(false);
    QVERIFY2(sim.start(QStringLiteral(R"({"devices": [{"polling_address": 1, "tag": "TT1",
        "long_tag": "Boiler feed", "manufacturer_code": "0xE0", "device_type_code": "0x91",
        "device_id": "12 34 56", "factory_guard": "a5 5a 0f f0"}]})")),
             qPrintable(sim.errorString()));
    loadSample();
    QVERIFY(m_window->portByName("Port_0")->setSerialName(sim.slavePath()));
    select(item("Port_0/Toron-C_{TT1}"));
    QWidget *editor = currentPage();
    editor->findChild<QPushButton *>("btnCheck")->click();
    // The address is made of the manufacturer, the type and the device number. The HART long
    // address keeps the lower six bits of the first byte, so 0xE0 becomes 0x20, followed by 91 and
    // 12 34 56.
    QCOMPARE(editor->findChild<QLineEdit *>("txtAddress")->text(), QStringLiteral("0x2091123456"));
    // Takes away whatever mark the preparation left, so that the check for a modified window below
    // speaks of the new identity alone.
    m_window->setWindowModified(false);

    // The setting carries the same bytes as the guard of the simulated device, written without
    // blanks.
    AppSettings::instance()->factoryGuard = QStringLiteral("A55A0FF0");
    // The settings object is shared by the whole program, so the value is cleared on every way out
    // of the test, a failed check included.
    const auto forgetGuard = qScopeGuard([] { AppSettings::instance()->factoryGuard.clear(); });
    // Addressed by the polling address 1 of the simulated device. For code 0 the answer is the
    // normal one.
    sim.injectFault(1, QJsonObject { { "command", 253 }, { "response_code", responseCode } });
    if (!reported.isEmpty())
        sim.injectFault(1, QJsonObject { { "command", 0 }, { "data", reported } });
    // Plays the user inside the dialog: types the number, has a Yes ready for the question and
    // presses the save button. Rejecting the dialog afterwards shows that the result does not
    // depend on how it is closed.
    m_user->onExec = [this](QDialog *dialog) {
        dialog->findChild<QLineEdit *>("txtDeviceNumber")->setText("9");
        m_user->answers = { QMessageBox::Yes };
        dialog->findChild<QPushButton *>("btnSave")->click();
        return int(QDialog::Rejected);
    };
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);

    QCOMPARE(int(m_user->messages.last().icon), icon);
    QCOMPARE(m_user->messages.last().text, text);
    // The result is a plain notice with one button, so it leaves nothing for the user to decide.
    QCOMPARE(m_user->messages.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    const QString statusList = editor->findChild<QPlainTextEdit *>("txtStatusText")->toPlainText();
    // Looks for two words that would turn up if the response code were explained as a failure or
    // by the meaning it has for another command.
    QVERIFY2(!statusList.contains("error"), qPrintable(statusList));
    QVERIFY2(!statusList.contains("range"), qPrintable(statusList));
    // Compares a whole line of the list, so a longer line that merely contains the text does not
    // pass.
    if (!codeLine.isEmpty())
        QVERIFY2(statusList.split('\n').contains(codeLine), qPrintable(statusList));
    QCOMPARE(editor->findChild<QLineEdit *>("txtAddress")->text(), "0x" + address);
    QVERIFY(m_window->isWindowModified());

    // The device answers where it reported itself.
    const QByteArray longAddress = QByteArray::fromHex(address.toLatin1());
    // Gives the simulated device the number it reported, the last three bytes of the address: 20
    // 91 00 00 08 becomes the id 000008. In the last row it would otherwise still listen at the
    // number written.
    QVERIFY(sim.updateDevice(1, QJsonObject { { "device_id", QString(longAddress.right(3).toHex()) } }));
    sim.clearRequests();
    editor->findChild<QPushButton *>("btnReadLongTag")->click();
    // Exactly one request, so the editor reached the device at once, without trying the old
    // address before.
    QCOMPARE(sim.requestFrames().size(), 1);
    QCOMPARE(sim.requestFrames().first().deviceAddress(), longAddress);
    QCOMPARE(editor->findChild<QLineEdit *>("txtLongTag")->text(), QStringLiteral("Boiler feed"));
}

void tst_MainWindow::appliesTraceLevels_data()
{
    // The words stand in the configuration, and each known one sets a bit in the lowest digit: ERR
    // 1, WARN 2, INFO 4. All three make 7, whatever their order.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<quint32>("flags");

    QTest::newRow("none") << QStringList() << quint32(0x8ED0000);
    QTest::newRow("errors only") << QStringList { "ERR" } << quint32(0x8ED0001);
    QTest::newRow("all three") << QStringList { "INFO", "ERR", "WARN" } << quint32(0x8ED0007);
    // The words are compared exactly: "err" in small letters and the unknown "DEBUG" set nothing,
    // so WARN alone gives 2.
    QTest::newRow("other words ignored") << QStringList { "err", "DEBUG", "WARN" } << quint32(0x8ED0002);
}

void tst_MainWindow::appliesTraceLevels()
{
    QFETCH(QStringList, words);
    QFETCH(quint32, flags);

    QJsonObject config = sampleConfig();
    // Replaces the whole "app" object of the sample, the saved current item included.
    config.insert("app", QJsonObject { { "log_flags", QJsonArray::fromStringList(words) } });
    writeConfig("a.cfg", config);
    startWith("a.cfg");
    m_window = openWindow();
    QCOMPARE(DebugQt::instance()->flags(), flags);
    // The trace object is shared by all tests, so the flags go back to the basic ones, without any
    // of the three levels.
    DebugQt::instance()->set_flags(DebugQt::LayoutFlags);
}

// ------------------------------------------------------------------ commands

void tst_MainWindow::addsAndRemovesPorts()
{
    // A server object without a list of ports loads as an empty tree, so the first port added is
    // the first change.
    writeConfig("a.cfg", { { "srv", QJsonObject() } });
    startWith("a.cfg");
    m_window = openWindow();
    const QByteArray original = readAll(cfgPath("a.cfg"));

    select(top());
    action("actionAdd")->trigger();
    QCOMPARE(childTexts(top()), QStringList { "Port_0" });
    QCOMPARE(tree()->currentItem(), item("Port_0"));
    QVERIFY(qobject_cast<RTUPortEditor *>(currentPage()));
    QVERIFY(m_window->isWindowModified());
    // The first change marks the window, enables saving and draws the top item bold and italic.
    QVERIFY(action("actionSave")->isEnabled());
    QVERIFY(top()->font(0).bold() && top()->font(0).italic());
    // The copy is made at the first change and not at the save, while the file on disk is still
    // the one that was loaded.
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);
    QCOMPARE(countText(), QStringLiteral("ports: 1, devices: 0"));

    select(top());
    action("actionAdd")->trigger();
    // Two ports exist, and Port_0 is removed. One port is then left, so the next new one would be
    // called Port_1; that name is taken and it becomes Port_1_1.
    select(item("Port_0"));
    action("actionRemove")->trigger();
    select(top());
    action("actionAdd")->trigger();
    QCOMPARE(childTexts(top()), QStringList({ "Port_1", "Port_1_1" }));
    QCOMPARE(countText(), QStringLiteral("ports: 2, devices: 0"));

    // The top item cannot be removed.
    select(top());
    QVERIFY(!action("actionRemove")->isEnabled());
    // Calls the command directly, past the disabled action, since the command has to refuse the
    // top item by itself.
    m_window->deleteItem();
    QCOMPARE(top()->childCount(), 2);
}

void tst_MainWindow::addsDevicesFromTemplateDialog()
{
    loadSample();
    select(item("Port_1"));
    // Stands for the user ticking two templates in the dialog and pressing OK. The rows are found
    // by the template's name, as their order is the program's business.
    m_user->onExec = [](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>();
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString name = table->item(row, 0)->text();
            if (name == "Toron-C" || name == "General")
                table->item(row, 0)->setCheckState(Qt::Checked);
        }
        return int(QDialog::Accepted);
    };
    action("actionAdd")->trigger();

    QCOMPARE(m_user->executed, QStringList { "DeviceAddDialog" });
    // Each new device was current in turn, so its label was drawn: name and a blank.
    QCOMPARE(childTexts(item("Port_1")), QStringList({ "General_{0}", "General_{0}_1 ", "Toron-C_{0} " }));
    // The last device added is the current one, and item() finds it in spite of the blank at the
    // end of its label.
    QCOMPARE(tree()->currentItem(), item("Port_1/Toron-C_{0}"));
    QVERIFY(qobject_cast<Toron2Widget *>(currentPage()));
    // Three devices from the sample and two new ones. The second General at the address 0 got "_1"
    // added to its name.
    QCOMPARE(countText(), QStringLiteral("ports: 2, devices: 5"));
    QVERIFY(m_window->isWindowModified());
}

void tst_MainWindow::valueTypedBackLeavesTheConfigurationUnmodified_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("typedBack");

    // The second value is what the sample holds: the device has the polling address 0.
    QTest::newRow("the polling address") << "spnPollingAddress" << "9" << "0";
    // The configuration holds no message, so going back means to empty the field.
    QTest::newRow("the message") << "txtMessage" << "X" << QString();
}

// A value typed over and brought back by hand to what the configuration
// holds: the window is modified meanwhile, and then no longer - closing
// asks nothing to save.
void tst_MainWindow::valueTypedBackLeavesTheConfigurationUnmodified()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, typedBack);

    loadSample();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    select(item("Port_1/General_{0}"));
    // Looked up as a plain QWidget, because one row uses a spin box and the other a line edit.
    auto *widget = currentPage()->findChild<QWidget *>(field);
    QVERIFY(widget);
    const auto typeOver = [widget](const QString &text) {
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        // Typing an empty text sends no key and would leave the selected text in place, so it has
        // to be deleted.
        if (text.isEmpty())
            QTest::keyClick(widget, Qt::Key_Backspace);
        else
            QTest::keyClicks(widget, text);
        // Leaving the field ends the entry; until then the program may not have taken the value
        // over.
        QTest::keyClick(widget, Qt::Key_Tab);
    };

    typeOver(typed);
    QVERIFY(m_window->isWindowModified());
    typeOver(typedBack);
    // The mark depends on the comparison with the configuration and not on the fact that something
    // was typed.
    QVERIFY(!m_window->isWindowModified());
    QVERIFY(!item("Port_1/General_{0}")->text(0).contains('*'));
}

void tst_MainWindow::addWithoutNewNodeStillMarksModified()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    select(item("Port_1"));
    action("actionAdd")->trigger(); // the template dialog is cancelled
    // No device was added, and still the window is modified and the backup written: both happen
    // for the command itself, whatever comes out of the dialog.
    QCOMPARE(item("Port_1")->childCount(), 1);
    QVERIFY(m_window->isWindowModified());
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);
}

void tst_MainWindow::removingPortRemovesDevicesAndPages()
{
    loadSample();
    select(item("Port_0"));
    const QPointer<QWidget> portPage = currentPage();
    // The other device of the port has no page.
    select(item("Port_0/Toron-C_{TT1}"));
    const QPointer<QWidget> toronEditor = currentPage();
    // Opens the pages of the nodes of the other port too, so that the removal has to pick its own
    // pages out of several.
    for (const char *path : { "Port_0/Mystery_{2}", "Port_1", "Port_1/General_{0}" })
        select(item(path));
    // QPointers on the objects of the tree show that the devices and the port are deleted and not
    // merely taken out of the view.
    QPointer<Device> toron = device("Port_0/Toron-C_{TT1}");
    QPointer<Device> mystery = device("Port_0/Mystery_{2}");
    QPointer<Port> port = m_window->portByName("Port_0");

    select(item("Port_0"));
    action("actionRemove")->trigger();

    QCOMPARE(childTexts(top()), QStringList { "Port_1" });
    // Both the port's own page and the editor of its device have to go. A page left behind would
    // refer to a deleted object.
    QVERIFY(portPage.isNull() && toronEditor.isNull());
    QVERIFY(toron.isNull() && mystery.isNull() && port.isNull());
    QCOMPARE(countText(), QStringLiteral("ports: 1, devices: 1"));
    QVERIFY(m_window->isWindowModified());

    // Second part: a single device is removed, and its port stays.
    QPointer<Device> general = device("Port_1/General_{0}");
    select(item("Port_1/General_{0}"));
    const QPointer<QWidget> generalEditor = currentPage();
    action("actionRemove")->trigger();
    QVERIFY(general.isNull() && generalEditor.isNull());
    // After the removal the port of the device is current and its page in front, so the stack does
    // not show a page whose device is gone.
    QCOMPARE(tree()->currentItem(), item("Port_1"));
    QVERIFY(qobject_cast<RTUPortEditor *>(currentPage()));
    QCOMPARE(item("Port_1")->childCount(), 0);
    QCOMPARE(countText(), QStringLiteral("ports: 1, devices: 0"));
}

void tst_MainWindow::removeRefusedWhilePolledOrArchived_data()
{
    // 0x10 stands for polled, 0x40 for archived. A port is as busy as one of its devices, so its
    // node is tested with the same bits.
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("node");

    QTest::newRow("polled device") << 0x10 << "Port_0/Toron-C_{TT1}";
    QTest::newRow("port of a polled device") << 0x10 << "Port_0";
    QTest::newRow("archived device") << 0x40 << "Port_0/Toron-C_{TT1}";
    QTest::newRow("port of an archived device") << 0x40 << "Port_0";
}

void tst_MainWindow::removeRefusedWhilePolledOrArchived()
{
    QFETCH(int, bit);
    QFETCH(QString, node);

    loadSample();
    // The bit is set directly, so no line and no archive is needed. It happens before the
    // selection, as the action's state is worked out when the node becomes current.
    device("Port_0/Toron-C_{TT1}")->m_tagState |= bit;
    select(item(node));
    QVERIFY(!action("actionRemove")->isEnabled());
    // The command has to refuse as well, and not only its action be disabled.
    m_window->deleteItem();
    QVERIFY(item(node));
    QCOMPARE(countText(), QStringLiteral("ports: 2, devices: 3"));

    device("Port_0/Toron-C_{TT1}")->m_tagState &= ~bit;
    // The node is already current, and selecting it once more would change nothing. The way over
    // the top item makes the action follow the cleared bit.
    select(top());
    select(item(node));
    QVERIFY(action("actionRemove")->isEnabled());
}

// A close request reaches the window while an editor's device operation
// runs (the window manager's close is no input that waits for the
// operation): the window opens no box, which would hold the operation, and
// changes nothing; the status line says that it closes once the operation
// has ended, and then it asks as usual.
void tst_MainWindow::closeWaitsForTheOperation()
{
    loadSample();
    m_window->show();
    QPointer<Device> general = device("Port_1/General_{0}");
    select(item("Port_1/General_{0}"));
    auto *editor = qobject_cast<DeviceWidget *>(currentPage());
    QVERIFY(editor);
    QSignalSpy closing(m_window.get(), &MainWindow::closeApplication);
    // Begins an operation as the editor does for a Check, without sending anything, so the test
    // decides when it ends.
    QVERIFY(editor->initProgressBar("Check", 1));

    // close() returns false because the window refuses the request for now. Pages, devices and the
    // program's closing signal have to be untouched, as the next checks show.
    QVERIFY(!m_window->close());
    QVERIFY(m_user->messages.isEmpty());
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("The window closes when the running device operation has finished."));
    QVERIFY(general);
    QCOMPARE(currentPage(), editor);
    QCOMPARE(closing.count(), 0);
    QVERIFY(m_window->isVisible());

    // Ends the operation. The postponed request is carried out from the event loop, hence the
    // waiting comparison for the question.
    editor->showFinalMessage(1);
    // The user answers the usual question with Cancel.
    QTRY_COMPARE(m_user->texts(), QStringList { "Are you sure you want to exit the application ?" });
    QVERIFY(m_window->isVisible());
    // The notice about the waiting close must not remain once the question has been answered.
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
}

void tst_MainWindow::inputDuringAnOperationWaits_data()
{
    // "node" is what the user puts in front first, "button" an object to click if there is one,
    // otherwise the key is pressed. "effect" names the way in which happened() recognises that the
    // command ran.
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("effect");

    // The modifiers are passed as int, the type of the column, and turned back into Qt's type
    // where the key is sent.
    const int none = Qt::NoModifier;
    const int control = Qt::ControlModifier;
    const int controlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("factory identity, Ctrl+Shift+F")
            << "device" << int(Qt::Key_F) << controlShift << QString() << "dialog";
    QTest::newRow("new, Ctrl+N") << "device" << int(Qt::Key_N) << control << QString() << "box";
    QTest::newRow("open, Ctrl+O") << "device" << int(Qt::Key_O) << control << QString() << "box";
    QTest::newRow("save, Ctrl+S") << "device" << int(Qt::Key_S) << control << QString() << "box";
    QTest::newRow("save as, Ctrl+Shift+S") << "device" << int(Qt::Key_S) << controlShift << QString() << "file";
    QTest::newRow("find, Ctrl+F") << "device" << int(Qt::Key_F) << control << QString() << "dialog";
    QTest::newRow("test, Ctrl+T") << "device" << int(Qt::Key_T) << control << QString() << "dialog";
    QTest::newRow("help, F1") << "device" << int(Qt::Key_F1) << none << QString() << "dialog";
    QTest::newRow("settings, its tool button") << "device" << 0 << none << "actionSettings" << "dialog";
    QTest::newRow("add a device, Ins") << "port" << int(Qt::Key_Insert) << none << QString() << "dialog";
    QTest::newRow("add a port, Ins") << "top" << int(Qt::Key_Insert) << none << QString() << "ports";
    QTest::newRow("remove another device, Del") << "other device" << int(Qt::Key_Delete) << none << QString()
                                                << "devices";
    QTest::newRow("another device's Check") << "other device" << 0 << none << "btnCheck" << "device";
    QTest::newRow("another device's check by tag, no tag given")
            << "other device" << 0 << none << "btnCheckByTag" << "box";
    QTest::newRow("the read's own check by tag, no tag given") << "device" << 0 << none << "btnCheckByTag" << "box";
    QTest::newRow("the port page's Check") << "port" << 0 << none << "b_check" << "port";
    QTest::newRow("another device's tag field, its context menu")
            << "other device" << int(Qt::Key_Menu) << none << "txtTag" << "menu";
}

// While the editor reads the device's configuration, the user gives the
// window a key of a command, or clicks a button of the page in front or
// asks for a field's context menu - after putting another node in front
// with a click in the tree, for the nodes "port", "top" and "other device".
// It all comes between two exchanges of the read, through the window
// system's path. Nothing of it runs inside the read: the read's commands go
// out as they would have, nothing between them, and no dialog, box or menu
// opens over it. Once the read has ended it runs, in the order given.
void tst_MainWindow::inputDuringAnOperationWaits()
{
    QFETCH(QString, node);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    QFETCH(QString, effect);

    FieldSim sim;
    // Two devices with different numbers, so that the address of a request tells which of them was
    // meant.
    openOnLine(sim, R"({"devices": [{"polling_address": 0, "tag": "FT1", "manufacturer_code": "0xE0",
                                     "device_type_code": "0x91", "device_id": "12 34 56"},
                                    {"polling_address": 1, "tag": "FT2", "manufacturer_code": "0xE0",
                                     "device_type_code": "0x91", "device_id": "12 34 57"}]})");
    QVERIFY(!QTest::currentTestFailed());
    // Events given to the QWindow take the same path as those of the window system. Sent to a
    // widget, they would go around the place where input is held back.
    QWindow *window = m_window->windowHandle();
    // The nodes that need a click in the tree. "device" is not among them, as its editor is in
    // front anyway.
    const QMap<QString, QTreeWidgetItem *> fronts {
        { "port", item("Port_0") }, { "top", top() }, { "other device", item("Port_0/General_{1}") }
    };
    QTreeWidgetItem *deviceItem = item("Port_0/General_{0}");
    // Where the user clicks: the node in the tree, then the button of the
    // page it puts in front, or of the tool bar.
    QPoint nodePoint;
    QPoint buttonPoint;
    if (fronts.contains(node)) {
        QTreeWidget *tree = m_window->findChild<QTreeWidget *>("treeWidget");
        // The rectangle of an item is relative to the tree's viewport, whereas the click needs a
        // point in the window.
        nodePoint = tree->viewport()->mapTo(m_window.get(), tree->visualItemRect(fronts.value(node)).center());
    }
    // Puts the target page in front for a moment, so that the place of its button can be measured
    // before the read begins.
    select(fronts.value(node, deviceItem));
    if (button.startsWith("action")) {
        QWidget *tool = m_window->findChild<QToolBar *>()->widgetForAction(action(qPrintable(button)));
        buttonPoint = tool->mapTo(m_window.get(), tool->rect().center());
    } else if (!button.isEmpty()) {
        // Gives the page time to be laid out; before that the position of the button would not be
        // its final one.
        QTest::qWait(100);
        auto *pressed = currentPage()->findChild<QWidget *>(button);
        QVERIFY(pressed && pressed->isVisible());
        buttonPoint = pressed->mapTo(m_window.get(), pressed->rect().center());
    }
    // Back to the device whose configuration will be read.
    select(deviceItem);
    auto *editor = qobject_cast<DeviceWidget *>(currentPage());
    QVERIFY(editor);
    identify(editor);
    // No tag given for a check by tag.
    editor->findChild<QLineEdit *>("txtTag")->clear();
    auto *read = editor->findChild<QPushButton *>("btnReadCfgFromDevice");
    const auto commandsSent = [&sim] {
        QList<int> commands;
        for (const fieldsim::Request &request : sim.requestFrames())
            commands.append(request.command);
        return commands;
    };
    sim.clearRequests();
    // An undisturbed read first. Its commands are the pattern that the disturbed one has to repeat
    // exactly.
    read->click();
    const QList<int> readCommands = commandsSent();
    // The input comes at the second step, so the read has to be longer than that for the input to
    // fall between two exchanges.
    QVERIFY(readCommands.size() > 2);
    const QByteArray readDevice = sim.requestFrames().first().deviceAddress();
    sim.clearRequests();

    AppSettings::instance()->factoryGuard = QStringLiteral("A55A0FF0");
    const auto forgetGuard = qScopeGuard([] { AppSettings::instance()->factoryGuard.clear(); });
    // Marks the window as modified so that the save command is enabled and a new tree or another
    // file leads to a question. updateActions() is needed because setting the mark directly does
    // not refresh the actions.
    m_window->setWindowModified(true);
    m_window->updateActions();
    bool menuShown = false;
    // Tells whether the effect of the input can be seen yet. It is used twice: during the read,
    // where it must be false, and after it, where it has to become true.
    const auto happened = [&] {
        if (effect == "dialog")
            return !m_user->executed.isEmpty();
        if (effect == "box")
            return !m_user->messages.isEmpty();
        if (effect == "file")
            return !m_user->captions.isEmpty();
        // The line starts with one port and two devices, so a port added makes 2 and 2, a device
        // removed 1 and 1.
        if (effect == "ports")
            return countText() == QStringLiteral("ports: 2, devices: 2");
        if (effect == "devices")
            return countText() == QStringLiteral("ports: 1, devices: 1");
        // Any request to an address other than that of the device being read, which can only come
        // from the other device's button.
        if (effect == "device")
            return !sim.requestFrames().isEmpty() && sim.requestFrames().last().deviceAddress() != readDevice;
        if (effect == "port") {
            const auto *result = currentPage()->findChild<QLabel *>("resultLabel");
            return result && result->text().contains("Success");
        }
        return menuShown;
    };
    // A menu that opens is seen, and closed after a while.
    QTimer closingMenus;
    // An open menu takes the input until it is closed and would stop the test. The timer notes
    // that one was seen, which is the effect of that row, and closes it.
    connect(&closingMenus, &QTimer::timeout, &closingMenus, [&menuShown] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            menuShown = true;
            menu->close();
        }
    });
    closingMenus.start(100);

    // The test's hands on the read, for this row only.
    QObject watching;
    int steps = 0;
    // Starts as true, so a read that never reports its end fails the check instead of passing
    // unseen.
    bool happenedDuringRead = true;
    QList<int> commandsDuringRead;
    QWidget *pageDuringRead = nullptr;
    // Takes the state at the moment the read reports its end, before the held input is let
    // through. The object "watching" is the context, so the connection ends with the row.
    connect(editor, &DeviceWidget::show_final_message, &watching, [&] {
        happenedDuringRead = happened();
        commandsDuringRead = commandsSent();
        pageDuringRead = currentPage();
    });
    connect(editor, &DeviceWidget::next_step, &watching, [&] {
        // Only the second step sends the input. At the first the read would hardly have begun, and
        // at later ones it would be sent again.
        if (++steps != 2)
            return;
        // The click in the tree comes before the key or the button, as that input is meant for the
        // page the click puts in front.
        if (fronts.contains(node))
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, nodePoint);
        if (key == Qt::Key_Menu)
            QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, buttonPoint);
        else if (!button.isEmpty())
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, buttonPoint);
        else
            QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    // The same read as the one measured above, now with the input in the middle.
    read->click();

    QVERIFY(steps > 2);
    QVERIFY(!happenedDuringRead);
    // The same commands in the same order: nothing was added, left out or repeated because of the
    // input.
    QCOMPARE(commandsDuringRead, readCommands);
    // The tree was clicked during the read in several rows, and still the page in front may not
    // change before the read is over.
    QCOMPARE(pageDuringRead, editor);
    QVERIFY2(editor->findChild<StatusWidget *>()->lbError->text().contains("completed successfully"),
             qPrintable(editor->findChild<StatusWidget *>()->lbError->text()));
    // The held input is not lost: it takes effect once the event loop runs again.
    QTRY_VERIFY(happened());
}

void tst_MainWindow::leavingReleasesFixedLoops_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("way");
    // The number of message boxes expected. Closing shows its usual exit question, the other ways
    // none.
    QTest::addColumn<int>("boxes");

    QTest::newRow("closing, a device with an editor") << "General" << "close" << 1;
    QTest::newRow("closing, a device without an editor") << "Mystery" << "close" << 1;
    QTest::newRow("another page in front of the editor") << "General" << "leave" << 0;
    QTest::newRow("removing a device with an editor") << "General" << "remove" << 0;
    QTest::newRow("removing a device without an editor") << "Mystery" << "remove" << 0;
}

// A loop fixed from anywhere (here as the command page fixes it) is let go
// when the user leaves its device's editor, removes the device or closes the
// program, whether the device has an editor or not.
void tst_MainWindow::leavingReleasesFixedLoops()
{
    QFETCH(QString, templateName);
    QFETCH(QString, way);
    QFETCH(int, boxes);

    FieldSim sim;
    sim.setQuiet(true);
    QVERIFY2(sim.start(QStringLiteral(R"({"pacing": false, "devices": [{"polling_address": 0}]})")),
             qPrintable(sim.errorString()));
    writeConfig("a.cfg",
                { { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Port_0", sim.slavePath(),
                                                                            { deviceRecord(templateName, 0) }) } } } } });
    startWith("a.cfg");
    m_window = openWindow();
    // Taken from the port's list, not from an editor: at this point no editor exists for the
    // device.
    Device *fixed = m_window->ports().first()->devices().first();
    QVERIFY(fixed->checkHartDevice(QString(), QString(), false));
    // The float 12.0 in big-endian form. The simulated device confirms below that its loop stands
    // at 12 mA.
    QByteArray request = QByteArray::fromHex("41400000");
    QByteArray answer;
    QCOMPARE(fixed->write(QStringLiteral("set fixed current"), 40, request, answer), 1);
    QCOMPARE(sim.device(0).value("fixed_current").toDouble(), 12.0);
    // From here on only the release may be sent, and the list is checked for exactly that.
    sim.clearRequests();

    if (way == "close") {
        // An editor is made when its device is first shown.
        select(item("Port_0/" + fixed->m_name));
        // Confirms the precondition of the two rows: General has an editor, the unknown template
        // has none.
        QCOMPARE(qobject_cast<MainDeviceWidget *>(currentPage()) != nullptr, templateName == "General");
        m_user->answers = { QMessageBox::Yes };
        QVERIFY(m_window->close());
    } else if (way == "leave") {
        select(item("Port_0/" + fixed->m_name));
        QVERIFY(qobject_cast<DefaultDeviceWidget *>(currentPage()));
        // Showing the editor must not release the loop; leaving it is what does.
        QVERIFY(sim.device(0).contains("fixed_current"));
        select(top());
    } else {
        select(item("Port_0/" + fixed->m_name));
        QVERIFY(sim.device(0).contains("fixed_current"));
        m_window->deleteItem();
        // The port stays and its list of devices is empty, so the release went out before the
        // device was deleted.
        QVERIFY(m_window->ports().first()->devices().isEmpty());
    }

    QVERIFY(!sim.device(0).contains("fixed_current"));
    const QList<fieldsim::Request> sent = sim.requestFrames();
    // One request, command 40 with four zero bytes. The current 0 tells the device to leave the
    // fixed current mode.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().command, 40);
    QCOMPARE(sent.first().data, QByteArray(4, '\0'));
    QCOMPARE(m_user->messages.size(), boxes);
    // Destroys the window while the simulator still exists. cleanup() would do it only after the
    // simulator, a local object, is gone.
    m_window.reset();
}

// The Brisa-1C of the example devices in a metrology procedure, opened by
// its start button and the access code 1234, with the loop fixed at 4 mA
// for the current trim. With polled, the generic device on the same line
// is polled at 1 s from its own editor, and from then on every poll is
// answered slowly: a poll holds the line whenever the Brisa-1C's editor
// asks for it.
void tst_MainWindow::startProcedure(FieldSim &sim, const char *startButton, bool polled, QPointer<QWidget> *editor)
{
    sim.setQuiet(true);
    // The path of the device file comes from the build as a macro, so the test uses the same
    // devices as the simulator's example.
    QVERIFY2(sim.start(QStringLiteral(FIELDSIM_DEVICES)), qPrintable(sim.errorString()));
    // The file's devices answer at once.
    sim.setPacing(false);
    // Kept in a variable because the byte time-out is added before the record goes into the
    // configuration; the slow answers need it.
    QJsonObject port = portRecord("Port_0", sim.slavePath(),
                                  { deviceRecord("General", 0), deviceRecord("Brisa-1C", 2) });
    port.insert("byte_timeout", SlowPollByteTimeoutMs);
    writeConfig("a.cfg", { { "srv", QJsonObject { { "ports", QJsonArray { port } } } } });
    startWith("a.cfg");
    m_window = openWindow();

    // The polling starts before the other editor opens, with normal answers at first, so the
    // preparation of the procedure is not slowed down.
    if (polled) {
        const QPointer<QWidget> poller = showEditor("Port_0/General_{0}");
        markIdentified(poller, "Port_0/General_{0}");
        pressStart(poller);
    }
    *editor = showEditor("Port_0/Brisa-1C_{2}");
    QVERIFY(qobject_cast<Brisa1Widget *>(*editor));
    markIdentified(*editor, "Port_0/Brisa-1C_{2}");
    (*editor)->findChild<QPushButton *>(startButton)->click();
    (*editor)->findChild<QDoubleSpinBox *>("dspnAdjustCode")->setValue(1234);
    (*editor)->findChild<QPushButton *>("btnCheckCode")->click();
    // A page beyond the first two means that the access code was accepted. A failure here leaves
    // the helper, and the caller checks for it.
    QVERIFY((*editor)->findChild<QStackedWidget *>("stackedWidgetAdjust")->currentIndex() > 1);
    // Only the current trim fixes the loop, so the later end of the procedure has a second command
    // just for it.
    if (qstrcmp(startButton, "btnStartAdjust") == 0) {
        (*editor)->findChild<QPushButton *>("btnSet4mA")->click();
        QCOMPARE(sim.device(2).value("fixed_current").toDouble(), 4.0);
    }
    // Messages from opening the procedure are of no interest to the callers, which count the boxes
    // at its end.
    m_user->messages.clear();
    // The slow answers are switched on last, when nothing more has to be prepared on the line.
    if (polled)
        sim.injectFault(0, slowPollAnswer(), 1000);
    sim.clearRequests();
    // With polling on, waits until a new poll has been sent, so that the line is busy when the
    // caller goes on. Without polling the condition is true at once.
    QTRY_VERIFY_WITH_TIMEOUT(!polled || !sim.requestFrames().isEmpty(), 10000);
}

void tst_MainWindow::procedureEndsBeforeTheEditorGoes_data()
{
    // "end" lists the commands the device must have received before its editor is gone, in their
    // order.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("startButton");
    QTest::addColumn<bool>("polled");
    QTest::addColumn<bool>("answering");
    QTest::addColumn<QList<int>>("end");

    const QByteArray trim("btnStartAdjust");
    // First the end of the procedure, then the release of the loop.
    const QList<int> trimEnd { 170, 40 };
    QTest::newRow("device removed, current trim") << "device" << trim << true << true << trimEnd;
    // This procedure does not fix the loop, so the one command is enough.
    QTest::newRow("device removed, sensor parameters")
            << "device" << QByteArray("btnStartSensorParam") << true << true << QList<int> { 170 };
    QTest::newRow("device removed, nothing polled") << "device" << trim << false << true << trimEnd;
    // A port whose device is polled cannot be removed.
    QTest::newRow("port removed, current trim") << "port" << trim << false << true << trimEnd;
    QTest::newRow("new tree, current trim") << "new tree" << trim << true << true << trimEnd;
    QTest::newRow("another configuration opened, current trim") << "open" << trim << true << true << trimEnd;
    QTest::newRow("window closed, current trim") << "close" << trim << true << true << trimEnd;
    QTest::newRow("device removed, the device no longer answers") << "device" << trim << true << false << trimEnd;
    QTest::newRow("new tree, the device no longer answers") << "new tree" << trim << true << false << trimEnd;
    QTest::newRow("another configuration opened, the device no longer answers")
            << "open" << trim << true << false << trimEnd;
}

// A device in a metrology procedure goes with its editor - removed, with
// its port, with the tree, with the window - while another device of its
// line is polled: before the editor goes, the device has been sent the
// procedure's end, the completion code 0 (command 170) and then, for the
// trim, the release of its loop (command 40 with 0), each behind the poll
// that held the line. A device that does not answer them is named: the user
// is told in one box that it was left in metrology mode with its loop fixed,
// and the device goes all the same.
void tst_MainWindow::procedureEndsBeforeTheEditorGoes()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, startButton);
    QFETCH(bool, polled);
    QFETCH(bool, answering);
    QFETCH(QList<int>, end);

    FieldSim sim;
    QPointer<QWidget> editor;
    // A failure inside leaves the editor unusable, hence the check right after the call.
    startProcedure(sim, startButton.constData(), polled, &editor);
    if (QTest::currentTestFailed())
        return;
    const QPointer<Device> brisa = device("Port_0/Brisa-1C_{2}");
    // Read now, as the device no longer exists when the message with its name is compared.
    const QString name = brisa->fullName();
    // From now on the device keeps silent, so both commands of the end stay without an answer.
    if (!answering)
        sim.injectFault(2, QJsonObject { { "no_reply", true } }, 100);
    // Filled when the editor is destroyed. Requests sent later are not in it, which is how the
    // order "first the device, then the editor" is proved.
    QList<fieldsim::Request> sentBefore;
    const QObject watcher;
    connect(editor, &QObject::destroyed, &watcher, [&] {
        for (const fieldsim::Request &request : sim.requestFrames()) {
            // Picks the requests of this device by the end of its long address; the polls of the
            // other device on the line are left out.
            if (request.address.endsWith(QByteArray::fromHex("003001")))
                sentBefore.append(request);
        }
    });
    // Asked whether to save the modified configuration, the user says no.
    const bool modified = m_window->isWindowModified();
    // The preparation may have modified the window. Then the question about saving comes, and No
    // lets the removal or the closing go on.
    if (modified)
        m_user->answers = { QMessageBox::No };

    if (way == "device") {
        action("actionRemove")->trigger();
    } else if (way == "port") {
        select(item("Port_0"));
        action("actionRemove")->trigger();
    } else if (way == "new tree") {
        action("actionNew")->trigger();
    } else if (way == "open") {
        // Any configuration that loads will do, since opening it is what removes the old tree.
        const QJsonArray ports { portRecord("Line_A", "/dev/ttyTESSEL3", {}) };
        writeConfig("b.cfg", { { "srv", QJsonObject { { "ports", ports } } } });
        m_user->fileNames = { cfgPath("b.cfg") };
        action("actionOpen")->trigger();
    } else {
        // An unmodified window asks whether to exit instead, and this question needs a Yes.
        if (!modified)
            m_user->answers = { QMessageBox::Yes };
        QVERIFY(m_window->close());
        m_window.reset();
    }

    QVERIFY(!editor);
    QVERIFY(!brisa);
    QList<int> commands;
    for (const fieldsim::Request &request : std::as_const(sentBefore)) {
        commands.append(request.command);
        // Both commands carry four zero bytes: as the completion code 0 and as the current 0.
        QCOMPARE(request.data, QByteArray(4, '\0'));
    }
    // A device that did not answer may be asked for its loop once more as
    // the editor goes.
    QCOMPARE(answering ? commands : commands.mid(0, end.size()), end);
    QStringList told;
    int otherNotices = 0;
    // Sorts the boxes: those titled "Adjustment" belong to the procedure, and other boxes with a
    // single OK count as additional notices, of which there must be none. Questions such as the
    // one about saving are ignored.
    for (const FakeUserDialogs::Message &message : std::as_const(m_user->messages)) {
        if (message.title == QLatin1String("Adjustment"))
            told.append(message.text);
        else if (message.buttons == QMessageBox::Ok)
            ++otherNotices;
    }
    const QString left = QStringLiteral("The device %1 did not confirm the end of its metrology procedure: "
                                        "the instrument was left in metrology mode.")
                                 .arg(name);
    // One box says it all: the procedure left, the loop that stays fixed,
    // and why.
    QCOMPARE(otherNotices, 0);
    if (answering) {
        QCOMPARE(told, QStringList());
    } else {
        // The blank line after the first sentence separates the procedure from the loop. 4.000 mA
        // is the current that startProcedure() fixed.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(left + "\n\n"), qPrintable(told.first()));
        QVERIFY2(told.first().contains(QStringLiteral("is still fixed at 4.000 mA")), qPrintable(told.first()));
    }
}

void tst_MainWindow::foundDevicesJoinPortOfTheirSerialDevice()
{
    loadSample();
    // A port named like the new serial device, but using another one.
    m_window->portByName("Port_1")->setName("/dev/ttyTESSEL5");
    select(item("Port_0"));
    // The keys are those a search result carries. The serial device is the one of Port_0, so this
    // find belongs there.
    const QVariantMap onKnownPort { { "port", "/dev/ttyTESSEL0" }, { "polling_address", 3 },
                                    { "address", QByteArray::fromHex("2091000003") }, { "template", "General" },
                                    { "tag", "PT9" }, { "descriptor", "pump" }, { "date", QDate(2020, 5, 4) } };
    // A copy that differs in the line and the tag, so the two finds end up in different ports.
    QVariantMap onNewPort = onKnownPort;
    onNewPort.insert("port", "/dev/ttyTESSEL5");
    onNewPort.insert("tag", "PT10");

    m_window->addFoundDevices({ onKnownPort, onNewPort });

    // Joined by the serial device, at the end of the port's list and named after its tag.
    QCOMPARE(childTexts(item("Port_0")), QStringList({ "Toron-C_{TT1}", "Mystery_{2}", "General_{PT9}" }));
    Device *found = device("Port_0/General_{PT9}");
    QCOMPARE(found->address(), 3);
    // The address has to arrive in both places: in the device itself and in its stored values.
    QCOMPARE(found->getDeviceInfo("polling_address").toInt(), 3);
    QCOMPARE(found->getDeviceInfo("address").toByteArray(), QByteArray::fromHex("2091000003"));
    QCOMPARE(found->getDeviceInfo("descriptor").toString(), QStringLiteral("pump"));
    QCOMPARE(found->getDeviceInfo("date").toDate(), QDate(2020, 5, 4));

    Port *newPort = m_window->portBySerialName("/dev/ttyTESSEL5");
    QVERIFY(newPort);
    // The name the new port would get is held by the renamed Port_1, so it must be given another
    // one.
    QVERIFY(newPort->m_name != "/dev/ttyTESSEL5");
    QCOMPARE(newPort->devices().size(), 1);
    // The port that merely had the fitting name keeps its line and gets no device.
    QCOMPARE(m_window->portByName("/dev/ttyTESSEL5")->serialName(), QStringLiteral("/dev/ttyTESSEL1"));
    // Two found: the item current before stays current.
    QCOMPARE(tree()->currentItem(), item("Port_0"));
    QCOMPARE(countText(), QStringLiteral("ports: 3, devices: 5"));
    QVERIFY(m_window->isWindowModified());

    // One found, on a serial device no port uses: a port named after it.
    QVariantMap single = onKnownPort;
    single.insert("port", "/dev/ttyTESSEL7");
    // With a single find the new device becomes the current item, unlike with several.
    m_window->addFoundDevices({ single });
    Port *port7 = m_window->portBySerialName("/dev/ttyTESSEL7");
    QCOMPARE(port7->m_name, QStringLiteral("/dev/ttyTESSEL7"));
    QCOMPARE(port7->devices().size(), 1);
    QCOMPARE(tree()->currentItem()->data(0, Qt::UserRole).value<ServerItem *>(), port7->devices().first());
}

// The search offers no line that a polled device holds open; the ticked
// finds join the tree once: a second OK adds nothing, nor does a device that
// is found again.
void tst_MainWindow::findAddsTickedDevicesOnce()
{
    FieldSim sim;
    sim.setQuiet(true);
    QVERIFY2(sim.start(QStringLiteral(R"({"pacing": false, "devices": [
        {"polling_address": 1, "manufacturer_code": "0xE0", "device_type_code": "0x91", "device_id": "00 01 01",
         "tag": "TT9"},
        {"polling_address": 2, "manufacturer_code": "0x3A", "device_type_code": "0x05", "device_id": "00 01 02"}]})")),
             qPrintable(sim.errorString()));
    loadSample();
    Device *polled = device("Port_0/Toron-C_{TT1}");
    // The polled device stands in Port_0, so its line /dev/ttyTESSEL0 counts as busy.
    polled->m_tagState |= Device::StatePolled;
    // Replaces the list of the machine's serial devices, so row 0 of the dialog is the busy line
    // and row 1 the simulator.
    FindDeviceDialog::instance(m_window.get())->setSerialDevices({ "/dev/ttyTESSEL0", sim.slavePath() });

    bool scan = true;
    // Starts as true, so that a dialog that was never opened fails the check.
    bool busyOffered = true;
    // Used for all three openings of the dialog. With scan off it only presses OK, as a user would
    // who opens it again.
    m_user->onExec = [&scan, &busyOffered](QDialog *dialog) {
        auto *ports = dialog->findChild<QListWidget *>("lstPorts");
        busyOffered = ports->item(0)->flags() & Qt::ItemIsSelectable;
        if (scan) {
            ports->item(1)->setSelected(true);
            // A short wait and the last address 3 keep the search brief: the addresses without a
            // device cost one time-out each, and the devices stand at 1 and 2.
            dialog->findChild<QSpinBox *>("spnResponseTimeout")->setValue(40);
            dialog->findChild<QSpinBox *>("spnAddrTo")->setValue(3);
            dialog->findChild<QPushButton *>("btnStart")->click();
            auto *table = dialog->findChild<QTableWidget *>("tableWidget");
            for (int row = 0; row < table->rowCount(); ++row)
                table->item(row, 0)->setCheckState(Qt::Checked);
        }
        return int(QDialog::Accepted);
    };
    action("actionFind")->trigger();

    QVERIFY(!busyOffered);
    Port *port = m_window->portBySerialName(sim.slavePath());
    QVERIFY(port);
    QCOMPARE(port->devices().size(), 2);
    // The type codes of the first device lead to the template Toron-C; the second has a type that
    // is not known and gets General.
    QCOMPARE(port->devices().at(0)->deviceTemplateName(), QStringLiteral("Toron-C"));
    QCOMPARE(port->devices().at(0)->getDeviceInfo("tag").toString(), QStringLiteral("TT9"));
    QCOMPARE(port->devices().at(1)->deviceTemplateName(), QStringLiteral("General"));
    QCOMPARE(port->devices().at(1)->address(), 2);
    QCOMPARE(countText(), QStringLiteral("ports: 3, devices: 5"));

    // OK without a search: the finds of the first time must not be added again.
    scan = false;
    action("actionFind")->trigger();
    QCOMPARE(countText(), QStringLiteral("ports: 3, devices: 5"));

    // A new search finds the same two devices, which are recognised as being in the tree.
    scan = true;
    action("actionFind")->trigger();
    QCOMPARE(countText(), QStringLiteral("ports: 3, devices: 5"));
    QCOMPARE(m_user->executed, QStringList({ "FindDeviceDialog", "FindDeviceDialog", "FindDeviceDialog" }));
    polled->m_tagState &= ~Device::StatePolled;
}

// ------------------------------------------------------ configuration files

void tst_MainWindow::damagedConfigurationIsKeptAside_data()
{
    // The reason is the part of the message after the file name. For broken JSON it includes the
    // text of Qt's parser.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("olderCopy");

    QTest::newRow("truncated") << QByteArray(R"({"srv": {"ports": [{"name": "Port_0", "ser)")
                               << "the file is not a JSON document (unterminated string)" << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a configuration")
                             << "the file is not a JSON document (illegal value)" << false;
    // Correct JSON, but no object, so there is nowhere to look for ports.
    QTest::newRow("no object") << QByteArray("[1, 2]") << "the file holds no ports" << false;
    // With an older copy in place the new one has to take the next free name, ".damaged.2", and
    // leave the old one alone.
    QTest::newRow("older damaged copy") << QByteArray("{") << "the file is not a JSON document (unterminated object)"
                                        << true;
}

// A configuration that does not read starts an empty tree, says why, and is
// kept aside before any save could overwrite it.
void tst_MainWindow::damagedConfigurationIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QFETCH(bool, olderCopy);

    // startup.cfg names the file that is damaged in the next line.
    startWith("a.cfg");
    writeAll(cfgPath("a.cfg"), content);
    if (olderCopy)
        writeAll(cfgPath("a.cfg.damaged"), "older");
    const QString aside = cfgPath(olderCopy ? "a.cfg.damaged.2" : "a.cfg.damaged");
    m_window = openWindow();

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_user->messages.first().text,
             QStringLiteral("Can't load the configuration from file '%1':\n%2\nThe file is kept as '%3'.")
                 .arg(cfgPath("a.cfg"), reason, aside));
    QCOMPARE(readAll(aside), content);
    // The file was renamed, not copied. A later save can therefore not write over the only copy of
    // what the user had.
    QVERIFY(!QFile::exists(cfgPath("a.cfg")));
    QCOMPARE(top()->childCount(), 0);
    // The empty tree after a failed load is not a change by the user.
    QVERIFY(!m_window->isWindowModified());

    select(top());
    action("actionAdd")->trigger();
    // Saving writes a new file under the old name, with the one port just added, and the copy
    // stays as it is.
    QVERIFY(m_window->save());
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 1);
    QCOMPARE(readAll(aside), content);
}

void tst_MainWindow::wrongShapeIsReportedAndKept_data()
{
    // The texts have "%1" for the file and "%2" for the copy. "renamed" is true where nothing
    // could be loaded; otherwise the file stays and a copy is made.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("byOpen");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("renamed");

    const QByteArray ports = R"({"srv": {"ports": {"a": 1}}})";
    const QString nothing = "Can't load the configuration from file '%1':\n"
                            "\"ports\" is not a list: no port was loaded\n"
                            "The file is kept as '%2'.";
    QTest::newRow("ports of the wrong type") << ports << false << QStringList() << nothing << true;

    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be the valid address 1, so the range has to
    // be checked on the full number. The two other bad parts are a device record and a port record
    // that are no objects.
    const QByteArray part = R"({"srv": {"ports": [
        {"name": "Port_0", "serial_name": "/dev/ttyTESSEL0",
         "devices": [5, {"name": "TT1", "template": "Toron-C", "polling_address": 4294967297}]},
        "x"]}})";
    const QString skipped = "Parts of the configuration file '%1' were skipped:\n"
                            "port Port_0: device record 1 is not an object\n"
                            "device Port_0/Toron-C_{?}: \"polling_address\" 4294967297 is not an integer from 0 "
                            "to 63: the device has no polling address\n"
                            "port record 2 is not an object\n"
                            "A copy of the file is kept as '%2'.";
    QTest::newRow("loaded in part") << part << false << QStringList { "Port_0" } << skipped << false;
    QTest::newRow("opened, loaded in part") << part << true << QStringList { "Port_0" } << skipped << false;

    // A port block copied for a second modem, its name left, and one whose
    // line another port has.
    const QByteArray copied = R"({"srv": {"ports": [
        {"name": "Modem", "serial_name": "/dev/ttyTESSEL0"},
        {"name": "Modem", "serial_name": "/dev/ttyTESSEL1"},
        {"name": "Spare", "serial_name": "/dev/ttyTESSEL0"}]}})";
    // The second port gets another name, the third keeps its name but loses its line, and all
    // three are loaded.
    QTest::newRow("ports of one name") << copied << false << QStringList { "Modem", "Modem_1", "Spare" }
                                       << "Parts of the configuration file '%1' were skipped:\n"
                                          "port record 2: the name Modem is taken by an earlier port: "
                                          "loaded as Modem_1\n"
                                          "port Spare: the serial device /dev/ttyTESSEL0 is used by port Modem: "
                                          "the port is left without a serial device; choose one on its page\n"
                                          "A copy of the file is kept as '%2'."
                                       << false;

    // The port is loaded although "app" cannot be used, so the two parts are judged separately.
    const QByteArray app = R"({"srv": {"ports": [{"name": "Port_0"}]}, "app": [1]})";
    QTest::newRow("app of the wrong type") << app << false << QStringList { "Port_0" }
                                           << "Parts of the configuration file '%1' were skipped:\n"
                                              "\"app\" is not an object: its settings were skipped\n"
                                              "A copy of the file is kept as '%2'."
                                           << false;
}

// Valid JSON of the wrong shape is a damaged configuration: the box names
// the file and what was skipped, and the file is kept aside before a save
// could overwrite it; a start that meets it again keeps no second copy.
void tst_MainWindow::wrongShapeIsReportedAndKept()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, byOpen);
    QFETCH(QStringList, ports);
    QFETCH(QString, text);
    QFETCH(bool, renamed);

    const QString name = byOpen ? "c.cfg" : "a.cfg";
    const QString file = cfgPath(name);
    const QString aside = file + ".damaged";
    // For Open a window with the sample tree exists first, and a file of another name is opened
    // into it.
    if (byOpen) {
        loadSample();
        writeAll(file, content);
        m_user->fileNames = { file };
        action("actionOpen")->trigger();
    } else {
        writeAll(file, content);
        startWith(name);
        m_window = openWindow();
    }

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().text, text.arg(file, aside));
    QCOMPARE(readAll(aside), content);
    // The original is still in place where parts of it were loaded.
    QCOMPARE(QFile::exists(file), !renamed);
    QCOMPARE(childTexts(top()), ports);

    select(top());
    action("actionAdd")->trigger();
    QVERIFY(m_window->save());
    // The ports that could be loaded and the one just added.
    QCOMPARE(portCountIn(file), int(ports.size()) + 1);
    QCOMPARE(readAll(aside), content);

    if (renamed)
        return;
    // The same file met again is reported again, with the copy it has.
    writeAll(file, content);
    // The first window is gone before the file is met a second time, as at a real restart.
    m_window.reset();
    m_user->messages.clear();
    startWith(name);
    m_window = openWindow();
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().text, text.arg(file, aside));
    // The content is the same as that of the existing copy, so the message names this copy and no
    // further one appears.
    QVERIFY(!QFile::exists(cfgPath("a.cfg.damaged.2")));
}

void tst_MainWindow::largeDamageIsReportedBriefly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");

    // A string of 10 × 1024 × 1024 digits. With its two quotes it has 10485760 + 2 = 10485762
    // characters, the number in the message, which shows the opening quote and the first 39
    // digits.
    const QByteArray huge = R"({"srv": {"ports": [{"name": "Port_0", "devices": [
        {"name": "TT1", "template": "Toron-C", "polling_address": ")"
            + QByteArray(10 * 1024 * 1024, '7') + R"("}]}]}})";
    QTest::newRow("a 10 MB polling address")
            << huge
            << "device Port_0/Toron-C_{?}: \"polling_address\" \"" + QString(39, '7')
                    + "… (10485762 characters) is not an integer from 0 to 63: the device has no polling address\n"
                      "A copy of the file is kept as '%1'.";

    // A thousand numbers in place of device records, each of them a part that is skipped. Twenty
    // are listed, so 980 remain for the last line.
    QByteArray records = "1";
    for (int i = 2; i <= 1000; ++i)
        records += ", " + QByteArray::number(i);
    QTest::newRow("1000 parts skipped")
            << R"({"srv": {"ports": [{"name": "Port_0", "devices": [)" + records + "]}]}}"
            << "port Port_0: device record 20 is not an object\n"
               "… and 980 more\n"
               "A copy of the file is kept as '%1'.";
}

// However much of the file was refused, the box quotes a refused value by
// its start and length and lists as many parts as it shows readably: the
// window comes up at once.
void tst_MainWindow::largeDamageIsReportedBriefly()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);

    // The first scripted user is destroyed before the second is made. Assigning the new one
    // directly would have both exist for a moment.
    m_user.reset();
    m_user = std::make_unique<LayoutUser>();
    writeAll(cfgPath("a.cfg"), content);
    startWith("a.cfg");
    QElapsedTimer started;
    started.start();
    m_window = openWindow();
    const qint64 elapsed = started.elapsed();

    // A limit with plenty of room for a slow machine: laying out the full text would take much
    // longer.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_user->messages.size(), 1);
    const QString text = m_user->messages.first().text;
    QVERIFY2(text.endsWith(shown.arg(cfgPath("a.cfg.damaged"))), qPrintable(text.right(300)));
    // The heading, 20 parts, the line with the number of further ones and the line about the copy
    // make 23, so 24 is just above it.
    QVERIFY2(text.split('\n').size() <= 24, qPrintable(text));
    QCOMPARE(childTexts(top()), QStringList { "Port_0" });
}

// A configuration the user may not read is reported, and neither renamed
// nor written over: the window works untitled, so a save asks for a name.
void tst_MainWindow::unreadableConfigurationIsLeftAlone()
{
    const QString file = cfgPath("a.cfg");
    const QByteArray content = QJsonDocument(sampleConfig()).toJson();
    writeAll(file, content);
    startWith("a.cfg");
    // Takes away all rights, the owner's included. The superuser is not held back by them, hence
    // the change of user below.
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    {
        // The superuser reads any file: the window starts as another user.
        NotSuperuser guard(m_dir.path());
        QVERIFY(guard.isValid());
        m_window = openWindow();
    }
    // Restores the rights, so that the test itself can read the file and compare its content at
    // the end.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QVERIFY2(m_user->messages.first().text.startsWith(
                     QStringLiteral("Can't load the configuration from file '%1':\nthe file can't be read (").arg(file)),
             qPrintable(m_user->messages.first().text));
    QVERIFY(m_user->messages.first().text.endsWith(
            QStringLiteral("\nThe file is left as it is; a save asks for a new file name.")));
    QCOMPARE(top()->childCount(), 0);
    // Neither a backup nor a damaged copy was made next to the file.
    QVERIFY(QDir(cfgPath(QString())).entryList({ "a.cfg.*" }, QDir::Files).isEmpty());
    QVERIFY(AppSettings::cfg_fn().isEmpty());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel. Tessel - [*]Untitled"));

    select(top());
    action("actionAdd")->trigger();
    // No file name is prepared for the dialog, so the "Save As" it leads to counts as cancelled
    // and the save as not done.
    QVERIFY(!m_window->save());
    QCOMPARE(m_user->captions, QStringList { "Save As.." });
    QCOMPARE(readAll(file), content);
    // startup.cfg still names the file, so the next start will try it again once the rights are in
    // order.
    const QJsonObject startup = QJsonDocument::fromJson(readAll(cfgPath("startup.cfg"))).object();
    QCOMPARE(startup.value("cfg_filename").toString(), file);
}

// A FIFO never ends a read nobody writes to: at start-up it counts as a
// missing file, and Open refuses it.
void tst_MainWindow::fifoCountsAsMissingAndIsRefused()
{
    const QString fifo = cfgPath("fifo.cfg");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    startWith("fifo.cfg");
    {
        // Frees a blocked read after 3 s; the check of 2 s inside the block then fails the test.
        FifoRelease release(fifo);
        QElapsedTimer timer;
        timer.start();
        m_window = openWindow();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
    // No box, as for a configuration that does not exist.
    QVERIFY(m_user->messages.isEmpty());
    QCOMPARE(top()->childCount(), 0);
    select(top());
    // The first change would back the current file up. For a FIFO this must neither wait nor
    // complain.
    action("actionAdd")->trigger();
    QVERIFY(m_user->messages.isEmpty());

    // The port just added makes Open ask about saving first.
    m_user->answers = { QMessageBox::No };
    m_user->fileNames = { fifo };
    {
        FifoRelease release(fifo);
        action("actionOpen")->trigger();
    }
    QCOMPARE(m_user->messages.last().text,
             QStringLiteral("Can't load the configuration from file '%1':\nthe file is not a regular file").arg(fifo));
    // The refusal comes before the tree is emptied, so the added port is still there.
    QCOMPARE(top()->childCount(), 1);
}

void tst_MainWindow::saveMakesBackupFirst()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    select(top());
    action("actionAdd")->trigger();
    // The backup exists after the first change, before anything was saved.
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);

    m_user->answers = { QMessageBox::Yes };
    QVERIFY(m_window->saveWithQuestion());
    QCOMPARE(m_user->messages.last().text, QStringLiteral("Do you want to save your configuration?"));
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 3);
    // The save writes the new tree but must not renew the backup, which would otherwise hold a
    // state the user never had as a file.
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);
    QVERIFY(!m_window->isWindowModified());
    QVERIFY(!action("actionSave")->isEnabled());
    // The bold type of the top item goes together with the mark of the window.
    QVERIFY(!top()->font(0).bold());
    QVERIFY(m_window->statusBar()->currentMessage().startsWith("Configuration saved on "));

    // The next save backs up the file as it is on disk now.
    const QByteArray saved = readAll(cfgPath("a.cfg"));
    select(top());
    action("actionAdd")->trigger();
    QVERIFY(m_window->save());
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), saved);
    // Two ports of the sample and the two added so far.
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 4);

    // A reply "No" to the question saves nothing.
    select(top());
    action("actionAdd")->trigger();
    m_user->answers = { QMessageBox::No };
    // False, as nothing was saved; the mark and the file stay as they were.
    QVERIFY(!m_window->saveWithQuestion());
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 4);
    QVERIFY(m_window->isWindowModified());
}

void tst_MainWindow::failedWriteKeepsFileAndMark()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    // Thirty more ports make the configuration clearly more than 1 KB larger than the original, so
    // it cannot fit under the limit below.
    for (int i = 0; i < 30; ++i) {
        select(top());
        action("actionAdd")->trigger();
    }
    // The number of the file on disk, to be compared after the failed save.
    const ino_t file = inodeOf(cfgPath("a.cfg"));
    bool saved = true;
    {
        // The old file and "startup.cfg" fit, the grown configuration does not.
        FileSizeLimit limit(original.size() + 1024);
        saved = m_window->save();
    }
    // Checked after the block, when the limit is gone: it holds for the whole process, so the
    // test's own output to a file would count as well.
    QVERIFY(!saved);
    // The reason in the box is the system's text for a file that is too large, the error that the
    // limit causes.
    QVERIFY(m_user->texts().contains(QStringLiteral("Config file write error!\n%1: %2")
                                         .arg(cfgPath("a.cfg"), QString::fromLocal8Bit(strerror(EFBIG)))));
    QCOMPARE(m_user->messages.last().icon, QMessageBox::Critical);
    // Content and inode together show that the file was neither cut short nor written back from
    // the backup.
    QCOMPARE(readAll(cfgPath("a.cfg")), original);
    // The failed save left the file alone, so nothing was written back.
    QCOMPARE(inodeOf(cfgPath("a.cfg")), file);
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);
    QVERIFY(m_window->isWindowModified());
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("a.cfg"));
}

void tst_MainWindow::rollbackRestoresBackupOfThisSave()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    // Nothing was backed up for this file yet: nothing is restored.
    writeAll(cfgPath("a.cfg.bak"), "{\"stale\": true}");
    // A backup file is there, but this window did not make it. Restoring it would bring back the
    // content of some earlier run.
    QVERIFY(!m_window->rollbackBackupConfigFile());
    QCOMPARE(readAll(cfgPath("a.cfg")), original);

    QVERIFY(m_window->backupConfigFile());
    writeAll(cfgPath("a.cfg"), "half written");
    // After a backup of its own the window restores it, and the backup stays for another time.
    QVERIFY(m_window->rollbackBackupConfigFile());
    QCOMPARE(readAll(cfgPath("a.cfg")), original);
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);

    // A backup that vanished is reported.
    QVERIFY(m_window->backupConfigFile());
    QVERIFY(QFile::remove(cfgPath("a.cfg.bak")));
    // With the backup gone there is nothing to restore, and the user is told which file is
    // missing.
    QVERIFY(!m_window->rollbackBackupConfigFile());
    QCOMPARE(m_user->messages.last().text, QStringLiteral("backup file '%1' not exists!").arg(cfgPath("a.cfg.bak")));
}

// A rollback that cannot write (the disk is full) leaves the file as it was
// rather than empty.
void tst_MainWindow::failedRollbackKeepsFile()
{
    loadSample();
    QVERIFY(m_window->backupConfigFile());
    writeAll(cfgPath("a.cfg"), "half written");
    // True at first, so that the check fails unless the call really returned false.
    bool restored = true;
    {
        FileSizeLimit limit(8);
        restored = m_window->rollbackBackupConfigFile();
    }
    QVERIFY(!restored);
    // The half-written file is still complete as it was: the restore must not empty it before the
    // new content is safely written.
    QCOMPARE(readAll(cfgPath("a.cfg")), QByteArray("half written"));
    QCOMPARE(m_user->messages.last().title, QStringLiteral("Rollback config file"));
}

void tst_MainWindow::backupFailureStillMarksModified()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    // A backup name taken by a folder cannot take the copy.
    QVERIFY(QDir().mkpath(cfgPath("a.cfg.bak/keep")));

    select(top());
    action("actionAdd")->trigger();
    // The failed copy is reported once, and the change is made in spite of it.
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Backup config file"));
    QCOMPARE(m_user->messages.first().text, QStringLiteral("can't copy file '%1' to '%2', 'Is a directory'")
                                                    .arg(cfgPath("a.cfg"), cfgPath("a.cfg.bak")));
    QVERIFY(m_window->isWindowModified());

    // The save tries the backup again and writes nothing when it fails.
    QVERIFY(!m_window->save());
    // One more message, from the second attempt at a backup during the save.
    QCOMPARE(m_user->messages.size(), 2);
    QCOMPARE(readAll(cfgPath("a.cfg")), original);
    QVERIFY(m_window->isWindowModified());

    // With the folder out of the way the save works, and the backup holds the original, since the
    // file had not been touched until then.
    QVERIFY(QDir(cfgPath("a.cfg.bak")).removeRecursively());
    QVERIFY(m_window->save());
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 3);
}

// A backup that the disk cannot take leaves the older backup as it was.
void tst_MainWindow::backupOntoFullDiskKeepsOlderBackup()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    writeAll(cfgPath("a.cfg.bak"), "the older backup");
    {
        // Half the size of the file: the copy starts but cannot be completed.
        FileSizeLimit limit(original.size() / 2);
        select(top());
        action("actionAdd")->trigger();
    }
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_user->messages.first().text, QStringLiteral("can't copy file '%1' to '%2', 'File too large'")
                                                    .arg(cfgPath("a.cfg"), cfgPath("a.cfg.bak")));
    // The older backup may be replaced only by a complete copy.
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), QByteArray("the older backup"));
    QCOMPARE(readAll(cfgPath("a.cfg")), original);
    QVERIFY(m_window->isWindowModified());
}

// A configuration loaded in part whose copy cannot be written says so, with
// the copy's name and the reason, and stops being the current file, so that
// a save asks for a name rather than overwrite it.
void tst_MainWindow::damagedCopyThatCannotBeWrittenIsSaid()
{
    const QByteArray content = R"({"srv": {"ports": [{"name": "Port_0"}, 5]}})";
    writeAll(cfgPath("a.cfg"), content);
    startWith("a.cfg");
    {
        // 16 bytes are less than the configuration has, so the copy cannot be written, while
        // reading is not affected.
        FileSizeLimit limit(16);
        m_window = openWindow();
    }
    QCOMPARE(m_user->texts(),
             QStringList { QStringLiteral("Parts of the configuration file '%1' were skipped:\n"
                                          "port record 2 is not an object\n"
                                          "The file could not be copied to '%2' (File too large); "
                                          "a save asks for a new file name.")
                                   .arg(cfgPath("a.cfg"), cfgPath("a.cfg.damaged")) });
    // No incomplete copy may remain that could be taken for a good one.
    QVERIFY(!QFile::exists(cfgPath("a.cfg.damaged")));
    QCOMPARE(readAll(cfgPath("a.cfg")), content);
    // Without a current file a save cannot overwrite the only complete version.
    QVERIFY(AppSettings::cfg_fn().isEmpty());
}

// The file that names the configuration of the next start, when it cannot
// record another one, is named in a box with the reason; it keeps the one
// it had.
void tst_MainWindow::startupFileThatCannotBeWrittenIsSaid()
{
    loadSample();
    writeConfig("b.cfg", sampleConfig(QString()));
    const QString startup = cfgPath("startup.cfg");
    QVERIFY(QFile::remove(startup));
    // A folder with something in it takes the name of startup.cfg, so it can neither be written
    // nor replaced by a file.
    QVERIFY(QDir().mkpath(startup + "/keep"));
    m_user->fileNames = { cfgPath("b.cfg") };
    action("actionOpen")->trigger();
    QCOMPARE(m_user->texts(),
             QStringList { QStringLiteral("Cannot write file %1: Is a directory").arg(startup) });
    QVERIFY(QFileInfo(startup).isDir());
    // The other configuration is open all the same; only the record for the next start is missing.
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("b.cfg"));
}

void tst_MainWindow::backupKeepsOlderBackupOfNonConfiguration_data()
{
    QTest::addColumn<QByteArray>("content");

    // An empty array stands for a file that is not created at all.
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not a configuration") << QByteArray("not json at all");
}

void tst_MainWindow::backupKeepsOlderBackupOfNonConfiguration()
{
    QFETCH(QByteArray, content);

    startWith("a.cfg");
    // An older backup that must survive, since the current file has nothing worth keeping.
    writeAll(cfgPath("a.cfg.bak"), "the only copy");
    m_window = openWindow();
    // Written after the start, which would have set a damaged file aside.
    if (!content.isEmpty())
        writeAll(cfgPath("a.cfg"), content);

    select(top());
    action("actionAdd")->trigger();
    QVERIFY(m_window->isWindowModified());
    // True, although nothing was copied: a file that is missing or no configuration needs no
    // backup, and the change or save may go on.
    QVERIFY(m_window->backupConfigFile());
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), QByteArray("the only copy"));
    QVERIFY(m_user->messages.isEmpty());

    QVERIFY(m_window->save());
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 1);
    // The save has written a good file now, and the older backup is still the one from before.
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), QByteArray("the only copy"));
}

void tst_MainWindow::saveAsKeepsCurrentFile()
{
    loadSample();
    select(top());
    action("actionAdd")->trigger();
    const QString copy = cfgPath("copy.cfg");
    // The name the scripted user gives in the dialog. It is used once, so the second call at the
    // end finds none and is cancelled.
    m_user->fileNames = { copy };

    QVERIFY(m_window->saveAs());

    QCOMPARE(m_user->captions, QStringList { "Save As.." });
    // The dialog opens in the folder of the configurations.
    QCOMPARE(m_user->dirs, QStringList { m_dir.path() + "/cfg" });
    QCOMPARE(portCountIn(copy), 3);
    // The current file keeps its two ports; the three are in the copy alone.
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 2);
    // Later saves still go to a.cfg, and the next start still loads it.
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("a.cfg"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel. Tessel - [*]") + cfgPath("a.cfg"));
    QVERIFY(!m_window->isWindowModified());
    QVERIFY(m_window->statusBar()->currentMessage().endsWith(" in file " + copy));
    QCOMPARE(QJsonDocument::fromJson(readAll(cfgPath("startup.cfg"))).object().value("cfg_filename").toString(),
             cfgPath("a.cfg"));
    QVERIFY(!QFile::exists(copy + ".bak"));

    // Cancelled: nothing written.
    QVERIFY(!m_window->saveAs());
}

void tst_MainWindow::saveWithoutFileGoesThroughSaveAs()
{
    // A startup.cfg without a file name, so the window starts with no current file.
    writeConfig("startup.cfg", QJsonObject());
    m_window = openWindow();
    QVERIFY(AppSettings::cfg_fn().isEmpty());
    select(top());
    action("actionAdd")->trigger();
    m_user->fileNames = { cfgPath("new.cfg") };

    QVERIFY(m_window->save());

    QCOMPARE(portCountIn(cfgPath("new.cfg")), 1);
    // Also after the save the window has no current file and stays "Untitled", but startup.cfg now
    // names the new file for the next start. With a current file, as in the test before, it would
    // not.
    QVERIFY(AppSettings::cfg_fn().isEmpty());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel. Tessel - [*]Untitled"));
    QCOMPARE(QJsonDocument::fromJson(readAll(cfgPath("startup.cfg"))).object().value("cfg_filename").toString(),
             cfgPath("new.cfg"));
}

void tst_MainWindow::okToContinue_data()
{
    // The last columns describe the box: the text, the buttons and the button that is preselected.
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("askExit");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");

    const QString changes = "Configuration has been modified.\nDo you want to save your changes?";
    const QString exit = "Are you sure you want to exit the application ?";
    // The changes box can go on without saving, the exit box cannot, so it has no No.
    const auto yesNoCancel = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const auto yesCancel = QMessageBox::Yes | QMessageBox::Cancel;

    // Nothing changed and no exit asked for: no box at all, and the answer is yes.
    QTest::newRow("unchanged") << false << false << QMessageBox::NoButton << true << QString()
                               << QMessageBox::StandardButtons() << QMessageBox::NoButton;
    // Cancel is preselected for the exit and Yes for saving, so pressing Enter without reading
    // loses nothing.
    QTest::newRow("exit, Cancel") << false << true << QMessageBox::Cancel << false << exit << yesCancel
                                  << QMessageBox::Cancel;
    QTest::newRow("exit, Yes") << false << true << QMessageBox::Yes << true << exit << yesCancel
                               << QMessageBox::Cancel;
    QTest::newRow("changed, No") << true << false << QMessageBox::No << true << changes << yesNoCancel
                                 << QMessageBox::Yes;
    // For a modified window the save question takes the place of the exit question, even though
    // askExit is set.
    QTest::newRow("changed, Cancel") << true << true << QMessageBox::Cancel << false << changes << yesNoCancel
                                     << QMessageBox::Yes;
    QTest::newRow("changed, Yes saves") << true << true << QMessageBox::Yes << true << changes << yesNoCancel
                                        << QMessageBox::Yes;
}

void tst_MainWindow::okToContinue()
{
    QFETCH(bool, modified);
    QFETCH(bool, askExit);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, result);
    QFETCH(QString, question);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);

    loadSample();
    if (modified) {
        select(top());
        action("actionAdd")->trigger();
    }
    // In the first row this queues NoButton, which is not used, as no box is opened.
    m_user->answers = { answer };

    QCOMPARE(m_window->okToContinue(askExit), result);

    if (question.isEmpty()) {
        QVERIFY(m_user->messages.isEmpty());
        return;
    }
    const FakeUserDialogs::Message &box = m_user->messages.first();
    QCOMPARE(box.title, QStringLiteral("Tessel"));
    QCOMPARE(box.text, question);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.defaultButton, defaultButton);
    QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    // Three ports only where the answer was to save; No and Cancel leave the file with two.
    QCOMPARE(portCountIn(cfgPath("a.cfg")), modified && answer == QMessageBox::Yes ? 3 : 2);
    // The mark goes with a save and stays after No, although the caller may continue.
    QCOMPARE(m_window->isWindowModified(), modified && answer != QMessageBox::Yes);
}

void tst_MainWindow::closeAsksBeforeExit()
{
    loadSample();
    QSignalSpy closing(m_window.get(), &MainWindow::closeApplication);
    m_user->answers = { QMessageBox::Cancel };
    QVERIFY(!m_window->close());
    // The signal that tells the editors of the end must not be sent for a closing that was
    // cancelled.
    QCOMPARE(closing.count(), 0);

    m_user->answers = { QMessageBox::Yes };
    QVERIFY(m_window->close());
    QCOMPARE(closing.count(), 1);
}

void tst_MainWindow::newTreeKeepsCurrentFile()
{
    loadSample();
    // The local variable has the name of the helper and hides it from its own declaration on,
    // hence this->.
    const QPointer<Device> device = this->device("Port_0/Toron-C_{TT1}");
    select(item("Port_0/Toron-C_{TT1}"));
    const QPointer<QWidget> page = currentPage();
    select(item("Port_0"));
    // The template dialog is cancelled, but the command marks the window as modified. New
    // therefore asks about saving, and the No goes there.
    action("actionAdd")->trigger();
    m_user->answers = { QMessageBox::No };

    action("actionNew")->trigger();

    QVERIFY(!device);
    QVERIFY(!page);
    QCOMPARE(top()->childCount(), 0);
    QCOMPARE(tree()->currentItem(), top());
    QVERIFY(qobject_cast<HelpViewer *>(currentPage()));
    QCOMPARE(countText(), QStringLiteral("ports: 0, devices: 0"));
    // The empty tree differs from the current file a.cfg, which still holds its two ports, so
    // there is something to save.
    QVERIFY(m_window->isWindowModified());
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("a.cfg"));
    QCOMPARE(portCountIn(cfgPath("a.cfg")), 2);
}

void tst_MainWindow::openBadFileKeepsEverything_data()
{
    QTest::addColumn<QByteArray>("content");

    // The empty array means that the file is not created.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("[ports");
    // Unlike at start, a file without ports, or with an empty list of them, is not accepted by
    // Open.
    QTest::newRow("no ports") << QByteArray(R"({"srv": {}, "app": {"current_item": "x"}})");
    QTest::newRow("empty ports") << QByteArray(R"({"srv": {"ports": []}})");
}

void tst_MainWindow::openBadFileKeepsEverything()
{
    QFETCH(QByteArray, content);

    loadSample();
    select(top());
    // Adds Port_2, a change that exists in memory only. It would be lost if the old tree were
    // emptied before the new file was checked.
    action("actionAdd")->trigger();
    const QByteArray startup = readAll(cfgPath("startup.cfg"));
    const QString bad = cfgPath("bad.cfg");
    if (!content.isEmpty())
        writeAll(bad, content);
    // Answers the question about the modified configuration with No, so that the file dialog comes
    // next.
    m_user->answers = { QMessageBox::No };
    m_user->fileNames = { bad };

    action("actionOpen")->trigger();

    QCOMPARE(m_user->captions, QStringList { "Open cfg.." });
    QCOMPARE(m_user->dirs, QStringList { m_dir.path() + "/cfg" });
    QCOMPARE(m_user->messages.last().icon, QMessageBox::Critical);
    QVERIFY(m_user->messages.last().text.contains("'" + bad + "'"));
    // All three ports are there, the unsaved one included.
    QCOMPARE(childTexts(top()), QStringList({ "Port_0", "Port_1", "Port_2" }));
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("a.cfg"));
    QVERIFY(m_window->isWindowModified());
    // The next start must not be led to a file that could not be loaded.
    QCOMPARE(readAll(cfgPath("startup.cfg")), startup);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel. Tessel - [*]") + cfgPath("a.cfg"));
}

void tst_MainWindow::openLoadsFile()
{
    loadSample();
    const QByteArray original = readAll(cfgPath("a.cfg"));
    // The saved current item leads to the device, so its editor has to be in front after opening.
    const QJsonObject other {
        { "srv", QJsonObject { { "ports", QJsonArray { portRecord("Line_A", "/dev/ttyTESSEL3", { deviceRecord("Brisa-1C", 4) }) } } } },
        { "app", QJsonObject { { "current_item", "Line_A/Brisa-1C_{4}" } } },
    };
    writeConfig("b.cfg", other);
    m_user->fileNames = { cfgPath("b.cfg") };

    action("actionOpen")->trigger();

    // The sample is unmodified, so there is no question, and the new file loads without complaint.
    QVERIFY(m_user->messages.isEmpty());
    QCOMPARE(childTexts(top()), QStringList { "Line_A" });
    QCOMPARE(tree()->currentItem(), item("Line_A/Brisa-1C_{4}"));
    QVERIFY(qobject_cast<Brisa1Widget *>(currentPage()));
    QVERIFY(!m_window->isWindowModified());
    QCOMPARE(AppSettings::cfg_fn(), cfgPath("b.cfg"));
    QCOMPARE(countText(), QStringLiteral("ports: 1, devices: 1"));
    // The opened file is recorded for the next start as well.
    QCOMPARE(QJsonDocument::fromJson(readAll(cfgPath("startup.cfg"))).object().value("cfg_filename").toString(),
             cfgPath("b.cfg"));
    // Emptying the tree first was a change of the file left behind.
    QCOMPARE(readAll(cfgPath("a.cfg.bak")), original);
}

void tst_MainWindow::acceptedSettingsMarkOnlyTheWindow()
{
    loadSample();
    // The settings dialog is closed with OK, without changing anything in it.
    m_user->onExec = [](QDialog *) { return int(QDialog::Accepted); };
    action("actionSettings")->trigger();
    QCOMPARE(m_user->executed, QStringList { "SettingsDialog" });
    QVERIFY(m_window->isWindowModified());
    QVERIFY(action("actionSave")->isEnabled());
    // Settings do not belong to the tree: the window is marked and can be saved, but the top item
    // stays as it is and no backup is made.
    QVERIFY(!top()->font(0).bold());
    QVERIFY(!QFile::exists(cfgPath("a.cfg.bak")));
}

// The window's size, its maximised state and the splitter are no change of
// the configuration: they mark nothing, after a start with a saved
// maximised window neither, and they are kept by the next save.
void tst_MainWindow::geometryMarksNothing()
{
    loadSample();
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->resize(900, 650);
    // The signal is sent as though the user had dragged the splitter.
    emit m_window->findChild<QSplitter *>("splitter")->splitterMoved(120, 1);
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QCoreApplication::processEvents();
    QVERIFY(!m_window->isWindowModified());
    QVERIFY(!action("actionSave")->isEnabled());
    // A save without a mark is possible and takes the size, the maximised state and the splitter
    // along.
    QVERIFY(m_window->save());

    // The old window is destroyed before the new one reads the file, as at a restart.
    m_window.reset();
    m_window = openWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The second window comes up maximised from the saved state, and the events this causes must
    // not mark it.
    QTRY_VERIFY(m_window->isMaximized());
    QCoreApplication::processEvents();
    QVERIFY(!m_window->isWindowModified());
    QVERIFY(!action("actionSave")->isEnabled());
}

void tst_MainWindow::showsRussianTexts()
{
    // Loaded before the window, since the texts are set while it is built. Other tests compare
    // with English texts, which is why this one must run last.
    Application::loadTranslations(QStringLiteral(":/lang"));
    writeConfig("a.cfg", sampleConfig("Ports_&_Devices/Port_1")); // no language: Russian
    startWith("a.cfg");
    m_window = openWindow();

    QCOMPARE(top()->text(0), QStringLiteral("Порты и приборы"));
    // The same totals as in the English test, in the words of the other language.
    QCOMPARE(countText(), QStringLiteral("портов: 2, приборов: 3"));
    QCOMPARE(action("actionNew")->text(), QStringLiteral("Новое дерево объектов"));
    QCOMPARE(action("actionRemove")->text(), QStringLiteral("Удалить объект"));
    // Only the item's text follows the language; the saved item is still found.
    QCOMPARE(tree()->currentItem(), item("Port_1"));
    QCOMPARE(currentPage()->findChild<QPushButton *>("b_check")->text(), QStringLiteral("Проверить"));
    QCOMPARE(m_window->findChild<QTabWidget *>("mainTabWidget")->tabText(0), QStringLiteral("Приборы"));
    // An editor made later, on first show, has to be translated too.
    select(item("Port_0/Toron-C_{TT1}"));
    QCOMPARE(currentPage()->findChild<QPushButton *>("btnCheck")->toolTip(),
             QStringLiteral("Проверить подключение и получить идентификатор"));

    // Qt's own texts and the dates follow the program's language.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    QVERIFY(m_window->save());
    const QString saved = m_window->statusBar()->currentMessage();
    // Day, month and year with points and the time in hours and minutes, at the very end of the
    // status line.
    const QRegularExpression russianDate(QStringLiteral(" \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    QVERIFY2(russianDate.match(saved).hasMatch(), qPrintable(saved));
}

// Provides main() with a QApplication for the widgets. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
