#include "core/debugqt.h"
#include "core/systemerror.h"
#include "core/quitrequest.h"
#include "fakeuserdialogs.h"
#include "lcdtest.h"
#include "measurepagetest.h"
#include "polltest.h"
#include "measure/plotter.h"
#include "shell/appsettings.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <memory>

// The measurement page: the period, the start gate and the control states,
// the handling of replies (rows, columns, the same-second rule, the row
// limit, the displays), clearing, the per-device settings with the choice
// of the archive target, and against the simulated line polling into the
// table and the archive, a device that stops answering or answers short or
// with a value that is no number, a line that drops out and comes back,
// archive errors, and the ways polling ends.
class tst_MeasureWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void periodMs_data();
    void periodMs();
    void startGate();

    void columnsFollowReplies_data();
    void columnsFollowReplies();
    void sameSecondGoesOneSecondLater();
    void rowLimit();
    void fullTableShowsTheNewestRows();
    void clear();
    void displaysShowOnlyReadings();

    void bindWithoutSettings();
    void bindLoadsSettings();
    void storedFolderWinsOverDefault();
    void settingsStored();
    void chooseFolder();
    void chooseFile_data();
    void chooseFile();
    void suggestedFileNameIsSafe();

    void pollFillsTableAndArchive();
    void archiveTarget_data();
    void archiveTarget();
    void archiveErrorsShowOnThePage();
    void archiveErrorStaysUntilAWriteSucceeds();
    void archiveLineWithinTwoSecondsOfItsPoll();
    void archiveReasonsInRussian_data();
    void archiveReasonsInRussian();
    void failedPollCarriesNoNumber_data();
    void failedPollCarriesNoNumber();
    void shortReplyKeepsEarlierRows();
    void notANumberIsNoMeasurement();
    void pollingSurvivesALineDropOut();
    void pollingEnds_data();
    void pollingEnds();
    void abandonedPollLeavesNoLine_data();
    void abandonedPollLeavesNoLine();

private:
    std::unique_ptr<MeasureWidget> newPage(int varCount = 4);
    void startPolling(MeasureWidget &page);
    static QVariantMap reply(const QDateTime &time, float pv, const QStringList &variables = {});

    QTemporaryDir m_dataDir;
    QString m_archivesDir;
    PollFixture *m_fixture = nullptr;
    Device *m_device = nullptr;
};

namespace {

QAbstractItemModel *table(MeasureWidget &page)
{
    return widget<QTableView>(page, "tableWidget")->model();
}

QString cell(MeasureWidget &page, int row, int column)
{
    QAbstractItemModel *model = table(page);
    return model->index(row, column).data().toString();
}

// The file an archive label shows, without the line counter.
QString labelFile(MeasureWidget &page)
{
    QString text = widget<QLabel>(page, "lbFileName")->text();
    const qsizetype counter = text.lastIndexOf(QLatin1String(" ["));
    return counter < 0 ? text : text.left(counter);
}

const QDateTime Noon(QDate(2024, 5, 17), QTime(12, 0, 0));

const char *const Displays[] = { "lcdCh1Value", "lcdSVValue", "lcdTVValue", "lcdQVValue" };

// Command 3 answers of the device at polling address 0: the loop current
// 12.5 mA, PV 21.5 degC, then SV, TV and QV.
const char FullAnswer[] = "41480000 20 41AC0000 20 419E0000 07 3FA00000 27 41480000";
const char PVOnlyAnswer[] = "41480000 20 41AC0000";
const char NaNPVAnswer[] = "41480000 20 7FC00000 20 419E0000 07 3FA00000 27 41480000";

// The replies the page relayed that measured nothing.
int failures(const QSignalSpy &relayed)
{
    int count = 0;
    for (const QList<QVariant> &reply : relayed)
        count += reply.first().toMap().contains("errorText") ? 1 : 0;
    return count;
}

} // namespace

void tst_MeasureWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    // The data folders hang off the working directory at the first use of
    // the settings.
    QVERIFY(m_dataDir.isValid());
    QVERIFY(QDir::setCurrent(m_dataDir.path()));
    AppSettings::instance();
    m_archivesDir = AppSettings::archives_dir();
    QVERIFY(m_archivesDir.startsWith(QDir(m_dataDir.path()).canonicalPath())
            || m_archivesDir.startsWith(m_dataDir.path()));
}

void tst_MeasureWidget::init()
{
    m_fixture = new PollFixture;
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->sim().errorString()));
    m_device = m_fixture->addDevice(0);
    QVERIFY(m_device->hartAddress().size() == 5);
}

void tst_MeasureWidget::cleanup()
{
    delete m_fixture;
    m_fixture = nullptr;
    m_device = nullptr;
}

std::unique_ptr<MeasureWidget> tst_MeasureWidget::newPage(int varCount)
{
    auto page = std::make_unique<MeasureWidget>(nullptr, varCount);
    page->onDeviceChanged(m_device);
    page->onUpdateButtons(true);
    return page;
}

void tst_MeasureWidget::startPolling(MeasureWidget &page)
{
    widget<QCheckBox>(page, "chkPeriod")->setChecked(true);
    widget<QPushButton>(page, "btnStartStop")->click();
    QVERIFY(widget<QPushButton>(page, "btnStartStop")->isChecked());
}

QVariantMap tst_MeasureWidget::reply(const QDateTime &time, float pv, const QStringList &variables)
{
    QVariantMap map;
    map.insert("PV", pv);
    map.insert("PVUnitCodeText", "degC");
    for (const QString &name : variables) {
        map.insert(name, pv + 1.0f);
        map.insert(name + "UnitCodeText", "kPa");
    }
    map.insert("output_current", 12.5f);
    map.insert("DateTime", time);
    map.insert("statusCode", "00 00");
    map.insert("statusText", QString());
    return map;
}

// ------------------------------------------------------ period and gate

void tst_MeasureWidget::periodMs_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("unitIndex");
    QTest::addColumn<int>("expected");

    QTest::newRow("5 sec") << 5 << 0 << 5000;
    QTest::newRow("5 min") << 5 << 1 << 300000;
    QTest::newRow("999 min") << 999 << 1 << 59940000;
}

void tst_MeasureWidget::periodMs()
{
    QFETCH(int, count);
    QFETCH(int, unitIndex);
    QFETCH(int, expected);

    QCOMPARE(MeasureWidget::periodMs(count, unitIndex), expected);
}

