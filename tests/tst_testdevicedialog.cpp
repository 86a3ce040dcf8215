/*
 * Qt Test suite that drives a TestDeviceDialog through its widgets, found by object name, against
 * a simulated transmitter. init() builds the chain afresh: a server with one port and device, the
 * simulator whose serial end the port is given, a temporary tests folder with one template, a fake
 * for the user's dialogs, and at last the dialog. A test sets the fake's answers and cancel point
 * first and clicks afterwards, because a click runs the whole action before it returns. Results
 * are then read from the report, the table, the log, the boxes the fake recorded and the frames
 * the simulator received. The tests folder and the language are process-wide settings, so they are
 * set anew for a test or restored after it.
 */
#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "device/device.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "fulldisk.h"
#include "service/testdevicedialog.h"
#include "shell/application.h"
#include "shell/appsettings.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

class tst_TestDeviceDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around every test function and around every data row, so
    // no row sees the device, files or dialog of another.
    void init();
    void cleanup();

    void construction();
    // Qt Test pairs a slot named x_data() with x() by name: the first fills the rows and the
    // second runs once for each, taking its columns by QFETCH. Renaming one of a pair without the
    // other breaks the link.
    void fullAddress_data();
    void fullAddress();
    void reportHeader();
    void reportFileName_data();
    void reportFileName();
    void proposedReportPath();
    void saveReport();
    void saveReportFailure_data();
    void saveReportFailure();
    void reportNumbersFollowLanguage_data();
    void reportNumbersFollowLanguage();
    void logRouting();
    void templateList();
    void faultyTemplatesAreEachNamed();
    void openFrom();
    void saveTemplateOntoItself();
    void saveTemplateFailure_data();
    void saveTemplateFailure();
    void tableButtons();
    void valuesBox_data();
    void valuesBox();
    void cyclesBounds_data();
    void cyclesBounds();
    void runEndToEnd();
    void builtInTemplatesRunClean_data();
    void builtInTemplatesRunClean();
    void readFunctionsStayOnTheDevice();
    void longMessageKeepsTheWidth_data();
    void longMessageKeepsTheWidth();
    void longTemplatePathKeepsTheWidth();
    void writesNeedConfirmation();
    void interruptAndContinue();
    void interruptedStepReadsInterrupted_data();
    void interruptedStepReadsInterrupted();
    void closing();
    void runLeavesLoopFree_data();
    void runLeavesLoopFree();
    void loopThatStaysFixedIsNamed();
    void continueFixesTheLoopAgain();

private:
    // Finds a widget of the dialog by type and object name. A missing one ends the whole program
    // through qFatal(), so callers use the result without a null check. The names are those set in
    // the dialog, so renaming a widget there stops this suite at once.
    template<class T>
    T *child(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // Returns the full path of the written file, or an empty string if it could not be written.
    QString writeTemplate(const QString &folder, const QString &file, const QByteArray &content);
    // The dialog again, with the loop test among its templates.
    void openWithLoopTest();
    // Either argument can be switched off with -1: cancelAt -1 lets the run go to its end,
    // uncheckedRow -1 leaves the ticks as the template set them.
    void startLoopTest(int cancelAt, int uncheckedRow);
    void chooseTemplate(const QString &description);
    QStringList logLines() const;
    // The command numbers alone, in the order of the simulator's recorded frames. Call
    // clearRequests() on the simulator first, or the frames that identified the device are counted
    // too.
    QList<int> commandsSent() const;
    static QJsonObject exampleDevice(const QString &name);
    QTableWidget *table() const { return child<QTableWidget>("tableWidget"); }
    // The window's width, its size hint's and its minimum size hint's.
    QList<int> widths() const
    {
        return { m_dialog->width(), m_dialog->sizeHint().width(), m_dialog->minimumSizeHint().width() };
    }

    std::unique_ptr<Server> m_server;
    std::unique_ptr<FieldSim> m_sim;
    // A plain pointer to the device added in init(), which sets it again for each test. Nothing in
    // this class deletes it, and it must not be used once cleanup() has dropped the server.
    Device *m_device = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<TestDeviceDialog> m_dialog;
};

namespace {

// A test of the generic device: a write of the polling address read back
// by command 7, then a read of the dynamic variables.
const char ReadAll[] = R"({
  "name": "read all", "template": "General", "description": "Read all",
  "device": { "commands": [
    { "number": 6, "description": "address", "cycles": 1, "read_cmd": 7,
      "parameters": { "polling_address": [2, 0] } },
    { "number": 3, "description": "variables", "cycles": 2, "print": ["PV"] }
  ] }
})";

// A 4-20 mA test of the generic device: the loop fixed at 4 mA, the output
// read, and the loop let go by the last step.
const char LoopTest[] = R"({
  "name": "loop", "template": "General", "description": "Loop 4 mA",
  "device": { "commands": [
    { "number": 40, "description": "4 mA", "cycles": 1, "parameters": { "fixed_current": [4.0] } },
    { "number": 2, "description": "output", "cycles": 2 },
    { "number": 40, "description": "released", "cycles": 1, "parameters": { "fixed_current": [0] } }
  ] }
})";

} // namespace

void tst_TestDeviceDialog::initTestCase()
{
    // Runs once, before the first init(). The translations are loaded here so that single tests
    // can switch to Russian and back with Application::setLanguage().
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    Application::loadTranslations(QStringLiteral(":/lang"));
}

// An identified generic transmitter on a simulated line, a tests folder
// with one template for it, and the dialog on that device.
void tst_TestDeviceDialog::init()
{
    // The order matters: the port needs the simulator's path, which is asked for after start(),
    // the device can be identified only over that line, and the template has to lie in the folder
    // before the dialog lists it. A failed check leaves init() at that point with the later
    // members unset.
    m_server = std::make_unique<Server>(nullptr);
    Port *port = m_server->addPort(QStringLiteral("COM1"), -1);
    m_device = port->addDevice(QStringLiteral("dev"), QStringLiteral("General"), -1);

    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    // The tests count on these two values: polling address 0 is what the dialog's spin box must
    // show, and the device sits at index 0 of the simulator, where later calls change or replace
    // it.
    const QJsonObject device { { "polling_address", 0 }, { "device_id", "00 00 42" } };
    QVERIFY2(m_sim->start(QJsonObject { { "pacing", false }, { "devices", QJsonArray { device } } }),
             qPrintable(m_sim->errorString()));
    QVERIFY(port->setSerialName(m_sim->slavePath()));
    QVERIFY2(m_device->checkHartDevice(QString(), QString(), false), qPrintable(m_device->errorText()));

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // AppSettings is one object for the whole program. Setting the path here for each test undoes
    // what openFrom() does to it.
    AppSettings::instance()->testsPath = m_dir->path() + QStringLiteral("/tests");
    QVERIFY(!writeTemplate(AppSettings::instance()->testsPath, "read_all.tpl", ReadAll).isEmpty());

    m_user = std::make_unique<FakeUserDialogs>();
    m_dialog = std::make_unique<TestDeviceDialog>(nullptr, m_device);
}

void tst_TestDeviceDialog::cleanup()
{
    // The dialog goes first, since it was built on a device of the server, and the fake follows
    // once no dialog can ask it anything. The server with its port is dropped before the simulator
    // at the other end of the line.
    m_dialog.reset();
    m_user.reset();
    m_server.reset();
    m_sim.reset();
    m_dir.reset();
}

