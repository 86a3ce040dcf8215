#ifndef TORON2WIDGET_H
#define TORON2WIDGET_H

#include "editor/maindevicewidget.h"
#include "ui_toron2widget.h"

#include <QString>

class PollingHint;
class QDoubleSpinBox;
class QLabel;

// The editor of the temperature transmitter (templates "Toron-C" and
// "Sabre-C"): the input configuration for a resistance thermometer, a
// thermocouple or the thermocouple's cold-junction sensor, the output range,
// the sensor data, a two-point correction of a resistance thermometer and
// the metrology of the loop current and of the input.
class Toron2Widget : public MainDeviceWidget, private Ui_Toron2Widget
{
    Q_OBJECT

public:
    explicit Toron2Widget(QWidget *parent = nullptr);
    ~Toron2Widget() override;

    void initWidget() override;
    void showDeviceInfoInFields() override;
    void setFieldColorModified(QWidget *widget, bool modified) override;
    void onWidgetStateChanged() override;
    // After a new input signal or sensor type: the sensor limits changed.
    bool execAdditionalActions() override;

public slots:
    void onUpdateButtons(bool enable);
    void onResetWidget();
    void onStartPeriod(bool stopped);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void metrologyLeft() override;

private slots:
    void on_btnBeginCorrection_clicked();
    void on_btnStartCorrection_clicked();
    void on_btnCancelCorrection_clicked();
    void on_btnSavePoint1_clicked();
    void on_btnSavePoint2_clicked();
    void on_btnSaveMinByPV_clicked();
    void on_btnSaveMaxByPV_clicked();
    void on_btnReadCfgFromDevice_clicked();
    void on_btnWriteCfgInDevice_clicked();
    void on_cmbInputSignalType_currentIndexChanged(int index);
    void on_btnCheckCode_clicked();
    void on_btnSetFixedCurrent_clicked();
    void on_btnResetFixedCurrent_clicked();
    void on_btnCancelAdjust_clicked();
    void on_btnStartAdjust_clicked();
    void on_btnStartAdjustByU_clicked();
    void on_btnStartAdjustByR_clicked();
    void on_btnStartAdjustByT_clicked();
    void on_btnCompleteAdjustCurrent_clicked();
    void on_btnCompleteAdjustU_clicked();
    void on_btnCompleteAdjustR_clicked();
    void on_btnCompleteAdjustT_clicked();
    void on_btnSet4mA_clicked();
    void on_btnSet20mA_clicked();
    void on_btnAdjust4mA_clicked();
    void on_btnAdjust20mA_clicked();
    void on_btnGetVoltage_clicked();
    void on_btnAdjustVoltage_clicked();
    void on_btnGetResistance_clicked();
    void on_btnAdjustResistance_clicked();
    void on_btnGetTemperature_clicked();
    void on_btnAdjustTemperature_clicked();
    void on_btnSaveManufacturerSettings_clicked();
    void on_btnRestoreManufacturerSettings_clicked();

private:
    // What became of a correction point the user was asked about.
    enum class PointAnswer { Stay, Skipped, Written };

    // Where the measured input of a metrology mode is shown and corrected.
    struct InputAdjustment
    {
        QDoubleSpinBox *value;
        QPushButton *adjust;
        const char *key;
        int command;
        int page;
    };

    // Connected by hand: the form has no widget of the name it carries.
    void on_tabWidget_currentChanged(int index);

    void initComboBoxes(int signalType);
    void ControlFieldsByInputSignalType(int type);
    void showSensorInfo();
    void showRangeInfo();
    void showAnalogInputInfo();

    void updateWriteButton() override;
    void showPrompt(const QString &text);

    void reset2PointCorrection();
    PointAnswer saveCorrectionPoint(const QString &question, const QString &title, const QString &key,
                                    int command, QDoubleSpinBox *point, QLabel *stored);
    void refreshWithoutChange(int command, const QString &key, QDoubleSpinBox *field);

    void startAdjust(AdjustMode mode);
    bool openAdjustPage(int deviceType);
    InputAdjustment inputAdjustment() const;
    bool getAdjustedParameter();
    void adjustParameter();

    QString m_promptText;
    // Why the write button waits while the measurement page polls.
    PollingHint *m_writeHint;
};

#endif // TORON2WIDGET_H