// Without the period box, or without a device, a start request leaves the
// button unchecked and starts nothing; the button follows the period box.
void tst_MeasureWidget::startGate()
{
    MeasureWidget unbound(nullptr, 1);
    auto *unboundButton = widget<QPushButton>(unbound, "btnStartStop");
    unbound.onUpdateButtons(true);
    QVERIFY(!unboundButton->isEnabled());
    widget<QCheckBox>(unbound, "chkPeriod")->setChecked(true);
    QVERIFY(unboundButton->isEnabled());
    QSignalSpy unboundStarts(&unbound, &MeasureWidget::startPeriod);
    unboundButton->click();
    QVERIFY(!unboundButton->isChecked());
    QCOMPARE(unboundStarts.count(), 0);

    auto page = newPage();
    auto *button = widget<QPushButton>(*page, "btnStartStop");
    QSignalSpy starts(page.get(), &MeasureWidget::startPeriod);
    button->setChecked(true);
    QVERIFY(QMetaObject::invokeMethod(page.get(), "on_btnStartStop_clicked"));
    QVERIFY(!button->isChecked());
    QCOMPARE(starts.count(), 0);
    QVERIFY(!m_device->isPolled());

    page->onUpdateButtons(false);
    widget<QCheckBox>(*page, "chkPeriod")->setChecked(true);
    page->onUpdateButtons(false);
    QVERIFY(!button->isEnabled());
    QVERIFY(!widget<QSpinBox>(*page, "spnPeriod")->isEnabled());
}

// --------------------------------------------------------------- replies

void tst_MeasureWidget::columnsFollowReplies_data()
{
    QTest::addColumn<int>("varCount");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("columns");

    QTest::newRow("SV and TV on a four-variable page") << 4 << QStringList { "SV", "TV" } << false << 7;
    QTest::newRow("all four on a one-variable page") << 1 << QStringList { "SV", "TV", "QV" } << false << 8;
    QTest::newRow("no SV counts as one") << 4 << QStringList { "TV", "QV" } << false << 5;
    QTest::newRow("a failed reply changes nothing") << 2 << QStringList() << true << 6;
}

void tst_MeasureWidget::columnsFollowReplies()
{
    QFETCH(int, varCount);
    QFETCH(QStringList, variables);
    QFETCH(bool, failed);
    QFETCH(int, columns);

    auto page = newPage(varCount);
    QVariantMap map = reply(Noon, 1.0f, variables);
    if (failed)
        map.insert("errorText", "Response timeout");
    deliver(*page, map);

    QCOMPARE(table(*page)->columnCount(), columns);
    QCOMPARE(widget<QLabel>(*page, "lbSVTitle")->isHidden(), columns < 6);
    QCOMPARE(widget<QCheckBox>(*page, "chkTV")->isHidden(), columns < 7);
    QCOMPARE(widget<QLCDNumber>(*page, "lcdQVValue")->isHidden(), columns < 8);
    QCOMPARE(widget<QLabel>(*page, "lbQVUnit")->isHidden(), columns < 8);
    QVERIFY(!widget<QCheckBox>(*page, "chkPV")->isHidden());
}

// A reply in the same second as the PV point before goes one second later
// into the table; the time label keeps the reply's own time. With PV not
// plotted, the last PV point plotted decides.
void tst_MeasureWidget::sameSecondGoesOneSecondLater()
{
    auto page = newPage(1);
    deliver(*page, reply(Noon, 1.0f));
    deliver(*page, reply(Noon, 2.0f));
    QCOMPARE(cell(*page, 0, 0), QStringLiteral("17.05.2024 12:00:00"));
    QCOMPARE(cell(*page, 1, 0), QStringLiteral("17.05.2024 12:00:01"));
    QCOMPARE(widget<QLabel>(*page, "lbCurrentTime")->text(), QStringLiteral("17.05.2024 12:00:00"));

    widget<QCheckBox>(*page, "chkPV")->setChecked(false);
    deliver(*page, reply(Noon.addSecs(1), 3.0f));
    deliver(*page, reply(Noon.addSecs(1), 4.0f));
    QCOMPARE(cell(*page, 2, 0), QStringLiteral("17.05.2024 12:00:02"));
    QCOMPARE(cell(*page, 3, 0), QStringLiteral("17.05.2024 12:00:02"));
}

void tst_MeasureWidget::rowLimit()
{
    auto page = newPage(1);
    page->setMaxRowCount(3);
    for (int n = 0; n < 5; ++n)
        deliver(*page, reply(Noon.addSecs(10 * n), float(n)));
    QCOMPARE(table(*page)->rowCount(), 3);
    QCOMPARE(cell(*page, 0, 1), QStringLiteral("2.00"));
    QCOMPARE(cell(*page, 2, 1), QStringLiteral("4.00"));
    QCOMPARE(cell(*page, 2, 0), Noon.addSecs(40).toString("dd.MM.yyyy hh:mm:ss"));
}

// A full table shows what a table that only ever got its newest rows shows:
// the texts, the row numbers and the heights of rows with status texts.
void tst_MeasureWidget::fullTableShowsTheNewestRows()
{
    const QStringList statusTexts { "", "Field device malfunction", "", "Loop current fixed\nMore status available",
                                    "", "", "Field device malfunction", "Primary variable out of limits" };
    const int limit = 4;
    auto full = newPage(1);
    full->setMaxRowCount(limit);
    auto fresh = newPage(1);
    for (MeasureWidget *page : { full.get(), fresh.get() })
        page->show();
    for (int n = 0; n < statusTexts.size(); ++n) {
        QVariantMap result = reply(Noon.addSecs(n), float(n));
        result.insert("statusText", statusTexts.at(n));
        deliver(*full, result);
        if (n >= statusTexts.size() - limit)
            deliver(*fresh, result);
    }

    auto *fullView = widget<QTableView>(*full, "tableWidget");
    auto *freshView = widget<QTableView>(*fresh, "tableWidget");
    QCOMPARE(table(*full)->rowCount(), limit);
    for (int row = 0; row < limit; ++row) {
        for (int column = 0; column < table(*full)->columnCount(); ++column)
            QCOMPARE(cell(*full, row, column), cell(*fresh, row, column));
        QCOMPARE(table(*full)->headerData(row, Qt::Vertical), table(*fresh)->headerData(row, Qt::Vertical));
        QCOMPARE(fullView->rowHeight(row), freshView->rowHeight(row));
    }
    QVERIFY(fullView->rowHeight(2) != fullView->rowHeight(0));
}

