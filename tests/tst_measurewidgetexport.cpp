#include "core/debugqt.h"
#include "fakeuserdialogs.h"
#include "fulldisk.h"
#include "measure/plotter.h"
#include "measurepagetest.h"
#include "polltest.h"
#include "shell/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The exports of the measurement page: the table as semicolon-separated
// text with its header and closing line, the plot as PNG with its
// black-and-white copy, the names they propose, a cancelled export, the
// failures, and against the simulated line a poll whose exported rows match
// the archive.
class tst_MeasureWidgetExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableExport();
    void tableRowFields_data();
    void tableRowFields();
    void rowTimesAcrossMidnightAndSummerTime();
    void emptyTable();
    void defaultNames_data();
    void defaultNames();
    void cancelledExport();
    void cancelledDialogsWriteNothing();
    void failedExports_data();
    void failedExports();
    void failedPlotCopy();
    void plotExport_data();
    void plotExport();

    void pollExportMatchesArchive();

private:
    std::unique_ptr<MeasureWidget> newPage(int varCount);
    QString headerStart() const;

    QTemporaryDir m_dataDir;
    QString m_archivesDir;
    PollFixture *m_fixture = nullptr;
    Device *m_device = nullptr;
};

namespace {

const QDateTime Start(QDate(2024, 5, 17), QTime(10, 15, 2));

QVariantMap reply(const QDateTime &time, float pv, float current, const QList<float> &variables = {})
{
    QVariantMap map { { "PV", pv },
                      { "output_current", current },
                      { "DateTime", time },
                      { "statusCode", "00 00" },
                      { "statusText", QString() } };
    const char *names[] = { "SV", "TV", "QV" };
    for (int n = 0; n < variables.size(); ++n)
        map.insert(QLatin1String(names[n]), variables.at(n));
    return map;
}

QByteArray fileContent(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void tst_MeasureWidgetExport::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QVERIFY(m_dataDir.isValid());
    QVERIFY(QDir::setCurrent(m_dataDir.path()));
    AppSettings::instance();
    m_archivesDir = AppSettings::archives_dir();
}

void tst_MeasureWidgetExport::init()
{
    m_fixture = new PollFixture;
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->sim().errorString()));
    m_device = m_fixture->addDevice(0);
    m_device->setName(QStringLiteral("Device1"));
    m_device->setDeviceInfo("descriptor", "LINE 3");
}

void tst_MeasureWidgetExport::cleanup()
{
    delete m_fixture;
    m_fixture = nullptr;
    m_device = nullptr;
}

std::unique_ptr<MeasureWidget> tst_MeasureWidgetExport::newPage(int varCount)
{
    auto page = std::make_unique<MeasureWidget>(nullptr, varCount);
    page->setReplyEventProcessing(false);
    page->onDeviceChanged(m_device);
    page->onUpdateButtons(true);
    return page;
}

// The header's device fields up to the period.
QString tst_MeasureWidgetExport::headerStart() const
{
    return QStringLiteral("Device1 ; LINE 3 ; General ; %1 ; 0 ; ").arg(m_fixture->sim().slavePath());
}

// --------------------------------------------------------- table export

