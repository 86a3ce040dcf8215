#include "core/debugqt.h"
#include "measure/periodthread.h"
#include "polltest.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

// The command 3 poller against the simulated line: the result map in its
// success and failure forms, the first poll at once, a stop that emits
// nothing more and never hangs, and the polled mark of the device.
class tst_PeriodThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resultMap_data();
    void resultMap();
    void failureMap_data();
    void failureMap();
    void firstPollAtOnceAndRestart();
    void periodZeroChangesNothing();
    void nothingEmittedAfterStop();
    void stopWhileAnotherThreadHoldsThePort();
    void retargetingReleasesTheOldDevice();

private:
    PollFixture *m_fixture = nullptr;
};

// Fails every read with the given error text (empty, as a model device
// might leave it).
class FailingDevice : public Device
{
public:
    FailingDevice(Port *port, const QString &errorText)
        : Device(port),
          m_text(errorText)
    {
    }

    bool readDevice(int) override
    {
        setErrorText(m_text);
        return false;
    }

private:
    QString m_text;
};

void tst_PeriodThread::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_PeriodThread::init()
{
    m_fixture = new PollFixture;
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->sim().errorString()));
}

void tst_PeriodThread::cleanup()
{
    QVERIFY(m_fixture->port()->m_transactionLock.isFree());
    delete m_fixture;
    m_fixture = nullptr;
}

void tst_PeriodThread::resultMap_data()
{
    QTest::addColumn<int>("pollingAddress");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<float>("pv");

    const QStringList common { "PV", "PVUnitCodeText", "output_current", "DateTime",
                               "statusCode", "statusText" };
    QTest::newRow("four variables")
        << 0 << common + QStringList { "SV", "SVUnitCodeText", "TV", "TVUnitCodeText", "QV", "QVUnitCodeText" }
        << 21.5f;
    QTest::newRow("one variable") << 1 << common << 5.5f;
    QTest::newRow("SV not used")
        << 2 << common + QStringList { "TV", "TVUnitCodeText", "QV", "QVUnitCodeText" } << 1.0f;
}

// A variable that an earlier answer held but this one lacks is not
// reported: the keys are exactly those of this answer.
void tst_PeriodThread::resultMap()
{
    QFETCH(int, pollingAddress);
    QFETCH(QStringList, keys);
    QFETCH(float, pv);

    Device *device = m_fixture->addDevice(pollingAddress);
    device->setDeviceInfo(QStringLiteral("SV"), 99.0f);
    device->setDeviceInfo(QStringLiteral("SV_unit_code"), 32);
    PeriodThread thread;
    const QDateTime before = QDateTime::currentDateTime();
    const QVariantMap result = firstResult(thread, &PeriodThread::responsePV,
                                           [&] { thread.setDevice(device, 60000); });
    thread.stopThread();

    QStringList actual = result.keys();
    actual.sort();
    keys.sort();
    QCOMPARE(actual, keys);
    QCOMPARE(result.value("PV").typeId(), int(QMetaType::Float));
    QCOMPARE(result.value("PV").toFloat(), pv);
    QCOMPARE(result.value("output_current").typeId(), int(QMetaType::Float));
    QCOMPARE(result.value("statusCode").toString(), QStringLiteral("00 00"));
    QCOMPARE(result.value("statusText").toString(), QString());
    QVERIFY(result.value("DateTime").toDateTime() >= before);
    QCOMPARE(result.value("PVUnitCodeText").toString(), device->getPVUnitCodeText());
    if (pollingAddress == 0) {
        QCOMPARE(result.value("SV").toFloat(), 19.75f);
        QCOMPARE(result.value("TV").toFloat(), 1.25f);
        QCOMPARE(result.value("QV").toFloat(), 12.5f);
    }
}

void tst_PeriodThread::failureMap_data()
{
    QTest::addColumn<bool>("fake");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("statusCode");

    QTest::newRow("no reply") << false << QJsonObject { { "no_reply", true } } << QString() << "timeout"
                              << QString();
    // The reply stops for longer than the byte time-out after 12 bytes.
    QTest::newRow("cut reply") << false
                               << QJsonObject { { "chunks", QJsonArray { 12 } }, { "chunk_gap_ms", 400 } }
                               << QString() << "Unexpected end of message" << QString();
    // A whole frame whose answer holds the loop current (4.5 mA) and no PV.
    QTest::newRow("answer without PV") << false << QJsonObject { { "data", "40900000" } } << QString()
                                       << "The answer of command 3 is too short: 4 bytes." << "00 00";
    QTest::newRow("marked lines") << true << QJsonObject() << "*** first *** second"
                                  << "\n*** first \n*** second" << QString();
    QTest::newRow("no error text") << true << QJsonObject() << QString() << "Command 3 failed" << QString();
}

