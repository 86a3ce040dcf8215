#ifndef PVWIDGET_H
#define PVWIDGET_H

#include "editor/devicewidget.h"
#include "ui_pvwidget.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariantMap>

class QLCDNumber;

// The dynamic variables page of every device editor: PV, SV, TV and QV on
// their displays with unit texts, the loop current in mA and in percent of
// range, a note when the loop current is disabled, and the running list of
// the device's status and error texts. From here the user reads the
// variables again, has the additional status read after every command 3,
// and resets the device's configuration-changed flag.
class PVWidget : public DeviceWidget, private Ui_PVWidget
{
    Q_OBJECT

public:
    // varCount (1 to 4): the variables the editor's device shows at first;
    // showAdditionalStatus shows the additional status check box.
    PVWidget(DeviceWidget *editor, int varCount, bool showAdditionalStatus);
    ~PVWidget() override;

    // Reads command 3 and shows its variables. True: the device answered
    // and, with withProgress, reported no error code in this reading; the
    // parameter "PV" and the PV unit text are fresh then. False: every
    // message has been shown, the caller stops. withProgress runs the read
    // as an operation of its own, with its messages.
    bool readPrimaryVariable(bool withProgress);

public slots:
    // One poll result of the measurement page.
    void showPeriodResponsePV(QVariantMap mapValues);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onUpdateButtons(bool enable);
    void onDeviceChanged(Device *device);
    void onResetWidget();
    void onInitProgressBar(QString title, int steps);
    void on_btnRefresh_clicked();
    void on_btnResetConfigChanged_clicked();
    void on_chkAdditionalStatus_stateChanged(int state);
    void appendDeviceStatus(QString statusText, QByteArray statusCode);
    void appendDeviceError(QString errorText);

private:
    // One of SV, TV and QV with its widgets.
    struct VariableRow
    {
        QString unitKey;
        QString valueKey;
        QLabel *title;
        QLCDNumber *display;
        QLabel *unit;
        QString (Device::*unitText)();
    };

    bool readOutputCurrent();
    void appendCurrentLoopMode(bool check);
    QList<VariableRow> variableRows() const;
    void showVariableRow(const VariableRow &row);
    QString unitText(const VariableRow &row) const;
    void appendLine(const QString &line);
    void clearStatusList();
    void clearCurrents();
    void clearReadings();
    QVariant deviceValue(const QString &name) const;

    QSet<QString> m_shownStatusTexts;
    bool m_configChanged;
    // The device's error code from the command 48 read of the last reading
    // of the variables; 0 when that reading read no command 48.
    int m_errorCode;
    // The list holds a line, maybe an empty one.
    bool m_listStarted;
};

#endif // PVWIDGET_H
