#include "core/debugqt.h"
#include "measure/periodthread.h"
#include "measure/periodthread33.h"
#include "polltest.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

// The command 33 poller against the simulated line: its request, its result
// map, lost ticks of a slow device, the device's marks, and two pollers on
// one device.
class tst_PeriodThread33 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestAndResult();
    void unfilledSlotReadsNotMeasured();
    void failureMap();
    void ticksDuringATransactionAreLost();
    void twoPollersOnOneDevice();

private:
    PollFixture *m_fixture = nullptr;
};

void tst_PeriodThread33::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_PeriodThread33::init()
{
    m_fixture = new PollFixture;
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->sim().errorString()));
}

void tst_PeriodThread33::cleanup()
{
    QVERIFY(m_fixture->port()->m_transactionLock.isFree());
    delete m_fixture;
    m_fixture = nullptr;
}

// Codes 1, 4, 6 and an unused slot: three request bytes, three filled
// slots, and a poll that reads without marking the device as written.
void tst_PeriodThread33::requestAndResult()
{
    Device *device = m_fixture->addDevice(0);
    m_fixture->sim().clearRequests();
    PeriodThread33 thread;
    const QVariantMap result = firstResult(thread, &PeriodThread33::responsePeriodThrd33,
                                           [&] { thread.setDevice(device, 60000, 1, 4, 6, 250); });
    thread.stopThread();

    const QList<fieldsim::Request> frames = m_fixture->frames(33);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().data, QByteArray::fromHex("010406"));

    QStringList keys = result.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList { "slot_0_unit_code", "slot_0_value", "slot_1_unit_code",
                                  "slot_1_value", "slot_2_unit_code", "slot_2_value",
                                  "slot_3_unit_code", "slot_3_value", "statusCode",
                                  "statusText" }));
    QCOMPARE(result.value("slot_0_value").typeId(), int(QMetaType::Float));
    QCOMPARE(result.value("slot_0_value").toFloat(), 19.75f);
    QCOMPARE(result.value("slot_1_value").toFloat(), 7.125f);
    QCOMPARE(result.value("slot_2_value").toFloat(), -3.5f);
    QCOMPARE(result.value("slot_0_unit_code"), QVariant(32));
    QCOMPARE(result.value("slot_1_unit_code"), QVariant(59));
    QCOMPARE(result.value("slot_2_unit_code"), QVariant(36));
    QVERIFY(!result.value("slot_3_value").isValid());
    QVERIFY(!result.value("slot_3_unit_code").isValid());
    QCOMPARE(result.value("statusCode").toString(), QStringLiteral("00 00"));
    QCOMPARE(result.value("statusText").toString(), QString());

    QVERIFY(!(device->m_tagState & Device::StateWritten));
    QVERIFY(device->m_tagState & Device::StateRead);
}

// A slot that the previous answer filled and this one does not reads as
// not measured, never as the old value.
void tst_PeriodThread33::unfilledSlotReadsNotMeasured()
{
    Device *device = m_fixture->addDevice(0);
    PeriodThread33 thread;
    QSignalSpy spy(&thread, &PeriodThread33::responsePeriodThrd33);
    thread.setDevice(device, 300, 1, 4, 6, 7);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.last().first().toMap().value("slot_3_value").toFloat(), 44.0f);

    // The poll under way keeps the old codes; a short period brings the next.
    thread.setDevice(device, 300, 1, 4, 6, 250);
    spy.clear();
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() == 2, 5000);
    thread.stopThread();
    const QVariantMap result = spy.last().first().toMap();
    QCOMPARE(result.value("slot_2_value").toFloat(), -3.5f);
    QVERIFY(!result.value("slot_3_value").isValid());
    QVERIFY(!result.value("slot_3_unit_code").isValid());
}

