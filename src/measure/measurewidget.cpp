#include "measure/measurewidget.h"

#include "core/debugqt.h"
#include "device/device.h"
#include "editor/signalblocker.h"
#include "measure/measuretablemodel.h"
#include "measure/plotter.h"
#include "measure/rownumberheader.h"
#include "shell/appsettings.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

const int MaxRowCount = 300000;
const int DefaultWriteLineCount = 10;
const int ReplyEventProcessingMs = 100;
const char TimeFormat[] = "dd.MM.yyyy hh:mm:ss";

// Curve ids of the plot, one per dynamic variable.
enum Curve { PVCurve, SVCurve, TVCurve, QVCurve };

const QLatin1String ScrollToLastKey("scroll_to_last");
const QLatin1String AutoSaveFileKey("auto_save_file");
const QLatin1String DefaultFileNameKey("default_file_name");
const QLatin1String WriteLineCountKey("write_line_count");
const QLatin1String ArchivePathNameKey("archive_path_name");
const QLatin1String ArchiveFileNameKey("archive_file_name");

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

// What the displays and the plot show: the value as the table shows it.
float shownValue(float value)
{
    return MeasureTableModel::valueText(value).toFloat();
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

void showAll(std::initializer_list<QWidget *> widgets, bool visible)
{
    for (QWidget *widget : widgets)
        widget->setVisible(visible);
}

float replyValue(const QVariantMap &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toFloat();
}

} // namespace

MeasureWidget::MeasureWidget(QWidget *parent, int varCount)
    : QWidget(parent),
      varCount(varCount)
{
    setupUi(this);
    m_tableModel = new MeasureTableModel(this);
    tableWidget->setVerticalHeader(new RowNumberHeader(tableWidget));
    tableWidget->setModel(m_tableModel);

    connect(&m_periodThread, &PeriodThread::responsePV, this, &MeasureWidget::showPeriodResponsePV);
    connect(&m_fileThread, &FileThread::error, this, &MeasureWidget::onFileThreadError);
    connect(&m_fileThread, &FileThread::writeLines, this, &MeasureWidget::onFileThreadWriteLines);
    connect(&m_fileThread, &FileThread::changeFile, this, &MeasureWidget::onChangeThreadFile);

    initWidget();
    initPlotter();
    setMaxRowCount(MaxRowCount);
    showVariables();
}

MeasureWidget::~MeasureWidget()
{
    stopPeriodThread();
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
}

