#include "editor/commandwidget.h"

#include "core/debugqt.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/devicewidget.h"
#include "editor/replyparser.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QEvent>
#include <QSignalBlocker>

namespace {

// Numbers from 240 on belong to no model's list; they are sent as custom.
constexpr int LastListedCommand = 239;
constexpr int CustomEntry = -1;
constexpr int EntryKindRole = Qt::UserRole + 1;
constexpr int FloatSize = 4;

const char CustomCommandTitle[] = "### custom command ### ";

QString exponentText(const QWidget *field, double value)
{
    return localeNumber(field->locale(), value, 'E', 6);
}

} // namespace

CommandWidget::CommandWidget(QWidget *parent)
    : QWidget(parent)
    , m_cmdOffset(0)
    , m_cmdBytes(0)
    , m_lastCmdOffset(0)
    , m_lastCmdBytes(0)
    , m_customCommand(false)
    , m_entryCommand(CustomEntry)
    , m_entryKind(ReadEntry)
    , m_sending(false)
    , m_sendEnabled(false)
{
    setupUi(this);
    txtStatus->clear();
    onUpdateButtons(false);
    m_madeContent = content();
}

CommandWidget::~CommandWidget() = default;

void CommandWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        for (QLabel *label : { lbCmdOffset, lbCmdBytes, lbLen, lbRespOffset, lbRespBytes, lbMaskError })
            label->clear();
        txtAscii->clear();
        loadCommandsContext();
    }
    QWidget::changeEvent(event);
}

void CommandWidget::onDeviceChanged(Device *device)
{
    m_device = device;
    loadCommandsContext();
    m_madeContent = content();
}

bool CommandWidget::isIdle() const
{
    return !m_sending && content() == m_madeContent;
}

// Whatever the page shows that the user typed, chose or received, in a
// fixed order.
QVariantList CommandWidget::content() const
{
    return { spnCommandNumber->value(), cmbCmdContext->currentIndex(), m_commandBuffer, txtByte->text(),
             dspnFloat->value(), txtInt->text(), spnIntSize->value(), txtAscii->text(), m_answerBuffer,
             txtStatus->text(), spnOffsetFloat->value(), dspnValue->value(), spnOffsetInt->value(),
             spnSize->value(), txtIntValue->text(), spnOffsetText->value(), spnLen->value(),
             txtUnpack->text(), txtMask->text(), txtResult->text() };
}

void CommandWidget::onUpdateButtons(bool enabled)
{
    m_sendEnabled = enabled;
    btnSendCustomCmd->setEnabled(enabled && !m_sending);
}

void CommandWidget::onResetWidget()
{
}

// ----------------------------------------------------------- command list

// Every operation the device's model knows, as a read or a write, and the
// custom entry last; the first entry is then chosen.
void CommandWidget::loadCommandsContext()
{
    if (!m_device)
        return;
    {
        const QSignalBlocker blocker(cmbCmdContext);
        cmbCmdContext->clear();
        for (int command = 0; command <= LastListedCommand; ++command) {
            const QString text = m_device->readFunContext(command);
            if (!text.isEmpty())
                addEntry(QStringLiteral("%1. %2 %3").arg(QString::number(command), tr("reading"), text), command,
                         ReadEntry);
        }
        const QString get = tr("get");
        for (int command = 1; command <= LastListedCommand; ++command) {
            const QString text = m_device->writeFunContext(command);
            if (text.isEmpty())
                continue;
            // An operation that only fetches data says so itself.
            const QString entry = text.contains(get)
                    ? QStringLiteral("%1. %2").arg(QString::number(command), text)
                    : QStringLiteral("%1. %2 %3").arg(QString::number(command), tr("writing"), text);
            addEntry(entry, command, WriteEntry);
        }
        cmbCmdContext->addItem(QStringLiteral("xxx. %1... ").arg(tr("custom")), CustomEntry);
        cmbCmdContext->setCurrentIndex(0);
    }
    on_cmbCmdContext_currentIndexChanged(0);
}

void CommandWidget::addEntry(const QString &text, int command, EntryKind kind)
{
    cmbCmdContext->addItem(text, command);
    cmbCmdContext->setItemData(cmbCmdContext->count() - 1, kind, EntryKindRole);
}

// An entry only fills in the number: the number field is what is sent.
void CommandWidget::on_cmbCmdContext_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const int command = cmbCmdContext->itemData(index).toInt();
    if (command == CustomEntry) {
        m_customCommand = true;
        return;
    }
    m_customCommand = false;
    m_entryCommand = command;
    m_entryKind = EntryKind(cmbCmdContext->itemData(index, EntryKindRole).toInt());
    spnCommandNumber->setValue(command);
}

