#include "measure/measurewidget.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/signalblocker.h"
#include "measure/measuretablemodel.h"
#include "measure/plotter.h"
#include "measure/rownumberheader.h"
#include "shell/appsettings.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QStringConverter>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const int MaxRowCount = 300000;
const int DefaultWriteLineCount = 10;
const int ReplyEventProcessingMs = 100;
const char TimeFormat[] = "dd.MM.yyyy hh:mm:ss";
const char ExportTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
const char RangeFileTimeFormat[] = "yyMMdd_hhmmss";
const char NowFileTimeFormat[] = "yyyyMMdd_hhmmss";
// A held time-edge button moves its field again this often.
const int TimeStepRepeatMs = 100;
// The rebuild of the plot from the table lets events run after every so
// many rows.
const int DrawPlotEventRows = 100;
// The table export renews its progress label and bar this often.
const int ProgressLabelMs = 50;
// The largest time the date-time fields are given: the end of year 9999.
const double LastFieldTime = 253402300799.0;

// Curve ids of the plot, one per dynamic variable.
enum Curve { PVCurve, SVCurve, TVCurve, QVCurve };

const QLatin1String ScrollToLastKey("scroll_to_last");
const QLatin1String AutoSaveFileKey("auto_save_file");
const QLatin1String DefaultFileNameKey("default_file_name");
const QLatin1String WriteLineCountKey("write_line_count");
const QLatin1String ArchivePathNameKey("archive_path_name");
const QLatin1String ArchiveFileNameKey("archive_file_name");

// The view a released page leaves for the page made again.
const QLatin1String PeriodOnView("period_on");
const QLatin1String PeriodView("period");
const QLatin1String PeriodUnitView("period_unit");
const QLatin1String CurvesView("curves");
const QLatin1String TabView("tab");
const QLatin1String PlotTabView("plot_tab");
const QLatin1String ArchiveLabelView("archive_label");
const QLatin1String VariablesView("variables");
const QLatin1String UnitsView("units");
const QLatin1String DisplaysView("displays");
const QLatin1String ReadingTimeView("reading_time");
const QLatin1String ColumnWidthsView("column_widths");

const double NoValue = std::numeric_limits<double>::quiet_NaN();

QString archivesDir()
{
    AppSettings::instance();
    return AppSettings::archives_dir();
}