void tst_MeasureWidget::clear()
{
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    deliver(*page, reply(Noon, 21.47f));
    deliver(*page, reply(Noon.addSecs(1), 21.5f));
    auto *fullPlot = widget<QPushButton>(*page, "btnShowFullPlot");
    fullPlot->setChecked(false);

    dialogs.answers << QMessageBox::Cancel;
    widget<QPushButton>(*page, "btnClear")->click();
    QCOMPARE(table(*page)->rowCount(), 2);
    QCOMPARE(dialogs.messages.size(), 1);
    const FakeUserDialogs::Message &box = dialogs.messages.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Clear data..."));
    QCOMPARE(box.text, QStringLiteral("Do you really want to clear ALL data?"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(box.defaultButton, QMessageBox::Cancel);
    QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    QVERIFY(!fullPlot->isChecked());

    dialogs.answers << QMessageBox::Yes;
    widget<QPushButton>(*page, "btnClear")->click();
    QCOMPARE(table(*page)->rowCount(), 0);
    QVERIFY(fullPlot->isChecked());
    QCOMPARE(widget<QLCDNumber>(*page, "lcdCh1Value")->value(), 21.5);
    QCOMPARE(widget<QLabel>(*page, "lbPVUnit")->text(), QStringLiteral("degC"));

    // The first reply after Clear is a first row again: no same-second shift.
    deliver(*page, reply(Noon.addSecs(1), 3.0f));
    QCOMPARE(cell(*page, 0, 0), QStringLiteral("17.05.2024 12:00:01"));
}

// Before the first reading every display is blank, not 0; a reading shows
// its numbers, a failed poll blanks all four again.
void tst_MeasureWidget::displaysShowOnlyReadings()
{
    auto page = newPage(4);
    for (const char *name : Displays)
        QVERIFY2(blank(widget<QLCDNumber>(*page, name)), name);

    deliver(*page, reply(Noon, 1.0f, { "SV", "TV", "QV" }));
    QCOMPARE(widget<QLCDNumber>(*page, "lcdCh1Value")->value(), 1.0);
    QCOMPARE(widget<QLCDNumber>(*page, "lcdQVValue")->value(), 2.0);

    QVariantMap failed { { "DateTime", Noon.addSecs(1) }, { "statusCode", QString() },
                         { "errorText", "Response timeout" } };
    deliver(*page, failed);
    for (const char *name : Displays)
        QVERIFY2(blank(widget<QLCDNumber>(*page, name)), name);
}

// ------------------------------------------------------ device settings

void tst_MeasureWidget::bindWithoutSettings()
{
    MeasureWidget page(nullptr, 4);
    QSignalSpy changed(&page, &MeasureWidget::changed);
    page.onDeviceChanged(m_device);
    QCOMPARE(m_device->m_measureInfo, (QVariantMap { { "archive_path_name", m_archivesDir } }));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(widget<QLineEdit>(page, "txtPathName")->text(), m_archivesDir);
    QVERIFY(!widget<QCheckBox>(page, "chkAutoSaveFile")->isChecked());
    QVERIFY(!widget<QCheckBox>(page, "chkDefaultFileName")->isEnabled());
    QCOMPARE(widget<QStackedWidget>(page, "stackedWidgetPath")->currentIndex(), 0);
}

// Stored settings reach the controls without changed(); an empty folder
// is replaced by the archives folder; names from the configuration are
// shown with their full path.
void tst_MeasureWidget::bindLoadsSettings()
{
    m_device->m_measureInfo = QVariantMap { { "scroll_to_last", true },
                                            { "auto_save_file", true },
                                            { "default_file_name", false },
                                            { "write_line_count", 5 },
                                            { "archive_path_name", QString() },
                                            { "archive_file_name", "own.csv" } };
    MeasureWidget page(nullptr, 4);
    QSignalSpy changed(&page, &MeasureWidget::changed);
    page.onDeviceChanged(m_device);

    QCOMPARE(changed.count(), 0);
    QVERIFY(widget<QCheckBox>(page, "chkScrollToLast")->isChecked());
    QVERIFY(widget<QCheckBox>(page, "chkAutoSaveFile")->isChecked());
    QVERIFY(!widget<QCheckBox>(page, "chkDefaultFileName")->isChecked());
    QVERIFY(widget<QCheckBox>(page, "chkDefaultFileName")->isEnabled());
    QCOMPARE(widget<QStackedWidget>(page, "stackedWidgetPath")->currentIndex(), 1);
    QCOMPARE(widget<QSpinBox>(page, "spnWriteLineCount")->value(), 5);
    QCOMPARE(widget<QLineEdit>(page, "txtPathName")->text(), m_archivesDir);
    QCOMPARE(widget<QLineEdit>(page, "txtFileName")->text(), QDir::current().absoluteFilePath("own.csv"));
    QCOMPARE(m_device->m_measureInfo.value("archive_path_name").toString(), m_archivesDir);
    QCOMPARE(m_device->m_measureInfo.value("archive_file_name").toString(), QStringLiteral("own.csv"));
    QCOMPARE(m_device->m_measureInfo.value("write_line_count").toInt(), 5);
}

// Binding a device whose default-name option differs from the page's runs
// the option's slot, which resets the folder; the stored folder still wins.
void tst_MeasureWidget::storedFolderWinsOverDefault()
{
    Device *other = m_fixture->addDevice(1);
    other->m_measureInfo = QVariantMap { { "default_file_name", false } };
    const QString folder = m_dataDir.filePath("chosen");
    m_device->m_measureInfo = QVariantMap { { "default_file_name", true }, { "archive_path_name", folder } };

    MeasureWidget page(nullptr, 4);
    page.onDeviceChanged(other);
    page.onDeviceChanged(m_device);
    QCOMPARE(widget<QLineEdit>(page, "txtPathName")->text(), folder);
    QCOMPARE(m_device->m_measureInfo.value("archive_path_name").toString(), folder);
    QCOMPARE(widget<QStackedWidget>(page, "stackedWidgetPath")->currentIndex(), 0);
}

void tst_MeasureWidget::settingsStored()
{
    auto page = newPage();
    QSignalSpy changed(page.get(), &MeasureWidget::changed);
    auto *autoSave = widget<QCheckBox>(*page, "chkAutoSaveFile");
    auto *defaultName = widget<QCheckBox>(*page, "chkDefaultFileName");

    autoSave->setChecked(true);
    QVERIFY(m_device->m_measureInfo.value("auto_save_file").toBool());
    for (const char *name : { "chkDefaultFileName", "spnWriteLineCount", "stackedWidgetPath", "lbPo", "lbLines" })
        QVERIFY2(widget<QWidget>(*page, name)->isEnabled(), name);

    widget<QCheckBox>(*page, "chkScrollToLast")->setChecked(true);
    QVERIFY(m_device->m_measureInfo.value("scroll_to_last").toBool());
    widget<QSpinBox>(*page, "spnWriteLineCount")->setValue(0);
    QCOMPARE(m_device->m_measureInfo.value("write_line_count"), QVariant(0));

    // Ticking the default name resets the folder in the field and the store.
    m_device->m_measureInfo.insert("archive_path_name", m_dataDir.filePath("elsewhere"));
    defaultName->setChecked(false);
    QVERIFY(!m_device->m_measureInfo.value("default_file_name").toBool());
    QCOMPARE(widget<QStackedWidget>(*page, "stackedWidgetPath")->currentIndex(), 1);
    defaultName->setChecked(true);
    QCOMPARE(widget<QLineEdit>(*page, "txtPathName")->text(), m_archivesDir);
    QCOMPARE(m_device->m_measureInfo.value("archive_path_name").toString(), m_archivesDir);

    widget<QLabel>(*page, "lbFileName")->setText("old.csv [3]");
    autoSave->setChecked(false);
    QVERIFY(!m_device->m_measureInfo.value("auto_save_file").toBool());
    QVERIFY(widget<QLabel>(*page, "lbFileName")->text().isEmpty());
    QVERIFY(!defaultName->isEnabled());
    QVERIFY(!widget<QSpinBox>(*page, "spnWriteLineCount")->isEnabled());
    QCOMPARE(changed.count(), 6);
}

void tst_MeasureWidget::chooseFolder()
{
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "archive_file_name", "old.csv" } };
    auto page = newPage();
    FakeUserDialogs dialogs;
    QSignalSpy changed(page.get(), &MeasureWidget::changed);

    widget<QPushButton>(*page, "btnSelectPath")->click();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(dialogs.captions, QStringList { "Path for archive" });
    QCOMPARE(dialogs.dirs, QStringList { m_archivesDir });

    const QString folder = m_dataDir.filePath("folder");
    dialogs.folders << folder;
    widget<QPushButton>(*page, "btnSelectPath")->click();
    QCOMPARE(widget<QLineEdit>(*page, "txtPathName")->text(), folder);
    QCOMPARE(m_device->m_measureInfo.value("archive_path_name").toString(), folder);
    QCOMPARE(m_device->m_measureInfo.value("archive_file_name").toString(), QString());
    QCOMPARE(changed.count(), 1);
}