// ---------------------------------------------------------------- sending

// The exchange holds the port's transaction lock, and the window runs its
// events while it logs: it counts as a running operation, so the user's
// input waits for its end as for any other.
void CommandWidget::on_btnSendCustomCmd_clicked()
{
    if (!m_device || m_sending)
        return;
    const QPointer<CommandWidget> self(this);
    m_sending = true;
    btnSendCustomCmd->setEnabled(false);
    m_answerBuffer.clear();
    txtAnswer->clear();
    txtStatus->clear();
    {
        const DeviceWidget::ExchangeGuard guard;
        const int result = sendCommand(spnCommandNumber->value());
        if (!self)
            return;
        DQ_INFO << "result:" << result;
    }
    txtAnswer->setText(byteBufferToString(m_answerBuffer));
    // The device's own status: the port's may be of another device's poll.
    if (m_device)
        txtStatus->setText(byteBufferToString(m_device->statusBytes()));
    m_sending = false;
    btnSendCustomCmd->setEnabled(m_sendEnabled);
}

// The list entry chosen for this number decides between its read and its
// write; a number typed in sends the model's read, else its write; a custom
// or unknown command writes the buffer, or reads when the buffer is empty.
int CommandWidget::sendCommand(int command)
{
    QByteArray request = m_commandBuffer;
    if (!m_customCommand) {
        const QString readText = m_device->readFunContext(command);
        const QString writeText = m_device->writeFunContext(command);
        const bool writeChosen = command == m_entryCommand && m_entryKind == WriteEntry && !writeText.isEmpty();
        if (!readText.isEmpty() && !writeChosen)
            return m_device->read(readText, command, m_answerBuffer);
        if (!writeText.isEmpty())
            return m_device->write(writeText, command, request, m_answerBuffer);
    }
    const QString title = QLatin1String(CustomCommandTitle);
    if (request.isEmpty())
        return m_device->read(title, command, m_answerBuffer);
    return m_device->write(title, command, request, m_answerBuffer);
}

// ---------------------------------------------------------- request buffer

void CommandWidget::updateBuffer()
{
    txtCmd->setText(byteBufferToString(m_commandBuffer).toUpper());
    lbLen->setText(QString::number(m_commandBuffer.size()));
    m_cmdOffset = 0;
    m_cmdBytes = 0;
    m_lastCmdOffset = 0;
    m_lastCmdBytes = 0;
}

// The bytes selected last in the request field are the edit position.
void CommandWidget::editBuffer(CommandBuffer::Edit edit, const QByteArray &bytes)
{
    CommandBuffer::apply(m_commandBuffer, edit, { m_lastCmdOffset, m_lastCmdBytes }, bytes);
    updateBuffer();
}

void CommandWidget::on_btnPlus_clicked()
{
    editBuffer(CommandBuffer::Edit::Plus);
}

void CommandWidget::on_btnMinus_clicked()
{
    editBuffer(CommandBuffer::Edit::Minus);
}

void CommandWidget::on_btnAddByte_clicked()
{
    if (refusesFraction(txtByte, tr("Byte value")))
        return;
    editBuffer(CommandBuffer::Edit::Byte, QByteArray(1, char(txtByte->intValue() & 0xFF)));
}

void CommandWidget::on_btnAddFloat_clicked()
{
    editBuffer(CommandBuffer::Edit::Float, Port::getBufferFromFloat(float(dspnFloat->value())));
}

void CommandWidget::on_btnAddInt_clicked()
{
    const int size = spnIntSize->value();
    if (!CommandBuffer::accepts(CommandBuffer::Edit::Int, int(m_commandBuffer.size()), size)) {
        updateBuffer();
        return;
    }
    if (refusesFraction(txtInt, tr("Int value")))
        return;
    editBuffer(CommandBuffer::Edit::Int, Port::getBufferFromInt(txtInt->intValue(), size));
}

// A fraction, typed with either decimal separator, would be cut without a
// word: the user is asked for an integer, and the position stays for the
// next try.
bool CommandWidget::refusesFraction(const UniBaseInput *field, const QString &title)
{
    if (!field->isFraction())
        return false;
    UserDialogs::instance()->warning(this, title, tr("You must enter an integer value!"), QMessageBox::Cancel);
    return true;
}