// A folder or file named in the configuration may be relative; the page
// shows, and archives to, the place it names.
QString fullPath(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// A value of a reply that measured it: a number of a reply that did not
// fail. A value that is not a finite number is no measurement.
bool measuredValue(const QVariantMap &reply, const char *key, float &value)
{
    bool ok = false;
    value = reply.value(QLatin1String(key)).toFloat(&ok);
    return ok && std::isfinite(value) && !reply.contains(QStringLiteral("errorText"));
}

// A value of a reply as the displays and the plot show it: as the table
// shows it; NaN when the reply measured none.
double shownValue(const QVariantMap &reply, const char *key)
{
    float value = 0;
    if (!measuredValue(reply, key, value))
        return std::numeric_limits<double>::quiet_NaN();
    return double(MeasureTableModel::valueText(value).toFloat());
}

// The dynamic variables a reply holds, counted from SV upwards: a reply
// without SV counts as one whatever follows.
int replyVariableCount(const QVariantMap &reply)
{
    if (!reply.contains(QStringLiteral("SV")))
        return 1;
    if (!reply.contains(QStringLiteral("TV")))
        return 2;
    if (!reply.contains(QStringLiteral("QV")))
        return 3;
    return 4;
}

void enableAll(std::initializer_list<QWidget *> widgets, bool enable)
{
    for (QWidget *widget : widgets)
        widget->setEnabled(enable);
}

// A time of the plot as a date-time field shows it: local time, cut to
// whole seconds.
qint64 fieldSecond(double seconds)
{
    return qint64(std::trunc(qBound(-LastFieldTime, seconds, LastFieldTime)));
}

QDateTime fieldTime(double seconds)
{
    return QDateTime::fromSecsSinceEpoch(fieldSecond(seconds));
}

double fieldSeconds(const QDateTimeEdit *field)
{
    return double(field->dateTime().toSecsSinceEpoch());
}

double tickX(const PlotSettings &view)
{
    return (view.maxX - view.minX) / view.numXTicks;
}

double tickY(const PlotSettings &view)
{
    return (view.maxY - view.minY) / view.numYTicks;
}

bool boundsDiffer(const PlotSettings &a, const PlotSettings &b)
{
    return a.minX != b.minX || a.maxX != b.maxX || a.minY != b.minY || a.maxY != b.maxY;
}

// Whole grid steps needed to cover a distance of `ticks` steps: at least
// one, and no more than a scroll can take.
int stepsToCover(double ticks)
{
    if (!(ticks < double(INT_MAX)))
        return INT_MAX;
    return std::max(1, int(std::ceil(ticks)));
}

// The grid of a typed range for Set range: whole ticks from min, one more
// when at least a quarter tick of the typed span is left over, the target
// count for a span shorter than one tick. max becomes the end of the last
// tick. False when the tick is not a positive number or the typed bounds
// give no tick or more than the plot draws.
bool wholeTicks(double min, double &max, double tick, int target, int &count)
{
    if (!(tick > 0) || !std::isfinite(tick))
        return false;
    double ticks = std::floor((max - min) / tick);
    if (!(ticks >= 0) || ticks > Plotter::MaxTicks)
        return false;
    if (ticks == 0)
        ticks = target;
    double end = min + ticks * tick;
    if (max - end >= tick / 4) {
        ticks += 1;
        end += tick;
    }
    if (ticks < 1 || ticks > Plotter::MaxTicks || !std::isfinite(end))
        return false;
    count = int(ticks);
    max = end;
    return true;
}

void showAll(std::initializer_list<QWidget *> widgets, bool visible)
{
    for (QWidget *widget : widgets)
        widget->setVisible(visible);
}

// The export's row times in local time as ExportTimeFormat gives them.
// Asking the system for the local time of every row costs more than the
// rest of the row: the rows of a day share its date and its offset from
// UTC, so a day is converted once. A day that is not 24 hours long (a
// change to or from summer time) is converted row by row.
class ExportTimes
{
public:
    QString text(qint64 seconds)
    {
        if (seconds < m_dayStart || seconds >= m_dayEnd)
            startDay(seconds);
        if (!m_regularDay || seconds < m_dayStart || seconds >= m_dayEnd)
            return QDateTime::fromSecsSinceEpoch(seconds).toString(QLatin1String(ExportTimeFormat));
        const int sinceMidnight = int(seconds - m_dayStart);
        QString text = m_date;
        text += QLatin1Char(' ');
        appendTwoDigits(text, sinceMidnight / 3600);
        text += QLatin1Char(':');
        appendTwoDigits(text, sinceMidnight / 60 % 60);
        text += QLatin1Char(':');
        appendTwoDigits(text, sinceMidnight % 60);
        return text;
    }

private:
    void startDay(qint64 seconds)
    {
        const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
        m_dayStart = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
        m_dayEnd = QDateTime(date.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
        m_regularDay = m_dayEnd - m_dayStart == 86400;
        m_date = date.toString(QStringLiteral("yyyy-MM-dd"));
    }

    static void appendTwoDigits(QString &text, int value)
    {
        text += QLatin1Char(char('0' + value / 10));
        text += QLatin1Char(char('0' + value % 10));
    }

    qint64 m_dayStart = 0;
    qint64 m_dayEnd = 0;
    bool m_regularDay = false;
    QString m_date;
};

} // namespace

MeasureWidget::MeasureWidget(QWidget *parent, int varCount)
    : QWidget(parent),
      varCount(varCount)
{
    setupUi(this);
    m_tableModel = new MeasureTableModel(this);
    auto *rowNumbers = new RowNumberHeader(tableWidget);
    tableWidget->setVerticalHeader(rowNumbers);
    tableWidget->setModel(m_tableModel);
    // A full table moves its rows up in place: the rows' heights go along.
    connect(m_tableModel, &MeasureTableModel::rowsMovedUp, rowNumbers, &RowNumberHeader::moveSectionsUp);

    connect(&m_periodThread, &PeriodThread::responsePV, this, &MeasureWidget::showPeriodResponsePV);
    connect(&m_fileThread, &FileThread::error, this, &MeasureWidget::onFileThreadError);
    connect(&m_fileThread, &FileThread::writeLines, this, &MeasureWidget::onFileThreadWriteLines);
    connect(&m_fileThread, &FileThread::changeFile, this, &MeasureWidget::onChangeThreadFile);
    connect(&m_fileThread, &FileThread::notice, this, &MeasureWidget::onFileThreadNotice);

    initWidget();
    initPlotter();
    setMaxRowCount(MaxRowCount);
    showVariables();

    m_timeStepTimer = new QTimer(this);
    m_timeStepTimer->setObjectName(QStringLiteral("timeStepTimer"));
    m_timeStepTimer->setInterval(TimeStepRepeatMs);
    connect(m_timeStepTimer, &QTimer::timeout, this, &MeasureWidget::onTimeStepRepeat);
    for (QPushButton *button : { btnMinusMinTime, btnPlusMinTime, btnMinusMaxTime, btnPlusMaxTime })
        connect(button, &QPushButton::released, m_timeStepTimer, &QTimer::stop);
}

MeasureWidget::~MeasureWidget()
{
    stopPeriodThread();
}

QStringList MeasureWidget::archiveBacklog() const
{
    return m_fileThread.backlog();
}

QStringList MeasureWidget::closeArchive()
{
    stopPeriodThread();
    return m_fileThread.closeArchive();
}

int MeasureWidget::periodMs(int count, int unitIndex)
{
    return count * (unitIndex == 0 ? 1000 : 60000);
}

void MeasureWidget::setMaxRowCount(int rows)
{
    m_tableModel->setMaxRowCount(rows);
    m_plotter->maxPoints = rows;
}

void MeasureWidget::setReplyEventProcessing(bool on)
{
    m_replyEventProcessing = on;
}

bool MeasureWidget::isIdle() const
{
    return !m_bIsPolling && m_tableModel->rowCount() == 0 && !m_fileThread.hasPendingWork();
}

QVariantMap MeasureWidget::view() const
{
    QVariantList curves;
    for (const QCheckBox *box : { chkPV, chkSV, chkTV, chkQV })
        curves.append(box->isChecked());
    QVariantMap view { { PeriodOnView, chkPeriod->isChecked() },
                       { PeriodView, spnPeriod->value() },
                       { PeriodUnitView, cmbTimes->currentIndex() },
                       { CurvesView, curves },
                       { TabView, tabWidget->currentIndex() },
                       { PlotTabView, tabWidgetPlotConfig->currentIndex() } };
    if (!m_archiveFailed)
        view.insert(ArchiveLabelView, lbFileName->text());
    QVariantList values;
    for (const double value : m_shownValues)
        values.append(std::isnan(value) ? QVariant() : QVariant(value));
    view.insert(VariablesView, varCount);
    view.insert(UnitsView, QStringList { lbPVUnit->text(), lbSVUnit->text(), lbTVUnit->text(), lbQVUnit->text() });
    view.insert(DisplaysView, values);
    view.insert(ReadingTimeView, m_readingTime);
    // The rows of the readings sized the columns.
    if (m_readingTime.isValid()) {
        QVariantList widths;
        for (int column = 0; column < m_tableModel->columnCount(); ++column)
            widths.append(tableWidget->horizontalHeader()->sectionSize(column));
        view.insert(ColumnWidthsView, widths);
    }
    return view;
}

// The page holds no results: the view is taken as it is, without the
// reactions of a user's change; Start can be pressed when the period
// option can be used and is ticked. The table has the columns, and the
// displays the variables, units and readings, that the replies had shown.
void MeasureWidget::restoreView(const QVariantMap &view)
{
    if (view.isEmpty())
        return;
    const QList<QCheckBox *> curveBoxes { chkPV, chkSV, chkTV, chkQV };
    std::vector<QSignalBlocker> blockers;
    for (QObject *control : std::initializer_list<QObject *> { chkPeriod, spnPeriod, cmbTimes })
        blockers.emplace_back(control);
    for (QCheckBox *box : curveBoxes)
        blockers.emplace_back(box);
    chkPeriod->setChecked(view.value(PeriodOnView).toBool());
    spnPeriod->setValue(view.value(PeriodView).toInt());
    cmbTimes->setCurrentIndex(view.value(PeriodUnitView).toInt());
    const QVariantList curves = view.value(CurvesView).toList();
    for (int curve = 0; curve < curveBoxes.size() && curve < curves.size(); ++curve)
        curveBoxes.at(curve)->setChecked(curves.at(curve).toBool());
    tabWidget->setCurrentIndex(view.value(TabView).toInt());
    tabWidgetPlotConfig->setCurrentIndex(view.value(PlotTabView).toInt());
    lbFileName->setText(view.value(ArchiveLabelView).toString());
    btnStartStop->setEnabled(chkPeriod->isEnabled() && chkPeriod->isChecked());

    varCount = view.value(VariablesView, varCount).toInt();
    showVariables();
    const QStringList units = view.value(UnitsView).toStringList();
    const QVariantList values = view.value(DisplaysView).toList();
    QLabel *const unitLabels[] = { lbPVUnit, lbSVUnit, lbTVUnit, lbQVUnit };
    for (int curve = PVCurve; curve <= QVCurve; ++curve) {
        unitLabels[curve]->setText(units.value(curve));
        const QVariant value = values.value(curve);
        showOnDisplay(curve, value.isValid() ? value.toDouble() : NoValue);
    }
    showReadingTime(view.value(ReadingTimeView).toDateTime());
    const QVariantList widths = view.value(ColumnWidthsView).toList();
    for (int column = 0; column < widths.size(); ++column)
        tableWidget->horizontalHeader()->resizeSection(column, widths.at(column).toInt());
}

// ------------------------------------------------------------ layout

void MeasureWidget::initWidget()
{
    DQ_INFO << varCount;
    m_tableModel->setColumnCount(tableColumnCount());
    setHorizontalHeaderLabels();
    onUpdateButtons(false);
    tabWidget->setCurrentWidget(tabTable);
    tabWidgetPlotConfig->setCurrentWidget(tabAbsoluteRange);
    btnShowFullPlot->setChecked(true);
    txtPathName->setText(archivesDir());

    SignalBlocker blocker(this);
    chkScrollToLast->setChecked(false);
    chkAutoSaveFile->setChecked(false);
    chkDefaultFileName->setChecked(true);
    // The form opens on the file page with the option already ticked, so
    // the option's slot does not run to show the folder page.
    stackedWidgetPath->setCurrentWidget(page);
    spnWriteLineCount->setValue(DefaultWriteLineCount);
    const QList<QCheckBox *> curveBoxes { chkPV, chkSV, chkTV, chkQV };
    for (int curve = PVCurve; curve <= QVCurve; ++curve) {
        QPalette palette = curveBoxes.at(curve)->palette();
        palette.setColor(QPalette::WindowText, getCurverColor(curve));
        curveBoxes.at(curve)->setPalette(palette);
    }
    SignalBlocker pvBlocker(chkPV);
    chkPV->setChecked(true);
    // Nothing is shown before the first reading: a 0 would pass for one.
    for (int curve = PVCurve; curve <= QVCurve; ++curve)
        showOnDisplay(curve, NoValue);
}

void MeasureWidget::initPlotter()
{
    m_plotter = new Plotter(this);
    m_plotter->utcTime = false;
    stackedWidgetPlotter->addWidget(m_plotter);
    stackedWidgetPlotter->setCurrentWidget(m_plotter);
    connect(m_plotter, &Plotter::zoomChanged, this, &MeasureWidget::onZoomChanged);
    connect(m_plotter, &Plotter::minXChanged, this, &MeasureWidget::onMinXChanged);

    const double now = double(QDateTime::currentSecsSinceEpoch());
    m_dataMinX = now;
    m_dataMaxX = now + 60;
    PlotSettings view;
    view.minX = now;
    view.maxX = now + 60;
    view.minY = 0.0;
    view.maxY = 10.0;
    view.numYTicks = 10;
    m_plotter->setCurZoomPlotSettings(view);
}

int MeasureWidget::tableColumnCount() const
{
    if (varCount > 3)
        return 8;
    if (varCount == 3)
        return 7;
    if (varCount == 2)
        return 6;
    return 5;
}

void MeasureWidget::setHorizontalHeaderLabels()
{
    QStringList labels { tr("Time"), tr("PV"), tr("Current"), tr("Status"), tr("Info"),
                         tr("SV"), tr("TV"), tr("QV") };
    if (m_device) {
        const QString separator = QStringLiteral("\n");
        labels[MeasureTableModel::PVColumn] += separator + m_device->getPVUnitCodeText();
        labels[MeasureTableModel::SVColumn] += separator + m_device->getSVUnitCodeText();
        labels[MeasureTableModel::TVColumn] += separator + m_device->getTVUnitCodeText();
        labels[MeasureTableModel::QVColumn] += separator + m_device->getQVUnitCodeText();
    }
    m_tableModel->setHeaderLabels(labels);
}

void MeasureWidget::showVariables()
{
    showAll({ lbSVTitle, lcdSVValue, lbSVUnit, chkSV }, varCount > 1);
    showAll({ lbTVTitle, lcdTVValue, lbTVUnit, chkTV }, varCount > 2);
    showAll({ lbQVTitle, lcdQVValue, lbQVUnit, chkQV }, varCount > 3);
    m_tableModel->setColumnCount(tableColumnCount());
    setHorizontalHeaderLabels();
}

// ---------------------------------------------------- controls and polling

void MeasureWidget::onUpdateButtons(bool enable)
{
    DQ_INFO << enable;
    enableAll({ chkPeriod, spnPeriod, cmbTimes, btnClear, btnSaveAsFile, chkPV, chkSV, chkTV, chkQV },
               enable);
    btnStartStop->setEnabled(enable && chkPeriod->isChecked());
}

void MeasureWidget::on_chkPeriod_stateChanged(int state)
{
    btnStartStop->setEnabled(state != Qt::Unchecked);
}

// The button is checkable: the click has toggled it already.
void MeasureWidget::on_btnStartStop_clicked()
{
    if (m_bIsPolling) {
        stopPolling();
        return;
    }
    if (!chkPeriod->isChecked() || spnPeriod->value() == 0 || !m_device || !startArchive()) {
        btnStartStop->setChecked(false);
        return;
    }
    startPolling();
}

void MeasureWidget::startPolling()
{
    DQ_INFO << "Start";
    m_bIsPolling = true;
    m_periodThread.setDevice(m_device, periodMs(spnPeriod->value(), cmbTimes->currentIndex()));
    emit startPeriod(false);
    setHorizontalHeaderLabels();
    btnStartStop->setChecked(true);
    btnStartStop->setText(tr("Stop"));
    setPollingControlsEnabled(false);
}

void MeasureWidget::stopPolling()
{
    DQ_INFO << "Stop";
    stopPeriodThread();
    emit startPeriod(true);
    btnStartStop->setChecked(false);
    btnStartStop->setText(tr("Start"));
    setPollingControlsEnabled(true);
}

void MeasureWidget::setPollingControlsEnabled(bool enable)
{
    enableAll({ chkPeriod, spnPeriod, cmbTimes, chkAutoSaveFile }, enable);
    if (chkAutoSaveFile->isChecked()) {
        spnWriteLineCount->setEnabled(enable);
        chkDefaultFileName->setEnabled(enable);
        if (chkDefaultFileName->isChecked())
            btnSelectPath->setEnabled(enable);
        else
            btnSelectFile->setEnabled(enable);
    }
    enableAll({ btnClear, btnSaveAsFile }, enable);
}

void MeasureWidget::stopPeriodThread()
{
    DQ_INFO << m_bIsPolling;
    if (!m_bIsPolling)
        return;
    m_bIsPolling = false;
    m_periodThread.stopThread();
    m_fileThread.finish();
    // Outside a transaction the line is closed under the port's lock.
    if (m_device && m_device->port())
        m_device->port()->closeLine();
    DQ_INFO << "OK";
}

void MeasureWidget::onCloseApplication()
{
    DQ_INFO;
    stopPeriodThread();
}

// ------------------------------------------------------------- archive

// With archiving on, Start sets the archive up before polling starts: an
// archive the writer refuses (a chosen file that is no regular file, or
// that another page or program writes, by whatever name) is said in a box,
// and Start does nothing. A file that cannot be made yet is made by the
// writer as soon as it can, with every line since the start: its error
// stands until then.
bool MeasureWidget::startArchive()
{
    if (!chkAutoSaveFile->isChecked()) {
        clearArchiveLabel();
        return true;
    }
    // Without a chosen file the archive goes to the default folder; the
    // option is switched (and stored) before its controls are disabled.
    if (!chkDefaultFileName->isChecked() && txtFileName->text().isEmpty())
        chkDefaultFileName->setChecked(true);
    if (!m_fileThread.setParameters(archiveParameters())) {
        const QString refusal = m_fileThread.errorString();
        DQ_WARN << refusal;
        UserDialogs::instance()->warning(this, tr("Archive file"), refusal, QMessageBox::Cancel);
        return false;
    }
    clearArchiveLabel();
    showArchiveFile(m_fileThread.fileName());
    const QString error = m_fileThread.errorString();
    if (!error.isEmpty())
        showArchiveError(error);
    return true;
}

QVariantMap MeasureWidget::archiveParameters() const
{
    const Port *port = m_device->port();
    QVariantMap map;
    map.insert(QStringLiteral("name"), deviceName());
    map.insert(QStringLiteral("full_name"),
               QStringLiteral("%1 ; %2 ; %3 ; %4 ; %5")
                   .arg(deviceName(), m_device->getDeviceInfoString(QStringLiteral("descriptor")),
                        m_device->deviceTemplateName(), port ? port->serialName() : QString(),
                        QString::number(m_device->address())));
    map.insert(QStringLiteral("date"), QDateTime::currentDateTime());
    map.insert(QStringLiteral("archive_type"), spnPeriod->text() + cmbTimes->currentText());
    map.insert(QStringLiteral("write_line_count"), spnWriteLineCount->value());
    if (chkDefaultFileName->isChecked()) {
        if (!txtPathName->text().isEmpty())
            map.insert(QStringLiteral("archive_path"), txtPathName->text());
    } else if (!txtFileName->text().isEmpty()) {
        map.insert(QStringLiteral("file_name"), txtFileName->text());
    }
    return map;
}

// Progress of the writer, with what it last had to say; an error it met
// stays in view until a write to the current file succeeds or the archive
// is set up again.
void MeasureWidget::showArchiveFile(const QString &text)
{
    if (m_archiveFailed)
        return;
    lbFileName->setText(m_archiveNotice.isEmpty() ? text : text + QLatin1Char('\n') + m_archiveNotice);
}

void MeasureWidget::showArchiveError(const QString &text)
{
    m_archiveFailed = true;
    lbFileName->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    lbFileName->setText(text);
}

void MeasureWidget::clearArchiveLabel()
{
    m_archiveFailed = false;
    m_archiveNotice.clear();
    lbFileName->setStyleSheet(QString());
    lbFileName->clear();
}

void MeasureWidget::onChangeThreadFile()
{
    showArchiveFile(m_fileThread.fileName());
}

void MeasureWidget::onFileThreadWriteLines(const QString &fileName, int count)
{
    DQ_INFO << fileName << count;
    // A pass over an earlier file (before a new day's file) ends no error
    // of the current one.
    if (fileName == m_fileThread.fileName()) {
        m_archiveFailed = false;
        lbFileName->setStyleSheet(QString());
    }
    showArchiveFile(QStringLiteral("%1 [%2]").arg(m_fileThread.fileName()).arg(count));
}

void MeasureWidget::onFileThreadError(const QString &errorString)
{
    DQ_INFO << errorString;
    showArchiveError(errorString);
}

// Shown with the file from the writer's next report on.
void MeasureWidget::onFileThreadNotice(const QString &text)
{
    DQ_INFO << text;
    m_archiveNotice = text;
}

// ------------------------------------------------------------- replies

void MeasureWidget::showPeriodResponsePV(const QVariantMap &reply)
{
    const QDateTime replyTime = reply.value(QStringLiteral("DateTime")).toDateTime();
    double time = double(replyTime.toSecsSinceEpoch());

    if (!reply.contains(QStringLiteral("errorText"))) {
        const int count = replyVariableCount(reply);
        if (count != varCount) {
            varCount = count;
            showVariables();
        }
    }
    // A reply in the same second as the one before goes one second later
    // into the table and the plot, so that no two points share a time.
    if (m_tableModel->rowCount() > 0 && time == m_lastCurveTime.value(PVCurve))
        time += 1;
    addTableRow(reply, time);

    // A failed poll measured nothing: no number on any display, a gap in
    // each curve.
    const bool failed = reply.contains(QStringLiteral("errorText"));
    const double pv = shownValue(reply, "PV");
    showOnDisplay(PVCurve, pv);
    if (failed) {
        for (int curve = SVCurve; curve <= QVCurve; ++curve)
            showOnDisplay(curve, NoValue);
    }
    lbPVUnit->setText(reply.value(QStringLiteral("PVUnitCodeText")).toString());
    showReadingTime(replyTime);

    emit responsePV(reply);
    if (chkAutoSaveFile->isChecked())
        m_fileThread.appendHARTDataToWrite(reply);

    if (m_replyEventProcessing) {
        // The page may be closed while the events run.
        const QPointer<MeasureWidget> self(this);
        EventPump::process(ReplyEventProcessingMs);
        if (!self)
            return;
    }

    if (failed) {
        plotGaps(time);
        return;
    }
    showVariable(reply, QVCurve, time);
    showVariable(reply, TVCurve, time);
    showVariable(reply, SVCurve, time);
    if (chkPV->isChecked())
        plotValue(PVCurve, static_cast<unsigned int>(time), pv);
}

// The row shows the values the reply measured; those of a failed poll, and
// those that are no number, stay empty.
void MeasureWidget::addTableRow(const QVariantMap &reply, double time)
{
    MeasureTableModel::Row row;
    row.time = qint64(time);
    const struct {
        const char *key;
        int column;
    } values[] = { { "PV", MeasureTableModel::PVColumn },
                   { "output_current", MeasureTableModel::CurrentColumn },
                   { "SV", MeasureTableModel::SVColumn },
                   { "TV", MeasureTableModel::TVColumn },
                   { "QV", MeasureTableModel::QVColumn } };
    for (const auto &value : values) {
        float number = 0;
        if (measuredValue(reply, value.key, number))
            row.setValue(value.column, number);
    }
    row.status = reply.value(QStringLiteral("statusCode")).toString();
    row.info = reply.value(QStringLiteral("errorText")).toString()
        + reply.value(QStringLiteral("statusText")).toString();
    DQ_INFO << MeasureTableModel::timeText(row.time) << row.pv;

    const bool firstRow = m_tableModel->rowCount() == 0;
    const bool hasInfo = !row.info.isEmpty();
    const int dropped = m_tableModel->appendRow(std::move(row));

    if (firstRow) {
        if (m_device) {
            for (const char *key : { "PVUnitCodeText", "SVUnitCodeText", "TVUnitCodeText", "QVUnitCodeText" })
                m_device->setDeviceInfo(QLatin1String(key), reply.value(QLatin1String(key)).toString());
        }
        setHorizontalHeaderLabels();
        tableWidget->resizeColumnsToContents();
    } else if (hasInfo) {
        tableWidget->resizeColumnToContents(MeasureTableModel::InfoColumn);
        tableWidget->resizeRowToContents(m_tableModel->rowCount() - 1);
    }
    if (chkScrollToLast->isChecked())
        tableWidget->scrollToBottom();
    if (dropped > 0)
        DQ_INFO << "##########" << dropped << m_tableModel->rowCount();
}

// SV, TV or QV of a reply that holds it: its display, unit and plot point.
void MeasureWidget::showVariable(const QVariantMap &reply, int curve, double time)
{
    struct Widgets {
        const char *key;
        const char *unitKey;
        QLabel *unit;
        QCheckBox *plotted;
    };
    const Widgets all[] = {
        { "SV", "SVUnitCodeText", lbSVUnit, chkSV },
        { "TV", "TVUnitCodeText", lbTVUnit, chkTV },
        { "QV", "QVUnitCodeText", lbQVUnit, chkQV },
    };
    const Widgets &widgets = all[curve - SVCurve];
    if (!reply.contains(QLatin1String(widgets.key)))
        return;
    const double value = shownValue(reply, widgets.key);
    showOnDisplay(curve, value);
    widgets.unit->setText(reply.value(QLatin1String(widgets.unitKey)).toString());
    if (widgets.plotted->isChecked())
        plotValue(curve, static_cast<unsigned int>(time), value);
}

// A display shows nothing for a value that was not measured; the number
// it shows is kept for the view.
void MeasureWidget::showOnDisplay(int curve, double value)
{
    QLCDNumber *const displays[] = { lcdCh1Value, lcdSVValue, lcdTVValue, lcdQVValue };
    m_shownValues[size_t(curve)] = value;
    if (std::isnan(value))
        displays[curve]->display(QString());
    else
        displays[curve]->display(value);
}

void MeasureWidget::showReadingTime(const QDateTime &time)
{
    m_readingTime = time;
    lbCurrentTime->setText(time.toString(QLatin1String(TimeFormat)));
}

// ------------------------------------------------------------------ plot

// A poll that measured nothing breaks the line of every curve drawn.
void MeasureWidget::plotGaps(double time)
{
    const QCheckBox *boxes[] = { chkPV, chkSV, chkTV, chkQV };
    for (int curve = PVCurve; curve <= QVCurve; ++curve) {
        if (boxes[curve]->isChecked() && curve < varCount)
            plotGap(curve, time);
    }
}

void MeasureWidget::plotGap(int curve, double time)
{
    if (m_plotter->appendCurveGap(curve, time)) {
        m_plotSettings = m_plotter->getCurZoomPlotSettings();
        m_dataMinX = m_plotSettings.minX;
    }
    m_lastCurveTime.insert(curve, time);
}

// The first point after the start or after Clear opens a view around its
// value, one period number of minutes wide. A value that is not finite is
// no measurement: a gap in the curve that leaves the ranges as they are.
void MeasureWidget::plotValue(int curve, unsigned int time, double value)
{
    if (!std::isfinite(value)) {
        plotGap(curve, time);
        return;
    }
    const double t = time;
    if (!m_plotInitialized) {
        m_dataMinX = t;
        m_lastCurveTime.insert(curve, t);
        m_lastCurveValue.insert(curve, value);
        m_dataMinY = value;
        m_dataMaxY = value;
        m_plotSettings.minX = t;
        m_plotSettings.maxX = t + spnPeriod->value() * 60.0;
        m_plotSettings.minY = value - m_initialYSpan / 2;
        m_plotSettings.maxY = value + m_initialYSpan / 2;
        m_plotSettings.adjust();
        m_plotter->setPlotSettings(m_plotSettings);
        m_plotInitialized = true;
    }
    m_dataMaxX = t;

    const bool trimmed = m_plotter->addpendCurveData(curve, QPointF(t, value));
    const PlotSettings cur = m_plotter->getCurZoomPlotSettings();
    if (trimmed) {
        m_plotSettings = cur;
        m_dataMinX = cur.minX;
    }
    m_dataMinY = std::min(m_dataMinY, value);
    m_dataMaxY = std::max(m_dataMaxY, value);

    // A view the page did not set is the user's zoom or scroll: it ends the
    // whole-plot mode.
    if (boundsDiffer(cur, m_plotSettings))
        btnShowFullPlot->setChecked(false);
    if (btnShowFullPlot->isChecked())
        growWholeRange(cur, t);
    else
        followPoint(curve, t, value);

    showDataRange();
    m_lastCurveValue.insert(curve, value);
    m_lastCurveTime.insert(curve, t);
}

// Whole-plot mode: a point past the right edge adds two grid steps (or
// reaches two steps beyond the point), values outside the view widen it by
// half a step.
void MeasureWidget::growWholeRange(PlotSettings cur, double t)
{
    const double halfTick = tickY(cur) / 2;
    if (t > cur.maxX) {
        const double tick = tickX(cur);
        cur.maxX = t - cur.maxX > tick ? t + 2 * tick : cur.maxX + 2 * tick;
    }
    const PlotSettings &last = m_plotSettings;
    if (last.minX <= cur.minX && cur.maxX <= last.maxX && last.minY <= m_dataMinY
        && m_dataMaxY <= last.maxY)
        return;

    if (last.minX <= cur.minX) {
        cur.minX = last.minX;
        cur.adjustXAxis();
    }
    if (cur.maxX <= last.maxX) {
        cur.maxX = last.maxX;
        cur.adjustXAxis();
    }
    const bool widenDown = last.minY > m_dataMinY;
    const bool widenUp = m_dataMaxY > last.maxY;
    cur.minY = widenDown ? m_dataMinY - halfTick : last.minY;
    cur.maxY = widenUp ? m_dataMaxY + halfTick : last.maxY;
    if (widenDown || widenUp)
        cur.adjustYAxis();
    m_plotter->setCurZoomPlotSettings(cur);
    // The plot refuses a view it cannot draw; the page keeps what it shows.
    m_plotSettings = m_plotter->getCurZoomPlotSettings();
}

// Follow mode: a point reaching the right edge scrolls the view one step
// right; a value within a third of a step of the bottom or top scrolls it
// down or up, at once as far as the value needs. A curve that had already
// left the view does not pull it along.
void MeasureWidget::followPoint(int curve, double t, double value)
{
    PlotSettings cur = m_plotter->getCurZoomPlotSettings();
    if (t >= cur.maxX && m_lastCurveTime.value(curve) <= cur.maxX) {
        m_plotter->scrollPlot(1, 0);
        cur = m_plotter->getCurZoomPlotSettings();
    }
    if (t < cur.minX || t > cur.maxX)
        return;
    const double tick = tickY(cur);
    const double margin = tick / 3;
    const double previous = m_lastCurveValue.value(curve);
    if (value <= cur.minY + margin && previous >= cur.minY)
        m_plotter->scrollPlot(0, -stepsToCover((cur.minY + margin - value) / tick));
    else if (value >= cur.maxY - margin && previous <= cur.maxY)
        m_plotter->scrollPlot(0, stepsToCover((value - (cur.maxY - margin)) / tick));
}

// Rebuilds every curve from the table and shows the whole range. Events run
// every hundred rows; a table emptied meanwhile ends the rows early.
void MeasureWidget::drawPlot()
{
    const struct {
        int column;
        QCheckBox *box;
    } sources[] = { { MeasureTableModel::PVColumn, chkPV },
                    { MeasureTableModel::SVColumn, chkSV },
                    { MeasureTableModel::TVColumn, chkTV },
                    { MeasureTableModel::QVColumn, chkQV } };
    QVector<QPointF> points[QVCurve + 1];
    const double now = double(QDateTime::currentSecsSinceEpoch());
    double firstTime = now;
    double lastTime = now;
    double minY = 0.0;
    double maxY = 0.0;
    bool plotted = false;

    const QPointer<MeasureWidget> self(this);
    const int rows = m_tableModel->rowCount();
    for (int row = 0; row < rows && row < m_tableModel->rowCount(); ++row) {
        const double t = double(m_tableModel->row(row).time);
        if (row == 0)
            firstTime = t;
        lastTime = t;
        for (int curve = PVCurve; curve <= QVCurve; ++curve) {
            if (!sources[curve].box->isChecked())
                continue;
            if (sources[curve].column >= m_tableModel->columnCount())
                continue;
            // A row without the value (a failed poll) is a gap.
            const QString text = m_tableModel->text(row, sources[curve].column);
            if (text.isEmpty()) {
                points[curve].append(Plotter::gapPoint(t));
                continue;
            }
            const double value = double(text.toFloat());
            minY = plotted ? std::min(minY, value) : value;
            maxY = plotted ? std::max(maxY, value) : value;
            plotted = true;
            points[curve].append(QPointF(t, value));
        }
        if (row % DrawPlotEventRows == 0) {
            EventPump::process(ReplyEventProcessingMs);
            if (!self)
                return;
        }
    }

    m_plotter->utcTime = false;
    m_plotter->setDrawPolyline(true);
    for (int curve = PVCurve; curve <= QVCurve; ++curve)
        m_plotter->setCurveData(curve, points[curve]);
    m_dataMinX = firstTime;
    m_dataMaxX = lastTime;
    m_dataMinY = minY;
    m_dataMaxY = maxY;

    m_plotSettings = dataRangeView(PlotSettings(), 0.5);
    m_plotter->setPlotSettings(m_plotSettings);
    showDataRange();
    tabWidget->setCurrentWidget(tabPlotter);
    m_plotInitialized = true;
}

// The data range in a view snapped to round steps, with half a step of room
// above and below: a range of values narrower than flatSpan gets one unit
// on each side, a single time the span the first point opens.
PlotSettings MeasureWidget::dataRangeView(PlotSettings view, double flatSpan) const
{
    view.minX = m_dataMinX;
    view.maxX = m_dataMaxX;
    if (!(view.maxX > view.minX))
        view.maxX = view.minX + spnPeriod->value() * 60.0;
    view.minY = m_dataMinY;
    view.maxY = m_dataMaxY;
    if (std::abs(m_dataMaxY - m_dataMinY) < flatSpan) {
        view.minY -= 1.0;
        view.maxY += 1.0;
    }
    view.adjust();
    const double halfTick = tickY(view) / 2;
    if (view.minY >= m_dataMinY - halfTick)
        view.minY -= halfTick;
    if (m_dataMaxY + halfTick >= view.maxY)
        view.maxY += halfTick;
    view.adjust();
    return view;
}

void MeasureWidget::showDataRange()
{
    dspnMinY->setValue(m_dataMinY);
    dspnMaxY->setValue(m_dataMaxY);
    showDataTime(dtMinX, m_dataMinX, &m_shownMinX);
    showDataTime(dtMaxX, m_dataMaxX, &m_shownMaxX);
}

// The data range fields are read-only: one is set only when the second it
// shows changes. Setting a date-time field looks up the time zone and
// parses the field's text, and every curve of every reply shows the range.
void MeasureWidget::showDataTime(QDateTimeEdit *field, double seconds, qint64 *shown)
{
    const qint64 second = fieldSecond(seconds);
    if (second == *shown)
        return;
    *shown = second;
    field->setDateTime(QDateTime::fromSecsSinceEpoch(second));
}

void MeasureWidget::curveBoxChanged(int curve, int state)
{
    if (state != Qt::Checked)
        m_plotter->clearCurve(curve);
    drawPlot();
}

void MeasureWidget::on_chkPV_stateChanged(int state)
{
    curveBoxChanged(PVCurve, state);
}

void MeasureWidget::on_chkSV_stateChanged(int state)
{
    curveBoxChanged(SVCurve, state);
}

void MeasureWidget::on_chkTV_stateChanged(int state)
{
    curveBoxChanged(TVCurve, state);
}

void MeasureWidget::on_chkQV_stateChanged(int state)
{
    curveBoxChanged(QVCurve, state);
}

// Unchecking by hand only ends the whole-plot mode.
void MeasureWidget::on_btnShowFullPlot_clicked()
{
    if (!btnShowFullPlot->isChecked())
        return;
    m_plotSettings = dataRangeView(m_plotSettings, 1.0);
    m_plotter->setPlotSettings(m_plotSettings);
    showDataRange();
}

void MeasureWidget::on_btnSetRange_clicked()
{
    setRangeFromFields();
}

// The view from the current-range fields: bounds as typed, the upper ones
// moved to whole steps of the step fields (an X step of zero is the
// view's own). Bounds out of order or steps that make no grid change
// nothing.
void MeasureWidget::setRangeFromFields()
{
    PlotSettings cur = m_plotter->getCurZoomPlotSettings();
    double stepX = tickX(cur);
    const QTime time = timeStepX->time();
    const int days = spnStepXDays->value();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0 || days != 0)
        stepX = time.hour() * 3600.0 + time.minute() * 60.0 + time.second() + days * 86400.0;
    const double stepY = dspnStepY->value();

    const double minX = fieldSeconds(dtViewMinX);
    double maxX = fieldSeconds(dtViewMaxX);
    const double minY = dspnViewMinY->value();
    double maxY = dspnViewMaxY->value();
    int numX = 0;
    int numY = 0;
    if (!wholeTicks(minX, maxX, stepX, cur.targetXTicks, numX)
        || !wholeTicks(minY, maxY, stepY, cur.targetYTicks, numY)) {
        DQ_WARN << "no grid for" << minX << maxX << stepX << minY << maxY << stepY;
        return;
    }
    cur.minX = minX;
    cur.maxX = maxX;
    cur.numXTicks = numX;
    cur.minY = minY;
    cur.maxY = maxY;
    cur.numYTicks = numY;
    m_plotter->setCurZoomPlotSettings(cur);
    if (boundsDiffer(cur, m_plotSettings))
        btnShowFullPlot->setChecked(false);
}

