#ifndef COMMONWIDGET_H
#define COMMONWIDGET_H

#include "editor/devicewidget.h"
#include "ui_commonwidget.h"

#include <QByteArray>
#include <QString>

class QProgressDialog;

// The identification and communication page of every device editor. It
// finds the device on its line (by polling address, tag, long tag or with
// command 73), shows its identity and reads back its common settings; after
// an accepted identification it writes them (polling address, tag,
// descriptor and date, long tag, message, final assembly number, damping
// time, response preambles, write protection) and runs the device's self
// test and reset. While the device is polled none of its identification
// controls can be used.
class CommonWidget : public DeviceWidget, private Ui_CommonWidget
{
    Q_OBJECT

public:
    // The page of editor, which must be a DeviceWidget that announces its
    // device through deviceChanged(); showSelfTest shows the self test button.
    CommonWidget(DeviceWidget *editor, bool showSelfTest);
    ~CommonWidget() override;

    void showDeviceInfoInFields() override;

    // The device counts as identified here: the write controls may be used.
    bool isIdentified() const;
    // The user accepted the device in an editor of the device that was
    // released: the page counts it as identified again when the device
    // still is.
    void restoreIdentified();

    // The longest wait for the end of the device's self test.
    void setSelfTestTimeout(int milliseconds);
    int selfTestTimeout() const;

    // The identity the editor is made for; 0 in either accepts any device.
    int m_expectedManufacturerCode;
    int m_expectedDeviceTypeCode;

    static constexpr int DefaultSelfTestTimeoutMs = 60000;
    // The least pause between two status reads while the self test runs.
    static constexpr int SelfTestPauseMs = 250;
    static constexpr int ResetPauseMs = 2000;

signals:
    void appendDeviceError(QString msg);
    // Inside the page's running operation, just before it forgets the
    // device's identity (a new identification) or resets the device: the
    // editor ends what it still runs on that device.
    void leavingDevice();

public slots:
    // The measurement page's startPeriod(): false when polling starts, true
    // when it stops.
    void onStartPeriod(bool enabled);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onUpdateButtons(bool enabled);
    void onSerialNameChanged();
    void onDeviceChanged(Device *device);
    void onAppendDeviceStatus(QString statusText, QByteArray statusCode);
    void on_cmbPorts_currentIndexChanged(int index);
    void on_spnPollingAddress_valueChanged(int arg1);
    void on_btnCheck_clicked();
    void on_btnCheckByTag_clicked();
    void on_btnCheckByLongTag_clicked();
    void on_btnFindDeviceBy73_clicked();
    void on_btnReset_clicked();
    void on_btnSelfTest_clicked();
    void on_btnSavePreamblesCount_clicked();
    void on_btnSaveDampingTime_clicked();
    void on_txtTag_textChanged(QString text);
    void on_txtDesc_textChanged(QString text);
    void on_btnSaveTagDescDate_clicked();
    void on_btnReadLongTag_clicked();
    void on_btnSaveLongTag_clicked();
    void on_txtMessage_textChanged(QString text);
    void on_btnReadSaveMessage_clicked();
    void on_btnSaveAssemblyNumber_clicked();
    void on_txtAssemlblyNumber_textChanged(QString text);
    void on_btnSavePollingAddress_clicked();
    void on_chkWriteProtection_stateChanged(int state);

private:
    // How the wait for the end of the self test ended.
    enum class SelfTestEnd { Done, Failed, TimedOut, Cancelled, PageGone };

    void checkDevice(const QString &tag, const QString &longTag);
    bool checkDeviceIDs();
    bool identityFits() const;
    bool readCommonSettings(const QString &checkedTag, bool byCheck);
    void showMainInfo(bool clear);
    void forgetConfirmedIdentity();
    void resetCommonWidget(bool clearTag, bool clearLongTag);
    void showPollingAddress(int pollingAddress);
    void updateMyButtons(bool enabled);
    bool okToSaveChanges(const QString &what, const QList<QWidget *> &fields = {});

    bool isPolled() const;
    bool refusedWhilePolled();
    void updateIdentificationControls();
    void fillPorts();
    QVariant deviceValue(const QString &name) const;
    bool readsTagDescDate() const;
    bool readsMessage() const;
    bool readsAssemblyNumber() const;
    void updateReadSaveTexts();

    bool startWrite(const QString &what, const QList<QWidget *> &fields = {});
    void finishWrite(int command, const QList<QWidget *> &fields);
    void readSetting(const QString &what, int command, const QList<QPair<QString, QWidget *>> &fields);
    void setWriteProtection();
    void readWriteProtection();
    void showWriteProtection(bool on);
    void showStoredWriteProtection();

    SelfTestEnd waitForSelfTest();
    bool pause(int milliseconds, QProgressDialog *dialog);

    // The device counts as identified: the write controls may be used.
    bool m_identified;
    // The measurement page polls the device.
    bool m_periodRunning;
    int m_selfTestTimeoutMs;
};

#endif // COMMONWIDGET_H