QString tst_TestDeviceDialog::writeTemplate(const QString &folder, const QString &file,
                                            const QByteArray &content)
{
    // Creates the folder when it is not there yet, as for the "other" folder of openFrom().
    // Opening with WriteOnly empties a file that already exists. Empty content counts as success,
    // because write() then returns 0 and the size is 0 too.
    QDir().mkpath(folder);
    QFile out(folder + QLatin1Char('/') + file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        return QString();
    return out.fileName();
}

void tst_TestDeviceDialog::chooseTemplate(const QString &description)
{
    // findText() gives the first entry with exactly this text, or -1. The check for more than 0
    // refuses both a missing entry and entry 0, the device's own read functions. QVERIFY returns
    // from this helper only, so a test goes on after a failure here, although it is already marked
    // as failed.
    auto *combo = child<QComboBox>("cmbTemplates");
    const int index = combo->findText(description);
    QVERIFY(index > 0);
    combo->setCurrentIndex(index);
}

QStringList tst_TestDeviceDialog::logLines() const
{
    // split() keeps empty parts, so an empty log comes back as a list with one empty string, not
    // as an empty list.
    return child<QPlainTextEdit>("modbusLogTextEdit")->toPlainText().split('\n');
}

QList<int> tst_TestDeviceDialog::commandsSent() const
{
    QList<int> commands;
    for (const fieldsim::Request &request : m_sim->requestFrames())
        commands.append(request.command);
    return commands;
}

void tst_TestDeviceDialog::construction()
{
    QCOMPARE(m_dialog->objectName(), QStringLiteral("TestDeviceDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Device testing"));
    QCOMPARE(m_dialog->windowModality(), Qt::ApplicationModal);

    QTableWidget *tableWidget = table();
    QCOMPARE(tableWidget->columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < 6; ++column)
        headers << tableWidget->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, QStringList({ "Cmd", "Context", "Values", "Cycles", "Error count", "Error text" }));

    // Entry 0 is current: the device's read commands, 5 cycles each, and
    // the total row.
    auto *combo = child<QComboBox>("cmbTemplates");
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->itemText(0), QStringLiteral("Available read functions "));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Read all"));
    // A loose lower bound, so that the test does not depend on the exact number of the device's
    // read functions. The last row is the total row, hence rows - 1 below.
    const int rows = tableWidget->rowCount();
    QVERIFY(rows > 10);
    QCOMPARE(tableWidget->item(0, 0)->data(Qt::DisplayRole).toInt(), 0);
    QCOMPARE(tableWidget->item(0, 1)->text(), "reading " + m_device->readFunContext(0));
    QCOMPARE(tableWidget->item(0, 3)->data(Qt::DisplayRole).toInt(), 5);
    QCOMPARE(tableWidget->item(rows - 1, 3)->text(), QStringLiteral("Total:"));
    // The total row has no item in the first column. Code that walks the steps must stop before
    // it, or item(row, 0) is null.
    QVERIFY(!tableWidget->item(rows - 1, 0));

    QVERIFY(child<QPushButton>("btnStart")->isEnabled());
    // Entry 0 is made from the device and has no template file, so there is nothing to save under
    // another name.
    QVERIFY(!child<QPushButton>("btnSaveAs")->isEnabled());
    // isHidden() and not isVisible(): the dialog is not shown in this test, and a child of a
    // window that is not shown is never visible, whatever its own state.
    QVERIFY(child<QPushButton>("btnContinue")->isHidden());
    QCOMPARE(child<QLineEdit>("txtName")->text(), m_device->m_name);
    QCOMPARE(child<QSpinBox>("spnPollingAddress")->value(), 0);
}

void tst_TestDeviceDialog::fullAddress_data()
{
    // Bytes are shown as upper-case hexadecimal digits after a lower-case "0x": five bytes give
    // ten digits, and an empty address leaves the prefix alone.
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("shown");

    QTest::newRow("five bytes") << QByteArray::fromHex("1e05003ca7") << "0x1E05003CA7";
    QTest::newRow("empty") << QByteArray() << "0x";
}

void tst_TestDeviceDialog::fullAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, shown);

    // A second device takes the address, so m_device keeps the one it was identified with. The
    // address is put in place before setDevice(), as that call fills the field.
    Device *other = m_device->port()->addDevice(QStringLiteral("other"), QStringLiteral("General"), -1);
    other->setDeviceInfo("address", address);
    m_dialog->setDevice(other);
    QCOMPARE(child<QLineEdit>("txtFullAddress")->text(), shown);
}

void tst_TestDeviceDialog::reportHeader()
{
    // Called twice on purpose: the report must still hold one header, which is a time line, a
    // device line and the empty piece after the last line break, so three parts in all.
    m_dialog->appendStatisticHeader();
    m_dialog->appendStatisticHeader();
    const QStringList lines = child<QPlainTextEdit>("txtReport")->toPlainText().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines.at(0)).hasMatch(),
             qPrintable(lines.at(0)));
    const QString address = child<QLineEdit>("txtFullAddress")->text();
    // Two characters of "0x" and ten digits for the five bytes of a long address make 12. The
    // check also rules out an empty address, with which the next comparison would say little.
    QVERIFY(address.size() == 12);
    QCOMPARE(lines.at(1), QStringLiteral("Test device %1 address:%2 number:").arg(m_device->m_name, address));
    QCOMPARE(lines.at(2), QString());
}

void tst_TestDeviceDialog::reportFileName_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("name");

    // The name is the template's text, the address and the time, joined by underscores. Spaces and
    // characters with a meaning in paths each become one underscore, while letters of other
    // alphabets, dots and hyphens stay. The trailing space of entry 0 thus gives two underscores
    // in a row. In the last row "x" is followed by four: one each for ">", "*" and "?", and one as
    // separator.
    QTest::newRow("read all") << "Read all" << "Read_all_0x1E05003CA7_261214_1005.txt";
    QTest::newRow("entry 0") << "Available read functions "
                             << "Available_read_functions__0x1E05003CA7_261214_1005.txt";
    QTest::newRow("Russian") << QString::fromUtf8("Тест прибора 4-20мА")
                             << QString::fromUtf8("Тест_прибора_4-20мА_0x1E05003CA7_261214_1005.txt");
    QTest::newRow("path characters") << "../up/and:away\\<x>*?"
                                     << ".._up_and_away__x____0x1E05003CA7_261214_1005.txt";
}

void tst_TestDeviceDialog::reportFileName()
{
    QFETCH(QString, templateText);
    QFETCH(QString, name);

    // The time has 31 seconds and the expected names end in 1005, so seconds are dropped: two
    // reports of one template and device within the same minute get the same proposed name.
    const QDateTime time(QDate(2026, 12, 14), QTime(10, 5, 31));
    QCOMPARE(TestDeviceDialog::reportFileName(templateText, "0x1E05003CA7", time), name);
}

void tst_TestDeviceDialog::proposedReportPath()
{
    chooseTemplate("Read all");
    const QString address = child<QLineEdit>("txtFullAddress")->text();
    // The proposed name holds the minute of the click. Times taken on both sides of it cover the
    // case where the minute changes in between, so either name is accepted.
    const QDateTime before = QDateTime::currentDateTime();
    child<QPushButton>("btnSaveReport")->click();
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(m_user->captions, QStringList { "Save As..." });
    QCOMPARE(m_user->filters, QStringList { "Reports (*.txt);;All files (*.*)" });
    const QString folder = QDir::currentPath() + QLatin1Char('/');
    QVERIFY2(m_user->dirs.first() == folder + TestDeviceDialog::reportFileName("Read all", address, before)
                 || m_user->dirs.first() == folder + TestDeviceDialog::reportFileName("Read all", address, after),
             qPrintable(m_user->dirs.first()));
    // The fake was given no file name, which stands for a user who cancels the choice. The field
    // must then stay as it was.
    QVERIFY(child<QLineEdit>("txtFilename")->text().isEmpty());
}

