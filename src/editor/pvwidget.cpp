#include "editor/pvwidget.h"

#include "core/debugqt.h"
#include "core/utils.h"
#include "device/device.h"
#include "shell/userdialogs.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QTextCursor>

#include <cmath>

namespace {

const int UnitNotUsed = 250;
const quint8 StatusMalfunction = 0x80;
const quint8 StatusConfigChanged = 0x40;
// Above this loop current (mA) a loop said to be disabled is asked again.
const float LoopCurrentOffMa = 4.01f;
// Lines the status and error list keeps.
const int StatusListLines = 1000;

// A reading with two decimals, as the value is shown everywhere on the
// page; empty for a value that is not a finite number, which is no
// measurement.
QString readingText(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? QString::number(number, 'f', 2) : QString();
}

// A reading in a text field: as readingText() gives it, with the
// separator of the field's locale.
QString fieldReadingText(const QWidget *field, const QVariant &value)
{
    const QString text = readingText(value);
    return text.isEmpty() ? text : localeNumber(field->locale(), text.toDouble(), 'f', 2);
}

void showReading(QLCDNumber *display, const QVariant &value)
{
    const QString text = readingText(value);
    if (text.isEmpty())
        display->display(QString());
    else
        display->display(text.toDouble());
}

} // namespace

PVWidget::PVWidget(DeviceWidget *editor, int varCount, bool showAdditionalStatus)
    : DeviceWidget(editor, nullptr)
    , m_configChanged(false)
    , m_errorCode(0)
    , m_listStarted(false)
{
    setupUi(this);
    m_bIsModifyBlocking = false;
    connect(editor, &DeviceWidget::deviceChanged, this, &PVWidget::onDeviceChanged);
    connect(editor, &DeviceWidget::updateButtons, this, &PVWidget::onUpdateButtons);
    connect(editor, &DeviceWidget::resetWidget, this, &PVWidget::onResetWidget);
    connect(editor, &DeviceWidget::init_progress_bar, this, &PVWidget::onInitProgressBar);
    onUpdateButtons(false);

    const QList<VariableRow> rows = variableRows();
    for (int i = 0; i < rows.size(); ++i) {
        const bool shown = varCount > i + 1;
        rows.at(i).title->setVisible(shown);
        rows.at(i).display->setVisible(shown);
        rows.at(i).unit->setVisible(shown);
    }
    chkAdditionalStatus->setVisible(showAdditionalStatus);
    // Every failed poll lists its error: the newest lines are kept.
    txtStatusText->setMaximumBlockCount(StatusListLines);
    clearReadings();
}

PVWidget::~PVWidget() = default;

QList<PVWidget::VariableRow> PVWidget::variableRows() const
{
    return {
        { QStringLiteral("SV_unit_code"), QStringLiteral("SV"), lbSVTitle, lcdSVValue, lbSVUnit,
          &Device::getSVUnitCodeText },
        { QStringLiteral("TV_unit_code"), QStringLiteral("TV"), lbTVTitle, lcdTVValue, lbTVUnit,
          &Device::getTVUnitCodeText },
        { QStringLiteral("QV_unit_code"), QStringLiteral("QV"), lbQVTitle, lcdQVValue, lbQVUnit,
          &Device::getQVUnitCodeText },
    };
}

// The device is read into a local before the call through the member
// pointer: with the member read inside that call, the compiler's sanitizer
// build checks the wrong object and stops the program.
QString PVWidget::unitText(const VariableRow &row) const
{
    Device *device = m_device;
    return (device->*row.unitText)();
}

// A parameter as the device holds it, without adding the name to its map.
QVariant PVWidget::deviceValue(const QString &name) const
{
    if (!m_device || !m_device->hasDeviceInfoParam(name))
        return QVariant();
    return m_device->getDeviceInfo(name);
}

void PVWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        for (QLabel *label : { lbPVUnit, lbSVUnit, lbTVUnit, lbQVUnit, lbCurrentLoopMode })
            label->clear();
    }
    DeviceWidget::changeEvent(event);
}

// ------------------------------------------------------------------ reading

