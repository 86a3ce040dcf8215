#ifndef QUELL7WIDGET_H
#define QUELL7WIDGET_H

#include "editor/maindevicewidget.h"
#include "measure/periodthread33.h"
#include "ui_quell7widget.h"

#include <QMap>
#include <QMetaObject>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

class CommonWidget;
class PollingHint;

// The editor of the pH analyser (template "Quell-7"): the measuring mode
// with the electrode, thermometer, filter, indication and output range
// configuration, the graduation stored in the device, and the metrology of
// the loop current, the permitted Ei and S limits and the sensor. The
// graduation and the input adjustment watch the device's variables live
// through command 33.
class Quell7Widget : public MainDeviceWidget, private Ui_Quell7Widget
{
    Q_OBJECT

public:
    explicit Quell7Widget(QWidget *parent = nullptr);
    ~Quell7Widget() override;

    void initWidget() override;
    void showDeviceInfoInFields() override;
    void setFieldColorModified(QWidget *widget, bool modified) override;
    void onWidgetStateChanged() override;
    // After a new measuring mode: the device reports other sensor and range
    // data, which are read again; true when both reads succeeded.
    bool execAdditionalActions() override;
    // A graduation under way holds the buffer points taken so far.
    bool isIdle() const override;

public slots:
    void onUpdateButtons(bool enable);
    void onResetWidget();
    void onStartPeriod(bool stopped);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void metrologyLeft() override;

    // Live readings: command 33 for the device variables codes every
    // periodMs, each answer handed to onReading on the GUI thread until the
    // readings stop. One set of readings at a time; a new start replaces
    // the running one. False without a device.
    using ReadingHandler = std::function<void(const QVariantMap &)>;
    bool startLiveReadings(int periodMs, const std::array<int, 4> &codes, const ReadingHandler &onReading);
    // No answer is handed on after this. The poll thread is joined at once,
    // or, while a device operation pumps events, as soon as it has ended.
    void stopLiveReadings();

private slots:
    void on_btnReadCfgFromDevice_clicked();
    void on_btnWriteCfgInDevice_clicked();
    void on_cmbElectrodeDiag_currentIndexChanged(int index);
    void on_cmbInputMode_currentIndexChanged(int index);
    void on_cmbGrdType_currentIndexChanged(int index);
    void on_btnReadCurrentGrdValues_clicked();
    void on_btnStartGraduation_clicked();
    void on_btnStartPoint_1_clicked();
    void on_btnStartPoint_2_clicked();
    void on_btnGetPH_p1_clicked();
    void on_btnGetPH_p2_clicked();
    void on_btnSetPH_p1_clicked();
    void on_btnSetPH_p2_clicked();
    void on_btnStopGraduation_clicked();
    void on_btnSaveMinByPV_clicked();
    void on_btnSaveMaxByPV_clicked();
    void on_btnCheckCode_clicked();
    void on_btnSetFixedCurrent_clicked();
    void on_btnResetFixedCurrent_clicked();
    void on_btnCancelAdjust_clicked();
    void on_btnStartAdjust_clicked();
    void on_btnStartURRAdjust_clicked();
    void on_btnEiSRangeCorrection_clicked();
    void on_btnStartSensorParam_clicked();
    void on_btnCompleteAdjustCurrent_clicked();
    void on_btnCompleteAdjustURR_clicked();
    void on_btnCompleteEiSRange_clicked();
    void on_btnCompleteSensorParam_clicked();
    void on_btnSet4mA_clicked();
    void on_btnSet20mA_clicked();
    void on_btnAdjust4mA_clicked();
    void on_btnAdjust20mA_clicked();
    void on_btnAdjustMeasurement_clicked();
    void on_btnAdjustU_p1_clicked();
    void on_btnAdjustU_p2_clicked();
    void on_btnAdjustRc_p1_clicked();
    void on_btnAdjustRc_p2_clicked();
    void on_btnAdjustRt_clicked();
    void on_btnSaveEiSRanges_clicked();
    void on_cmbSensorUnits_currentIndexChanged(int index);
    void on_btnSaveSensorParam_clicked();
    void on_btnSaveManufacturerSettings_clicked();
    void on_btnRestoreManufacturerSettings_clicked();

