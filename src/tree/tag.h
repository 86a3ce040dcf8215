#ifndef TAG_H
#define TAG_H

#include "tree/serveritem.h"

#include <QDateTime>
#include <QMutex>
#include <QReadWriteLock>
#include <QStringList>
#include <QVariant>
#include <QWaitCondition>

class Device;

// One variable of a device: its type in the device's raw data and towards
// clients, an access type, the current value with its time stamp, an
// optional bit field, limits and value labels.
class Tag : public ServerItem
{
    Q_OBJECT

public:
    enum DeviceType {
        DeviceBit = 0,
        DeviceInt16 = 1,
        DeviceUInt16 = 2,
        DeviceInt32 = 3,
        DeviceUInt32 = 4,
        DeviceFloat32 = 5,
        DeviceFloat64 = 6
    };

    enum ServerType {
        ServerBool = 0,
        ServerInt16 = 1,
        ServerUInt16 = 2,
        ServerInt32 = 3,
        ServerUInt32 = 4,
        ServerFloat32 = 5,
        ServerFloat64 = 6
    };

    enum OpcAccessType {
        ReadOnly = 0,
        WriteOnly = 1,
        ReadWrite = 2
    };

    explicit Tag(Device *device);
    ~Tag() override;

    QString fullName() const override;
    QIcon icon() const override;
    bool load(const QVariantMap &record) override;
    QVariantMap save() const override;
    int type() const override;
    ServerItem *createChild() override;

    Device *device() const;
    void setDevice(Device *device);
    int processingTime() const;

    QVariant value() const;
    void setValue(const QVariant &value);
    QDateTime timestamp() const;
    void setTimeStamp(const QDateTime &time);
    void writeValueScheduled(const QVariant &value);
    QString valueFromValues() const;
    bool isValueNaN();
    bool isValueLimitsOut();

    quint32 address() const;

    QString configGroupID() const;
    QString configGroupName() const;
    bool isChannel() const;
    QList<Tag *> activeTags() const;
    QList<Tag *> tags() const;

    void setExtractBitFrom(int bit);
    void setExtractBitTo(int bit);

    static QString deviceTypeToString(DeviceType type);
    static QString serverTypeToString(ServerType type);
    static QString accessTypeToString(OpcAccessType type, bool shortForm);
    static DeviceType deviceTypeFromString(const QString &text);
    static ServerType serverTypeFromString(const QString &text);
    static OpcAccessType accessTypeFromString(const QString &text);
    static int deviceTypeLength(DeviceType type);

    QVariant read();
    bool write(const QVariant &value);

    // A thread that wants to wait for the tag's next read or write marks the
    // request with tagRequesting() and waits with waitTagRequested(); read()
    // and write() end the request and wake the waiters.
    void tagRequesting();
    void waitTagRequested();

    DeviceType m_deviceType;
    ServerType m_serverType;
    OpcAccessType m_accessType;
    QByteArray m_rawData;
    QString m_address;
    int m_exchangeDelay;
    QStringList m_modbusMessages;
    bool m_useBitExtraction;
    int m_extractBitFrom;
    int m_extractBitTo;
    int m_modbusMessagesLimit;
    QVariantList m_limits;
    QVariantMap m_values;
    QStringList m_configGroup;

public slots:
    void appendModbusMessage(const QString &line);

signals:
    void valueChanged(QVariant value);
    void writeRequest();
    void deleting(QObject *object);

private:
    quint64 rawWord() const;
    void finishRequest();

    QVariant m_currentValue;
    QDateTime m_timeStamp;
    mutable QReadWriteLock m_valueLock;
    mutable QReadWriteLock m_timeStampLock;
    QWaitCondition m_requestCondition;
    QMutex m_requestMutex;
    bool m_requestPending;
};

#endif // TAG_H