// The report is written in UTF-8, replacing an older file.
void tst_TestDeviceDialog::saveReport()
{
    auto *report = child<QPlainTextEdit>("txtReport");
    report->setPlainText(QString::fromUtf8("Тестирование\nline 2"));
    const QString path = m_dir->path() + QStringLiteral("/report.txt");
    QVERIFY(!writeTemplate(m_dir->path(), "report.txt", "a much longer older report file").isEmpty());
    // The answer has to be there before the click: the button's slot asks for the name and writes
    // the file before click() returns.
    m_user->fileNames << path;
    child<QPushButton>("btnSaveReport")->click();

    QVERIFY(m_user->messages.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as bytes, not as text, so an encoding other than UTF-8, a byte order mark or
    // changed line ends would show.
    QCOMPARE(file.readAll(), QString::fromUtf8("Тестирование\nline 2").toUtf8());
    QCOMPARE(child<QLineEdit>("txtFilename")->text(), path);
    QVERIFY(child<QPushButton>("btnSaveReport")->isEnabled());
}

void tst_TestDeviceDialog::saveReportFailure_data()
{
    // The rows come from a shared helper, so saving a report and saving a template are tried on
    // the same kinds of target.
    addUnwritableTargetRows();
}

// A report that cannot be written whole (a full disk, a name that cannot
// take a file) leaves what was there before, and a box names the file and
// the system's reason; the report's file name stays the last one saved.
void tst_TestDeviceDialog::saveReportFailure()
{
    UnwritableTarget file(m_dir->path() + QStringLiteral("/target"));
    // Some targets cannot be set up on every system. Such a row is skipped with the target's own
    // reason and does not count as a failure.
    if (!file.unavailable().isEmpty())
        QSKIP(qPrintable(file.unavailable()));
    child<QPlainTextEdit>("txtReport")->setPlainText(QString(2000, QLatin1Char('t')));
    // A name from an earlier save, put there by hand, so that the last checks can tell "left
    // alone" from "cleared".
    child<QLineEdit>("txtFilename")->setText("earlier.txt");
    m_user->fileNames << file.fileName();
    {
        // The limit lasts as long as this pointer, which ends with the block. It must cover the
        // click and be gone before the checks, so that they run under normal conditions.
        const std::unique_ptr<FileSizeLimit> full = file.takeAllRoom();
        child<QPushButton>("btnSaveReport")->click();
    }

    QVERIFY(file.isAsItWas());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_user->messages.first().title, file.text("Save report", "Сохранить отчет"));
    // Given several arguments at once, arg() fills the places in one pass. A path that itself
    // contains something like %2 is therefore not taken for a place to fill.
    QCOMPARE(m_user->messages.first().text,
             file.text("Cannot write the report to file %1: %2", "Не удаётся записать отчёт в файл %1: %2")
                 .arg(file.fileName(), file.reason()));
    QCOMPARE(child<QLineEdit>("txtFilename")->text(), QStringLiteral("earlier.txt"));
    QVERIFY(child<QPushButton>("btnSaveReport")->isEnabled());
}

void tst_TestDeviceDialog::reportNumbersFollowLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("lines");
    // The decimal separator of the other language.
    QTest::addColumn<QString>("foreign");

    // The two rows expect the same run in two spellings. Values and readings are written as short
    // as they go, 12,5 or 12.5, while the current that is fixed again has three decimals, 12,500
    // or 12.500.
    QTest::newRow("Russian") << "ru_RU"
                             << QStringList { QString::fromUtf8("\tзначений - [12,5]"),
                                              "\tPV: 85,3 | output_current: 12,5",
                                              QString::fromUtf8("Ток петли снова зафиксирован на 12,500 мА, как его "
                                                                "оставил тест.") }
                             << ".";
    QTest::newRow("English") << "en_US"
                             << QStringList { "\tvalues - [12.5]", "\tPV: 85.3 | output_current: 12.5",
                                              "The loop current is fixed again at 12.500 mA, as the test left it." }
                             << ",";
}

// A run at 12.5 mA, interrupted and continued, then saved: the value
// written, the readings and the current fixed again all take the decimal
// separator of the program's language, and no number the other one.
void tst_TestDeviceDialog::reportNumbersFollowLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, lines);
    QFETCH(QString, foreign);

    // Set before the dialog is built anew below, so that its texts and numbers are made in this
    // language. The language belongs to the whole program, and the guard puts it back even when a
    // check leaves the function early.
    Application::setLanguage(language);
    // The English source texts again.
    const auto restore = qScopeGuard([] { Application::setLanguage(QString()); });
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "device_variables", QJsonArray { QJsonObject {
                                                         { "code", 0 }, { "unit", 32 }, { "value", 85.3 } } } } }));
    writeTemplate(AppSettings::instance()->testsPath, "numbers.tpl", R"({"name": "n", "template": "General",
        "description": "numbers", "device": {"commands": [
          {"number": 40, "description": "fixed", "parameters": {"fixed_current": [12.5]}},
          {"number": 3, "description": "variables", "cycles": 2, "print": ["PV", "output_current"]},
          {"number": 40, "description": "released", "parameters": {"fixed_current": [0]}}]}})");
    // A new dialog, because the one from init() was built before numbers.tpl was written and
    // before the language was changed.
    m_dialog = std::make_unique<TestDeviceDialog>(nullptr, m_device);
    chooseTemplate("numbers");
    // The run is cut while the loop is still fixed at 12.5 mA. The run then lets the loop go, and
    // Continue has to fix it again, which is what writes the third expected line. Without the
    // interruption that line would be missing.
    m_user->cancelProgressAt = 2;
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();
    // With -1 the fake cancels nothing, so the continued run reaches its end.
    m_user->cancelProgressAt = -1;
    child<QPushButton>("btnContinue")->click();
    const QString path = m_dir->path() + QStringLiteral("/report.txt");
    m_user->fileNames << path;
    child<QPushButton>("btnSaveReport")->click();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList saved = QString::fromUtf8(file.readAll()).split('\n');
    for (const QString &line : lines)
        QVERIFY2(saved.contains(line), qPrintable(line + " not in:\n" + saved.join('\n')));
    // The first line is the time of the test.
    const QRegularExpression foreignNumber(QStringLiteral("\\d%1\\d").arg(QRegularExpression::escape(foreign)));
    QCOMPARE(saved.mid(1).filter(foreignNumber).join('\n'), QString());
}

// Frame lines go to the log alone; other lines to the log and the message
// line; device errors to the message line alone, on one line, as text.
void tst_TestDeviceDialog::logRouting()
{
    auto *message = child<QLabel>("lbError");
    // The test emits the device's own signals, so no command is needed and the routing can be
    // checked right after each emit.
    emit m_device->modbusMessage(0, "Success (processing time: 12ms)");
    QCOMPARE(message->text(), QStringLiteral("<p style=\"color: black;\">Success (processing time: 12ms)</p>"));

    emit m_device->modbusMessage(0, "12:00:01.123 TX (0 ms): 82 a6 06");
    emit m_device->modbusMessage(0, "12:00:01.200 RX (77 ms): 86 a6 06");
    // The message line still shows the earlier text: frame lines must not push out the last
    // result. Both frame lines have reached the log, as the next check shows.
    QCOMPARE(message->text(), QStringLiteral("<p style=\"color: black;\">Success (processing time: 12ms)</p>"));
    QCOMPARE(logLines().mid(logLines().size() - 3),
             QStringList({ "Success (processing time: 12ms)", "12:00:01.123 TX (0 ms): 82 a6 06",
                           "12:00:01.200 RX (77 ms): 86 a6 06" }));

    // A line break in an error becomes " - " in the message line.
    emit m_device->deviceError("line1\nline2");
    QCOMPARE(message->text(), QStringLiteral("<p style=\"color: red;\">line1 - line2</p>"));
    QVERIFY(!child<QPlainTextEdit>("modbusLogTextEdit")->toPlainText().contains("line1"));

    // The message line is a paragraph of rich text. Without escaping, "<b>" would be read as
    // markup and vanish from the shown text, so "<" must arrive as "&lt;" and "&" as "&amp;".
    emit m_device->deviceError("<b>not bold</b> & more");
    QCOMPARE(message->text(),
             QStringLiteral("<p style=\"color: red;\">&lt;b&gt;not bold&lt;/b&gt; &amp; more</p>"));
}