// "+" narrows the fields by one step of the view on each side (while more
// than two steps remain), "-" widens them; then the range is set.
void MeasureWidget::on_btnPlus_pressed()
{
    const PlotSettings cur = m_plotter->getCurZoomPlotSettings();
    const double stepX = tickX(cur);
    const double stepY = tickY(cur);
    if (stepY > 0.01) {
        dspnViewMinY->setValue(dspnViewMinY->value() + stepY);
        dspnViewMaxY->setValue(dspnViewMaxY->value() - stepY);
    }
    if (fieldSeconds(dtViewMaxX) - fieldSeconds(dtViewMinX) > 2 * stepX) {
        stepTime(dtViewMinX, stepX);
        stepTime(dtViewMaxX, -stepX);
    }
    setRangeFromFields();
}

void MeasureWidget::on_btnMinus_pressed()
{
    const PlotSettings cur = m_plotter->getCurZoomPlotSettings();
    const double stepX = tickX(cur);
    const double stepY = tickY(cur);
    dspnViewMinY->setValue(dspnViewMinY->value() - stepY);
    dspnViewMaxY->setValue(dspnViewMaxY->value() + stepY);
    stepTime(dtViewMinX, -stepX);
    stepTime(dtViewMaxX, stepX);
    setRangeFromFields();
}