void tst_MeasureWidget::chooseFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("existing file keeps its lines") << "kept.csv" << QByteArray("header\n1;line\n") << true;
    QTest::newRow("missing file is created") << "new.csv" << QByteArray() << true;
    QTest::newRow("folder that does not exist") << "missing/dir/x.csv" << QByteArray() << false;
}

// The chosen file is tested without emptying it; a rejected choice leaves
// the field and the stored settings as they were.
void tst_MeasureWidget::chooseFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);

    const QString fileName = m_dataDir.filePath(name);
    if (!content.isEmpty()) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "default_file_name", false },
                                            { "archive_file_name", m_dataDir.filePath("before.csv") } };
    auto page = newPage();
    FakeUserDialogs dialogs;
    QSignalSpy changed(page.get(), &MeasureWidget::changed);
    const QVariantMap before = m_device->m_measureInfo;
    dialogs.fileNames << fileName;
    widget<QPushButton>(*page, "btnSelectFile")->click();

    // The file is continued: the choice asks nothing about replacing it.
    QCOMPARE(dialogs.appendCaptions, QStringList { "Archive file (an existing file is continued)" });
    QCOMPARE(dialogs.captions, dialogs.appendCaptions);
    QCOMPARE(dialogs.dirs, QStringList { m_dataDir.filePath("before.csv") });
    QCOMPARE(dialogs.filters, QStringList { "Archives (*.csv);;All files (*.*)" });
    auto *field = widget<QLineEdit>(*page, "txtFileName");
    if (accepted) {
        QCOMPARE(field->text(), fileName);
        QCOMPARE(m_device->m_measureInfo.value("archive_file_name").toString(), fileName);
        QCOMPARE(m_device->m_measureInfo.value("archive_path_name").toString(), QString());
        QCOMPARE(changed.count(), 1);
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QVERIFY(dialogs.messages.isEmpty());
    } else {
        QCOMPARE(field->text(), m_dataDir.filePath("before.csv"));
        QCOMPARE(m_device->m_measureInfo, before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first().title, QStringLiteral("Save As..."));
        QVERIFY(dialogs.messages.first().text.startsWith("Cannot open file for writing: "));
        QCOMPARE(dialogs.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
    }

    // A cancelled dialog changes nothing.
    const QVariantMap chosen = m_device->m_measureInfo;
    widget<QPushButton>(*page, "btnSelectFile")->click();
    QCOMPARE(m_device->m_measureInfo, chosen);
}

// Without a stored file the suggestion is made in the archives folder from
// the device's name as one file-name component.
void tst_MeasureWidget::suggestedFileNameIsSafe()
{
    m_device->setName(QStringLiteral("../line/7"));
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "default_file_name", false } };
    auto page = newPage();
    FakeUserDialogs dialogs;
    widget<QPushButton>(*page, "btnSelectFile")->click();
    QCOMPARE(dialogs.dirs.size(), 1);
    const QString suggested = dialogs.dirs.first();
    QCOMPARE(QFileInfo(suggested).absolutePath(), m_archivesDir);
    QVERIFY2(QFileInfo(suggested).fileName().startsWith("__line_7_"), qPrintable(suggested));
    QVERIFY(suggested.endsWith(".csv"));
}

// ------------------------------------------------- against the simulator