// Only templates of the device's template name are listed; a file with
// bad JSON or an unsafe step is named in the message line.
void tst_TestDeviceDialog::templateList()
{
    const QString tests = AppSettings::instance()->testsPath;
    // The letters in front of the file names fix the order in the folder. c_same.tpl sorts before
    // read_all.tpl and so becomes entry 1, although both have the description "Read all".
    writeTemplate(tests, "a_other.tpl",
                  R"({"name": "n", "template": "Toron-C", "description": "other", "device": {}})");
    const QString broken = writeTemplate(tests, "b_broken.tpl", "{ broken");
    writeTemplate(tests, "c_same.tpl", R"({"name": "n", "template": "General", "description": "Read all", "device": "text"})");
    const QString unsafe = writeTemplate(tests, "d_unsafe.tpl",
                                         R"({"name": "n", "template": "General", "description": "unsafe",
                                             "device": {"commands": [{"number": 253}]}})");
    // Setting the same device again makes the dialog read the folder anew, which lists files
    // written after it was built.
    m_dialog->setDevice(m_device);

    auto *combo = child<QComboBox>("cmbTemplates");
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    QCOMPARE(entries, QStringList({ "Available read functions ", "Read all", "Read all" }));
    // The two entries read alike, so only the file name kept in the entry's data tells which one
    // is meant.
    QCOMPARE(combo->itemData(1).toMap().value("file_name").toString(), tests + "/c_same.tpl");
    QVERIFY(child<QLabel>("lbError")->text().contains(unsafe));
    QVERIFY(child<QLabel>("lbError")->text().contains("command 253 is never sent from a test"));

    // A device object that is no object gives an empty table.
    combo->setCurrentIndex(1);
    QCOMPARE(table()->rowCount(), 0);
    // With no step there is nothing to start. The template can still be saved under another name,
    // because that copies its file and does not need its steps.
    QVERIFY(!child<QPushButton>("btnStart")->isEnabled());
    QVERIFY(child<QPushButton>("btnSaveAs")->isEnabled());
    Q_UNUSED(broken);
}

// Every template that is not listed for a fault of its own is named in the
// message line with its reason, in folder order; a template of another
// device is no fault. Beyond ten the rest are counted.
void tst_TestDeviceDialog::faultyTemplatesAreEachNamed()
{
    const QString tests = AppSettings::instance()->testsPath;
    const QByteArray broken = "{\n  \"name\": \"n\",\n  broken\n}";
    QJsonParseError parseError;
    QJsonDocument::fromJson(broken, &parseError);
    // The files are written while the list is built, and their prefixes b to f put the folder in
    // the same order as the list. Keep the two in step, since the messages are compared as one
    // joined text.
    const QList<std::pair<QString, QString>> faults {
        { writeTemplate(tests, "b_broken.tpl", broken),
          QStringLiteral("the file is not a JSON document (line 3: %1)").arg(parseError.errorString()) },
        { writeTemplate(tests, "c_no_name.tpl", R"({"template": "General", "description": "d", "device": {}})"),
          QStringLiteral("the key \"name\" is missing") },
        { writeTemplate(tests, "d_empty.tpl", ""), QStringLiteral("the file is empty") },
        { writeTemplate(tests, "e_array.tpl", "[1, 2]"), QStringLiteral("the file holds no JSON object") },
        { writeTemplate(tests, "f_unsafe.tpl", R"({"name": "n", "template": "General", "description": "unsafe",
                                                  "device": {"commands": [{"number": 253}]}})"),
          QStringLiteral("step 1: command 253 is never sent from a test") },
    };
    writeTemplate(tests, "a_other.tpl", R"({"name": "n", "template": "Toron-C", "description": "other", "device": {}})");
    m_dialog->setDevice(m_device);

    auto *combo = child<QComboBox>("cmbTemplates");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Read all"));
    QStringList lines;
    // The expected lines are escaped just as the message line does it. This matters for the
    // quotation marks around a key, which become &quot;, and "<br>" is joined in afterwards so
    // that it stays markup.
    for (const auto &[path, reason] : faults)
        lines << QStringLiteral("Test template %1 refused: %2").arg(path, reason).toHtmlEscaped();
    QCOMPARE(child<QLabel>("lbError")->text(),
             QStringLiteral("<p style=\"color: red;\">%1</p>").arg(lines.join("<br>")));

    // Seven more empty files make 5 + 7 = 12 faults. Ten are named and the last line counts the
    // other 2, so the text splits into 11 parts.
    for (int i = 0; i < 7; ++i)
        writeTemplate(tests, QStringLiteral("g_empty_%1.tpl").arg(i), "");
    m_dialog->setDevice(m_device);
    const QStringList shown = child<QLabel>("lbError")->text().split("<br>");
    QCOMPARE(shown.size(), 11);
    QCOMPARE(shown.last(), QStringLiteral("… and 2 more</p>"));

    // A folder without faults leaves no names of the last one's.
    for (const QString &name : QDir(tests).entryList({ "*.tpl" }))
        QVERIFY(name == "read_all.tpl" || QFile::remove(tests + "/" + name));
    // read_all.tpl is the only template left and has no fault, so listing the folder again must
    // empty the message line.
    m_dialog->setDevice(m_device);
    QVERIFY(child<QLabel>("lbError")->text().isEmpty());
}

void tst_TestDeviceDialog::openFrom()
{
    QSignalSpy changed(m_dialog.get(), &TestDeviceDialog::changed);
    auto *combo = child<QComboBox>("cmbTemplates");
    chooseTemplate("Read all");
    // Moved away from 1 so that the last check can show that opening another folder sets it back.
    child<QSpinBox>("spnCycles")->setValue(3);

    // No folder was given to the fake, as when the user cancels: the title is recorded, yet
    // nothing may change and no signal be sent. The spy counts on, so the 1 further down belongs
    // to the second click alone.
    child<QPushButton>("btnOpenFrom")->click();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_user->captions, QStringList { "Path for tests" });

    const QString other = m_dir->path() + QStringLiteral("/other");
    writeTemplate(other, "x.tpl", R"({"name": "n", "template": "General", "description": "X", "device": {}})");
    m_user->folders << other;
    child<QPushButton>("btnOpenFrom")->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppSettings::instance()->testsPath, other);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("X"));
    QCOMPARE(child<QSpinBox>("spnCycles")->value(), 1);
}

void tst_TestDeviceDialog::saveTemplateOntoItself()
{
    chooseTemplate("Read all");
    // Source and target are one file. Emptying or removing the target before the source has been
    // read would lose the template, so the content is compared with the original bytes.
    const QString path = AppSettings::instance()->testsPath + QStringLiteral("/read_all.tpl");
    m_user->fileNames << path;
    child<QPushButton>("btnSaveAs")->click();
    QVERIFY(m_user->texts().isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(ReadAll));

    // The entry stays in the list after its file is gone. Saving it must then report the missing
    // source.
    QVERIFY(QFile::remove(path));
    child<QPushButton>("btnSaveAs")->click();
    QCOMPARE(m_user->texts(), QStringList { "The test template file does not exist!" });
}

void tst_TestDeviceDialog::saveTemplateFailure_data()
{
    addUnwritableTargetRows();
}

// "Save As..." of a template that cannot be written whole leaves what was
// there before, and a box names both files and the system's reason.
void tst_TestDeviceDialog::saveTemplateFailure()
{
    UnwritableTarget file(m_dir->path() + QStringLiteral("/target"));
    if (!file.unavailable().isEmpty())
        QSKIP(qPrintable(file.unavailable()));
    chooseTemplate("Read all");
    // The source has to appear in the box beside the target, because the message names both files
    // and then the reason.
    const QString source = AppSettings::instance()->testsPath + QStringLiteral("/read_all.tpl");
    m_user->fileNames << file.fileName();
    {
        const std::unique_ptr<FileSizeLimit> full = file.takeAllRoom();
        child<QPushButton>("btnSaveAs")->click();
    }

    QVERIFY(file.isAsItWas());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_user->messages.first().title,
             file.text("Error copying the test template file", "Ошибка при копировании файла шаблона теста"));
    QCOMPARE(m_user->messages.first().text,
             file.text("can't copy file '%1' to '%2', '%3'", "Невозможно скопировать файл '%1' в '%2', '%3'")
                 .arg(source, file.fileName(), file.reason()));
}