// The table of a two-variable device with a period of 5 s: header, one line
// a row, the closing line; the proposed name carries the first and last
// row's times.
void tst_MeasureWidgetExport::tableExport()
{
    auto page = newPage(2);
    FakeUserDialogs dialogs;
    widget<QSpinBox>(*page, "spnPeriod")->setValue(5);
    deliver(*page, reply(Start, 25.13f, 12.04f, { 23.50f }));
    deliver(*page, reply(Start.addSecs(5), 25.14f, 12.05f, { 23.51f }));
    deliver(*page, reply(Start.addSecs(10), 25.16f, 12.05f, { 23.51f }));

    const QString target = m_dataDir.filePath("table.csv");
    dialogs.fileNames << target;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();

    QCOMPARE(dialogs.captions, QStringList { "Save As..." });
    QCOMPARE(dialogs.dirs, QStringList { m_archivesDir + "/Device1_240517_101502-240517_101512.csv" });
    QCOMPARE(dialogs.filters, QStringList { "Archives (*.csv);;All files (*.*)" });
    QCOMPARE(dialogs.progressTitles, QStringList { "Save File ..." });
    // The progress is set at the start and then a few times a second, not
    // for every row: three rows take far less than its 50 ms.
    QCOMPARE(dialogs.progressValues.value(0, -1), 0);
    QVERIFY(dialogs.progressValues.size() < 3);
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(widget<QPushButton>(*page, "btnSaveAsFile")->isEnabled());
    const QString expected = headerStart()
        + "5sec ; 17.05.2024 10:15:02 ; 17.05.2024 10:15:12; 3 ;\n"
          "1;2024-05-17 10:15:02;25.13;12.04;00 00;23.50;\n"
          "2;2024-05-17 10:15:07;25.14;12.05;00 00;23.51;\n"
          "3;2024-05-17 10:15:12;25.16;12.05;00 00;23.51;\n"
          ";;\n";
    QCOMPARE(QString::fromUtf8(fileContent(target)), expected);
}

void tst_MeasureWidgetExport::tableRowFields_data()
{
    QTest::addColumn<int>("varCount");
    QTest::addColumn<QString>("row");
    // The program's language, which the table on the screen follows.
    QTest::addColumn<QLocale>("locale");

    const QLocale c = QLocale::c();
    QTest::newRow("PV only") << 1 << "1;2024-05-17 10:15:02;1.50;4.25;00 00;" << c;
    QTest::newRow("three variables") << 3 << "1;2024-05-17 10:15:02;1.50;4.25;00 00;2.00;3.00;" << c;
    QTest::newRow("four variables") << 4 << "1;2024-05-17 10:15:02;1.50;4.25;00 00;2.00;3.00;-4.00;" << c;
    QTest::newRow("failed poll") << 4 << "1;2024-05-17 10:15:02;;;;;;;" << c;
    QTest::newRow("four variables, in Russian") << 4 << "1;2024-05-17 10:15:02;1.50;4.25;00 00;2.00;3.00;-4.00;"
                                                << QLocale(QLocale::Russian, QLocale::Russia);
}

// A row has the number, time, PV, current and status, then the variable
// columns the table has; the Info column stays out. The file keeps its
// format in every language.
void tst_MeasureWidgetExport::tableRowFields()
{
    QFETCH(int, varCount);
    QFETCH(QString, row);
    QFETCH(QLocale, locale);

    QLocale::setDefault(locale);
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });

    auto page = newPage(varCount);
    FakeUserDialogs dialogs;
    QVariantMap map = reply(Start, 1.5f, 4.25f, QList<float> { 2.0f, 3.0f, -4.0f }.mid(0, varCount - 1));
    map.insert("statusText", "Configuration changed");
    if (QString(QTest::currentDataTag()) == "failed poll")
        map = QVariantMap { { "DateTime", Start }, { "statusCode", QString() }, { "errorText", "Response timeout" } };
    deliver(*page, map);
    const QString target = m_dataDir.filePath("fields.csv");
    dialogs.fileNames << target;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();
    QCOMPARE(fileLines(target).value(1), row);
}

// The rows' times are local times, also where a day ends and where the
// clocks go forward (Berlin, 31 March 2024 at 02:00 local time).
void tst_MeasureWidgetExport::rowTimesAcrossMidnightAndSummerTime()
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    const auto restore = qScopeGuard([&] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
    });
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    const QList<QDateTime> times { QDateTime(QDate(2024, 3, 30), QTime(22, 59, 59), Qt::UTC),
                                   QDateTime(QDate(2024, 3, 30), QTime(23, 0, 0), Qt::UTC),
                                   QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59), Qt::UTC),
                                   QDateTime(QDate(2024, 3, 31), QTime(1, 0, 0), Qt::UTC),
                                   QDateTime(QDate(2024, 4, 1), QTime(12, 0, 0), Qt::UTC) };
    for (const QDateTime &time : times)
        deliver(*page, reply(time.toLocalTime(), 1.0f, 4.0f));
    const QString target = m_dataDir.filePath("summer.csv");
    dialogs.fileNames << target;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();

    QStringList rowTimes;
    for (const QString &line : fileLines(target).mid(1, times.size()))
        rowTimes << line.section(';', 1, 1);
    QCOMPARE(rowTimes, (QStringList { "2024-03-30 23:59:59", "2024-03-31 00:00:00", "2024-03-31 01:59:59",
                                      "2024-03-31 03:00:00", "2024-04-01 14:00:00" }));
}