// Polling fills the table with the device's values and the archive with
// one line a reply; the header carries the archive parameters.
void tst_MeasureWidget::pollFillsTableAndArchive()
{
    const QString folder = m_dataDir.filePath("fill");
    m_device->setDeviceInfo("descriptor", "LINE 3");
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true },
                                            { "write_line_count", 1 },
                                            { "archive_path_name", folder } };
    auto page = newPage();
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    QSignalSpy starts(page.get(), &MeasureWidget::startPeriod);
    startPolling(*page);
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.first().first().toBool(), false);
    QVERIFY(m_device->isPolled());
    for (const char *name : { "chkPeriod", "spnPeriod", "cmbTimes", "chkAutoSaveFile", "spnWriteLineCount",
                              "chkDefaultFileName", "btnSelectPath", "btnClear", "btnSaveAsFile" })
        QVERIFY2(!widget<QWidget>(*page, name)->isEnabled(), name);
    QCOMPARE(widget<QPushButton>(*page, "btnStartStop")->text(), QStringLiteral("Stop"));

    const QString archive = labelFile(*page);
    QVERIFY2(archive.startsWith(folder + "/"), qPrintable(archive));
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 2, 5000);
    QCOMPARE(relayed.first().first().toMap().value("PV").toFloat(), 21.5f);

    QAbstractItemModel *model = table(*page);
    QCOMPARE(model->columnCount(), 8);
    QCOMPARE(cell(*page, 0, 1), QStringLiteral("21.50"));
    QCOMPARE(cell(*page, 0, 3), QStringLiteral("00 00"));
    QCOMPARE(cell(*page, 0, 5), QStringLiteral("19.75"));
    QCOMPARE(cell(*page, 0, 6), QStringLiteral("1.25"));
    QCOMPARE(cell(*page, 0, 7), QStringLiteral("12.50"));
    const QString pvUnit = m_device->getPVUnitCodeText();
    QVERIFY(!pvUnit.isEmpty());
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), "PV\n" + pvUnit);
    QCOMPARE(m_device->getDeviceInfoString("PVUnitCodeText"), pvUnit);
    QCOMPARE(widget<QLabel>(*page, "lbPVUnit")->text(), pvUnit);
    QCOMPARE(widget<QLCDNumber>(*page, "lcdQVValue")->value(), 12.5);

    widget<QPushButton>(*page, "btnStartStop")->click();
    const int rows = model->rowCount();
    QCOMPARE(rows, relayed.count());
    QTRY_COMPARE(fileLines(archive).size(), rows + 1);
    const QStringList lines = fileLines(archive);
    const QString header = QStringLiteral("%1 ; LINE 3 ; General ; %2 ; 0 ; 1sec ; ")
                               .arg(m_device->m_name, m_fixture->sim().slavePath());
    QVERIFY2(lines.first().startsWith(header), qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith(" ; @ ; -1 ;"));
    QVERIFY2(lines.at(1).startsWith("1;"), qPrintable(lines.at(1)));
    QVERIFY(lines.at(1).contains(";21.50;"));
}

void tst_MeasureWidget::archiveTarget_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("defaultChecked");

    const QString folder = m_dataDir.filePath("target");
    const QString own = m_dataDir.filePath("own-archive.csv");
    QTest::newRow("folder")
        << QVariantMap { { "auto_save_file", true }, { "archive_path_name", folder } }
        << folder << QString() << true;
    QTest::newRow("own file")
        << QVariantMap { { "auto_save_file", true }, { "default_file_name", false },
                         { "archive_file_name", own } }
        << QString() << own << false;
    QTest::newRow("own file option without a file")
        << QVariantMap { { "auto_save_file", true }, { "default_file_name", false },
                         { "archive_path_name", folder } }
        << m_archivesDir << QString() << true;
    QTest::newRow("archiving off")
        << QVariantMap { { "archive_path_name", folder } } << QString() << QString() << true;
}

// Where Start puts the archive; the archive file holds its header at once.
void tst_MeasureWidget::archiveTarget()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, defaultChecked);

    m_device->m_measureInfo = settings;
    auto page = newPage();
    widget<QLabel>(*page, "lbFileName")->setText("previous");
    QSignalSpy changed(page.get(), &MeasureWidget::changed);
    startPolling(*page);

    const QString archive = labelFile(*page);
    QCOMPARE(widget<QCheckBox>(*page, "chkDefaultFileName")->isChecked(), defaultChecked);
    if (!folder.isEmpty()) {
        const QString day = QDate::currentDate().toString("yyyy/MM/dd");
        QVERIFY2(archive.startsWith(folder + "/" + day + "/" + m_device->m_name + "_"), qPrintable(archive));
    } else if (!file.isEmpty()) {
        QCOMPARE(archive, file);
    } else {
        QCOMPARE(archive, QString());
    }
    if (!archive.isEmpty())
        QVERIFY(fileLines(archive).value(0).contains(" ; @ ; -1 ;"));
    // Switching to the default name on Start is a stored change.
    const bool switched = !settings.value("default_file_name", true).toBool() && defaultChecked;
    QCOMPARE(changed.count(), switched ? 1 : 0);
    if (switched)
        QVERIFY(m_device->m_measureInfo.value("default_file_name").toBool());
    widget<QPushButton>(*page, "btnStartStop")->click();
}

// An archive folder that cannot be made when polling starts is reported
// on the file label with the system's reason, in view whatever tab is in
// front; polling goes on, and once the folder can be made the archive has
// every line since the start. A file deleted under the running writer that
// cannot be made again shows its error on the label too.
void tst_MeasureWidget::archiveErrorsShowOnThePage()
{
    FakeUserDialogs dialogs;
    const QString blocker = m_dataDir.filePath("blocker");
    QFile blockerFile(blocker);
    QVERIFY(blockerFile.open(QIODevice::WriteOnly));
    blockerFile.close();
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                            { "archive_path_name", blocker + "/sub" } };
    auto page = newPage();
    page->show();
    auto *label = widget<QLabel>(*page, "lbFileName");
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    const QString folder = blocker + "/sub/" + QDate::currentDate().toString("yyyy/MM/dd");
    QCOMPARE(label->text(), QStringLiteral("Can't create archive path %1: %2")
                                .arg(folder, SystemError::text(ENOTDIR)));
    QVERIFY(label->styleSheet().contains("red"));
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(m_device->isPolled());
    auto *tabs = widget<QTabWidget>(*page, "tabWidget");
    for (const char *tab : { "tabPlotter", "tabTable" }) {
        tabs->setCurrentWidget(widget<QWidget>(*page, tab));
        QVERIFY2(label->isVisible(), tab);
    }

    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 2, 5000);
    QVERIFY(QFile::remove(blocker));
    QTRY_VERIFY_WITH_TIMEOUT(!label->styleSheet().contains("red"), 5000);
    widget<QPushButton>(*page, "btnStartStop")->click();
    const QString archive = labelFile(*page);
    QVERIFY2(archive.startsWith(folder + "/"), qPrintable(archive));
    QTRY_COMPARE(fileLines(archive).size(), int(relayed.count()) + 1);
    const QStringList lines = fileLines(archive);
    for (int n = 1; n < lines.size(); ++n)
        QVERIFY2(lines.at(n).startsWith(QString::number(n) + ';'), qPrintable(lines.at(n)));

    // The writer first touches the file when Stop flushes it.
    const QString vanishing = m_dataDir.filePath("vanishing");
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 100 },
                                            { "archive_path_name", vanishing } };
    page->onDeviceChanged(m_device);
    startPolling(*page);
    QVERIFY(!label->styleSheet().contains("red"));
    QVERIFY(relayed.wait(5000));
    QVERIFY(QDir(vanishing).removeRecursively());
    QFile folderAsFile(vanishing);
    QVERIFY(folderAsFile.open(QIODevice::WriteOnly));
    folderAsFile.close();
    widget<QPushButton>(*page, "btnStartStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith("Can't create archive path " + vanishing + "/"), 5000);
    QVERIFY(label->styleSheet().contains("red"));
}