void tst_TestDeviceDialog::tableButtons()
{
    QTableWidget *tableWidget = table();
    auto *hide = child<QPushButton>("btnHiddenUnchecked");
    auto *start = child<QPushButton>("btnStart");
    // The last row is the total, which has no tick box, is not hidden with the steps and must be
    // left out of the loops.
    const int steps = tableWidget->rowCount() - 1;

    // While this button is down, rows without a tick are hidden, and its text changes to what the
    // next click would do. It is pressed before the ticks are removed, so the rows have to
    // disappear as they lose them.
    hide->click();
    QVERIFY(hide->isChecked());
    QCOMPARE(hide->text(), QStringLiteral("Show unchecked rows"));
    child<QPushButton>("btnUncheckAll")->click();
    QVERIFY(!start->isEnabled());
    for (int row = 0; row < steps; ++row)
        QVERIFY(tableWidget->isRowHidden(row));
    QVERIFY(!tableWidget->isRowHidden(steps));

    // One ticked step is enough to allow a start.
    tableWidget->item(1, 0)->setCheckState(Qt::Checked);
    QVERIFY(start->isEnabled());
    // Ticking everything also releases the hide button and restores its text, since no row without
    // a tick is left to hide.
    child<QPushButton>("btnCheckAll")->click();
    QVERIFY(!hide->isChecked());
    QCOMPARE(hide->text(), QStringLiteral("Hidden unchecked rows"));
    for (int row = 0; row < steps; ++row) {
        QVERIFY(!tableWidget->isRowHidden(row));
        QCOMPARE(tableWidget->item(row, 0)->checkState(), Qt::Checked);
    }
}

void tst_TestDeviceDialog::valuesBox_data()
{
    // In the tag rows the template gives "tag" before "date", yet the date comes first, as the map
    // sorts its keys and "date" precedes "tag". The order goes by key and not by label, so it is
    // the same in Russian. With commas alone, 0,4 and 1 in a Russian list would run together as
    // "0,4, 1".
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");

    // The values under the fields' labels, in the order of their keys,
    // numbers in the program's language; beside a decimal comma the values
    // are parted by semicolons.
    QTest::newRow("tag and date") << "en_US" << 0 << "tags:\n\nDate: 2020-01-01, 2021-02-03\nTag: A, B, C";
    QTest::newRow("damping time") << "en_US" << 1 << "damping:\n\nDamping time: 0.4, 1, 2.25";
    QTest::newRow("tag and date, in Russian") << "ru_RU" << 0
                                              << QString::fromUtf8("tags:\n\nДата: 2020-01-01; 2021-02-03\n"
                                                                   "Тег: A; B; C");
    QTest::newRow("damping time, in Russian") << "ru_RU" << 1
                                              << QString::fromUtf8("damping:\n\nВремя демпфирования: 0,4; 1; 2,25");
}

// A write step's values are listed under the labels of their fields; a
// read step has none to show.
void tst_TestDeviceDialog::valuesBox()
{
    QFETCH(QString, language);
    QFETCH(int, row);
    QFETCH(QString, text);

    // The language is set before setDevice() lists the templates again, so that labels and numbers
    // are made in it. The guard also covers checks that leave the function early.
    Application::setLanguage(language);
    // The English source texts again.
    const auto restore = qScopeGuard([] { Application::setLanguage(QString()); });
    writeTemplate(AppSettings::instance()->testsPath, "values.tpl", R"({"name": "n", "template": "General",
        "description": "values", "device": {"commands": [
          {"number": 18, "description": "tags", "parameters": {"tag": ["A", "B", "C"], "date": ["2020-01-01", "2021-02-03"]}},
          {"number": 34, "description": "damping", "parameters": {"damping_time": [0.4, 1, 2.25]}},
          {"number": 3, "description": "read"}]}})");
    m_dialog->setDevice(m_device);
    chooseTemplate("values");

    QTableWidget *tableWidget = table();
    // Three steps and the total row.
    QCOMPARE(tableWidget->rowCount(), 4);
    QCOMPARE(tableWidget->item(row, 2)->text(), QStringLiteral(" ... "));
    // The signal is emitted directly in place of a double click. Row 2 is the read step, which has
    // no parameters, so no box may open. The write step after it must then account for the single
    // box counted.
    emit tableWidget->itemDoubleClicked(tableWidget->item(2, 2));
    QVERIFY(m_user->messages.isEmpty());
    emit tableWidget->itemDoubleClicked(tableWidget->item(row, 2));
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().text, text);
    QCOMPARE(m_user->messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
}

void tst_TestDeviceDialog::cyclesBounds_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("kept");

    // The bounds are -10000 and 10000 and include negative counts, so -7 passes unchanged. The
    // extreme values of int show that nothing overflows on the way to a bound.
    QTest::newRow("smallest int") << INT_MIN << -10000;
    QTest::newRow("largest int") << INT_MAX << 10000;
    QTest::newRow("within") << -7 << -7;
}

// The editor of a Cycles cell takes the bounds of the template loader.
void tst_TestDeviceDialog::cyclesBounds()
{
    QFETCH(int, typed);
    QFETCH(int, kept);

    chooseTemplate("Read all");
    QTableWidget *tableWidget = table();
    // Row 1 and column 3 are the Cycles cell of the second step.
    const QModelIndex cell = tableWidget->model()->index(1, 3);
    QAbstractItemDelegate *delegate = tableWidget->itemDelegateForIndex(cell);
    // The editor is made through the delegate, without opening it in the view. The viewport is its
    // parent, but the unique_ptr deletes it at the end of the test, and a deleted child leaves its
    // parent's list, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate->createEditor(tableWidget->viewport(), QStyleOptionViewItem(), cell));
    auto *spinBox = qobject_cast<QSpinBox *>(editor.get());
    QVERIFY(spinBox);
    // QSpinBox pulls a value outside its range to the nearest bound. What setModelData() writes
    // back therefore shows the range the delegate gave the editor.
    spinBox->setValue(typed);
    delegate->setModelData(spinBox, tableWidget->model(), cell);
    QCOMPARE(tableWidget->item(1, 3)->data(Qt::DisplayRole).toInt(), kept);
}

// One run against the simulated transmitter: the report, the table, the
// log, and the parameter map as it was.
void tst_TestDeviceDialog::runEndToEnd()
{
    chooseTemplate("Read all");
    // A marked tag makes an overwritten parameter map visible. The copy is taken after this line
    // and before the run, so the last check compares the complete map.
    m_device->setDeviceInfo("tag", QStringLiteral("KEEP"));
    const QVariantMap before = m_device->deviceInfo();
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Device testing"));
    QVERIFY(m_user->messages.first().text.contains("6 - address: Polling address"));
    QCOMPARE(m_user->progressTitles, QStringList { "Test round 1..." });

    const QStringList report = child<QPlainTextEdit>("txtReport")->toPlainText().split('\n');
    QVERIFY(report.at(1).startsWith("Test device "));
    // The three parts of the report header are dropped, so index 0 is the title of the round.
    const QStringList rest = report.mid(3);
    QCOMPARE(rest.mid(0, 5), QStringList({ "###### Test round 1 ######", "", "Test command 6 - address (1 cycles)...",
                                           "\tvalues - [2]", "\tvalues - [0]" }));
    QVERIFY(rest.contains("Test of command 3 completed."));
    // One for each of the two steps. The PV line also comes twice, but because the variables step
    // has 2 cycles.
    QCOMPARE(rest.count("No errors."), 2);
    QVERIFY(rest.contains("Total round errors: 0"));
    QCOMPARE(rest.count("\tPV: " + QString::number(0)), 2);

    QTableWidget *tableWidget = table();
    QCOMPARE(tableWidget->item(0, 4)->text(), QStringLiteral("No errors."));
    QCOMPARE(tableWidget->item(1, 4)->text(), QStringLiteral("No errors."));
    QCOMPARE(tableWidget->item(2, 4)->text(), QStringLiteral("0"));
    // After the run the dialog can be closed again, and Continue stays hidden because nothing was
    // interrupted.
    QVERIFY(child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Close)->isEnabled());
    QVERIFY(child<QPushButton>("btnContinue")->isHidden());
    QVERIFY(child<QLabel>("lbError")->text().isEmpty());

    const QStringList log = logLines();
    QVERIFY(log.contains("\twriting values - [2]"));
    QVERIFY(!log.filter(" TX ").isEmpty());
    QVERIFY(!log.filter(" RX ").isEmpty());
    QCOMPARE(m_device->deviceInfo(), before);
}