void MeasureWidget::on_btnMinusMinTime_pressed()
{
    startTimeStep(btnMinusMinTime, dtViewMinX, -1);
}

void MeasureWidget::on_btnPlusMinTime_pressed()
{
    startTimeStep(btnPlusMinTime, dtViewMinX, 1);
}

void MeasureWidget::on_btnMinusMaxTime_pressed()
{
    startTimeStep(btnMinusMaxTime, dtViewMaxX, -1);
}

void MeasureWidget::on_btnPlusMaxTime_pressed()
{
    startTimeStep(btnPlusMaxTime, dtViewMaxX, 1);
}

// A time-edge button moves its field by one X step of the view at once
// and again every 100 ms while it is held; the step is the one of the
// press. Only the field changes: Set range applies it.
void MeasureWidget::startTimeStep(QAbstractButton *button, QDateTimeEdit *field, int sign)
{
    m_timeStepButton = button;
    m_timeStepField = field;
    m_timeStep = sign * tickX(m_plotter->getCurZoomPlotSettings());
    stepTime(field, m_timeStep);
    m_timeStepTimer->start();
}

void MeasureWidget::onTimeStepRepeat()
{
    if (!m_timeStepButton || !m_timeStepButton->isDown()) {
        m_timeStepTimer->stop();
        return;
    }
    stepTime(m_timeStepField, m_timeStep);
}