// An archive file the writer cannot append to shows its error on the label
// while polling goes on; the error stays until a write succeeds again, and
// no line is lost meanwhile. That the file was started again stays said.
void tst_MeasureWidget::archiveErrorStaysUntilAWriteSucceeds()
{
    const QString folder = m_dataDir.filePath("blocked");
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                            { "archive_path_name", folder } };
    auto page = newPage();
    auto *label = widget<QLabel>(*page, "lbFileName");
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    const QString archive = labelFile(*page);
    QTRY_VERIFY_WITH_TIMEOUT(fileLines(archive).size() >= 2, 5000);

    // A folder in the place of the file: it cannot be appended to.
    QVERIFY(QFile::remove(archive));
    QVERIFY(QDir().mkdir(archive));
    QTRY_VERIFY_WITH_TIMEOUT(label->text().contains("for writing"), 5000);
    QVERIFY(label->styleSheet().contains("red"));
    const int before = relayed.count();
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= before + 2, 5000);
    QVERIFY(label->styleSheet().contains("red"));

    QVERIFY(QDir().rmdir(archive));
    QTRY_VERIFY_WITH_TIMEOUT(!label->styleSheet().contains("red"), 5000);
    QVERIFY2(label->text().startsWith(archive + " ["), qPrintable(label->text()));
    // The file was started again: said once, and it stays in view.
    QVERIFY2(label->text().contains(QStringLiteral("\nFile %1 was missing: it was started again from line ").arg(archive)),
             qPrintable(label->text()));
    widget<QPushButton>(*page, "btnStartStop")->click();
    // After the new header every result since the file was replaced, in
    // order, up to the last one.
    QTRY_COMPARE(fileLines(archive).last().section(';', 0, 0).toInt(), int(relayed.count()));
    const QStringList lines = fileLines(archive);
    QVERIFY(lines.first().endsWith(" ; @ ; -1 ;"));
    QVERIFY2(lines.size() >= relayed.count() - before + 1, qPrintable(lines.join('\n')));
    for (int i = 2; i < lines.size(); ++i)
        QCOMPARE(lines.at(i).section(';', 0, 0).toInt(), lines.at(i - 1).section(';', 0, 0).toInt() + 1);
}

// With a period of a minute and batches of 10 lines, the first poll's line
// is in the file within 2 s of its result.
void tst_MeasureWidget::archiveLineWithinTwoSecondsOfItsPoll()
{
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 10 },
                                            { "archive_path_name", m_dataDir.filePath("prompt") } };
    auto page = newPage();
    widget<QComboBox>(*page, "cmbTimes")->setCurrentIndex(1);
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    const QString archive = labelFile(*page);
    QVERIFY(relayed.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(archive).size(), 2, 2000);
    QVERIFY(fileLines(archive).at(1).startsWith("1;"));
    widget<QPushButton>(*page, "btnStartStop")->click();
}

void tst_MeasureWidget::archiveReasonsInRussian_data()
{
    QTest::addColumn<int>("writeError");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");

    const QString write = QString::fromUtf8("Не удалось записать в %1: ");
    QTest::newRow("no space") << ENOSPC << QString()
                              << write + QString::fromUtf8("На устройстве не осталось свободного места");
    QTest::newRow("quota") << EDQUOT << QString() << write + QString::fromUtf8("Превышена дисковая квота");
    QTest::newRow("file size limit") << EFBIG << QString() << write + QString::fromUtf8("Файл слишком большой");
    QTest::newRow("input/output") << EIO << QString() << write + QString::fromUtf8("Ошибка ввода/вывода");
    QTest::newRow("open: symbolic link loop")
        << 0 << "loop.csv"
        << QString::fromUtf8("Не удалось открыть %1 для записи: Слишком много уровней символьных ссылок");
    QTest::newRow("folder through a file")
        << 0 << "plain/sub/archive.csv" << QString::fromUtf8("Не удалось создать папку архива %1: Это не каталог");
}

// The archive gives the system's reasons for a failed write, open or
// folder in the program's language.
void tst_MeasureWidget::archiveReasonsInRussian()
{
    QFETCH(int, writeError);
    QFETCH(QString, chosen);
    QFETCH(QString, text);

    // A file layer that fails every write with the error.
    class FailingWrites : public FileThread
    {
    public:
        ~FailingWrites() override { closeArchive(); }

        int error = 0;

    protected:
        int writeToFile(int fd, const QByteArray &bytes, qint64 &written) override
        {
            written = 0;
            return error != 0 ? error : FileThread::writeToFile(fd, bytes, written);
        }
    };

    QTemporaryDir root;
    QFile plain(root.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::link("loop.csv", root.filePath("loop.csv")));
    QVariantMap map { { "name", "TT1" }, { "full_name", "TT1" }, { "archive_type", "1sec" },
                      { "date", Noon }, { "archive_path", root.path() } };
    if (!chosen.isEmpty())
        map.insert("file_name", root.filePath(chosen));
    QTranslator translator;
    QVERIFY(translator.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&translator);
    const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    FailingWrites writer;
    writer.error = writeError;
    QVERIFY(writer.setParameters(map));
    const QString subject = chosen.startsWith("plain/") ? root.filePath("plain/sub") : writer.fileName();
    QCOMPARE(writer.errorString(), text.arg(subject));
}