void tst_TestDeviceDialog::builtInTemplatesRunClean_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("printed");

    // The descriptions are looked up as exact text, including the space at the end of the second
    // one. The printed lines are only some of the report's lines, each searched for separately.
    QTest::newRow("write test") << QString::fromUtf8("Тест записи в прибор Toron-C")
                                << QStringList { "\tfixed_current: 4", "\toutput_current: 12 | output_current_%: 42.65",
                                                 "\tPV: 85.3 | output_current: 20", "\tfixed_current: 0" };
    QTest::newRow("4-12-20 mA test") << QString::fromUtf8("Тест прибора Toron-C на 4-12-20мА ")
                                     << QStringList { "\tfixed_current: 4", "\tPV: 85.3 | output_current: 4",
                                                      "\tfixed_current: 12", "\tfixed_current: 20",
                                                      "\tPV: 85.3 | output_current: 20", "\tfixed_current: 0" };
}

// The built-in templates run without an error against the simulated
// temperature transmitter: the device receives exactly their commands and
// read-backs, and ends at polling address 0 with its loop current released.
void tst_TestDeviceDialog::builtInTemplatesRunClean()
{
    QFETCH(QString, description);
    QFETCH(QStringList, printed);

    QFile file(QStringLiteral(FIELDSIM_DEVICES));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject toron;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray()) {
        if (value.toObject().value("name").toString() == QLatin1String("Toron-C"))
            toron = value.toObject();
    }
    // The example device is moved to polling address 0 and then put at index 0 in place of the
    // transmitter from init(), so that it is the one found there when the new Device is checked.
    toron.insert("polling_address", 0);
    QVERIFY(m_sim->setDevice(0, toron));
    Device *device = m_device->port()->addDevice(QStringLiteral("toron"), QStringLiteral("Toron-C"), -1);
    QVERIFY2(device->checkHartDevice(QString(), QString(), false), qPrintable(device->errorText()));
    m_dialog = std::make_unique<TestDeviceDialog>(nullptr, device);
    const QVariantMap before = device->deviceInfo();
    // Drops the frames that identified the device. The comparison below is exact and must see
    // those of the run alone.
    m_sim->clearRequests();

    chooseTemplate(description);
    // The expected frames are worked out from the loaded template. A step is sent once for each
    // cycle and each set of values, and a write with read_cmd is followed by its read-back. A step
    // with 2 cycles, 3 values and a read_cmd thus gives 6 writes and 6 reads in turn. The number
    // of sets is taken from the first parameter, and a step without parameters counts as one set.
    QList<int> expected;
    const QVariantList steps = child<QComboBox>("cmbTemplates")->currentData().toMap().value("commands").toList();
    for (const QVariant &element : steps) {
        const QVariantMap step = element.toMap();
        const int number = step.value("number").toInt();
        const QVariantMap parameters = step.value("parameters").toMap();
        const int sets = parameters.isEmpty() ? 1 : int(parameters.first().toList().size());
        for (int i = 0; i < step.value("cycles").toInt() * sets; ++i) {
            expected << number;
            if (!parameters.isEmpty() && step.contains("read_cmd"))
                expected << step.value("read_cmd").toInt();
        }
    }
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();

    const QStringList report = child<QPlainTextEdit>("txtReport")->toPlainText().split('\n');
    QVERIFY2(report.contains("Total round errors: 0"), qPrintable(report.filter("\t").join('\n')));
    QCOMPARE(report.count("No errors."), steps.size());
    for (const QString &line : printed)
        QVERIFY2(report.contains(line), qPrintable(line));
    QCOMPARE(commandsSent(), expected);
    const QJsonObject state = m_sim->device(0);
    // An empty object would pass the next check as well, so it is ruled out first.
    QVERIFY(!state.isEmpty());
    QVERIFY(!state.contains("fixed_current"));
    QCOMPARE(device->deviceInfo(), before);
}

// A device of the simulator's example line.
QJsonObject tst_TestDeviceDialog::exampleDevice(const QString &name)
{
    QFile file(QStringLiteral(FIELDSIM_DEVICES));
    // An empty object is returned both when the list cannot be opened and when no device has this
    // name.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray()) {
        if (value.toObject().value("name").toString() == name)
            return value.toObject();
    }
    return QJsonObject();
}

// The temperature transmitter's read functions, with the generic
// transmitter of its line armed for command 73: the step of command 73
// fails naming that instrument, and every request after it goes to the
// tested device.
void tst_TestDeviceDialog::readFunctionsStayOnTheDevice()
{
    QJsonObject toron = exampleDevice("Toron-C");
    toron.insert("polling_address", 0);
    // The tested transmitter does not answer the search itself, which leaves the generic one as
    // the only instrument to do so.
    toron.insert("find_armed", false);
    QVERIFY(m_sim->setDevice(0, toron));
    QVERIFY(m_sim->setDevice(1, exampleDevice("generic")));
    Port *port = m_device->port();
    Device *generic = port->addDevice(QStringLiteral("generic"), QStringLiteral("General"), -1);
    generic->setAddress(1);
    QVERIFY(generic->checkHartDevice(QString(), QString(), false));
    // Command 13 reads the tag, so the generic device knows its own before the run. The expected
    // error text names it as GEN-01.
    QVERIFY(generic->readDevice(13));
    Device *device = port->addDevice(QStringLiteral("toron"), QStringLiteral("Toron-C"), -1);
    QVERIFY2(device->checkHartDevice(QString(), QString(), false), qPrintable(device->errorText()));
    // The address before the run. The step of command 73 gets an answer with another address, and
    // this one must still be in use afterwards.
    const QByteArray own = device->hartAddress();
    m_dialog = std::make_unique<TestDeviceDialog>(nullptr, device);
    m_sim->clearRequests();
    // One cycle of each read is enough.
    QTableWidget *tableWidget = table();
    // The loop stops before the total row, whose first cell has no item.
    for (int row = 0; row < tableWidget->rowCount() - 1; ++row)
        tableWidget->item(row, 3)->setData(Qt::DisplayRole, 1);

    child<QPushButton>("btnStart")->click();

    int row = 0;
    // Relies on the read functions of this device including command 73, because the loop has no
    // other end.
    while (tableWidget->item(row, 0)->data(Qt::DisplayRole).toInt() != 73)
        ++row;
    QCOMPARE(tableWidget->item(row, 4)->text(), QStringLiteral("1"));
    QVERIFY2(tableWidget->item(row, 5)->text().contains(
                     "Another instrument answered command 73: long address 0x3A05001001, tag 'GEN-01'."),
             qPrintable(tableWidget->item(row, 5)->text()));
    QCOMPARE(device->hartAddress(), own);

    const QList<fieldsim::Request> frames = m_sim->requestFrames();
    int first = 0;
    while (frames.at(first).command != 73)
        ++first;
    // Makes sure that enough frames follow, or the loop below would prove nothing.
    QVERIFY(frames.size() - first > 5);
    for (const fieldsim::Request &frame : frames.mid(first)) {
        // Command 73 is put to whichever instrument is armed and not to one address, so its own
        // frames are left out of the comparison.
        if (frame.command != 73)
            QCOMPARE(frame.deviceAddress(), own);
    }
    const QStringList report = child<QPlainTextEdit>("txtReport")->toPlainText().split('\n');
    QVERIFY2(report.contains("Total round errors: 1"), qPrintable(report.filter("\t").join('\n')));
}

void tst_TestDeviceDialog::longMessageKeepsTheWidth_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QString();
    QTest::newRow("Russian") << "ru_RU";
}