void MeasureWidget::stepTime(QDateTimeEdit *field, double seconds)
{
    field->setDateTime(fieldTime(fieldSeconds(field) + seconds));
}

void MeasureWidget::on_dtViewMinX_editingFinished()
{
    if (dtViewMaxX->dateTime() < dtViewMinX->dateTime())
        warnRangeOrder(dtViewMinX, tr("Min X value"),
                       tr("The entered value Min X (%1) is greater than Max X (%2)!")
                           .arg(dtViewMinX->dateTime().toString(QLatin1String(TimeFormat)),
                                dtViewMaxX->dateTime().toString(QLatin1String(TimeFormat))));
}

void MeasureWidget::on_dtViewMaxX_editingFinished()
{
    if (dtViewMaxX->dateTime() < dtViewMinX->dateTime())
        warnRangeOrder(dtViewMaxX, tr("Max X value"),
                       tr("The entered value Max X (%1) less than Min X (%2)!")
                           .arg(dtViewMaxX->dateTime().toString(QLatin1String(TimeFormat)),
                                dtViewMinX->dateTime().toString(QLatin1String(TimeFormat))));
}

void MeasureWidget::on_dspnViewMinY_editingFinished()
{
    if (dspnViewMinY->value() > dspnViewMaxY->value())
        warnRangeOrder(dspnViewMinY, tr("Min Y value"),
                       tr("The entered value Min Y (%1) is greater than Max Y (%2)!")
                           .arg(localeNumber(dspnViewMinY->locale(), dspnViewMinY->value()),
                                localeNumber(dspnViewMaxY->locale(), dspnViewMaxY->value())));
}

