/*
 * Runs a device model's commands from two tables, one of reads and one of writes, whose rows list
 * the fields of a request or an answer in byte order. A read goes through read(), which hands the
 * device a check of the answer's length and then calls the caller's decoder; decodeReadAnswer()
 * stores the fields by their keys. A write starts with writeRequest(), which encodes the device's
 * stored values, and write() then sends that request and handles the echo or answer. Values live
 * in the device's info, not here, and texts and read checks for commands up to LastBaseCommand are
 * left to Device.
 */
#include "device/modeldeviceframe.h"

#include "core/debugqt.h"
#include "device/device.h"
#include "tree/port.h"
#include "core/utils.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace {

const char AccessCodeKey[] = "adjust_code";
const char ManufacturerSettingsKey[] = "manufacturer_settings";

// The port's converter traces the bytes it makes; a secret must not reach
// the trace.
QByteArray untracedFloat(float value)
{
    quint32 bits;
    // Copying the bits avoids reading the float through a pointer of another type. The bytes come
    // out high byte first: 1.0 gives 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(sizeof bits, '\0');
    qToBigEndian(bits, bytes.data());
    return bytes;
}

int fieldSize(ModelDeviceFrame::Field::Type type)
{
    // Every type but Float counts as one byte, as it does in encodeFields() and decodeFields(); a
    // new type has to be added in all three.
    return type == ModelDeviceFrame::Field::Float ? 4 : 1;
}

} // namespace

ModelDeviceFrame::ModelDeviceFrame(const char *context, const QList<ReadCommand> &reads,
                                   const QList<WriteCommand> &writes)
    : m_context(context),
      m_reads(reads),
      m_writes(writes)
{
}

QString ModelDeviceFrame::secretRequestKey(int command)
{
    // With the empty key encodeFields() finds no named field to treat as secret.
    return command == AccessCodeCommand ? QLatin1String(AccessCodeKey) : QString();
}

QString ModelDeviceFrame::readFunContext(Device *device, int command) const
{
    // The qualified call skips any override, so an override in the device that forwards to this
    // frame is not entered again.
    if (command <= LastBaseCommand)
        return device->Device::readFunContext(command);
    const ReadCommand *read = findRead(command);
    return read ? translated(read->text) : QString();
}

QString ModelDeviceFrame::writeFunContext(Device *device, int command) const
{
    if (command <= LastBaseCommand)
        return device->Device::writeFunContext(command);
    const WriteCommand *write = findWrite(command);
    return write ? translated(write->text) : QString();
}

QStringList ModelDeviceFrame::writeFunParameters(Device *device, int command) const
{
    if (command <= LastBaseCommand)
        return device->Device::writeFunParameters(command);
    QStringList keys;
    if (const WriteCommand *write = findWrite(command)) {
        for (const Field &field : write->request)
            keys.append(QLatin1String(field.key));
    }
    return keys;
}

QString ModelDeviceFrame::readAnswerFault(const Device *device, int command,
                                          const QByteArray &answer) const
{
    if (command <= LastBaseCommand)
        return device->Device::readAnswerFault(command, answer);
    const ReadCommand *read = findRead(command);
    if (!read)
        return Device::undecodedAnswerText(command);
    // Only a minimum is asked for: a float and a byte need 5 bytes, so 4 are a fault, while 6 pass
    // and decodeFields() leaves the sixth unread.
    const bool holds = answer.size() >= fieldsLength(read->answer);
    return holds ? QString() : Device::shortAnswerText(command, answer.size());
}

QString ModelDeviceFrame::writeAnswerFault(int command, const WriteRequest &request,
                                           const QByteArray &answer)
{
    // An echo must equal the request's data in length and in every byte; another answer only has
    // to reach the length given in the table.
    if (request.compareEcho)
        return answer == request.data ? QString() : Device::echoMismatchText();
    return answer.size() < request.answerLength ? Device::shortAnswerText(command, answer.size())
                                                : QString();
}

bool ModelDeviceFrame::decodeReadAnswer(Device *device, int command,
                                        const QByteArray &answer) const
{
    const ReadCommand *read = findRead(command);
    if (!read)
        return false;
    if (read->traceLabel) {
        DQ_CINFO(m_context) << read->traceLabel << byteBufferToString(answer);
    }
    // Checked before anything is stored, so that a short answer to a table command does not leave
    // some values new and others old.
    const QString fault = readAnswerFault(device, command, answer);
    if (!fault.isEmpty())
        return device->rejectAnswer(fault);
    decodeFields(device, read->answer, answer);
    return true;
}

ModelDeviceFrame::WriteRequest ModelDeviceFrame::writeRequest(Device *device, int command) const
{
    WriteRequest request;
    const WriteCommand *write = findWrite(command);
    if (!write)
        return request;
    request.data = encodeFields(device, write->request, secretRequestKey(command));
    request.compareEcho = write->flags & CompareEcho;
    // Replaced below for ManufacturerSettingsCommand: a stored 1 is not counted, any other value
    // is, including one that is no number and so converts to 0.
    request.countModify = write->flags & CountModify;
    request.answerLength = write->answerLength;
    // Saving the present settings as the manufacturer's is no change of the
    // configuration; restoring them is.
    if (command == ManufacturerSettingsCommand)
        request.countModify = device->getDeviceInfo(QLatin1String(ManufacturerSettingsKey)).toInt() != 1;
    return request;
}