void tst_MeasureWidget::failedPollCarriesNoNumber_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("error");

    QTest::newRow("no reply") << QJsonObject { { "no_reply", true } } << "timeout";
    // A gap longer than the byte time-out after 12 bytes of the reply.
    QTest::newRow("cut reply") << QJsonObject { { "chunks", QJsonArray { 12 } }, { "chunk_gap_ms", 400 } }
                               << "Unexpected end of message";
}

// A poll that got no reply, or a reply cut short, is a row with its time,
// its error, an empty status and no values; an archive line with its
// number and time and empty fields; a gap in the plot, whose data range
// keeps the measured values; no number on any display.
void tst_MeasureWidget::failedPollCarriesNoNumber()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, error);

    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                            { "archive_path_name", m_dataDir.filePath("failed") } };
    auto page = newPage();
    widget<QCheckBox>(*page, "chkQV")->setChecked(true);
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    const QString archive = labelFile(*page);
    QVERIFY(relayed.wait(5000));
    fault.insert("command", 3);
    m_fixture->sim().injectFault(0, fault);
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 2, 10000);
    // No display keeps a number; the PV unit goes with it.
    QCOMPARE(widget<QLabel>(*page, "lbPVUnit")->text(), QString());
    for (const char *name : Displays)
        QVERIFY2(blank(widget<QLCDNumber>(*page, name)), name);
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 3, 10000);
    widget<QPushButton>(*page, "btnStartStop")->click();

    const QVariantMap failure = relayed.at(1).first().toMap();
    QVERIFY2(failure.value("errorText").toString().contains(error, Qt::CaseInsensitive),
             qPrintable(failure.value("errorText").toString()));
    QCOMPARE(failure.value("statusCode").toString(), QString());
    QCOMPARE(cell(*page, 1, 4), failure.value("errorText").toString());
    for (int column : { 1, 2, 3, 5, 6, 7 })
        QVERIFY2(cell(*page, 1, column).isEmpty(), qPrintable(QString::number(column)));
    QCOMPARE(cell(*page, 2, 1), QStringLiteral("21.50"));

    const QStringList lines = fileLines(archive);
    QVERIFY(lines.size() >= 4);
    const QDateTime time = failure.value("DateTime").toDateTime();
    QCOMPARE(lines.at(2), QStringLiteral("2;%1;;;;").arg(time.toString("yyyy-MM-dd hh:mm:ss")));
    QVERIFY(lines.at(3).startsWith("3;"));
    QVERIFY(lines.at(3).contains(";21.50;"));

    auto *plotter = page->findChild<Plotter *>();
    for (int curve : { 0, 3 }) {
        const QVector<QPointF> points = plotter->curveData(curve);
        const double value = curve == 0 ? 21.5 : 12.5;
        QCOMPARE(points.size(), 3);
        QCOMPARE(points.at(0).y(), value);
        QVERIFY(Plotter::isGap(points.at(1)));
        QCOMPARE(points.at(1).x(), double(time.toSecsSinceEpoch()));
        QCOMPARE(points.at(2).y(), value);
    }
}

// One answer with PV alone between full ones: its row has no SV, TV and QV,
// the rows before and after keep theirs in the table and in the export,
// as in the archive.
void tst_MeasureWidget::shortReplyKeepsEarlierRows()
{
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                            { "archive_path_name", m_dataDir.filePath("short") } };
    auto page = newPage();
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    const QString archive = labelFile(*page);
    QVERIFY(relayed.wait(5000));
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 3 }, { "data", PVOnlyAnswer } });
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 3, 10000);
    widget<QPushButton>(*page, "btnStartStop")->click();
    QVERIFY(!relayed.at(1).first().toMap().contains("SV"));

    QCOMPARE(table(*page)->columnCount(), 8);
    for (int row : { 0, 2 }) {
        QCOMPARE(cell(*page, row, 5), QStringLiteral("19.75"));
        QCOMPARE(cell(*page, row, 7), QStringLiteral("12.50"));
    }
    QCOMPARE(cell(*page, 1, 1), QStringLiteral("21.50"));
    QCOMPARE(cell(*page, 1, 5), QString());

    FakeUserDialogs dialogs;
    const QString exported = m_dataDir.filePath("short-export.csv");
    dialogs.fileNames << exported;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();
    const QStringList rows = fileLines(exported);
    QVERIFY2(rows.at(1).endsWith(";00 00;19.75;1.25;12.50;"), qPrintable(rows.at(1)));
    QVERIFY2(rows.at(2).endsWith(";21.50;12.50;00 00;;;;"), qPrintable(rows.at(2)));
    QVERIFY2(rows.at(3).endsWith(";00 00;19.75;1.25;12.50;"), qPrintable(rows.at(3)));

    QTRY_COMPARE(fileLines(archive).size(), int(relayed.count()) + 1);
    QVERIFY(fileLines(archive).at(1).endsWith(";19.75;1.25;12.50;"));
    QVERIFY(fileLines(archive).at(2).endsWith(";21.50;12.50;00 00;"));
}

// An answer whose PV is not a number measured no PV: no number in its
// row, its archive line and on the display, a gap in the PV curve; its
// other values count as usual.
void tst_MeasureWidget::notANumberIsNoMeasurement()
{
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 1 },
                                            { "archive_path_name", m_dataDir.filePath("nan") } };
    auto page = newPage();
    auto *pvDisplay = widget<QLCDNumber>(*page, "lcdCh1Value");
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    // The display as the page leaves it for the reply it relays.
    QList<bool> blankDisplays;
    connect(page.get(), &MeasureWidget::responsePV, this, [&] { blankDisplays << blank(pvDisplay); });
    startPolling(*page);
    const QString archive = labelFile(*page);
    QVERIFY(relayed.wait(5000));
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 3 }, { "data", NaNPVAnswer } });
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 3, 10000);
    widget<QPushButton>(*page, "btnStartStop")->click();

    QCOMPARE(blankDisplays.mid(0, 3), (QList<bool> { false, true, false }));
    QCOMPARE(cell(*page, 1, 1), QString());
    QCOMPARE(cell(*page, 1, 5), QStringLiteral("19.75"));
    QCOMPARE(cell(*page, 2, 1), QStringLiteral("21.50"));
    QTRY_COMPARE(fileLines(archive).size(), int(relayed.count()) + 1);
    const QString time = relayed.at(1).first().toMap().value("DateTime").toDateTime().toString("yyyy-MM-dd hh:mm:ss");
    QCOMPARE(fileLines(archive).at(2), QStringLiteral("2;%1;;12.50;00 00;19.75;1.25;12.50;").arg(time));

    const QVector<QPointF> points = page->findChild<Plotter *>()->curveData(0);
    QVERIFY(points.size() >= 3);
    QCOMPARE(points.at(0).y(), 21.5);
    QVERIFY(Plotter::isGap(points.at(1)));
    QCOMPARE(points.at(2).y(), 21.5);
}