void MeasureWidget::on_dspnViewMaxY_editingFinished()
{
    if (dspnViewMinY->value() > dspnViewMaxY->value())
        warnRangeOrder(dspnViewMaxY, tr("Max Y value"),
                       tr("The entered value Max Y (%1) less than Min Y (%2)!")
                           .arg(localeNumber(dspnViewMaxY->locale(), dspnViewMaxY->value()),
                                localeNumber(dspnViewMinY->locale(), dspnViewMinY->value())));
}

// The box takes the focus from the field, which finishes its editing once
// more: that second round shows nothing.
void MeasureWidget::warnRangeOrder(QWidget *field, const QString &title, const QString &text)
{
    if (m_warningRangeOrder)
        return;
    m_warningRangeOrder = true;
    UserDialogs::instance()->warning(this, title, text, QMessageBox::Cancel);
    m_warningRangeOrder = false;
    field->setFocus();
}

// The current-range fields follow the plot's view; setting them raises no
// order check.
void MeasureWidget::onZoomChanged()
{
    const PlotSettings cur = m_plotter->getCurZoomPlotSettings();
    const double stepY = tickY(cur);
    dspnViewMinY->setValue(cur.minY);
    dspnViewMaxY->setValue(cur.maxY);
    dspnViewMinY->setSingleStep(stepY);
    dspnViewMaxY->setSingleStep(stepY);
    dtViewMinX->setDateTime(fieldTime(cur.minX));
    dtViewMaxX->setDateTime(fieldTime(cur.maxX));
    m_initialYSpan = cur.maxY - cur.minY;
    dspnStepY->setValue(stepY);
    showTimeStep(tickX(cur));
}