QByteArray ModelDeviceFrame::encodeFields(Device *device, const QList<Field> &fields,
                                          const QString &secretKey)
{
    QByteArray data;
    for (const Field &field : fields) {
        const QString key = QLatin1String(field.key);
        // This case must come before the general one for floats, or the access code would pass
        // through the port's converter and into its trace.
        if (field.type == Field::Float && key == secretKey)
            data.append(untracedFloat(device->getDeviceInfoFloat(key)));
        else if (field.type == Field::Float)
            data.append(device->port()->getBufferFromFloat(device->getDeviceInfoFloat(key)));
        else
            data.append(char(device->getDeviceInfoByte(key)));
    }
    return data;
}

int ModelDeviceFrame::fieldsLength(const QList<Field> &fields)
{
    int length = 0;
    for (const Field &field : fields)
        length += fieldSize(field.type);
    return length;
}

void ModelDeviceFrame::decodeFields(Device *device, const QList<Field> &fields,
                                    const QByteArray &answer)
{
    // The fields lie back to back: a float, a byte and a float start at 0, 4 and 5.
    int offset = 0;
    for (const Field &field : fields) {
        const QString key = QLatin1String(field.key);
        if (field.type == Field::Float)
            storeFloat(device, key, answer, offset);
        else
            storeByte(device, key, answer, offset);
        offset += fieldSize(field.type);
    }
}

int ModelDeviceFrame::answerByte(const QByteArray &answer, int index)
{
    // The cast to quint8 makes a byte FF 255 instead of -1. The 0 for an index outside the answer
    // looks like a real 0, so storeByte() tests the range itself first.
    return index >= 0 && index < answer.size() ? int(quint8(answer.at(index))) : 0;
}

void ModelDeviceFrame::storeByte(Device *device, const QString &key, const QByteArray &answer,
                                 int offset)
{
    if (offset >= 0 && offset < answer.size())
        device->setDeviceInfo(key, answerByte(answer, offset));
}

bool ModelDeviceFrame::storeFloat(Device *device, const QString &key, const QByteArray &answer,
                                  int offset)
{
    // In an answer of 8 bytes, offset 4 is the last that fits. When the float does not fit, the
    // value stored under the key stays as it was.
    if (offset < 0 || offset + 4 > answer.size())
        return false;
    device->setDeviceInfo(key, device->port()->getFloatFromBufferByOffset(answer, offset));
    return true;
}

bool ModelDeviceFrame::writeAnswerHolds(Device *device, int command, const QByteArray &answer) const
{
    const WriteCommand *write = findWrite(command);
    // A command without a row passes, as there is no length to hold it to.
    if (!write || answer.size() >= write->answerLength)
        return true;
    return device->rejectAnswer(Device::shortAnswerText(command, answer.size()));
}

bool ModelDeviceFrame::read(Device *device, int command,
                            const std::function<bool(const QByteArray &)> &decode)
{
    const QString text = device->readFunContext(command);
    QByteArray answer;
    const auto check = [device, command](const QByteArray &received) {
        return device->readAnswerFault(command, received);
    };
    if (device->read(text, command, answer, check) != ServerItem::Success)
        return false;
    device->checkAdditionalStatus(true, true);
    // The decoder runs only after a successful exchange; if it returns false,
    // rejectUndecodedAnswer() gives the result.
    return decode(answer) || device->rejectUndecodedAnswer(command);
}

bool ModelDeviceFrame::write(Device *device, int command, const WriteRequest &request,
                             const std::function<bool(const QByteArray &)> &handleAnswer)
{
    const QString text = device->writeFunContext(command);
    // The check compares the echo with request.data, so the device gets a copy and cannot alter
    // what the echo is held against.
    QByteArray data = request.data;
    QByteArray answer;
    const auto check = [command, &request](const QByteArray &received) {
        return writeAnswerFault(command, request, received);
    };
    if (device->write(text, command, data, answer, check) != ServerItem::Success)
        return false;

    // Without an echo the answer carries data. That of AccessCodeCommand is stored as received and
    // never reaches handleAnswer; for other commands a false from handleAnswer ends the write
    // before the additional status is checked.
    if (!request.compareEcho) {
        if (command == AccessCodeCommand)
            device->setDeviceInfo(QLatin1String(AccessCodeKey), answer);
        else if (!handleAnswer(answer))
            return false;
        device->checkAdditionalStatus(true, true);
        return true;
    }
    // Only requests with an echo get here, so countModify has no effect on the others.
    if (request.countModify)
        device->incrementModifyCount();
    device->checkAdditionalStatus(true, true);
    return true;
}

const ModelDeviceFrame::ReadCommand *ModelDeviceFrame::findRead(int command) const
{
    // The first row with the command wins. The pointer leads into the table, and callers must test
    // it for null.
    for (const ReadCommand &read : m_reads) {
        if (read.command == command)
            return &read;
    }
    return nullptr;
}

const ModelDeviceFrame::WriteCommand *ModelDeviceFrame::findWrite(int command) const
{
    for (const WriteCommand &write : m_writes) {
        if (write.command == command)
            return &write;
    }
    return nullptr;
}

QString ModelDeviceFrame::translated(const char *text) const
{
    if (!text || !*text)
        return QString();
    return QCoreApplication::translate(m_context, text);
}
