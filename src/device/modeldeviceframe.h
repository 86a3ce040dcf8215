#ifndef MODELDEVICEFRAME_H
#define MODELDEVICEFRAME_H

#include "device/device.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What the instrument models of our own make share: the split between the
// generic HART commands and the device-specific ones, the byte layouts of the
// device-specific requests and answers, and the sequence of a device-specific
// read and write. Each model device keeps one frame with its command tables;
// the frame keeps no state of a device, it works on the device it is given.
class ModelDeviceFrame
{
public:
    // Commands up to this number are the generic device's.
    static constexpr int LastBaseCommand = 129;
    static constexpr int AccessCodeCommand = 170;
    static constexpr int ManufacturerSettingsCommand = 192;

    // One field of a request or an answer: a byte (the low 8 bits of the
    // value) or an IEEE-754 single with the most significant byte first.
    struct Field {
        enum Type { Byte, Float };
        Type type;
        const char *key;
    };

    struct ReadCommand {
        int command;
        const char *text;       // operation text, translated in the model's context
        const char *traceLabel; // null: the answer bytes are not traced
        QList<Field> answer;    // back to back from the first answer byte
    };

    enum WriteFlag { CompareEcho = 0x1, CountModify = 0x2 };

    struct WriteCommand {
        int command;
        const char *text; // null: the command has no operation text
        QList<Field> request;
        int flags;
        // The bytes that the answer of a write without an echo must hold;
        // bytes beyond them are ignored.
        int answerLength = 0;
    };

    // The data of one device-specific write and what its answer must satisfy.
    struct WriteRequest {
        QByteArray data;
        bool compareEcho = true;
        bool countModify = true;
        int answerLength = 0;
    };

    ModelDeviceFrame(const char *context, const QList<ReadCommand> &reads,
                     const QList<WriteCommand> &writes);

    // The access code goes out as a secret: masked in the log and trace, and
    // not kept when the device did not answer it.
    static QString secretRequestKey(int command);

    // The operation text of a command: the generic device's up to
    // LastBaseCommand, the model's above it (empty when it lists none).
    QString readFunContext(Device *device, int command) const;
    QString writeFunContext(Device *device, int command) const;
    // The parameter-map keys of a write command's request, split the same way.
    QStringList writeFunParameters(Device *device, int command) const;

    // A model's readDevice and writeDevice: commands up to LastBaseCommand
    // are the generic device's, the others go through the model's own byte
    // layouts (its decodeReadAnswer, writeRequest and handleWriteAnswer).
    template <class Model>
    static bool readDevice(Model *device, int command);
    template <class Model>
    static bool writeDevice(Model *device, int command);

    // What the answer of a read must hold: the generic device's judgement up
    // to LastBaseCommand, all fields of a listed command above it (bytes
    // beyond them are ignored); a command the model does not list is not
    // decoded. Empty when the answer is accepted.
    QString readAnswerFault(const Device *device, int command, const QByteArray &answer) const;
    // The same for a write: the echo of its request, or the bytes its answer
    // handling takes.
    static QString writeAnswerFault(int command, const WriteRequest &request, const QByteArray &answer);

    // Stores the answer of a listed read command into the device's parameter
    // map; false for a command the model does not list, and for an answer
    // that does not hold all of the command's fields (nothing is stored).
    bool decodeReadAnswer(Device *device, int command, const QByteArray &answer) const;
    // The request of a write command built from the device's parameter map;
    // a command the model does not list goes out empty with both checks.
    WriteRequest writeRequest(Device *device, int command) const;

    // Byte `index` of an answer, 0 beyond its end.
    static int answerByte(const QByteArray &answer, int index);
    // A field is stored only when the answer holds all of its bytes.
    static void storeByte(Device *device, const QString &key, const QByteArray &answer, int offset);
    static bool storeFloat(Device *device, const QString &key, const QByteArray &answer, int offset);
    // Whether the answer of a listed write holds the bytes its handling
    // takes; otherwise the operation fails with the device's "too short"
    // error.
    bool writeAnswerHolds(Device *device, int command, const QByteArray &answer) const;

    // The transaction sequences of a device-specific read and write; the
    // transaction judges the answer (readAnswerFault, writeAnswerFault)
    // before it reports its outcome. The answer of the access-code command
    // replaces the code that was sent (the device alone judges it); other
    // answers without an echo go to handleAnswer, whose false fails the
    // write.
    static bool read(Device *device, int command,
                     const std::function<bool(const QByteArray &)> &decode);
    static bool write(Device *device, int command, const WriteRequest &request,
                      const std::function<bool(const QByteArray &)> &handleAnswer);

private:
    // The field named by secretKey is encoded without a trace of its bytes.
    static QByteArray encodeFields(Device *device, const QList<Field> &fields,
                                   const QString &secretKey);
    static int fieldsLength(const QList<Field> &fields);
    static void decodeFields(Device *device, const QList<Field> &fields, const QByteArray &answer);

    const ReadCommand *findRead(int command) const;
    const WriteCommand *findWrite(int command) const;
    QString translated(const char *text) const;

    const char *m_context;
    QList<ReadCommand> m_reads;
    QList<WriteCommand> m_writes;
};

template <class Model>
bool ModelDeviceFrame::readDevice(Model *device, int command)
{
    if (command <= LastBaseCommand)
        return device->Device::readDevice(command);
    return read(device, command, [device, command](const QByteArray &answer) {
        return device->decodeReadAnswer(command, answer);
    });
}

template <class Model>
bool ModelDeviceFrame::writeDevice(Model *device, int command)
{
    if (command <= LastBaseCommand)
        return device->Device::writeDevice(command);
    return write(device, command, device->writeRequest(command),
                 [device, command](const QByteArray &answer) {
                     return device->handleWriteAnswer(command, answer);
                 });
}

#endif // MODELDEVICEFRAME_H