// The X step in whole days and the rest below a day; fractions of a
// second are dropped.
void MeasureWidget::showTimeStep(double seconds)
{
    const qint64 whole = qint64(std::trunc(qBound(0.0, seconds, LastFieldTime)));
    const qint64 hours = whole / 3600;
    spnStepXDays->setValue(int(std::min<qint64>(hours / 24, INT_MAX)));
    timeStepX->setTime(QTime(int(hours % 24), int(whole % 3600 / 60), int(whole % 60)));
}

void MeasureWidget::onMinXChanged(double x)
{
    m_dataMinX = x;
    showDataTime(dtMinX, x, &m_shownMinX);
}

void MeasureWidget::on_btnClear_clicked()
{
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
        this, tr("Clear data..."), tr("Do you really want to clear ALL data?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return;
    m_tableModel->clear();
    m_plotter->clearCurves();
    m_initialYSpan = 1.0;
    btnShowFullPlot->setChecked(true);
    m_plotInitialized = false;
}

// ------------------------------------------------- device and settings

void MeasureWidget::onDeviceChanged(Device *device)
{
    DQ_INFO << (device ? device->m_name : QString());
    m_device = device;
    if (!device)
        return;

    // The controls' slots write back what they load; the stored folder is
    // taken first, as ticking the default-name option resets it.
    const QVariantMap stored = device->m_measureInfo;
    SignalBlocker blocker(this);
    chkScrollToLast->setChecked(stored.value(ScrollToLastKey, false).toBool());
    chkDefaultFileName->setChecked(stored.value(DefaultFileNameKey, true).toBool());
    chkAutoSaveFile->setChecked(stored.value(AutoSaveFileKey, false).toBool());
    spnWriteLineCount->setValue(
        stored.value(WriteLineCountKey, DefaultWriteLineCount).toInt());

    QString folder = stored.value(ArchivePathNameKey).toString();
    if (folder.isEmpty())
        folder = archivesDir();
    txtPathName->setText(fullPath(folder));
    device->m_measureInfo.insert(ArchivePathNameKey, folder);

    if (stored.contains(ArchiveFileNameKey))
        txtFileName->setText(fullPath(stored.value(ArchiveFileNameKey).toString()));
}

QString MeasureWidget::deviceName() const
{
    return m_device ? m_device->m_name : QString();
}

// Settings are stored only while a device is bound.
void MeasureWidget::storeSettings(const QVariantMap &settings)
{
    if (!m_device)
        return;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        m_device->m_measureInfo.insert(it.key(), it.value());
    emit changed();
}

void MeasureWidget::on_chkScrollToLast_stateChanged(int state)
{
    storeSettings({ { ScrollToLastKey, state == Qt::Checked } });
}

void MeasureWidget::on_chkAutoSaveFile_stateChanged(int state)
{
    const bool on = state == Qt::Checked;
    enableAll({ chkDefaultFileName, stackedWidgetPath, lbPo, lbLines, spnWriteLineCount }, on);
    if (state == Qt::Unchecked)
        clearArchiveLabel();
    storeSettings({ { AutoSaveFileKey, on } });
}

// Ticking the option puts the archives folder back, in the field and in
// the stored settings, so that the next start writes where the page shows.
void MeasureWidget::on_chkDefaultFileName_stateChanged(int state)
{
    const bool on = state == Qt::Checked;
    stackedWidgetPath->setCurrentWidget(on ? page : page_2);
    QVariantMap settings { { DefaultFileNameKey, on } };
    if (state == Qt::Unchecked) {
        txtFileName->clear();
    } else {
        btnSelectFile->setEnabled(true);
        txtPathName->setText(archivesDir());
        settings.insert(ArchivePathNameKey, archivesDir());
    }
    storeSettings(settings);
}

void MeasureWidget::on_spnWriteLineCount_valueChanged(int arg)
{
    storeSettings({ { WriteLineCountKey, arg } });
}

void MeasureWidget::on_btnSelectPath_clicked()
{
    const QString start = txtPathName->text().isEmpty() ? archivesDir() : txtPathName->text();
    const QString folder = UserDialogs::instance()->existingDirectory(this, tr("Path for archive"), start);
    if (folder.isEmpty())
        return;
    txtPathName->setText(folder);
    storeSettings({ { ArchivePathNameKey, txtPathName->text() },
                    { ArchiveFileNameKey, QString() } });
}

// The chosen file is only tested: it is opened for appending, which
// creates a missing file and leaves an existing one as it is; a file that
// is not a regular one is not opened.
void MeasureWidget::on_btnSelectFile_clicked()
{
    QString suggested;
    if (m_device)
        suggested = fullPath(m_device->m_measureInfo.value(ArchiveFileNameKey).toString());
    if (suggested.isEmpty()) {
        suggested = QStringLiteral("%1%2%3_%4.csv")
                        .arg(archivesDir(), QDir::separator(),
                             FileThread::safeFileNameComponent(deviceName()),
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
    }
    // The archive continues a chosen file: there is nothing to replace.
    const QString name = UserDialogs::instance()->appendFileName(
        this, tr("Archive file (an existing file is continued)"), suggested,
        QStringLiteral("Archives (*.csv);;All files (*.*)"));
    if (name.isEmpty())
        return;

    QString refusal = FileThread::specialFileRefusal(name);
    if (refusal.isEmpty()) {
        const QString reason = FileThread::testArchiveFile(name);
        if (!reason.isEmpty())
            refusal = tr("Cannot open file for writing: %1").arg(reason);
    }
    if (!refusal.isEmpty()) {
        UserDialogs::instance()->warning(this, tr("Save As..."), refusal, QMessageBox::Cancel);
        return;
    }
    txtFileName->setText(name);
    storeSettings({ { ArchiveFileNameKey, txtFileName->text() },
                    { ArchivePathNameKey, QString() } });
}

// ---------------------------------------------------------------- export

// The name an export proposes: in the archives folder, the device's name
// as one file-name component and the time range of the data.
QString MeasureWidget::exportFileName(const QString &times, const QString &suffix) const
{
    const QString folder = archivesDir();
    QDir().mkpath(folder);
    return QStringLiteral("%1%2%3_%4.%5")
        .arg(folder, QDir::separator(), FileThread::safeFileNameComponent(deviceName()), times, suffix);
}

QString MeasureWidget::tableExportFileName() const
{
    const int rows = m_tableModel->rowCount();
    if (rows < 2)
        return exportFileName(QDateTime::currentDateTime().toString(QLatin1String(NowFileTimeFormat)),
                              QStringLiteral("csv"));
    const auto timeOf = [this](int row) {
        return QDateTime::fromSecsSinceEpoch(m_tableModel->row(row).time)
            .toString(QLatin1String(RangeFileTimeFormat));
    };
    return exportFileName(timeOf(0) + QLatin1Char('-') + timeOf(rows - 1), QStringLiteral("csv"));
}

QString MeasureWidget::plotExportFileName() const
{
    const QDateTime from = dtViewMinX->dateTime();
    const QDateTime to = dtViewMaxX->dateTime();
    if (!from.isValid() || !to.isValid())
        return exportFileName(QDateTime::currentDateTime().toString(QLatin1String(NowFileTimeFormat)),
                              QStringLiteral("png"));
    return exportFileName(from.toString(QLatin1String(RangeFileTimeFormat)) + QLatin1Char('-')
                              + to.toString(QLatin1String(RangeFileTimeFormat)),
                          QStringLiteral("png"));
}

// Device, port, address, period, the first and last time and the number of
// rows.
QString MeasureWidget::tableExportHeader() const
{
    const int rows = m_tableModel->rowCount();
    const Port *port = m_device ? m_device->port() : nullptr;
    const QStringList fields {
        deviceName(),
        m_device ? m_device->getDeviceInfoString(QStringLiteral("descriptor")) : QString(),
        m_device ? m_device->deviceTemplateName() : QString(),
        port ? port->serialName() : QString(),
        m_device ? QString::number(m_device->address()) : QString(),
        spnPeriod->text() + cmbTimes->currentText(),
        m_tableModel->text(0, MeasureTableModel::TimeColumn),
    };
    return fields.join(QLatin1String(" ; ")) + QLatin1String(" ; ")
        + m_tableModel->text(rows - 1, MeasureTableModel::TimeColumn) + QLatin1String("; ")
        + QString::number(rows) + QLatin1String(" ;");
}

// Number, time, PV, current, status and the variable columns the table
// has, each followed by ";"; the Info column stays out.
QString MeasureWidget::tableExportRow(int row, const QString &time) const
{
    QString line = QString::number(row + 1) + QLatin1Char(';');
    line += time;
    line += QLatin1Char(';');
    const int columns = m_tableModel->columnCount();
    for (int column : { MeasureTableModel::PVColumn, MeasureTableModel::CurrentColumn, MeasureTableModel::StatusColumn,
                        MeasureTableModel::SVColumn, MeasureTableModel::TVColumn, MeasureTableModel::QVColumn }) {
        if (column < columns)
            line += m_tableModel->text(row, column) + QLatin1Char(';');
    }
    return line;
}

// The whole table as text, row by row under a progress dialog that can
// stop it, then written at once: an export stopped before every row was
// made writes nothing, and one that cannot be written leaves the older
// file as it was.
void MeasureWidget::on_btnSaveAsFile_clicked()
{
    const QString fileName = UserDialogs::instance()->saveFileName(
        this, tr("Save As..."), tableExportFileName(), QStringLiteral("Archives (*.csv);;All files (*.*)"));
    if (fileName.isEmpty())
        return;
    DQ_INFO << fileName;

    btnSaveAsFile->setEnabled(false);
    const int rows = m_tableModel->rowCount();
    const QPointer<MeasureWidget> self(this);
    const QPointer<QProgressDialog> progress =
        UserDialogs::instance()->progressDialog(this, tr("Save File ..."), tr("Cancel"), 0, rows);
    progress->setFont(font());

    // Encoded row by row: the bytes of a full table, not twice as many
    // characters, are held until the write.
    QStringEncoder encoder(QStringConverter::System);
    QByteArray data = encoder.encode(tableExportHeader() + QLatin1Char('\n'));
    // Renewing the dialog lays it out again and lets the window-modal
    // dialog run pending events, which would cost more than making the
    // row: the label and the bar follow a few times a second, and a cancel
    // is seen then.
    QElapsedTimer progressAge;
    ExportTimes times;
    int row = 0;
    for (; row < rows; ++row) {
        if (!progressAge.isValid() || progressAge.elapsed() >= ProgressLabelMs) {
            progressAge.start();
            progress->setLabelText(tr("Save record %1...").arg(row));
            progress->setValue(row);
            if (!self)
                return;
            if (!progress || progress->wasCanceled())
                break;
        }
        if (row >= m_tableModel->rowCount())
            break;
        data += encoder.encode(tableExportRow(row, times.text(m_tableModel->row(row).time)) + QLatin1Char('\n'));
    }
    delete progress;
    btnSaveAsFile->setEnabled(true);
    if (row < rows) {
        DQ_INFO << "export stopped at row" << row << "of" << rows;
        return;
    }
    data += encoder.encode(QStringLiteral(";;\n"));
    QString error;
    if (!writeFileAtomically(fileName, data, &error))
        reportExportError(tr("Save as file..."), tr("Cannot write data to file %1: %2").arg(fileName, error));
}

// The plot as PNG and its black-and-white copy.
void MeasureWidget::on_btnSavePlotInFile_clicked()
{
    const QString fileName = UserDialogs::instance()->saveFileName(
        this, tr("Save in file..."), plotExportFileName(), QStringLiteral("Archives (*.png);;All files (*.*)"));
    if (fileName.isEmpty())
        return;
    DQ_INFO << fileName;
    QString failed;
    QString error;
    if (m_plotter->saveInFile(fileName, &failed, &error))
        return;
    if (error.isEmpty())
        error = tr("the picture could not be written");
    reportExportError(tr("Save in file..."), tr("Cannot save the plot to file %1: %2").arg(failed, error));
}

void MeasureWidget::reportExportError(const QString &title, const QString &text)
{
    DQ_WARN << text;
    UserDialogs::instance()->critical(this, title, text);
}

// ---------------------------------------------------------------- events

// A key press that reaches the page itself goes no further.
void MeasureWidget::keyPressEvent(QKeyEvent *event)
{
    Q_UNUSED(event)
}

void MeasureWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        setHorizontalHeaderLabels();
        btnStartStop->setText(m_bIsPolling ? tr("Stop") : tr("Start"));
    }
    QWidget::changeEvent(event);
}
