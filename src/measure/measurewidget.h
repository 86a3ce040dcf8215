#ifndef MEASUREWIDGET_H
#define MEASUREWIDGET_H

#include "measure/filethread.h"
#include "measure/periodthread.h"
#include "measure/plotsettings.h"
#include "ui_measurewidget.h"

#include <QDateTime>
#include <QMap>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <limits>

class Device;
class MeasureTableModel;
class Plotter;
class QAbstractButton;
class QDateTimeEdit;
class QTimer;

// The measurement page of a device editor: polls the device's dynamic
// variables (HART command 3) on its poll thread once per period, shows each
// reply as a table row, on the displays and on the plot, relays it to the
// editor and, with automatic archiving on, hands it to the archive writer.
// The measurement and archive settings are kept per device in the device's
// m_measureInfo; every change is stored there at once and announced with
// changed().
//
// The table is a view over a ring of rows (MeasureTableModel) that keeps the
// newest 300000 replies. The plot draws PV, SV, TV and QV as curves 0 to 3;
// it either grows to hold every point (the "whole plot" button checked) or
// follows new points by whole grid steps. The range tabs under the plot show
// the data range and the plot's view, and set the view from typed bounds and
// steps. The table exports as semicolon-separated text, the plot as PNG.
class MeasureWidget : public QWidget, private Ui_MeasureWidget
{
    Q_OBJECT

public:
    // varCount: the dynamic variables the device shows, 1 (PV) to 4 (PV to QV).
    MeasureWidget(QWidget *parent, int varCount);
    // Stops polling, joins the poll thread and lets the archive writer write
    // what is queued.
    ~MeasureWidget() override;

    // Stops polling if it runs: the poll thread is joined, the archive
    // flushed (its file let go once its lines are in: FileThread::finish())
    // and the line closed unless another poller keeps it open. The controls
    // stay as they are.
    void stopPeriodThread();

    // The poll period in milliseconds: count seconds (unit index 0) or
    // minutes (any other index).
    static int periodMs(int count, int unitIndex);

    // The table's row limit (300000); the oldest rows beyond it go.
    void setMaxRowCount(int rows);
    // Whether a reply lets pending events run (for at most 100 ms) before
    // its plot points are drawn, so the window stays responsive while
    // polling; on by default.
    void setReplyEventProcessing(bool on);
    // The page neither polls nor holds results, and its archive writer
    // holds no lines nor a failed write: it has nothing the user would lose.
    bool isIdle() const;
    // The lines the archive writer holds because writing them failed, one
    // text a file with their count; empty when closing the archive would
    // lose nothing the writer knows of.
    QStringList archiveBacklog() const;
    // Stops polling and closes the archive as the page goes: the reports of
    // the lines that could not be written, one a file with their count.
    QStringList closeArchive();

    // What the user sees of an idle page beyond the device's settings: the
    // polling period and its option, the curves drawn, the tabs in front,
    // the archive's last word, and the variables the replies had (the
    // table's columns with their widths, and the displays shown) with the
    // displays' units, readings and their time. A page made again for the
    // device takes it with restoreView().
    QVariantMap view() const;
    void restoreView(const QVariantMap &view);

signals:
    void responsePV(QVariantMap reply);
    // false when polling starts, true when it stops.
    void startPeriod(bool stopped);
    void changed();

public slots:
    // Binds the editor's device and loads its measurement settings; null
    // only unbinds.
    void onDeviceChanged(Device *device);
    // Enables the polling and table controls once the device is identified.
    void onUpdateButtons(bool enable);
    // Stops polling as the window closes, without touching the controls.
    void onCloseApplication();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_btnStartStop_clicked();
    void on_chkPeriod_stateChanged(int state);
    void showPeriodResponsePV(const QVariantMap &reply);
    void on_btnSelectPath_clicked();
    void on_btnSelectFile_clicked();
    void on_spnWriteLineCount_valueChanged(int arg);
    void on_chkScrollToLast_stateChanged(int state);
    void on_chkAutoSaveFile_stateChanged(int state);
    void on_chkDefaultFileName_stateChanged(int state);
    void on_btnClear_clicked();
    void onChangeThreadFile();
    void onFileThreadError(const QString &errorString);
    void onFileThreadNotice(const QString &text);
    void onFileThreadWriteLines(const QString &fileName, int count);