void tst_MeasureWidgetExport::emptyTable()
{
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    const QString target = m_dataDir.filePath("empty.csv");
    dialogs.fileNames << target;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();
    QCOMPARE(QString::fromUtf8(fileContent(target)), headerStart() + "1sec ;  ; ; 0 ;\n;;\n");
}

void tst_MeasureWidgetExport::defaultNames_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("plot");

    QTest::newRow("no rows") << "Device1" << 0 << "Device1_\\d{8}_\\d{6}\\.csv"
                             << "Device1_240517_101502-240517_102002.png";
    QTest::newRow("one row uses the current time")
        << "Device1" << 1 << "Device1_\\d{8}_\\d{6}\\.csv" << "Device1_240517_101502-240517_102002.png";
    QTest::newRow("first and last row") << "Device1" << 2 << "Device1_240517_101502-240517_102002\\.csv"
                                        << "Device1_240517_101502-240517_102002.png";
    QTest::newRow("unsafe device name") << "../line/7" << 2 << "__line_7_240517_101502-240517_102002\\.csv"
                                        << "__line_7_240517_101502-240517_102002.png";
}

// The names proposed in the archives folder: the table's by its first and
// last row (the current time below two rows), the plot's by the view's
// time fields.
void tst_MeasureWidgetExport::defaultNames()
{
    QFETCH(QString, device);
    QFETCH(int, rows);
    QFETCH(QString, pattern);
    QFETCH(QString, plot);

    m_device->setName(device);
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    for (int n = 0; n < rows; ++n)
        deliver(*page, reply(Start.addSecs(300 * n), 1.0f, 4.0f));
    widget<QPushButton>(*page, "btnSaveAsFile")->click();
    QCOMPARE(dialogs.dirs.size(), 1);
    const QFileInfo table(dialogs.dirs.first());
    QCOMPARE(table.absolutePath(), m_archivesDir);
    QVERIFY2(QRegularExpression("^" + pattern + "$").match(table.fileName()).hasMatch(),
             qPrintable(table.fileName()));

    Plotter *plotter = page->findChild<Plotter *>();
    PlotSettings view = plotter->getCurZoomPlotSettings();
    view.minX = double(Start.toSecsSinceEpoch());
    view.maxX = view.minX + 300;
    plotter->setCurZoomPlotSettings(view);
    widget<QPushButton>(*page, "btnSavePlotInFile")->click();
    QCOMPARE(dialogs.dirs.size(), 2);
    QCOMPARE(dialogs.dirs.at(1), m_archivesDir + "/" + plot);
}

// The progress follows a few times a second, not every row (each renewal
// runs the window's events); a cancel is seen at the next renewal. Here
// the user takes a moment at the first one and cancels at the next:
// nothing is written, so no file claims every row and an earlier export
// stays as it was; the button is enabled again.
void tst_MeasureWidgetExport::cancelledExport()
{
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    for (int n = 0; n < 150; ++n)
        deliver(*page, reply(Start.addSecs(n), float(n), 4.0f));
    const QString target = m_dataDir.filePath("cancelled.csv");
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export\n");
    earlier.close();
    dialogs.fileNames << target;
    dialogs.cancelProgressAt = 1;
    dialogs.firstProgressPauseMs = 100;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();

    QCOMPARE(dialogs.progressValues, (QList<int> { 0, 1 }));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier export\n"));
    QCOMPARE(QDir(m_dataDir.path()).entryList({ "*cancelled*" }, QDir::Files | QDir::Hidden),
             QStringList { "cancelled.csv" });
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(widget<QPushButton>(*page, "btnSaveAsFile")->isEnabled());
}