    // One answer of the live readings of a buffer point, or of the input
    // adjustment.
    void updateBufferInfoByResponsePT33(const QVariantMap &reading);
    void updateAdjustInfoByResponsePT33(const QVariantMap &reading);

private:
    // Which page's live readings run.
    enum class LiveReadings { None, Buffer, Adjust };

    // The widgets of one buffer point of the graduation.
    struct BufferPoint
    {
        QStackedWidget *stack;
        QPushButton *measure;
        QPushButton *save;
        QLineEdit *voltage;
        QLineEdit *temperature;
        QLabel *drift;
        QDoubleSpinBox *ph;
        QLabel *status;
    };

    // Connected by hand to the filter tabs and to the range tabs.
    void on_tabWidget_currentChanged(int index);

    void initComboBoxes(int value);
    void ControlFieldsByInputUnits(int mode);
    void showSensorInfo();
    void showRangeInfo();
    void showAnalogInputInfo();
    void showThresholdUnit();
    void updateWriteButton() override;

    void setFieldColor(QWidget *widget, Qt::GlobalColor color);

    void showCurrentGraduationInfo();
    void resetGraduation();
    BufferPoint bufferPoint(int point) const;
    void startPoint(int point);
    void measurePoint(int point);
    void startStopBufferInfoTimer(int next);
    void startBufferReadings(const BufferPoint &point);
    void followTypedBuffer(int point);
    float showBufferVoltage(const BufferPoint &point, const QVariantMap &reading);
    void setGraduationBuffer();

    void prepareToInputAdjustCode(AdjustMode mode);
    void loadCurrentEiSRanges();
    void showCurrentEiSRanges();
    QString storedRangeText(const char *lowerKey, const char *upperKey) const;
    bool eiSRangesInOrder();
    void setSensorParameters();
    void showSensorParameters();

    void loadCurrentURR();
    void showCurrentURR();
    void startStopAdjustInfoTimer();
    void btnAdjustU_clicked(int point);
    void btnAdjustRc_clicked(int point);
    void adjustInput(const QString &title, int command, const QString &valueKey, QDoubleSpinBox *reference,
                     const QString &pointKey = QString(), int point = 0);

    void dropReadings();
    void joinLiveReadings();
    void holdLiveToggles(bool hold);
    void followPollers();
    void onCloseApplication();

    CommonWidget *m_common = nullptr;
    PeriodThread33 m_periodThread33;
    LiveReadings m_liveReadingsOf = LiveReadings::None;
    QMetaObject::Connection m_liveReadings;
    // Counts the starts and stops of the live readings.
    quint64 m_readingsSerial = 0;
    // Retries a stop that a running device operation held off.
    QTimer m_pendingStop;
    bool m_liveTogglesHeld = false;
    // Each live toggle's own state while they are held.
    QMap<QPushButton *, bool> m_liveToggleStates;
    // The measurement page polls the device.
    bool m_measurePolled = false;
    // Why the write button waits meanwhile.
    PollingHint *m_writeHint = nullptr;
    bool m_graduating = false;
    // The buffer point whose readings run or whose value is saved; 0: none.
    int m_bufferPoint = 0;
    // Per point: the user has set the buffer's pH in its field since the
    // point started. The readings leave that value alone, and Save writes
    // it; a point the user set nothing for shows and writes the live pH.
    std::array<bool, 2> m_bufferTyped {};
    // |U| of the previous reading; a start counts the first one as drifting.
    float m_lastVoltage = 3000.0f;
    // The mark the electrode diagnostics field had before a choice of "on"
    // that the user then cancelled.
    std::optional<bool> m_keptElectrodeDiagMark;
};

#endif // QUELL7WIDGET_H
