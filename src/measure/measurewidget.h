#ifndef MEASUREWIDGET_H
#define MEASUREWIDGET_H

#include "measure/filethread.h"
#include "measure/periodthread.h"
#include "measure/plotsettings.h"
#include "ui_measurewidget.h"

#include <QMap>
#include <QVariantMap>
#include <QWidget>

class Device;
class MeasureTableModel;
class Plotter;

// The measurement page of a device editor: polls the device's dynamic
// variables (HART command 3) on its poll thread once per period, shows each
// reply as a table row, on the displays and on the plot, relays it to the
// editor and, with automatic archiving on, hands it to the archive writer.
// The measurement and archive settings are kept per device in the device's
// m_measureInfo; every change is stored there at once and announced with
// changed().
//
// The table is a view over a ring of rows (MeasureTableModel) that keeps the
// newest 300000 replies.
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
    // flushed and the line closed unless another poller keeps it open. The
    // controls stay as they are.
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
    void onFileThreadWriteLines(const QString &fileName, int count);

private:
    void initWidget();
    void initPlotter();
    void setHorizontalHeaderLabels();
    void showVariables();
    int tableColumnCount() const;

    void startPolling();
    void stopPolling();
    void setPollingControlsEnabled(bool enable);
    void startArchive();
    QVariantMap archiveParameters() const;
    void showArchiveFile(const QString &text);
    void showArchiveError(const QString &text);
    void clearArchiveLabel();

    void addTableRow(const QVariantMap &reply, double time);
    void showVariable(const QVariantMap &reply, int curve, double time);
    void plotValue(int curve, unsigned int time, double value);

    void storeSettings(const QVariantMap &settings);
    QString deviceName() const;

    FileThread m_fileThread;
    PeriodThread m_periodThread;
    bool m_bIsPolling = false;
    Device *m_device = nullptr;
    MeasureTableModel *m_tableModel;
    Plotter *m_plotter = nullptr;
    bool m_plotInitialized = false;
    double m_initialYSpan = 10.0;
    PlotSettings m_plotSettings;
    // The time of the last point plotted, per curve.
    QMap<int, double> m_lastCurveTime;
    // The archive writer failed since the archive was set up: its error
    // stays on the file label.
    bool m_archiveFailed = false;
    bool m_replyEventProcessing = true;
    int varCount;
};

#endif // MEASUREWIDGET_H
