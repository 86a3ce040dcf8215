#ifndef FINDDEVICEDIALOG_H
#define FINDDEVICEDIALOG_H

#include "hartcomm/hartport.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class QProgressDialog;
class Ui_FindDeviceDialog;

// The device search: scans the chosen serial ports over a range of polling
// addresses with HART command 0, lists every device that answers with its
// long address, a guess of its template and its tag, descriptor and date
// (command 13), and hands the devices that the user ticked to the main
// window. One dialog per process; it drives the lines through a channel of
// its own, always as primary master.
class FindDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    ~FindDeviceDialog() override;

    // The single dialog, created on the first call as a child of parent; every
    // call rebuilds the port list.
    static FindDeviceDialog *instance(QWidget *parent);

    // The template of a model the program knows by its manufacturer and
    // device type codes; empty for any other device.
    static QString modelTemplate(int manufacturerCode, int deviceTypeCode);

    // One map per ticked result row, top to bottom: "port", "polling_address"
    // (int), "address" (the 5 bytes), "template", "tag", "descriptor" and
    // "date" (a QDate). A row without an answer to command 13 gives an empty
    // tag and descriptor and an invalid date.
    QList<QVariantMap> userSelection() const;
    // Unticks every row, so that an accepted search is not handed over twice.
    void clearUserSelection();

    // The serial devices to offer in place of the system's list; an empty
    // list brings the system's back.
    void setSerialDevices(const QStringList &names);
    // Serial devices whose lines a polled device keeps open: listed, but they
    // cannot be chosen.
    void setBusySerialDevices(const QStringList &names);
    void setupPorts();

    // The dialog's own channel, whose time-outs follow the response-timeout field.
    const HartPort &hartPort() const { return m_hartPort; }

public slots:
    void updateStartButton();
    void updateOkButton();
    void on_btnStart_clicked();
    void on_btnRefreshPortList_clicked();
    void on_spnResponseTimeout_valueChanged(int value);

protected:
    void changeEvent(QEvent *event) override;

private:
    explicit FindDeviceDialog(QWidget *parent);

    void findDevices();
    void probe(QProgressDialog *progress, int step, int pollingAddress, const QString &portName);
    void appendTabWidget(int pollingAddress, const QString &portName, QVariantMap &identity);
    void appendTagDescriptorDate(int row, const QByteArray &address);
    void stopFind();
    // The message of a scan that found no device on the ports it scanned,
    // at the polling addresses from to to.
    void reportNothingFound(const QStringList &portNames, int from, int to);

    Ui_FindDeviceDialog *ui;
    HartPort m_hartPort;
    QStringList m_serialDevices;
    QStringList m_busySerialDevices;
    static QPointer<FindDeviceDialog> m_instance;
};

#endif // FINDDEVICEDIALOG_H