void CommandWidget::on_btnAddText_clicked()
{
    editBuffer(CommandBuffer::Edit::PackedText, CommandBuffer::packedText(txtAscii->text()));
}

void CommandWidget::on_btnAddLatin1Text_clicked()
{
    editBuffer(CommandBuffer::Edit::Latin1Text, CommandBuffer::latin1Text(txtAscii->text()));
}

void CommandWidget::on_btnClearBuffer_clicked()
{
    editBuffer(CommandBuffer::Edit::Clear);
}

// A line edit drops its selection when it loses the focus, as it does when
// an edit button is pressed: the selection that was lost then is the one
// the edit works on.
void CommandWidget::on_txtCmd_selectionChanged()
{
    const QString selected = txtCmd->selectedText();
    if (selected.isEmpty()) {
        m_lastCmdOffset = m_cmdOffset;
        m_lastCmdBytes = m_cmdBytes;
    }
    const CommandBuffer::Selection selection = CommandBuffer::selectionOf(txtCmd->selectionStart(), selected);
    m_cmdOffset = selection.offset;
    m_cmdBytes = selection.bytes;
    lbCmdOffset->setText(QString::number(m_cmdOffset));
    lbCmdBytes->setText(QString::number(m_cmdBytes));
}

void CommandWidget::on_txtAnswer_selectionChanged()
{
    const CommandBuffer::Selection selection =
            CommandBuffer::selectionOf(txtAnswer->selectionStart(), txtAnswer->selectedText());
    lbRespOffset->setText(QString::number(selection.offset));
    lbRespBytes->setText(QString::number(selection.bytes));
}

// ------------------------------------------------------------ reply fields

void CommandWidget::on_btnGetFloat_clicked()
{
    const int offset = spnOffsetFloat->value();
    const std::optional<float> value = ReplyParser::floatAt(m_answerBuffer, offset);
    if (!value) {
        reportPastTheEnd(offset, FloatSize);
        return;
    }
    dspnValue->setValue(*value);
    // The spin box rounds; the exponent form shows the value itself.
    txtFloatE->setText(exponentText(txtFloatE, *value));
}

void CommandWidget::on_dspnValue_valueChanged(double value)
{
    txtFloatE->setText(exponentText(txtFloatE, value));
}

void CommandWidget::on_btnGetInt_clicked()
{
    const int offset = spnOffsetInt->value();
    const int size = spnSize->value();
    const std::optional<qint64> value = ReplyParser::intAt(m_answerBuffer, offset, size);
    if (!value) {
        reportPastTheEnd(offset, size);
        return;
    }
    txtIntValue->setIntValue(int(*value));
}

void CommandWidget::on_btnGetText_clicked()
{
    const int offset = spnOffsetText->value();
    const int length = spnLen->value();
    const std::optional<QString> text = ReplyParser::textAt(m_answerBuffer, offset, length);
    if (!text) {
        reportPastTheEnd(offset, length);
        return;
    }
    txtUnpack->setText(*text);
}

void CommandWidget::reportPastTheEnd(int offset, int size)
{
    UserDialogs::instance()->warning(
            this, tr("Command response"),
            tr("The response holds %n bytes: ", nullptr, int(m_answerBuffer.size()))
                    + tr("there are no %n bytes at offset %1.", nullptr, size).arg(offset));
}

// ------------------------------------------------------------ mask parsing

void CommandWidget::on_btnParsing_clicked()
{
    const ReplyParser::MaskResult result =
            ReplyParser::parseMask(txtMask->text(), m_answerBuffer, txtResult->locale());
    txtResult->setText(result.text);
    QString error;
    switch (result.error) {
    case ReplyParser::MaskError::None:
        break;
    case ReplyParser::MaskError::InvalidTypeChar:
        error = tr("Invalid type char");
        break;
    case ReplyParser::MaskError::InvalidLengthChar:
        error = tr("Invalid length char");
        break;
    case ReplyParser::MaskError::InvalidTextLength:
        error = tr("Invalid text length");
        break;
    case ReplyParser::MaskError::PastTheEnd:
        error = tr("Field past the end of the response");
        break;
    }
    lbMaskError->setText(error);
    setMaskFieldColor(!error.isEmpty());
}

void CommandWidget::setMaskFieldColor(bool error)
{
    QPalette palette = txtMask->palette();
    palette.setColor(QPalette::All, QPalette::Text, error ? Qt::red : Qt::black);
    txtMask->setPalette(palette);
}
