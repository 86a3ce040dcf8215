#ifndef MODELDEVICETEST_H
#define MODELDEVICETEST_H

// Shared pieces of the model device tests: a port with one device on it, a
// simulated instrument on its line, the check of the parameter map after an
// answer was decoded, and the checks that every model runs over rows of its
// own (ModelDeviceTest).

#include "core/debugqt.h"
#include "device/device.h"
#include "fieldsim.h"
#include "device/modeldeviceframe.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A value that no answer produces, put under every key a decoder may write.
inline QVariant untouched()
{
    return QStringLiteral("untouched");
}

class DeviceFixture
{
public:
    DeviceFixture()
        : m_server(std::make_unique<Server>(nullptr)),
          m_port(m_server->addPort(QStringLiteral("port"), -1))
    {
    }

    template<class Model>
    Model *add(const QString &templateName)
    {
        return qobject_cast<Model *>(m_port->addDevice(QStringLiteral("device"), templateName, -1));
    }

    Port *port() const { return m_port; }

private:
    std::unique_ptr<Server> m_server;
    Port *m_port;
};

inline void setValues(Device *device, const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        device->setDeviceInfo(it.key(), it.value());
}

inline void markUntouched(Device *device, const QStringList &keys)
{
    for (const QString &key : keys)
        device->setDeviceInfo(key, untouched());
}

// Every key of `keys` holds its `stored` value with the same type (an int
// stays an int, a float a single-precision float) or is still untouched.
inline void verifyStored(Device *device, const QStringList &keys, const QVariantMap &stored)
{
    for (const QString &key : keys) {
        const QVariant actual = device->getDeviceInfo(key);
        const QVariant expected = stored.value(key, untouched());
        QVERIFY2(actual.typeId() == expected.typeId() && actual == expected,
                 qPrintable(QStringLiteral("%1: %2 (%3), expected %4 (%5)")
                                .arg(key, actual.toString(), QLatin1String(actual.typeName()),
                                     expected.toString(), QLatin1String(expected.typeName()))));
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(keys.contains(it.key()), qPrintable(it.key()));
}

// One simulated instrument at polling address 0 on the device's port; the
// device has identified it, so its requests carry the long address. The
// device-specific commands answer as `commands` says, keyed by number:
// {"data": hex} for a canned answer, {"echo": true} to repeat the request.
class SimulatedLine
{
public:
    using Frame = fieldsim::Request;

    // Empty on success, else what went wrong.
    QString start(Device *device, const QJsonObject &commands, const QJsonObject &deviceKeys = {})
    {
        QJsonObject simulated = deviceKeys;
        simulated.insert("polling_address", 0);
        simulated.insert("commands", commands);
        m_sim.setQuiet(true);
        const QJsonObject config { { "pacing", false }, { "devices", QJsonArray { simulated } } };
        if (!m_sim.start(config))
            return m_sim.errorString();
        if (!device->port()->setSerialName(m_sim.slavePath()))
            return QStringLiteral("serial name %1 refused").arg(m_sim.slavePath());
        if (!device->checkHartDevice(QString(), QString(), false))
            return device->errorText();
        // Only the exchanges under test count.
        m_sim.clearRequests();
        return QString();
    }

    FieldSim &sim() { return m_sim; }

    // The requests the instrument received, decoded from their frames.
    QList<Frame> frames() const
    {
        return m_sim.requestFrames();
    }

    QList<int> commands() const
    {
        QList<int> numbers;
        for (const Frame &frame : frames())
            numbers.append(frame.command);
        return numbers;
    }

private:
    FieldSim m_sim;
};

// How a row of an exchange table wants the instrument to answer.
inline QJsonObject reply(const QString &dataOrEcho)
{
    if (dataOrEcho == QLatin1String("echo"))
        return QJsonObject { { "echo", true } };
    return QJsonObject { { "data", dataOrEcho } };
}

// The checks that every model device test runs, each over the rows that the
// model's own test gives in the matching `_data` function:
// - readAnswer: answer bytes into the parameter map;
// - writeRequest: the map into request bytes, with the echo and modify-count
//   flags;
// - writeAnswer: the answer handling of a write without an echo;
// - operationTexts: the texts on both sides of the split at 129;
// - construction: a device of a template, before the port renames it;
// - exchange: one command against a simulated instrument.
// The checks of the parameter map watch every key that the model's decoders
// may write: a key a row does not expect must stay untouched.
class ModelDeviceTestBase : public QObject
{
    Q_OBJECT

protected:
    ModelDeviceTestBase(const QMetaObject &model, const QString &templateName,
                        const QString &namePattern, const QStringList &decodedKeys)
        : m_model(model),
          m_templateName(templateName),
          m_namePattern(namePattern),
          m_decodedKeys(decodedKeys)
    {
    }

    Device *device() const { return m_device; }

    static void addReadAnswerColumns()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QVariantMap>("stored");
    }

    static void addWriteRequestColumns()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("compareEcho");
        QTest::addColumn<bool>("countModify");
    }

    static void addWriteAnswerColumns()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QVariantMap>("stored");
    }

    static void addOperationTextColumns()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("text");
    }

    static void addConstructionColumns()
    {
        QTest::addColumn<QString>("templateName");
    }

    // One read or write with the request it must send, the keys it must
    // store, the change of the modify count and the header line of the log.
    static void addExchangeColumns()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("command");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("modified");
        QTest::addColumn<QString>("header");
    }

    // The model's own byte layouts, which only its class knows.
    virtual bool decodeAnswer(int command, const QByteArray &answer) = 0;
    virtual ModelDeviceFrame::WriteRequest buildRequest(int command) = 0;
    virtual void handleAnswer(int command, const QByteArray &answer) = 0;