// Another instrument of the line is armed for command 73: the step of
// command 73 fails with the long text that names it, and the message line
// under the table shows it. The window keeps its width, and the text is
// shown whole, wrapped within it.
void tst_TestDeviceDialog::longMessageKeepsTheWidth()
{
    QFETCH(QString, language);
    Application::setLanguage(language);
    const auto restore = qScopeGuard([] { Application::setLanguage(QString()); });
    // The tested device stays silent to command 73 and a second instrument at polling address 7
    // answers. Its device_id 00 00 07 forms the last three bytes of the address 0x3A05000007
    // looked for below.
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "find_armed", false } }));
    QVERIFY(m_sim->setDevice(7, QJsonObject { { "polling_address", 7 }, { "device_id", "00 00 07" } }));
    QVERIFY(!writeTemplate(AppSettings::instance()->testsPath, "find.tpl", R"({
      "name": "find", "template": "General", "description": "find device",
      "device": { "commands": [ { "number": 73, "description": "find", "cycles": 1 } ] }
    })").isEmpty());
    m_dialog = std::make_unique<TestDeviceDialog>(nullptr, m_device);
    chooseTemplate("find device");
    // The window is shown and exposed first, so that its layout is settled when the widths are
    // taken.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    const QList<int> before = widths();

    auto *message = child<QLabel>("lbError");
    QString error;
    QList<int> shown;
    QString text;
    bool whole = false;
    // Slots run in the order they were connected. This one comes after the dialog's own, so the
    // message line already holds the error when it is measured. Empty errors are passed over so
    // that they do not replace what was captured.
    connect(m_device, &Device::deviceError, m_dialog.get(), [&](const QString &deviceError) {
        if (deviceError.isEmpty())
            return;
        error = deviceError;
        shown = widths();
        text = message->text();
        // The text is whole when the label wraps and is at least as high as its text needs at the
        // current width.
        whole = message->wordWrap() && message->height() >= message->heightForWidth(message->width());
    });
    child<QPushButton>("btnStart")->click();

    // The length is checked too, because a short error would fit in any case and the width checks
    // would show nothing.
    QVERIFY2(error.contains("0x3A05000007") && error.size() > 180, qPrintable(error));
    QCOMPARE(shown, before);
    QCOMPARE(widths(), before);
    // Only the part after the first line break is searched for, as the message line shows the
    // break itself as " - ".
    QVERIFY2(text.contains(error.section('\n', 1).toHtmlEscaped()), qPrintable(text));
    QVERIFY(whole);
}

// A refused template whose path is wider than the window: the window keeps
// its width, and the tool tip of the message line names the file whole.
void tst_TestDeviceDialog::longTemplatePathKeepsTheWidth()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    const QList<int> before = widths();
    // A single word of 200 letters gives the label no space to wrap at, which makes this a harder
    // case than a long sentence.
    const QString path = writeTemplate(AppSettings::instance()->testsPath, QString(200, 'x') + ".tpl", "{ broken");
    QVERIFY(!path.isEmpty());

    m_dialog->setDevice(m_device);
    // Lets the posted layout events run. Without this the widths would be those from before the
    // new text.
    QCoreApplication::processEvents();
    QCOMPARE(widths(), before);
    auto *message = child<QLabel>("lbError");
    QVERIFY2(message->text().contains(path), qPrintable(message->text()));
    QVERIFY2(message->toolTip().contains(path), qPrintable(message->toolTip()));
}

void tst_TestDeviceDialog::writesNeedConfirmation()
{
    chooseTemplate("Read all");
    // Leaves only frames that this test causes, so the empty list below means that a refused run
    // sent nothing at all.
    m_sim->clearRequests();
    m_user->answers << QMessageBox::Cancel;
    child<QPushButton>("btnStart")->click();
    QCOMPARE(m_user->messages.size(), 1);
    // Escape counts as Cancel, so closing the box by key does not start any writing.
    QCOMPARE(m_user->messages.first().escapeButton, QMessageBox::Cancel);
    QVERIFY(child<QPlainTextEdit>("txtReport")->toPlainText().isEmpty());
    QVERIFY(m_sim->requestFrames().isEmpty());

    // Without a write step ticked nothing is asked.
    table()->item(0, 0)->setCheckState(Qt::Unchecked);
    child<QPushButton>("btnStart")->click();
    // The count is still 1 from the first box: with the command 6 step unticked only a read
    // remains, and the run starts unasked.
    QCOMPARE(m_user->messages.size(), 1);
    QVERIFY(!child<QPlainTextEdit>("txtReport")->toPlainText().isEmpty());
}

void tst_TestDeviceDialog::interruptAndContinue()
{
    auto *carryOn = child<QPushButton>("btnContinue");
    auto *close = child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Close);
    chooseTemplate("Read all");
    // Two rounds, so that the interruption falls into the first and Continue has a whole second
    // round to run.
    child<QSpinBox>("spnCycles")->setValue(2);
    m_user->cancelProgressAt = 2;
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();

    QVERIFY(!carryOn->isHidden());
    QVERIFY(close->isEnabled());
    QVERIFY(child<QPlainTextEdit>("txtReport")->toPlainText().contains("was interrupted"));

    m_user->cancelProgressAt = -1;
    carryOn->click();
    QVERIFY(carryOn->isHidden());
    const QString report = child<QPlainTextEdit>("txtReport")->toPlainText();
    // Continue goes on inside the first round. Its title must not be written again, while the
    // second round gets its own.
    QCOMPARE(report.count("###### Test round 1 ######"), 1);
    QCOMPARE(report.count("###### Test round 2 ######"), 1);
    QVERIFY(report.contains("Total test errors: "));

    // After another interruption, a changed tick leaves Start alone.
    m_user->cancelProgressAt = 1;
    // The second Start asks for confirmation again and needs an answer of its own.
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();
    QVERIFY(!carryOn->isHidden());
    // The place where the run stopped belongs to the steps as they were ticked then. Once a tick
    // changes, Continue is withdrawn and only a new start is offered.
    table()->item(0, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(carryOn->isHidden());
}

void tst_TestDeviceDialog::interruptedStepReadsInterrupted_data()
{
    QTest::addColumn<bool>("quitting");
    QTest::newRow("Cancel") << false;
    QTest::newRow("the program ends") << true;
}

// A step cut short after its 12 mA, before its 20 mA, by Cancel or by the
// program's end: its row and the report say it was interrupted, never that
// it ran without errors, and 20 mA never reaches the device.
void tst_TestDeviceDialog::interruptedStepReadsInterrupted()
{
    QFETCH(bool, quitting);
    // The request to quit belongs to the whole program. The guard withdraws it even if a check
    // fails, or later tests would run in a program that is ending.
    const auto endQuit = qScopeGuard([] { QuitRequest::reset(); });
    QVERIFY(!writeTemplate(AppSettings::instance()->testsPath, "loop_12_20.tpl", R"({
      "name": "loop 12-20", "template": "General", "description": "Loop 12 and 20 mA",
      "device": { "commands": [
        { "number": 40, "description": "12 and 20 mA", "cycles": 1, "delay": 1000,
          "parameters": { "fixed_current": [12.0, 20.0] } },
        { "number": 40, "description": "released", "cycles": 1, "parameters": { "fixed_current": [0] } }
      ] }
    })").isEmpty());
    m_dialog->setDevice(m_device);
    chooseTemplate("Loop 12 and 20 mA");
    m_sim->clearRequests();
    auto *report = child<QPlainTextEdit>("txtReport");
    bool interrupted = false;
    // The interruption is tied to the report and not to a time: it comes as soon as the line for
    // 12 mA appears. The flag keeps it to one, since the report still contains that line at later
    // changes.
    connect(report, &QPlainTextEdit::textChanged, m_dialog.get(), [&] {
        if (interrupted || !report->toPlainText().contains("values - [12]"))
            return;
        interrupted = true;
        if (quitting)
            QuitRequest::request();
        else
            m_dialog->findChild<QProgressDialog *>()->cancel();
    });
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();

    // Confirms that the interruption took place. The following checks would mean nothing after a
    // run that was never cut.
    QVERIFY(interrupted);
    QVERIFY(!child<QPushButton>("btnContinue")->isHidden());
    QCOMPARE(table()->item(0, 4)->text(), QStringLiteral("Interrupted."));
    QCOMPARE(table()->item(0, 5)->text(), QString());
    // The second step was never reached, so its row shows no result at all, neither an error count
    // nor "Interrupted.".
    QCOMPARE(table()->item(1, 4)->text(), QString());
    const QString text = report->toPlainText();
    QVERIFY2(text.endsWith("=== Test of command 40 was interrupted. ===\n"), qPrintable(text));
    QVERIFY2(!text.contains("No errors."), qPrintable(text));
    // 41a00000 is 20.0 as a 32-bit float, high byte first. Other frames of command 40 are allowed,
    // such as those for 12 mA and for the release.
    for (const fieldsim::Request &request : m_sim->requestFrames())
        QVERIFY(request.command != 40 || request.data != QByteArray::fromHex("41a00000"));
}