    void on_chkPV_stateChanged(int state);
    void on_chkSV_stateChanged(int state);
    void on_chkTV_stateChanged(int state);
    void on_chkQV_stateChanged(int state);
    void on_btnShowFullPlot_clicked();
    void on_btnSetRange_clicked();
    void on_btnPlus_pressed();
    void on_btnMinus_pressed();
    void on_btnMinusMinTime_pressed();
    void on_btnPlusMinTime_pressed();
    void on_btnMinusMaxTime_pressed();
    void on_btnPlusMaxTime_pressed();
    void onTimeStepRepeat();
    void on_dtViewMinX_editingFinished();
    void on_dtViewMaxX_editingFinished();
    void on_dspnViewMinY_editingFinished();
    void on_dspnViewMaxY_editingFinished();
    void onZoomChanged();
    void onMinXChanged(double x);

    void on_btnSaveAsFile_clicked();
    void on_btnSavePlotInFile_clicked();

private:
    void initWidget();
    void initPlotter();
    void setHorizontalHeaderLabels();
    void showVariables();
    int tableColumnCount() const;

    void startPolling();
    void stopPolling();
    void setPollingControlsEnabled(bool enable);
    bool startArchive();
    QVariantMap archiveParameters() const;
    void showArchiveFile(const QString &text);
    void showArchiveError(const QString &text);
    void clearArchiveLabel();

    void addTableRow(const QVariantMap &reply, double time);
    void showVariable(const QVariantMap &reply, int curve, double time);
    void showOnDisplay(int curve, double value);
    void showReadingTime(const QDateTime &time);
    void plotValue(int curve, unsigned int time, double value);
    void plotGaps(double time);
    void plotGap(int curve, double time);
    void growWholeRange(PlotSettings cur, double t);
    void followPoint(int curve, double t, double value);
    void drawPlot();
    void curveBoxChanged(int curve, int state);
    PlotSettings dataRangeView(PlotSettings view, double flatSpan) const;
    void showDataRange();
    void showDataTime(QDateTimeEdit *field, double seconds, qint64 *shown);
    void setRangeFromFields();
    void startTimeStep(QAbstractButton *button, QDateTimeEdit *field, int sign);
    void stepTime(QDateTimeEdit *field, double seconds);
    void warnRangeOrder(QWidget *field, const QString &title, const QString &text);
    void showTimeStep(double seconds);

    QString exportFileName(const QString &times, const QString &suffix) const;
    QString tableExportFileName() const;
    QString plotExportFileName() const;
    QString tableExportHeader() const;
    // The row's line with its time already in local time.
    QString tableExportRow(int row, const QString &time) const;
    void reportExportError(const QString &title, const QString &text);

    void storeSettings(const QVariantMap &settings);
    QString deviceName() const;

    FileThread m_fileThread;
    PeriodThread m_periodThread;
    bool m_bIsPolling = false;
    Device *m_device = nullptr;
    MeasureTableModel *m_tableModel;
    Plotter *m_plotter = nullptr;
    bool m_plotInitialized = false;
    // The height of the view that the first point opens.
    double m_initialYSpan = 10.0;
    // The range of the points plotted: the oldest still drawn and the
    // newest in time; the values since the view was set up.
    double m_dataMinX = 0.0;
    double m_dataMaxX = 0.0;
    double m_dataMinY = 0.0;
    double m_dataMaxY = 10.0;
    // The seconds the data range's time fields show.
    qint64 m_shownMinX = std::numeric_limits<qint64>::min();
    qint64 m_shownMaxX = std::numeric_limits<qint64>::min();
    // The view the page last gave the plot; the plot showing another one
    // means the user zoomed or scrolled.
    PlotSettings m_plotSettings;
    // The value and time of the last point plotted, per curve.
    QMap<int, double> m_lastCurveValue;
    QMap<int, double> m_lastCurveTime;
    // A held time-edge button: its field moves by m_timeStep seconds at
    // every repeat.
    QTimer *m_timeStepTimer = nullptr;
    QAbstractButton *m_timeStepButton = nullptr;
    QDateTimeEdit *m_timeStepField = nullptr;
    double m_timeStep = 0.0;
    bool m_warningRangeOrder = false;
    // The archive writer failed since the archive was set up: its error
    // stays on the file label.
    bool m_archiveFailed = false;
    // What the writer last had to say beside its errors, shown with the file.
    QString m_archiveNotice;
    bool m_replyEventProcessing = true;
    // What the displays of PV to QV show (NaN: no reading), and when it
    // was read.
    std::array<double, 4> m_shownValues {};
    QDateTime m_readingTime;
    int varCount;
};

#endif // MEASUREWIDGET_H
