/*
 * Turns an editor's progress signals and its device's messages into text in two labels and a
 * progress bar. An operation goes through three slots in order: the start sets the busy flag,
 * title and range, each step moves the bar, and the final message compares the count with the
 * maximum, reports the outcome and clears the flag. In between, the device's slots write to the
 * same message label, unless a wait for the line holds it. Several slots let pending events run,
 * so another slot, or the widget's end, can come in the middle of one.
 */
#include "editor/statuswidget.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/devicewidget.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QEvent>

namespace {

// How long the strip lets the window handle pending events each time.
const int EventProcessingMs = 100;

QString paragraph(const char *style, const QString &text)
{
    // Both values go in with one arg call, so a "%1" inside the text stays as it is; a chained
    // second call would replace it.
    return QStringLiteral("<p style=\"%1\">%2</p>").arg(QLatin1String(style), text);
}

} // namespace

StatusWidget::StatusWidget(DeviceWidget *editor)
    : QWidget(editor)
    , m_busy(false)
    , m_waitingForLine(false)
{
    setupUi(this);
    lbError->clear();
    progressBar->setValue(0);
    connect(editor, &DeviceWidget::deviceChanged, this, &StatusWidget::onDeviceChanged);
    connect(editor, &DeviceWidget::init_progress_bar, this, &StatusWidget::onInitProgressBar);
    connect(editor, &DeviceWidget::next_step, this, &StatusWidget::onNextStep);
    connect(editor, &DeviceWidget::show_final_message, this, &StatusWidget::onShowFinalMessage);
}

void StatusWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        // The message was put together in the old language and is not kept in a form that could be
        // translated again.
        lbError->clear();
    }
    QWidget::changeEvent(event);
}

void StatusWidget::setFailuresInStrip(bool inStrip)
{
    m_failuresInStrip = inStrip;
}

void StatusWidget::processEvents()
{
    EventPump::process(EventProcessingMs);
}

void StatusWidget::onDeviceChanged(Device *device)
{
    // Null when there was no device or the old one has been destroyed; its connections ended with
    // it.
    if (m_device) {
        disconnect(m_device, &Device::modbusMessage, this, &StatusWidget::onShowLogMessage);
        disconnect(m_device, &Device::deviceStatus, this, &StatusWidget::onAppendDeviceStatus);
        disconnect(m_device, &Device::deviceError, this, &StatusWidget::onAppendDeviceError);
        disconnect(m_device, &Device::waitingForLine, this, &StatusWidget::onWaitingForLine);
    }
    m_device = device;
    // The wait belonged to the old device, whose end-of-wait signal no longer arrives here. Left
    // set, the flag would make showMessage drop the new device's lines.
    m_waitingForLine = false;
    if (!m_device)
        return;
    connect(m_device, &Device::modbusMessage, this, &StatusWidget::onShowLogMessage);
    connect(m_device, &Device::deviceStatus, this, &StatusWidget::onAppendDeviceStatus);
    connect(m_device, &Device::deviceError, this, &StatusWidget::onAppendDeviceError);
    connect(m_device, &Device::waitingForLine, this, &StatusWidget::onWaitingForLine);
}

// A child page's start arrives twice (relayed by the editor, then direct);
// only the first one counts.
void StatusWidget::onInitProgressBar(const QString &title, int max)
{
    if (m_busy)
        return;
    // Set before processEvents below, so that a second start delivered from there is already
    // turned away.
    m_busy = true;
    m_title = title;
    lbError->clear();
    lbStatus->clear();
    progressBar->setRange(0, max);
    progressBar->setValue(0);
    processEvents();
}

void StatusWidget::onNextStep()
{
    // QProgressBar ignores a value above its maximum, so surplus steps leave the bar full.
    progressBar->setValue(progressBar->value() + 1);
    processEvents();
}