// Exactly three keys, and the line break before "***" removed.
void tst_PeriodThread33::failureMap()
{
    Device *device = m_fixture->addDevice(0);
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 33 }, { "response_code", 2 } });
    PeriodThread33 thread;
    const QVariantMap result = firstResult(thread, &PeriodThread33::responsePeriodThrd33,
                                           [&] { thread.setDevice(device, 60000, 1, 250, 250, 250); });
    thread.stopThread();

    QStringList keys = result.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList { "errorText", "slot_0_value", "statusCode" }));
    QCOMPARE(result.value("slot_0_value").typeId(), int(QMetaType::Double));
    QCOMPARE(result.value("slot_0_value").toDouble(), 0.0);
    QCOMPARE(result.value("statusCode").toString(), QStringLiteral("02 00"));
    const QString deviceText = device->errorText();
    QVERIFY(!deviceText.isEmpty());
    QCOMPARE(result.value("errorText").toString(),
             QString(deviceText).replace(QLatin1String("\n***"), QLatin1String("***")));
    QVERIFY(!result.value("errorText").toString().contains(QLatin1String("\n***")));
    QVERIFY(!(device->m_tagState & Device::StateWritten));
}

// A 1700 ms period and a 2000 ms transaction: the tick inside the
// transaction is lost, the next poll follows the tick after it, so polls
// come every second tick and never pile up.
void tst_PeriodThread33::ticksDuringATransactionAreLost()
{
    Device *device = m_fixture->addDevice(0);
    m_fixture->port()->m_hart.setResponseTimeout(3000);
    m_fixture->sim().clearRequests();
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 33 }, { "reply_delay_ms", 2000 } }, 3);
    PeriodThread33 thread;
    QElapsedTimer clock;
    clock.start();
    QMutex mutex;
    QList<qint64> answered;
    connect(&thread, &PeriodThread33::responsePeriodThrd33, this,
            [&](const QVariantMap &result) {
                QVERIFY(result.contains("statusText"));
                QMutexLocker locker(&mutex);
                answered << clock.elapsed();
            },
            Qt::DirectConnection);
    const auto answers = [&] {
        QMutexLocker locker(&mutex);
        return answered;
    };
    thread.setDevice(device, 1700, 1, 250, 250, 250);
    QTRY_VERIFY_WITH_TIMEOUT(answers().size() >= 3, 12000);
    thread.stopThread();

    for (int i = 1; i < 3; ++i) {
        const qint64 gap = answered.at(i) - answered.at(i - 1);
        QVERIFY2(gap > 3400 - 400 && gap < 3400 + 800, qPrintable(QString::number(gap)));
    }
}

// The measurement page and the live readings poll one device: the device
// stays polled, and its line open, until both have stopped.
void tst_PeriodThread33::twoPollersOnOneDevice()
{
    Device *device = m_fixture->addDevice(0);
    Port *port = m_fixture->port();
    PeriodThread poller3;
    PeriodThread33 poller33;
    QSignalSpy spy3(&poller3, &PeriodThread::responsePV);
    QSignalSpy spy33(&poller33, &PeriodThread33::responsePeriodThrd33);
    poller3.setDevice(device, 300);
    poller33.setDevice(device, 300, 1, 4, 250, 250);
    QTRY_VERIFY_WITH_TIMEOUT(spy3.count() >= 3 && spy33.count() >= 3, 10000);

    poller33.stopThread();
    QVERIFY(device->isPolled());
    QVERIFY(device->m_tagState & Device::StatePolled);
    port->closeLine();
    QVERIFY(port->isOpened());
    const int polled = int(spy3.count());
    QTRY_VERIFY_WITH_TIMEOUT(spy3.count() > polled, 5000);

    poller3.stopThread();
    QVERIFY(!device->isPolled());
    QVERIFY(!(device->m_tagState & Device::StatePolled));
    port->closeLine();
    QVERIFY(!port->isOpened());

    for (const QVariant &result : spy3)
        QVERIFY(result.toList().first().toMap().contains("statusText"));
    for (const QVariant &result : spy33)
        QVERIFY(result.toList().first().toMap().contains("statusText"));
}

QTEST_GUILESS_MAIN(tst_PeriodThread33)
#include "tst_periodthread33.moc"
