#ifndef DEFAULTDEVICEWIDGET_H
#define DEFAULTDEVICEWIDGET_H

#include "editor/maindevicewidget.h"
#include "ui_defaultdevicewidget.h"

#include <QList>
#include <QVariantList>

class PollingHint;
class QComboBox;
class QTableWidgetItem;

// The editor of every HART device that has no model editor of its own
// (template "General"). It works with universal and common-practice
// commands only, so it fits any HART 5 or HART 7 instrument: it reads the
// configuration (classifications and assignments of the dynamic variables,
// device variables, sensor and range), and writes exactly the commands that
// carry the fields the user changed.
class DefaultDeviceWidget : public MainDeviceWidget, private Ui_DefaultDeviceWidget
{
    Q_OBJECT

public:
    explicit DefaultDeviceWidget(QWidget *parent = nullptr);
    ~DefaultDeviceWidget() override;

    void initWidget() override;
    void showDeviceInfoInFields() override;
    void setFieldColorModified(QWidget *widget, bool modified) override;
    // Re-reads what the last write changed in the device; true when every
    // re-read succeeded.
    bool execAdditionalActions() override;

    // With a combo: fills it with the units of one HART classification (all
    // units for 0), nothing current. Without one: fills both unit lists with
    // every unit and the transfer-function list, keeping their current
    // indexes.
    void initComboBoxes(int classCode, QComboBox *combo);
    void loadComboBoxItemsWithItemDataByClassCode(const QVariantList &list, int classCode, QComboBox *combo);

    // The built-in lists, with the texts of the language in force: maps of
    // "class" (units only), "name" and "id" (the HART code).
    static QVariantList unitList();
    static QVariantList transferFunctionList();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

    // The dynamic variables: the assignment lists offer "Unknown" and the
    // device variables 0 to the device's count; the displays show the
    // assignments and classifications of the parameter map.
    void initDeviceVariableComboBoxes();
    void showDynamicVariableInfo();
    // The device variables: the table of the slots of command 9 and the
    // details of the variable selected in it.
    void initDVTableWidget();
    void showDeviceVariablesInfo();
    void showDeviceVariableInfo(int code);
    // Sensor, range and the PV unit list of the PV's classification.
    void showSensorInfo();
    void showRangeInfo();
    void showAnalogInputInfo();

private slots:
    void onUpdateButtons(bool enabled);
    void onResetWidget();
    // The measurement page's startPeriod(): false when polling starts, true
    // when it stops.
    void onStartPeriod(bool stopped);
    void on_btnSaveMinByPV_clicked();
    void on_btnSaveMaxByPV_clicked();
    void on_btnAdjust4mA_clicked();
    void on_btnAdjust20mA_clicked();
    void on_btnAdjustZero_clicked();
    void on_btnReadCfgFromDevice_clicked();
    void on_btnWriteCfgInDevice_clicked();
    void on_cmbInputUnits_currentIndexChanged(int index);
    void on_btnSetFixedCurrent_clicked();
    void on_btnResetFixedCurrent_clicked();
    void on_tableWidgetDV_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *previous);

private:
    void connectForm();
    void fillWriteTable();
    void updateWriteButton() override;

    // The reads of the configuration, each true on success.
    bool readClassifications();
    bool readAnalogInput();
    bool readAssignments();
    bool readDeviceVariables();
    bool readSensor();
    bool readRange();
    void setDeviceVariableSlots();
    void fillDeviceVariableRow(int row, int slot);
    // The details of a device variable from command 54; false when the
    // device could not be asked (another operation runs).
    bool readDeviceVariableInfo(int code);
    // The details that the table's slot gives, when command 54 is not used.
    void showSlotDetails(int slot, int code);
    bool confirmCurrentTrim(const QString &title, const QString &fixedQuestion, const QString &valueQuestion);

    void ControlFieldsByInputUnits(int index);

    // Cleared for good once the device answered command 54 with "command
    // not implemented".
    bool m_cmd54Supported;
    // The commands of the last write, in the order written.
    QList<int> m_lastWriteFunctions;
    // Why the write button waits while the measurement page polls.
    PollingHint *m_writeHint;
};

#endif // DEFAULTDEVICEWIDGET_H