void StatusWidget::onShowFinalMessage(int steps)
{
    // The widget may be destroyed while events are handled; the guarded pointer then turns null
    // and no member may be touched.
    const QPointer<StatusWidget> self(this);
    processEvents();
    if (!self)
        return;
    // Zero asks for the bar's own count. With a maximum of 5 and three steps taken, 3 is compared
    // with 5 and the operation counts as incomplete.
    if (steps == 0)
        steps = progressBar->value();
    if (steps == progressBar->maximum()) {
        lbError->setText(tr("<p style=\"color: green;\">completed successfully</p>"));
    } else if (QuitRequest::isRequested()) {
        // The program abandoned the rest itself: no fault of the device.
        lbError->setText(paragraph("color: black;", tr("stopped: the program is ending")));
    } else {
        lbError->setText(tr("<p style=\"color: red;\">completed with errors</p>"));
        // May bring up a dialog, hence the second look at the guarded pointer. The busy flag is
        // still set meanwhile, so a start that arrives then is ignored.
        showFailure();
        if (!self)
            return;
    }
    progressBar->setValue(0);
    m_busy = false;
}

// The reason of a failure goes into a box. A refusal because the port is in
// use by another operation of this program is no fault of the device: it
// only shows in the strip.
void StatusWidget::showFailure()
{
    if (!m_device)
        return;
    QString reason = m_device->errorText();
    const Port *port = m_device->port();
    // The port's refusal is recognised by its text: the device's error must equal busyText
    // exactly, or the reason goes into a box.
    if (m_failuresInStrip || (port && reason == port->busyText())) {
        lbError->setText(paragraph("color: red;", reason.toHtmlEscaped()));
        return;
    }
    // The last exchange may have gone well although steps are missing; its success text would make
    // no sense as the reason of a failure.
    if (reason.isEmpty() || reason == m_device->getErrorString(ServerItem::Success, 0))
        reason = tr("The operation was stopped before all of its steps were done.");
    const QString title = m_title.isEmpty() ? m_device->m_name : m_title;
    // Each "***" starts a new line with a star: "a***b" is shown as "a" and, below it, "*b".
    reason.replace(QLatin1String("***"), QLatin1String("\n*"));
    UserDialogs::instance()->critical(this, title, reason);
}

// Frame lines are left to the log view.
void StatusWidget::onShowLogMessage(int addr, const QString &msg)
{
    Q_UNUSED(addr)
    if (!msg.contains(QLatin1String(" TX ")) && !msg.contains(QLatin1String(" RX ")))
        showMessage(paragraph("color: black;", msg.toHtmlEscaped()));
    processEvents();
}

void StatusWidget::onAppendDeviceError(QString errorText)
{
    errorText.replace(QLatin1Char('\n'), QLatin1String(" - "));
    showMessage(paragraph("color: red;", errorText.toHtmlEscaped()));
    processEvents();
}

void StatusWidget::showMessage(const QString &html)
{
    if (!m_waitingForLine)
        lbError->setText(html);
}

// Shown while the wait lasts; the exchange's own lines follow it.
void StatusWidget::onWaitingForLine(bool waiting)
{
    // The label is written directly here, since showMessage drops its text while the flag is set.
    // The end of the wait empties the label.
    m_waitingForLine = waiting;
    lbError->setText(waiting ? paragraph("color: black;", tr("Waiting for the line to be free…")) : QString());
}

void StatusWidget::onAppendDeviceStatus(QString statusText, QByteArray statusCode)
{
    DQ_INFO << statusText;
    const QString code = byteBufferToString(statusCode).toUpper();
    // The second byte takes precedence: 00 10 and 08 10 are both magenta, 08 00 is bold red, and
    // 00 00 or an empty code stays bold green.
    const char *style = "color: green; font: bold;";
    if (statusCode.size() > 1 && statusCode.at(1) != 0)
        style = "color: magenta;";
    else if (!statusCode.isEmpty() && statusCode.at(0) != 0)
        style = "color: red; font: bold;";
    lbStatus->setText(paragraph(style, code));
}
