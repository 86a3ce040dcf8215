#ifndef BRISA1WIDGET_H
#define BRISA1WIDGET_H

#include "editor/maindevicewidget.h"
#include "ui_brisa1widget.h"

#include <QString>
#include <QVariant>

class PollingHint;
class QComboBox;
class QDoubleSpinBox;
class QTableWidgetItem;

// The editor of the pressure transmitter (template "Brisa-1C"): the units
// of the measured and of the indicated signal, the free conversion of the
// input to the indication, the output range, the sensor data, zero and gain
// corrections, and the metrology of the loop current, of the linearization
// table, of the temperature correction and of the sensor parameters.
class Brisa1Widget : public MainDeviceWidget, private Ui_Brisa1Widget
{
    Q_OBJECT

public:
    explicit Brisa1Widget(QWidget *parent = nullptr);
    ~Brisa1Widget() override;

    void initWidget() override;
    void showDeviceInfoInFields() override;
    void setFieldColorModified(QWidget *widget, bool modified) override;
    // After new input units: the range limits are given in them.
    bool execAdditionalActions() override;

public slots:
    void onUpdateButtons(bool enable);
    void onResetWidget();
    void onStartPeriod(bool stopped);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void metrologyLeft() override;

private slots:
    void on_cmbInputUnits_currentIndexChanged(int index);
    void on_btnReadCfgFromDevice_clicked();
    void on_btnWriteCfgInDevice_clicked();
    void on_btnSaveMinByPV_clicked();
    void on_btnSaveMaxByPV_clicked();
    void on_btnAdjustZero_clicked();
    void on_btnAdjustGain_clicked();
    void on_btnStartAdjust_clicked();
    void on_btnStartLinePointAdjust_clicked();
    void on_btnStartTemperAdjust_clicked();
    void on_btnStartSensorParam_clicked();
    void on_btnCheckCode_clicked();
    void on_btnCancelAdjust_clicked();
    void on_btnSetFixedCurrent_clicked();
    void on_btnResetFixedCurrent_clicked();
    void on_btnSet4mA_clicked();
    void on_btnSet20mA_clicked();
    void on_btnAdjust4mA_clicked();
    void on_btnAdjust20mA_clicked();
    void on_btnCompleteAdjustCurrent_clicked();
    void on_btnReload_clicked();
    void on_btnSetCalibrateUnits_clicked();
    void on_btnSetLinePointsCount_clicked();
    void on_spnLinePoints_valueChanged(int cnt);
    void on_btnStartEditLinePoints_clicked();
    void on_spnPoint_valueChanged(int point);
    void on_tableWidgetPoints_itemClicked(QTableWidgetItem *item);
    void on_btnGetPressure_clicked();
    void on_btnAdjustLinePoint_clicked();
    void on_btnCompleteAdjustPoint_clicked();
    void on_btnCompleteAdjustLinePoints_clicked();
    void on_btnSetTCorrectMode_clicked();
    void on_btnAdjustT1T2_clicked();
    void on_btnNext_clicked();
    void on_btnPrev_clicked();
    void on_btnSaveT1T2_clicked();
    void on_btnCancelT1T2_clicked();
    void on_btnCompleteT1T2Adjust_clicked();
    void on_cmbSensorUnits_currentIndexChanged(int index);
    void on_btnSaveSensorParam_clicked();
    void on_btnCompleteSensorParam_clicked();
    void on_btnSaveManufacturerSettings_clicked();
    void on_btnRestoreManufacturerSettings_clicked();

private:
    // Connected by hand: the form has no widget of the name it carries.
    void on_tabWidget_currentChanged(int index);

    void initComboBoxes(int mode);
    void ControlFieldsByInputUnits(int index);
    void showSensorInfo();
    void showRangeInfo();
    void showAnalogInputInfo();
    QString storedUnitText(const QString &key) const;

    bool hasWritableChanges() const;
    void updateWriteButton() override;

    bool readPV(float *value);
    void writeCorrection(const QString &title, int command, const QString &key = QString(),
                         const QVariant &value = QVariant());

    void startAdjust(AdjustMode mode);
    void prepareToInputAdjustCode();
    bool startEditSensorParameters();
    bool hasChoice(QComboBox *list, const QString &title, const QString &text);

    void loadLinePointsTable();
    void showLinePointsCount(int count);
    bool hasValidLinePointsCount() const;
    bool readLinePoint(int point);
    QString calibrateUnitText() const;
    void showCalibrateUnit();
    void setPointRow(int row, const QString &value);
    void resetPointPressure();

    void startTemperCorrection();
    void showTemperCorrectionInfo();
    void showWizardButtons(int page);

    void setSensorParameters();
    void showSensorParameters();

    // Why the write button waits while the measurement page polls.
    PollingHint *m_writeHint;
};

#endif // BRISA1WIDGET_H