bool PVWidget::readPrimaryVariable(bool withProgress)
{
    if (!m_device)
        return false;
    if (withProgress && !initProgressBar(tr("Reading variables"), 1))
        return false;
    // Only what this reading brings counts: a reply without SV, TV or QV
    // hides their rows, and an error code must come from its own command 48.
    for (const VariableRow &row : variableRows())
        m_device->removeDeviceInfo(row.unitKey);
    m_device->removeDeviceInfo(QStringLiteral("error_code"));
    m_errorCode = 0;

    if (!m_device->readDevice(3)) {
        lcdPVValue->display(QString());
        if (withProgress) {
            showFinalMessage(0);
            UserDialogs::instance()->warning(this, tr("Reading the primary variable"),
                                             tr("Primary Variable value read error! Try again please."),
                                             QMessageBox::Cancel);
        }
        return false;
    }
    showReading(lcdPVValue, m_device->getDeviceInfo(QStringLiteral("PV")));
    lbPVUnit->setText(m_device->getPVUnitCodeText());
    for (const VariableRow &row : variableRows())
        showVariableRow(row);

    const QByteArray status = m_device->statusBytes();
    if (status.size() > 1 && (quint8(status.at(1)) & StatusMalfunction))
        m_device->checkAdditionalStatus(true, false);
    m_errorCode = deviceValue(QStringLiteral("error_code")).toInt();

    if (m_errorCode == 0) {
        if (withProgress) {
            nextStep();
            showFinalMessage(0);
        }
        return true;
    }
    if (!withProgress)
        return true;
    showFinalMessage(0);
    UserDialogs::instance()->warning(this, tr("Reading the primary variable"),
                                     tr("PV measurement error=%1! Try again please.").arg(m_errorCode),
                                     QMessageBox::Cancel);
    return false;
}

void PVWidget::showVariableRow(const VariableRow &row)
{
    const QVariant unitCode = deviceValue(row.unitKey);
    const bool used = unitCode.isValid() && unitCode.toInt() != UnitNotUsed;
    if (used) {
        row.unit->setText(unitText(row));
        showReading(row.display, m_device->getDeviceInfo(row.valueKey));
    }
    row.title->setVisible(used);
    row.display->setVisible(used);
    row.unit->setVisible(used);
}

bool PVWidget::readOutputCurrent()
{
    if (!m_device->readDevice(2)) {
        clearCurrents();
        return false;
    }
    showDeviceInfoInField(QStringLiteral("output_current"), txtOutputCurrent, true);
    showDeviceInfoInField(QStringLiteral("output_current_%"), txtOutputCurrentP, true);
    appendCurrentLoopMode(true);
    return true;
}

void PVWidget::clearCurrents()
{
    m_bIsModifyBlocking = true;
    txtOutputCurrent->clear();
    txtOutputCurrentP->clear();
    m_bIsModifyBlocking = false;
}

// A device at a polling address other than 0 may have its loop current
// switched off; with check, a current above 4 mA makes the page ask the
// device again instead of trusting the stored mode.
void PVWidget::appendCurrentLoopMode(bool check)
{
    const QString modeKey = QStringLiteral("current_loop_mode");
    const QVariant storedMode = deviceValue(modeKey);
    int mode = storedMode.isValid() ? storedMode.toInt() : 1;
    bool disabled = false;
    if (check && deviceValue(QStringLiteral("polling_address")).toInt() != 0 && mode == 0) {
        if (m_device->getDeviceInfoFloat(QStringLiteral("output_current")) > LoopCurrentOffMa) {
            if (m_device->readDevice(7))
                mode = deviceValue(modeKey).toInt();
            else
                disabled = true;
        } else {
            disabled = true;
        }
    }
    lbCurrentLoopMode->setText(disabled || mode == 0 ? tr("current loop disabled") : QString());
}

void PVWidget::on_btnRefresh_clicked()
{
    if (!m_device || !initProgressBar(tr("Reading variables"), 3))
        return;
    nextStep();
    // The loop current is read whatever the variables gave; a later read
    // that succeeds must not hide why the variables failed.
    QString failure;
    if (!readPrimaryVariable(false))
        failure = m_device->errorText();
    else if (m_errorCode != 0)
        failure = tr("PV measurement error=%1! Try again please.").arg(m_errorCode);
    else
        nextStep();
    if (readOutputCurrent())
        nextStep();
    if (!failure.isEmpty())
        m_device->setErrorText(failure);
    showFinalMessage(0);
}

// ------------------------------------------------------------- live values