void MeasureWidget::initPlotter()
{
    m_plotter = new Plotter(this);
    m_plotter->utcTime = false;
    stackedWidgetPlotter->addWidget(m_plotter);
    stackedWidgetPlotter->setCurrentWidget(m_plotter);

    const double now = double(QDateTime::currentSecsSinceEpoch());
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
    if (!chkPeriod->isChecked() || spnPeriod->value() == 0 || !m_device) {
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

    const bool archive = chkAutoSaveFile->isChecked();
    // Without a chosen file the archive goes to the default folder; the
    // option is switched (and stored) before its controls are disabled.
    if (archive && !chkDefaultFileName->isChecked() && txtFileName->text().isEmpty())
        chkDefaultFileName->setChecked(true);
    setPollingControlsEnabled(false);
    if (archive)
        startArchive();
    else
        clearArchiveLabel();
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
    m_fileThread.flushData();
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

// Polling goes on when the writer refuses the archive; it then ignores the
// replies.
void MeasureWidget::startArchive()
{
    clearArchiveLabel();
    if (m_fileThread.setParameters(archiveParameters())) {
        showArchiveFile(m_fileThread.fileName());
        return;
    }
    const QString error = m_fileThread.errorString();
    showArchiveError(error);
    UserDialogs::instance()->warning(this, tr("Archive file"), error, QMessageBox::Cancel);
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

// Progress of the writer; an error it met stays in view until the archive
// is set up again.
void MeasureWidget::showArchiveFile(const QString &text)
{
    if (m_archiveFailed)
        return;
    lbFileName->setText(text);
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
    showArchiveFile(QStringLiteral("%1 [%2]").arg(m_fileThread.fileName()).arg(count));
}

void MeasureWidget::onFileThreadError(const QString &errorString)
{
    DQ_INFO << errorString;
    showArchiveError(errorString);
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

    const float pv = shownValue(replyValue(reply, "PV"));
    lcdCh1Value->display(double(pv));
    lbPVUnit->setText(reply.value(QStringLiteral("PVUnitCodeText")).toString());
    lbCurrentTime->setText(replyTime.toString(QLatin1String(TimeFormat)));

    emit responsePV(reply);
    if (chkAutoSaveFile->isChecked())
        m_fileThread.appendHARTDataToWrite(reply);

    if (m_replyEventProcessing) {
        // The page may be closed while the events run.
        const QPointer<MeasureWidget> self(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents, ReplyEventProcessingMs);
        if (!self)
            return;
    }

    showVariable(reply, QVCurve, time);
    showVariable(reply, TVCurve, time);
    showVariable(reply, SVCurve, time);
    if (chkPV->isChecked())
        plotValue(PVCurve, static_cast<unsigned int>(time), double(pv));
}

void MeasureWidget::addTableRow(const QVariantMap &reply, double time)
{
    MeasureTableModel::Row row;
    row.time = qint64(time);
    row.pv = replyValue(reply, "PV");
    row.current = replyValue(reply, "output_current");
    row.sv = replyValue(reply, "SV");
    row.tv = replyValue(reply, "TV");
    row.qv = replyValue(reply, "QV");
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
        QLCDNumber *display;
        QLabel *unit;
        QCheckBox *plotted;
    };
    const Widgets all[] = {
        { "SV", "SVUnitCodeText", lcdSVValue, lbSVUnit, chkSV },
        { "TV", "TVUnitCodeText", lcdTVValue, lbTVUnit, chkTV },
        { "QV", "QVUnitCodeText", lcdQVValue, lbQVUnit, chkQV },
    };
    const Widgets &widgets = all[curve - SVCurve];
    if (!reply.contains(QLatin1String(widgets.key)))
        return;
    const float value = shownValue(replyValue(reply, widgets.key));
    widgets.display->display(double(value));
    widgets.unit->setText(reply.value(QLatin1String(widgets.unitKey)).toString());
    if (widgets.plotted->isChecked())
        plotValue(curve, static_cast<unsigned int>(time), double(value));
}

// The first point after the start or after Clear opens a view around its
// value, one period number of minutes wide.
void MeasureWidget::plotValue(int curve, unsigned int time, double value)
{
    const double t = time;
    if (!m_plotInitialized) {
        m_plotSettings.minX = t;
        m_plotSettings.maxX = t + spnPeriod->value() * 60.0;
        m_plotSettings.minY = value - m_initialYSpan / 2;
        m_plotSettings.maxY = value + m_initialYSpan / 2;
        m_plotSettings.adjust();
        m_plotter->setPlotSettings(m_plotSettings);
        m_plotInitialized = true;
    }
    m_plotter->addpendCurveData(curve, QPointF(t, value));
    m_lastCurveTime.insert(curve, t);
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
// creates a missing file and leaves an existing one as it is.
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
    const QString name = UserDialogs::instance()->saveFileName(
        this, tr("Save as..."), suggested, QStringLiteral("Archives (*.csv);;All files (*.*)"));
    if (name.isEmpty())
        return;

    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        UserDialogs::instance()->warning(this, tr("Save As..."),
                                         tr("Cannot open file for writing: %1").arg(file.errorString()),
                                         QMessageBox::Cancel);
        return;
    }
    file.close();
    txtFileName->setText(name);
    storeSettings({ { ArchiveFileNameKey, txtFileName->text() },
                    { ArchivePathNameKey, QString() } });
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