// The modem pulled out and plugged in again while polling: the polls fail
// while the line is gone, the device keeps its identity, and polling
// reaches it again by itself within a few periods.
void tst_MeasureWidget::pollingSurvivesALineDropOut()
{
    FieldSim &sim = m_fixture->sim();
    const QString link = m_dataDir.filePath("ttyHART-dropout");
    sim.stop();
    QVERIFY2(sim.start(QString::fromLatin1(PollDevices), link), qPrintable(sim.errorString()));
    QVERIFY(m_fixture->port()->setSerialName(link));
    QVERIFY(m_device->readDevice(0));
    const QByteArray longAddress = m_device->hartAddress();

    auto page = newPage();
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 2, 5000);
    QCOMPARE(failures(relayed), 0);

    // Gone long enough for the port to fail to open again.
    sim.stop();
    const auto portDidNotOpen = [&relayed] {
        return relayed.last().first().toMap().value("errorText").toString().contains("not found");
    };
    QTRY_VERIFY_WITH_TIMEOUT(failures(relayed) >= 3 && portDidNotOpen(), 10000);
    QCOMPARE(m_device->hartAddress(), longAddress);
    QVERIFY(sim.start(QString::fromLatin1(PollDevices), link));
    const int before = int(relayed.count());
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() > before && !relayed.last().first().toMap().contains("errorText"), 6000);
    widget<QPushButton>(*page, "btnStartStop")->click();

    const QList<fieldsim::Request> polls = m_fixture->frames(3);
    QVERIFY(!polls.isEmpty());
    QCOMPARE(polls.last().deviceAddress(), longAddress);
    for (const QList<QVariant> &reply : std::as_const(relayed)) {
        const QString error = reply.first().toMap().value("errorText").toString();
        QVERIFY2(!error.contains("identified"), qPrintable(error));
    }
}

void tst_MeasureWidget::pollingEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("closing the application") << "close";
    QTest::newRow("page destroyed") << "destroy";
}

// However polling ends, the poll thread is joined, the device released,
// the line closed and every reply handled is in the archive; only Stop
// tells the editor and re-enables the controls.
void tst_MeasureWidget::pollingEnds()
{
    QFETCH(QString, how);

    const QString folder = m_dataDir.filePath("ends-" + how);
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 100 },
                                            { "archive_path_name", folder } };
    auto page = newPage();
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    QSignalSpy starts(page.get(), &MeasureWidget::startPeriod);
    startPolling(*page);
    const QString archive = labelFile(*page);
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 2, 5000);
    QVERIFY(m_fixture->port()->isOpened());

    if (how == "stop")
        widget<QPushButton>(*page, "btnStartStop")->click();
    else if (how == "close")
        page->onCloseApplication();
    else
        page.reset();

    QVERIFY(!m_device->isPolled());
    QVERIFY(!m_fixture->port()->isOpened());
    QVERIFY(m_fixture->port()->m_transactionLock.isFree());
    const int handled = relayed.count();
    QTRY_COMPARE(fileLines(archive).size(), handled + 1);
    QCOMPARE(starts.count(), how == "stop" ? 2 : 1);
    if (how == "stop") {
        QCOMPARE(starts.last().first().toBool(), true);
        auto *button = widget<QPushButton>(*page, "btnStartStop");
        QVERIFY(!button->isChecked());
        QCOMPARE(button->text(), QStringLiteral("Start"));
        for (const char *name : { "chkPeriod", "spnPeriod", "cmbTimes", "chkAutoSaveFile", "spnWriteLineCount",
                                  "chkDefaultFileName", "btnSelectPath", "btnClear", "btnSaveAsFile" })
            QVERIFY2(widget<QWidget>(*page, name)->isEnabled(), name);
    } else if (how == "close") {
        QVERIFY(widget<QPushButton>(*page, "btnStartStop")->isChecked());
    }
}

void tst_MeasureWidget::abandonedPollLeavesNoLine_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("the program ends") << true;
    QTest::newRow("Stop") << false;
}

// A poll whose answer is still awaited when the program is asked to end
// (SIGTERM) or polling is stopped failed nothing on the line: it leaves no
// row and no archive line.
void tst_MeasureWidget::abandonedPollLeavesNoLine()
{
    QFETCH(bool, quit);

    const auto reset = qScopeGuard([] { QuitRequest::reset(); });
    const QString folder = m_dataDir.filePath(quit ? "abandoned-quit" : "abandoned-stop");
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true }, { "write_line_count", 100 },
                                            { "archive_path_name", folder } };
    auto page = newPage();
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    startPolling(*page);
    const QString archive = labelFile(*page);
    QVERIFY(relayed.wait(5000));
    const int asked = int(m_fixture->frames(3).size());
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 3 }, { "reply_delay_ms", 1500 } });
    QTRY_COMPARE_WITH_TIMEOUT(int(m_fixture->frames(3).size()), asked + 1, 5000);

    if (quit) {
        QuitRequest::request();
        // The window's events run until the window closes.
        QTest::qWait(1000);
        page->onCloseApplication();
    } else {
        widget<QPushButton>(*page, "btnStartStop")->click();
        QTest::qWait(1000);
    }
    const int rows = table(*page)->rowCount();
    page.reset();

    QCOMPARE(rows, int(relayed.count()));
    QCOMPARE(failures(relayed), 0);
    const QStringList lines = fileLines(archive);
    QCOMPARE(lines.size(), rows + 1);
    QVERIFY2(lines.last().contains(";21.50;"), qPrintable(lines.last()));
}

QTEST_MAIN(tst_MeasureWidget)
#include "tst_measurewidget.moc"