void PVWidget::showPeriodResponsePV(QVariantMap mapValues)
{
    if (!m_device)
        return;
    // A failed poll measured nothing: no number stands for it.
    if (mapValues.contains(QStringLiteral("errorText"))) {
        clearReadings();
        return;
    }
    showReading(lcdPVValue, mapValues.value(QStringLiteral("PV")));
    lbPVUnit->setText(m_device->getPVUnitCodeText());

    // A live value is no change of the user's.
    m_bIsModifyBlocking = true;
    txtOutputCurrent->setText(fieldReadingText(txtOutputCurrent, mapValues.value(QStringLiteral("output_current"))));
    m_bIsModifyBlocking = false;

    for (const VariableRow &row : variableRows()) {
        if (!mapValues.contains(row.valueKey))
            continue;
        showReading(row.display, mapValues.value(row.valueKey));
        row.unit->setText(unitText(row));
    }
}

// ------------------------------------------------------------- status list

void PVWidget::appendDeviceStatus(QString statusText, QByteArray statusCode)
{
    appendCurrentLoopMode(false);
    const QString code = byteBufferToString(statusCode).toUpper();
    const bool plainCode = code.isEmpty() || code == QLatin1String("00 00");
    const QStringList lines = statusText.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (m_shownStatusTexts.contains(line))
            continue;
        m_shownStatusTexts.insert(line);
        const bool plain = plainCode || line.isEmpty() || line.contains(QLatin1String("---"));
        appendLine(plain ? line : QStringLiteral("[%1] %2").arg(code, line));
    }
    m_configChanged = statusCode.size() > 1 && (quint8(statusCode.at(1)) & StatusConfigChanged);
    btnResetConfigChanged->setEnabled(m_configChanged);
}

// Every error is listed, each "***" part on a line of its own. A device
// reports a successful identification with an empty error: nothing to list.
void PVWidget::appendDeviceError(QString errorText)
{
    if (errorText.isEmpty())
        return;
    appendLine(errorText.replace(QLatin1String("***"), QLatin1String("\n***")));
}

// One line at the end of the list, an empty one too, and the list scrolled
// to it.
void PVWidget::appendLine(const QString &line)
{
    QTextCursor cursor(txtStatusText->document());
    cursor.movePosition(QTextCursor::End);
    if (m_listStarted)
        cursor.insertBlock();
    cursor.insertText(line);
    m_listStarted = true;
    txtStatusText->verticalScrollBar()->setValue(txtStatusText->verticalScrollBar()->maximum());
}

void PVWidget::clearStatusList()
{
    m_shownStatusTexts.clear();
    txtStatusText->clear();
    m_listStarted = false;
}

void PVWidget::on_btnResetConfigChanged_clicked()
{
    if (!m_device || !initProgressBar(tr("Reset flag <Config changed>"), 1))
        return;
    if (m_device->writeDevice(38))
        nextStep();
    showFinalMessage(0);
}

void PVWidget::on_chkAdditionalStatus_stateChanged(int state)
{
    if (m_device)
        m_device->m_readAdditionalStatusAlways = state == Qt::Checked;
}

// ------------------------------------------------------------ housekeeping

void PVWidget::onResetWidget()
{
    clearStatusList();
    lcdPVValue->setDigitCount(6);
    clearReadings();
}

// Nothing is shown before a reading: a 0 would pass for one.
void PVWidget::clearReadings()
{
    for (QLCDNumber *display : { lcdPVValue, lcdSVValue, lcdTVValue, lcdQVValue })
        display->display(QString());
    clearCurrents();
}

void PVWidget::onInitProgressBar(QString title, int steps)
{
    Q_UNUSED(title)
    Q_UNUSED(steps)
    clearStatusList();
}

void PVWidget::onUpdateButtons(bool enable)
{
    btnRefresh->setEnabled(enable);
    chkAdditionalStatus->setEnabled(enable);
    btnResetConfigChanged->setEnabled(enable && m_configChanged);
}

void PVWidget::onDeviceChanged(Device *device)
{
    if (m_device) {
        disconnect(m_device, &Device::deviceStatus, this, &PVWidget::appendDeviceStatus);
        disconnect(m_device, &Device::deviceError, this, &PVWidget::appendDeviceError);
    }
    m_device = device;
    if (!m_device)
        return;
    connect(m_device, &Device::deviceStatus, this, &PVWidget::appendDeviceStatus);
    connect(m_device, &Device::deviceError, this, &PVWidget::appendDeviceError);
    // The device keeps the option: an editor made again shows it as it is.
    const QSignalBlocker blocker(chkAdditionalStatus);
    chkAdditionalStatus->setChecked(m_device->m_readAdditionalStatusAlways);
}
