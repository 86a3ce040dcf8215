#include "shell/rtuporteditor.h"
#include "ui_rtuporteditor.h"

#include "core/debugqt.h"
#include "tree/port.h"
#include "shell/userdialogs.h"

#include <QApplication>
#include <QSignalBlocker>

#include <algorithm>

namespace {
const int DefaultRequestTimeout = 200;
const int DefaultLongPreambles = 10;
}

RTUPortEditor::RTUPortEditor(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_RTUPortEditor)
    , m_port(nullptr)
{
    ui->setupUi(this);
    // The line always runs at 1200 baud 8O1; the lists show just that.
    ui->baudrateComboBox->addItem(QStringLiteral("1200"), 1200);
    ui->databitsComboBox->addItem(QStringLiteral("8"), 8);
    ui->parityComboBox->addItem(parityText(), QChar('O'));
    ui->stopbitsComboBox->addItem(QStringLiteral("1"), 1);
    // The boxes show every value the loader takes.
    for (QSpinBox *timeout : { ui->spnRequestTimeout, ui->spnResponseTimeout, ui->spnByteTimeout })
        timeout->setMaximum(Port::MaxTimeout);
    ui->spnStartPreamblesCount->setMaximum(HartPort::MaxPreambles);
    ui->resultLabel->hide();
}

RTUPortEditor::~RTUPortEditor()
{
    delete ui;
}

// Filling the page is no edit: the control handlers, which store a value
// into the port, hear only the user. A value no box can show stays in the
// port as it is.
void RTUPortEditor::setItem(ServerItem *item)
{
    DQ_INFO;
    if (!item || item->type() != 2)
        return;
    m_port = static_cast<Port *>(item);
    disconnect(m_lineWait);
    m_lineWait = connect(m_port, &Port::waitingForLine, this, &RTUPortEditor::onWaitingForLine);
    fillSerialList(systemSerialDevices(false));

    const QSignalBlocker choiceBlocker(ui->portChoiceComboBox);
    const int index = ui->portChoiceComboBox->findText(m_port->serialName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    DQ_INFO << "port search: " << m_port->serialName() << (index >= 0 ? "true" : "false");
    ui->portChoiceComboBox->setCurrentIndex(index);

    showLineSetting(ui->baudrateComboBox, m_port->baudrate());
    showLineSetting(ui->databitsComboBox, m_port->dataBits());
    showLineSetting(ui->parityComboBox, m_port->parity());
    showLineSetting(ui->stopbitsComboBox, m_port->stopBits());

    enableCheck(index >= 0);
    ui->btnRefresh->setEnabled(!m_port->hasPeriodicallyRequestedDevices());

    {
        const QSignalBlocker blocker(ui->chkTransactionClosePort);
        ui->chkTransactionClosePort->setChecked(m_port->property("close_port_after_transaction").toBool());
    }
    showValue(ui->spnRequestTimeout, m_port->m_hart.property("request_timeout").toInt());
    showValue(ui->spnResponseTimeout, m_port->m_hart.property("response_timeout").toInt());
    showValue(ui->spnByteTimeout, m_port->m_hart.property("byte_timeout").toInt());
    showValue(ui->spnStartPreamblesCount, m_port->m_hart.m_longPreambles);

    ui->resultLabel->hide();
}

void RTUPortEditor::showLineSetting(QComboBox *comboBox, const QVariant &value)
{
    const QSignalBlocker blocker(comboBox);
    comboBox->setCurrentIndex(comboBox->findData(value));
}

void RTUPortEditor::showValue(QSpinBox *spinBox, int value)
{
    const QSignalBlocker blocker(spinBox);
    spinBox->setValue(value);
}

void RTUPortEditor::updateButtons()
{
    DQ_INFO;
    if (!m_port)
        return;
    enableCheck(ui->portChoiceComboBox->currentIndex() >= 0);
    ui->btnRefresh->setEnabled(!m_port->hasPeriodicallyRequestedDevices());
}

// Check needs a serial device chosen; while a device of the port is polled
// the line is the polling's, whatever device is chosen.
void RTUPortEditor::enableCheck(bool deviceChosen)
{
    ui->b_check->setEnabled(deviceChosen && !(m_port && m_port->hasPeriodicallyRequestedDevices()));
}

void RTUPortEditor::update_serials()
{
    DQ_INFO;
    fillSerialList(systemSerialDevices(true));
}

// One scan of the system's serial devices, sorted and without repeats, is
// shared by every page: a scan takes milliseconds, and a plant has hundreds
// of ports. Refresh scans again.
QStringList RTUPortEditor::systemSerialDevices(bool rescan)
{
    static QStringList devices;
    static bool scanned = false;
    if (scanned && !rescan)
        return devices;
    QStringList list = Port::devices_available();
    DQ_CINFO("RTUPortEditor") << "list1 =" << list;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    DQ_CINFO("RTUPortEditor") << "list =" << list;
    devices = list;
    scanned = true;
    return devices;
}

// The system's serial devices and the port's own one, which the system may
// not list (a pseudo-terminal, a device unplugged at the moment). A new
// port's name from its naming pattern is no device and is not listed.
void RTUPortEditor::fillSerialList(QStringList list)
{
    const QString own = m_port ? m_port->serialName() : QString();
    if (own.startsWith(QLatin1Char('/')) && !list.contains(own)) {
        list.append(own);
        std::sort(list.begin(), list.end());
    }

    const QString choice = ui->portChoiceComboBox->currentText();
    const QSignalBlocker blocker(ui->portChoiceComboBox);
    ui->portChoiceComboBox->clear();
    ui->portChoiceComboBox->addItems(list);
    ui->resultLabel->clear();
    if (choice.isEmpty()) {
        ui->portChoiceComboBox->setCurrentIndex(-1);
        enableCheck(false);
        return;
    }
    const int index = ui->portChoiceComboBox->findText(choice, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->portChoiceComboBox->setCurrentIndex(index);
    on_portChoiceComboBox_currentTextChanged(choice);
    enableCheck(index >= 0);
}

void RTUPortEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ui->parityComboBox->setItemText(ui->parityComboBox->findData(QChar('O')), parityText());
    }
    QWidget::changeEvent(event);
}