void tst_TestDeviceDialog::closing()
{
    m_dialog->show();
    m_user->answers << QMessageBox::Cancel;
    // reject() is what Escape and the window's close button lead to. On Cancel the dialog has to
    // stay open.
    m_dialog->reject();
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Device testing"));
    QCOMPARE(m_user->messages.first().text, QStringLiteral("Do you want to exit from test?"));
    QCOMPARE(m_user->messages.first().escapeButton, QMessageBox::Cancel);
    // No button is preset, so the test pins that the dialog names none as default, while Escape is
    // set to Cancel.
    QCOMPARE(m_user->messages.first().defaultButton, QMessageBox::NoButton);

    m_user->answers << QMessageBox::Yes;
    m_dialog->reject();
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
}

// ------------------------------------------------------------ loop current

void tst_TestDeviceDialog::openWithLoopTest()
{
    QVERIFY(!writeTemplate(AppSettings::instance()->testsPath, "loop.tpl", LoopTest).isEmpty());
    // A new dialog lists the template just written. The requests are cleared last, so that the
    // frames compared by the loop tests begin with the run itself.
    m_dialog = std::make_unique<TestDeviceDialog>(nullptr, m_device);
    chooseTemplate("Loop 4 mA");
    m_sim->clearRequests();
}

void tst_TestDeviceDialog::startLoopTest(int cancelAt, int uncheckedRow)
{
    // The tick is changed before the start because the run takes the steps as they are ticked
    // then. Row 2 of the loop template is the step that releases the loop.
    if (uncheckedRow >= 0)
        table()->item(uncheckedRow, 0)->setCheckState(Qt::Unchecked);
    m_user->cancelProgressAt = cancelAt;
    m_user->answers << QMessageBox::Yes;
    child<QPushButton>("btnStart")->click();
}

void tst_TestDeviceDialog::runLeavesLoopFree_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("uncheckedRow");
    QTest::addColumn<bool>("interrupted");

    // In the first row the run stops right after the 4 mA are set, in the second it ends without
    // its own release, and in the third the last step releases the loop. The first two need the
    // dialog to send the 0.
    QTest::newRow("cancelled with the loop fixed") << 1 << -1 << true;
    QTest::newRow("the releasing step unticked") << -1 << 2 << false;
    QTest::newRow("run to its end") << -1 << -1 << false;
}

// However a run ends, the device's loop is free afterwards: a run that
// left it fixed is followed by one command 40 with 0, one that let it go
// itself by nothing more.
void tst_TestDeviceDialog::runLeavesLoopFree()
{
    QFETCH(int, cancelAt);
    QFETCH(int, uncheckedRow);
    QFETCH(bool, interrupted);

    openWithLoopTest();
    startLoopTest(cancelAt, uncheckedRow);

    QCOMPARE(!child<QPushButton>("btnContinue")->isHidden(), interrupted);
    // The simulator keeps fixed_current in its state only while the loop is fixed. The device
    // object has a record of its own, and the two must agree.
    QVERIFY(!m_sim->device(0).contains(QStringLiteral("fixed_current")));
    QVERIFY(!m_device->isLoopCurrentFixed());
    QList<QByteArray> currents;
    for (const fieldsim::Request &request : m_sim->requestFrames()) {
        if (request.command == 40)
            currents.append(request.data.toHex());
    }
    // 40800000 is 4.0 as a 32-bit float, high byte first, and 00000000 is the release. The same
    // list holds for all three rows, so a run that released the loop itself must not send a second
    // 0.
    QCOMPARE(currents, (QList<QByteArray> { "40800000", "00000000" }));
    // The one box is the confirmation before the run. A release that worked is not reported in a
    // box.
    QCOMPARE(m_user->messages.size(), 1);
}

// A device that refuses the release: the box names it; closing the dialog
// tries again.
void tst_TestDeviceDialog::loopThatStaysFixedIsNamed()
{
    openWithLoopTest();
    // The rule matches request data 00000000 only, so fixing at 4 mA still works and just the
    // release is refused, with response code 6.
    const QJsonObject refusal { { "match", QJsonArray { QJsonObject { { "request", "00000000" },
                                                                     { "response_code", 6 } } } } };
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "commands", QJsonObject { { "40", refusal } } } }));
    startLoopTest(1, -1);

    QVERIFY(m_device->isLoopCurrentFixed());
    // The confirmation first, then the box about the loop.
    QCOMPARE(m_user->messages.size(), 2);
    QCOMPARE(m_user->messages.last().title, QStringLiteral("Loop current"));
    QVERIFY2(m_user->messages.last().text.startsWith(
                     QStringLiteral("The loop current of the device %1 is still fixed at 4.000 mA.")
                             .arg(m_device->fullName())),
             qPrintable(m_user->messages.last().text));

    // An empty set of rules lets the simulator accept the release again, so the attempt made on
    // closing can succeed.
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "commands", QJsonObject() } }));
    m_user->answers << QMessageBox::Yes;
    m_dialog->reject();
    QVERIFY(!m_device->isLoopCurrentFixed());
    QVERIFY(!m_sim->device(0).contains(QStringLiteral("fixed_current")));
}

// Cancelled after the first read at 4 mA, the run lets the loop go; Continue
// fixes it at 4 mA again before the reads that remain, and the last step lets
// it go. The report names the current fixed again.
void tst_TestDeviceDialog::continueFixesTheLoopAgain()
{
    openWithLoopTest();
    startLoopTest(2, -1);
    QVERIFY(!child<QPushButton>("btnContinue")->isHidden());
    QVERIFY(!m_sim->device(0).contains(QStringLiteral("fixed_current")));

    // The two checks before this line show the state in between: Continue is offered while the
    // loop is already free.
    m_user->cancelProgressAt = -1;
    child<QPushButton>("btnContinue")->click();

    QVERIFY(child<QPushButton>("btnContinue")->isHidden());
    QList<QByteArray> sent;
    for (const fieldsim::Request &request : m_sim->requestFrames())
        sent.append(QByteArray::number(request.command) + ':' + request.data.toHex());
    // The first three frames are the cut run: 4 mA, one read, release. Continue then sends 4 mA
    // again and two reads, and the template's last step releases. The step of 2 cycles is thus
    // read three times in all, once before the cut and twice after it.
    QCOMPARE(sent, (QList<QByteArray> { "40:40800000", "2:", "40:00000000", "40:40800000", "2:", "2:",
                                        "40:00000000" }));
    QVERIFY(!m_sim->device(0).contains(QStringLiteral("fixed_current")));
    QVERIFY(!m_device->isLoopCurrentFixed());
    const QString report = child<QPlainTextEdit>("txtReport")->toPlainText();
    QVERIFY2(report.contains("The loop current is fixed again at 4.000 mA, as the test left it."), qPrintable(report));
}

// Makes a main() with a QApplication, which the widgets need. The .moc file must be included after
// it or at least after the class, as a Q_OBJECT class declared in a .cpp file has its generated
// code compiled there.
QTEST_MAIN(tst_TestDeviceDialog)
#include "tst_testdevicedialog.moc"