// A failed poll carries no value: no PV, and not the loop current of an
// earlier read either; its status bytes only when a reply passed the
// checks; the error text with a line break before each "***", also when
// the device left none. A reply that failed leaves nothing of itself in
// the device's map.
void tst_PeriodThread::failureMap()
{
    QFETCH(bool, fake);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, deviceText);
    QFETCH(QString, errorText);
    QFETCH(QString, statusCode);

    Device *device = m_fixture->addDevice(0);
    QVERIFY(device->readDevice(3));
    const QVariant current = device->getDeviceInfo(QStringLiteral("output_current"));
    if (fake) {
        device = new FailingDevice(m_fixture->port(), deviceText);
        m_fixture->port()->insertChild(-1, device);
    } else {
        fault.insert("command", 3);
        m_fixture->sim().injectFault(0, fault, 100);
    }

    PeriodThread thread;
    const QVariantMap result = firstResult(thread, &PeriodThread::responsePV,
                                           [&] { thread.setDevice(device, 60000); });
    thread.stopThread();

    QStringList keys = result.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList { "DateTime", "errorText", "statusCode" }));
    QVERIFY(result.value("DateTime").toDateTime().isValid());
    QCOMPARE(result.value("statusCode").toString(), statusCode);
    if (fake) {
        QCOMPARE(result.value("errorText").toString(), errorText);
        return;
    }
    QVERIFY2(result.value("errorText").toString().contains(errorText, Qt::CaseInsensitive),
             qPrintable(result.value("errorText").toString()));
    QVERIFY(!device->hasDeviceInfoParam(QStringLiteral("PV")));
    QCOMPARE(device->getDeviceInfo(QStringLiteral("output_current")), current);
}

void tst_PeriodThread::firstPollAtOnceAndRestart()
{
    Device *device = m_fixture->addDevice(0);
    PeriodThread thread;
    QSignalSpy spy(&thread, &PeriodThread::responsePV);
    thread.setDevice(device, 60000);
    QVERIFY(spy.wait(5000));
    QVERIFY(device->m_tagState & Device::StatePolled);
    thread.stopThread();
    QVERIFY(!(device->m_tagState & Device::StatePolled));
    QVERIFY(!device->isPolled());

    thread.setDevice(device, 60000);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 2);
    thread.stopThread();
}

void tst_PeriodThread::periodZeroChangesNothing()
{
    Device *device = m_fixture->addDevice(0);
    PeriodThread thread;
    thread.setDevice(device, 0);
    QVERIFY(!thread.isRunning());
    QVERIFY(!(device->m_tagState & Device::StatePolled));

    QSignalSpy spy(&thread, &PeriodThread::responsePV);
    thread.setDevice(device, 60000);
    QVERIFY(spy.wait(5000));
    thread.setDevice(device, 0);
    QVERIFY(thread.isRunning());
    QVERIFY(device->isPolled());
}

// A stop during a transaction waits for it, and its answer is not emitted.
void tst_PeriodThread::nothingEmittedAfterStop()
{
    Device *device = m_fixture->addDevice(0);
    m_fixture->sim().clearRequests();
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 3 }, { "reply_delay_ms", 300 } });
    PeriodThread thread;
    QSignalSpy spy(&thread, &PeriodThread::responsePV);
    thread.setDevice(device, 60000);
    QVERIFY(m_fixture->sim().waitForRequests(1, 5000));
    thread.stopThread();
    QVERIFY(!thread.isRunning());
    // The answer did come: the transaction was completed, not cut off.
    QVERIFY2(device->errorText().isEmpty(), qPrintable(device->errorText()));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_fixture->frames(3).size(), 1);
}

// The stop may come from a transaction on the same port (the GUI thread
// processes events while it holds the port's lock): the poller stops
// waiting for the lock and ends without sending anything.
void tst_PeriodThread::stopWhileAnotherThreadHoldsThePort()
{
    Device *device = m_fixture->addDevice(0);
    m_fixture->sim().clearRequests();
    TurnLock &lock = m_fixture->port()->m_transactionLock;
    lock.acquire();
    PeriodThread thread;
    QSignalSpy spy(&thread, &PeriodThread::responsePV);
    thread.setDevice(device, 60000);
    QTest::qWait(200);

    QElapsedTimer timer;
    timer.start();
    thread.stopThread();
    const qint64 stopMs = timer.elapsed();
    lock.release();

    QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QVERIFY(m_fixture->sim().requests().isEmpty());
    QVERIFY(!device->isPolled());
}

void tst_PeriodThread::retargetingReleasesTheOldDevice()
{
    Device *first = m_fixture->addDevice(0);
    Device *second = m_fixture->addDevice(1);
    PeriodThread thread;
    QSignalSpy spy(&thread, &PeriodThread::responsePV);
    thread.setDevice(first, 300);
    QVERIFY(spy.wait(5000));
    thread.setDevice(second, 300);
    QVERIFY(!first->isPolled());
    QVERIFY(!(first->m_tagState & Device::StatePolled));
    QVERIFY(second->isPolled());
    // The poll under way may still read the first device.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 5000);
    QCOMPARE(spy.last().first().toMap().value("PV").toFloat(), 5.5f);
    thread.stopThread();
    QVERIFY(!second->isPolled());
}

QTEST_GUILESS_MAIN(tst_PeriodThread)
#include "tst_periodthread.moc"