// The parity's name is a word in the program's language; the stored
// setting is its letter.
QString RTUPortEditor::parityText()
{
    return tr("odd");
}

void RTUPortEditor::on_portChoiceComboBox_currentTextChanged(const QString &arg1)
{
    DQ_INFO << arg1;
    if (!m_port || arg1 == m_port->serialName()) {
        enableCheck(false);
        return;
    }
    switch (m_port->changeSerialName(arg1)) {
    case Port::SerialNameChanged:
        if (!arg1.isEmpty())
            m_port->setName(arg1);
        enableCheck(!arg1.isEmpty());
        emit changed();
        ui->resultLabel->clear();
        return;
    case Port::SerialNameTaken:
        if (!arg1.isEmpty())
            UserDialogs::instance()->message(this, QMessageBox::Warning, tr("Port configuration"),
                                             tr("Port %1 already exists!").arg(arg1));
        break;
    case Port::SerialNameBusy:
        UserDialogs::instance()->message(this, QMessageBox::Warning, tr("Port configuration"),
                                         m_port->busyText());
        break;
    case Port::SerialNameUnchanged:
    case Port::SerialNameAbandoned:
        break;
    }
    showPortSerialName();
}

// Puts the list back on the port's own serial device (none when unlisted).
void RTUPortEditor::showPortSerialName()
{
    const QSignalBlocker blocker(ui->portChoiceComboBox);
    const int index = ui->portChoiceComboBox->findText(m_port->serialName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->portChoiceComboBox->setCurrentIndex(index);
    enableCheck(index >= 0);
}

// A stored value that the list does not hold leaves the list without a
// current item; the port keeps its value then.
void RTUPortEditor::storeLineSetting(const char *name, QComboBox *comboBox, int index)
{
    if (!m_port || index < 0)
        return;
    m_port->setProperty(name, comboBox->itemData(index));
    emit changed();
}

void RTUPortEditor::on_baudrateComboBox_currentIndexChanged(int index)
{
    storeLineSetting("baudrate", ui->baudrateComboBox, index);
}

void RTUPortEditor::on_databitsComboBox_currentIndexChanged(int index)
{
    storeLineSetting("databits", ui->databitsComboBox, index);
}

void RTUPortEditor::on_parityComboBox_currentIndexChanged(int index)
{
    storeLineSetting("parity", ui->parityComboBox, index);
}

void RTUPortEditor::on_stopbitsComboBox_currentIndexChanged(int index)
{
    storeLineSetting("stopbits", ui->stopbitsComboBox, index);
}

void RTUPortEditor::on_b_check_clicked()
{
    if (!m_port)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (m_port->testLine()) {
    case Port::LineDone:
        showResult(tr("<p style=\"color: green;\">Success.</p>"));
        break;
    case Port::LineFailed:
        showFailure(m_port->m_errorString);
        break;
    case Port::LineBusy:
        showFailure(m_port->busyText());
        break;
    case Port::LineAbandoned:
        break;
    }
    QApplication::restoreOverrideCursor();
}

// A check or a change of serial device waits for its turn behind the
// line's exchanges; its result replaces the text.
void RTUPortEditor::onWaitingForLine(bool waiting)
{
    if (waiting)
        showResult(tr("Waiting for the line to be free…"));
    else
        ui->resultLabel->clear();
}

// A reason that ends its sentence itself gets no second point.
void RTUPortEditor::showFailure(QString reason)
{
    const QChar last = reason.trimmed().isEmpty() ? QChar() : reason.trimmed().back();
    if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
        reason += QLatin1Char('.');
    showResult(tr("<p style=\"color: red;\">Failure: %1</p>").arg(reason.toHtmlEscaped()));
}

void RTUPortEditor::showResult(const QString &text)
{
    ui->resultLabel->setText(text);
    ui->resultLabel->show();
}

void RTUPortEditor::on_spnRequestTimeout_valueChanged(int value)
{
    if (!m_port)
        return;
    m_port->m_hart.setProperty("request_timeout", value < 1 ? DefaultRequestTimeout : value);
    emit changed();
}

void RTUPortEditor::on_spnResponseTimeout_valueChanged(int value)
{
    if (!m_port)
        return;
    m_port->m_hart.setResponseTimeout(value);
    emit changed();
}

void RTUPortEditor::on_spnByteTimeout_valueChanged(int value)
{
    if (!m_port)
        return;
    m_port->m_hart.setByteTimeout(value);
    emit changed();
}

void RTUPortEditor::on_spnStartPreamblesCount_valueChanged(int value)
{
    if (!m_port)
        return;
    // The loader takes 2..20 preambles; a device needs at least 2 to find
    // the start of a frame.
    m_port->m_hart.m_longPreambles = value < 1 ? DefaultLongPreambles
                                               : qBound(HartPort::MinPreambles, value, HartPort::MaxPreambles);
    emit changed();
}

// Closing goes through the port's lock, so a transaction that runs on the
// line keeps it open.
void RTUPortEditor::on_chkTransactionClosePort_stateChanged(int state)
{
    if (!m_port)
        return;
    m_port->setProperty("close_port_after_transaction", state == Qt::Checked);
    m_port->closeLine();
    emit changed();
}

void RTUPortEditor::on_btnRefresh_clicked()
{
    DQ_INFO;
    update_serials();
}
