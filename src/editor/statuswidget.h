#ifndef STATUSWIDGET_H
#define STATUSWIDGET_H

#include "ui_statuswidget.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class Device;
class DeviceWidget;

// The strip under a device editor: the HART status bytes of the last reply,
// the progress of the editor's running operation and a message cell with
// the device's log lines, errors and the operation's result; an operation
// that the program's end cut short is shown stopped, not failed. While an
// operation runs on the GUI thread the strip lets the window handle pending
// events for a moment at every step, log line and error, so that it paints
// and polls; what the user gives the window meanwhile waits for the
// operation's end (EventPump). An exchange
// that waits longer than a moment for its turn on the line says so here
// until it has the line.
class StatusWidget : public QWidget, public Ui_StatusWidget
{
    Q_OBJECT

public:
    explicit StatusWidget(DeviceWidget *editor);

    // While set, a failed operation's reason stays in the strip: the one
    // who set it tells the user in a box of its own.
    void setFailuresInStrip(bool inStrip);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onDeviceChanged(Device *device);
    void onInitProgressBar(const QString &title, int max);
    void onNextStep();
    void onShowFinalMessage(int steps);
    void onShowLogMessage(int addr, const QString &msg);
    void onAppendDeviceError(QString errorText);
    void onAppendDeviceStatus(QString statusText, QByteArray statusCode);
    void onWaitingForLine(bool waiting);

private:
    // The editor wires its child pages' operations to the slots above.
    friend class DeviceWidget;

    void processEvents();
    void showMessage(const QString &html);
    void showFailure();

    bool m_busy;
    QPointer<Device> m_device;
    QString m_title;
    // An exchange of the window waits for its turn on the line: the message
    // cell says so, and the polls' lines shown meanwhile would hide it.
    bool m_waitingForLine;
    bool m_failuresInStrip = false;
};

#endif // STATUSWIDGET_H