void tst_MeasureWidgetExport::cancelledDialogsWriteNothing()
{
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    deliver(*page, reply(Start, 1.0f, 4.0f));
    const QStringList before = QDir(m_archivesDir).entryList(QDir::Files);
    widget<QPushButton>(*page, "btnSaveAsFile")->click();
    widget<QPushButton>(*page, "btnSavePlotInFile")->click();
    QCOMPARE(dialogs.captions, (QStringList { "Save As...", "Save in file..." }));
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(dialogs.progressTitles.isEmpty());
    QCOMPARE(QDir(m_archivesDir).entryList(QDir::Files), before);
}

void tst_MeasureWidgetExport::failedExports_data()
{
    addUnwritableTargetRows();
}

// A table or a plot that cannot be written whole leaves what was there
// before, and a box names the file and the system's reason.
void tst_MeasureWidgetExport::failedExports()
{
    UnwritableTarget file(m_dataDir.filePath("target"));
    if (!file.unavailable().isEmpty())
        QSKIP(qPrintable(file.unavailable()));
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    deliver(*page, reply(Start, 1.0f, 4.0f));
    dialogs.fileNames << file.fileName() << file.fileName();
    {
        const std::unique_ptr<FileSizeLimit> full = file.takeAllRoom();
        widget<QPushButton>(*page, "btnSaveAsFile")->click();
        widget<QPushButton>(*page, "btnSavePlotInFile")->click();
    }

    QVERIFY(file.isAsItWas());
    QCOMPARE(dialogs.messages.size(), 2);
    QCOMPARE(dialogs.messages.at(0).icon, QMessageBox::Critical);
    QCOMPARE(dialogs.messages.at(0).title, file.text("Save as file...", "Сохранение в файл..."));
    QCOMPARE(dialogs.messages.at(0).text,
             file.text("Cannot write data to file %1: %2", "Не удаётся записать данные в файл %1: %2")
                 .arg(file.fileName(), file.reason()));
    QCOMPARE(dialogs.messages.at(1).icon, QMessageBox::Critical);
    QCOMPARE(dialogs.messages.at(1).title, file.text("Save in file...", "Сохранить в файл..."));
    QCOMPARE(dialogs.messages.at(1).text,
             file.text("Cannot save the plot to file %1: %2", "Не удаётся сохранить график в файл %1: %2")
                 .arg(file.fileName(), file.reason()));
    QVERIFY(widget<QPushButton>(*page, "btnSaveAsFile")->isEnabled());
}

// Only the black-and-white copy cannot be written: the box names the copy.
void tst_MeasureWidgetExport::failedPlotCopy()
{
    auto page = newPage(1);
    FakeUserDialogs dialogs;
    deliver(*page, reply(Start, 1.0f, 4.0f));
    const QString named = m_dataDir.filePath("blocked.png");
    QVERIFY(QDir().mkpath(m_dataDir.filePath("blocked_bw.png")));
    dialogs.fileNames << named;
    widget<QPushButton>(*page, "btnSavePlotInFile")->click();
    QCOMPARE(dialogs.texts(), QStringList { "Cannot save the plot to file " + m_dataDir.filePath("blocked_bw.png")
                                            + ": Is a directory" });
    QCOMPARE(QImageReader(named).format(), QByteArray("png"));
}

void tst_MeasureWidgetExport::plotExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("copy");

    QTest::newRow("without extension") << "plot" << "plot_bw.png";
    QTest::newRow("png") << "a.png" << "a_bw.png";
}