private slots:
    void initTestCase()
    {
        DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    }

    void init()
    {
        m_fixture = std::make_unique<DeviceFixture>();
        m_device = m_fixture->port()->addDevice(QStringLiteral("device"), m_templateName, -1);
        QVERIFY(m_device);
        QCOMPARE(m_device->metaObject()->className(), m_model.className());
    }

    void cleanup()
    {
        m_fixture.reset();
        m_device = nullptr;
    }

    void readAnswer()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, answer);
        QFETCH(bool, decoded);
        QFETCH(QVariantMap, stored);

        markUntouched(m_device, m_decodedKeys);
        QCOMPARE(decodeAnswer(command, answer), decoded);
        verifyStored(m_device, m_decodedKeys, stored);
    }

    void writeRequest()
    {
        QFETCH(int, command);
        QFETCH(QVariantMap, values);
        QFETCH(QByteArray, request);
        QFETCH(bool, compareEcho);
        QFETCH(bool, countModify);

        setValues(m_device, values);
        const ModelDeviceFrame::WriteRequest built = buildRequest(command);
        QCOMPARE(built.data.toHex(' '), request.toHex(' '));
        QCOMPARE(built.compareEcho, compareEcho);
        QCOMPARE(built.countModify, countModify);
    }

    void writeAnswer()
    {
        QFETCH(int, command);
        QFETCH(QVariantMap, values);
        QFETCH(QByteArray, answer);
        QFETCH(QVariantMap, stored);

        markUntouched(m_device, m_decodedKeys);
        setValues(m_device, values);
        handleAnswer(command, answer);
        verifyStored(m_device, m_decodedKeys, stored);
    }

    void operationTexts()
    {
        QFETCH(bool, read);
        QFETCH(int, command);
        QFETCH(QString, text);

        QCOMPARE(read ? m_device->readFunContext(command) : m_device->writeFunContext(command),
                 text);
    }

    // The factory's device carries the model's first name and the initial
    // values of a device once more; destroying it announces the end of its
    // tags from the model and from the generic device.
    void construction()
    {
        QFETCH(QString, templateName);

        Port *port = m_fixture->port();
        port->setProperty("priority", 7);
        const int deviceCounter = port->m_nameCounters.value("Device%1");
        const int modelCounter = port->m_nameCounters.value(m_namePattern);

        std::unique_ptr<Device> created(port->createDevice(templateName));
        QVERIFY(created);
        QCOMPARE(created->metaObject()->className(), m_model.className());
        QCOMPARE(created->m_name, ServerItem::validName(m_namePattern.arg(modelCounter + 1)));
        QCOMPARE(port->m_nameCounters.value("Device%1"), deviceCounter + 1);
        QCOMPARE(created->pollingPeriod(), 1000);
        QCOMPARE(created->property("priority").toInt(), 7);
        QCOMPARE(created->m_tagState, 1);

        QSignalSpy deleting(created.get(), &Device::tagsDeleting);
        created.reset();
        QCOMPARE(deleting.count(), 2);
    }

    void exchange()
    {
        QFETCH(bool, write);
        QFETCH(int, command);
        QFETCH(QVariantMap, values);
        QFETCH(QString, answer);
        QFETCH(QByteArray, request);
        QFETCH(QVariantMap, stored);
        QFETCH(int, modified);
        QFETCH(QString, header);

        SimulatedLine line;
        const QString started = line.start(m_device, { { QString::number(command), reply(answer) } });
        QVERIFY2(started.isEmpty(), qPrintable(started));
        setValues(m_device, values);
        m_device->setDeviceInfo("modify_count", 5);
        QSignalSpy log(m_device, &Device::modbusMessage);

        QVERIFY(write ? m_device->writeDevice(command) : m_device->readDevice(command));
        QCOMPARE(line.frames().size(), 1);
        QCOMPARE(line.frames().first().command, command);
        QCOMPARE(line.frames().first().data.toHex(' '), request.toHex(' '));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QVariant actual = m_device->getDeviceInfo(it.key());
            QVERIFY2(actual.typeId() == it.value().typeId() && actual == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") + actual.toString()));
        }
        QCOMPARE(m_device->getDeviceInfo("modify_count").toInt(), 5 + modified);
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.first().at(1).toString(), header);
    }

private:
    const QMetaObject &m_model;
    const QString m_templateName;
    const QString m_namePattern;
    const QStringList m_decodedKeys;
    std::unique_ptr<DeviceFixture> m_fixture;
    Device *m_device = nullptr;
};

// The checks of ModelDeviceTestBase for the model class `Model`, created
// from the template `templateName` and named from `namePattern`.
template<class Model>
class ModelDeviceTest : public ModelDeviceTestBase
{
protected:
    ModelDeviceTest(const QString &templateName, const QString &namePattern,
                    const QStringList &decodedKeys)
        : ModelDeviceTestBase(Model::staticMetaObject, templateName, namePattern, decodedKeys)
    {
    }

    Model *device() const { return static_cast<Model *>(ModelDeviceTestBase::device()); }

    bool decodeAnswer(int command, const QByteArray &answer) override
    {
        return device()->decodeReadAnswer(command, answer);
    }

    ModelDeviceFrame::WriteRequest buildRequest(int command) override
    {
        return device()->writeRequest(command);
    }

    void handleAnswer(int command, const QByteArray &answer) override
    {
        device()->handleWriteAnswer(command, answer);
    }
};

#endif // MODELDEVICETEST_H
