#ifndef FIELDSIM_SIMDEVICE_H
#define FIELDSIM_SIMDEVICE_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace fieldsim {

// What a device puts into its reply, before the line adds framing and faults.
struct Answer
{
    bool silent = false;     // the device does not answer at all
    quint8 responseCode = 0;
    quint8 deviceStatus = 0;
    QByteArray data;
};

// One simulated HART field device. Its whole state is the JSON object of the
// devices file; the universal and common-practice writes change it there, so
// a test can read back what the program wrote.
class SimDevice
{
public:
    explicit SimDevice(const QJsonObject &state = QJsonObject());

    const QJsonObject &state() const { return m_state; }
    void setState(const QJsonObject &state) { m_state = state; }
    void update(const QJsonObject &changes);

    QString name() const;
    int pollingAddress() const;
    QByteArray longAddress() const;
    QByteArray deviceId() const;
    int responsePreambles() const;

    // Whether the device answers this command 11, 21 or 73 sent to the
    // broadcast address.
    bool answersBroadcast(quint8 command, const QByteArray &data) const;
    // The behaviour keys of the device, of its "commands" entry for this
    // command and of the first "match" entry fitting the request data,
    // the more specific ones replacing the others.
    QJsonObject behaviour(quint8 command, const QByteArray &data) const;
    Answer answer(quint8 command, const QByteArray &data, const QJsonObject &behaviour);

private:
    bool builtInRead(quint8 command, const QByteArray &data, Answer &answer) const;
    bool builtInWrite(quint8 command, const QByteArray &data, Answer &answer);
    bool writeConfiguration(quint8 command, const QByteArray &data, Answer &answer);
    bool writeFactoryIdentity(const QByteArray &data, Answer &answer);
    void registerCommand(const QJsonObject &behaviour, const QByteArray &data, Answer &answer);
    bool busyWithSelfTest(quint8 command);
    void countChange();
    quint8 statusByte() const;

    QByteArray identity() const;
    QByteArray deviceVariableSlot(int code, bool withClassAndStatus) const;
    QByteArray deviceVariableInfo(int code) const;

    int integer(const char *key, int defaultValue) const;
    double number(const char *key, double defaultValue) const;
    QString text(const char *key) const;
    QByteArray bytes(const char *key, const QByteArray &defaultValue) const;
    void set(const char *key, const QJsonValue &value) { m_state.insert(QLatin1String(key), value); }

    QJsonArray variables() const;
    QJsonObject variable(int code) const;
    void setVariableField(int code, const char *key, const QJsonValue &value);
    QList<int> dynamicCodes() const;
    int pvUnit() const;
    double pvValue() const;
    double percentOfRange() const;
    double loopCurrent() const;

    QJsonObject m_state;
};

} // namespace fieldsim

#endif