// The plot as PNG under the chosen name, whatever its extension, and its
// black-and-white copy.
void tst_MeasureWidgetExport::plotExport()
{
    QFETCH(QString, name);
    QFETCH(QString, copy);

    auto page = newPage(1);
    FakeUserDialogs dialogs;
    deliver(*page, reply(Start, 1.0f, 4.0f));
    deliver(*page, reply(Start.addSecs(5), 2.0f, 4.0f));
    dialogs.fileNames << m_dataDir.filePath(name);
    widget<QPushButton>(*page, "btnSavePlotInFile")->click();

    QCOMPARE(dialogs.captions, QStringList { "Save in file..." });
    QCOMPARE(dialogs.filters, QStringList { "Archives (*.png);;All files (*.*)" });
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(QImageReader(m_dataDir.filePath(name)).format(), QByteArray("png"));
    const QImage bw(m_dataDir.filePath(copy), "PNG");
    QVERIFY(!bw.isNull());
    QCOMPARE(bw.size(), page->findChild<Plotter *>()->size());
}

// ----------------------------------------------- against the simulator

// Polled rows exported from the table are the archive's rows: the same
// numbers, values and status, and the same time or, for a reply in the
// same second as the one before, one second later.
void tst_MeasureWidgetExport::pollExportMatchesArchive()
{
    const QString folder = m_dataDir.filePath("poll");
    m_device->m_measureInfo = QVariantMap { { "auto_save_file", true },
                                            { "write_line_count", 1 },
                                            { "archive_path_name", folder } };
    auto page = newPage(4);
    FakeUserDialogs dialogs;
    QSignalSpy relayed(page.get(), &MeasureWidget::responsePV);
    widget<QCheckBox>(*page, "chkPeriod")->setChecked(true);
    auto *startStop = widget<QPushButton>(*page, "btnStartStop");
    startStop->click();
    QVERIFY(startStop->isChecked());
    QString archive = widget<QLabel>(*page, "lbFileName")->text();
    archive = archive.left(archive.lastIndexOf(" ["));
    QTRY_VERIFY_WITH_TIMEOUT(relayed.count() >= 3, 10000);
    startStop->click();
    const int rows = relayed.count();
    QTRY_COMPARE(fileLines(archive).size(), rows + 1);

    const QString table = m_dataDir.filePath("polled.csv");
    const QString plot = m_dataDir.filePath("polled.png");
    dialogs.fileNames << table << plot;
    widget<QPushButton>(*page, "btnSaveAsFile")->click();
    widget<QPushButton>(*page, "btnSavePlotInFile")->click();
    QVERIFY(dialogs.messages.isEmpty());

    const QStringList exported = fileLines(table);
    const QStringList archived = fileLines(archive);
    QCOMPARE(exported.size(), rows + 2);
    QVERIFY(exported.first().startsWith(headerStart() + "1sec ; "));
    QVERIFY(exported.first().endsWith(QStringLiteral("; %1 ;").arg(rows)));
    QCOMPARE(exported.last(), QStringLiteral(";;"));
    for (int row = 1; row <= rows; ++row) {
        QStringList mine = exported.at(row).split(';');
        QStringList theirs = archived.at(row).split(';');
        const QDateTime myTime = QDateTime::fromString(mine.takeAt(1), "yyyy-MM-dd hh:mm:ss");
        const QDateTime theirTime = QDateTime::fromString(theirs.takeAt(1), "yyyy-MM-dd hh:mm:ss");
        QCOMPARE(mine, theirs);
        QVERIFY2(theirTime.secsTo(myTime) == 0 || theirTime.secsTo(myTime) == 1,
                 qPrintable(exported.at(row) + " / " + archived.at(row)));
    }
    const QStringList first = exported.at(1).split(';');
    QCOMPARE(first.at(2), QStringLiteral("21.50"));
    QCOMPARE(first.mid(5), QString("19.75;1.25;12.50;").split(';'));

    QVERIFY(!QImage(plot, "PNG").isNull());
    QVERIFY(!QImage(m_dataDir.filePath("polled_bw.png"), "PNG").isNull());
}

QTEST_MAIN(tst_MeasureWidgetExport)
#include "tst_measurewidgetexport.moc"
