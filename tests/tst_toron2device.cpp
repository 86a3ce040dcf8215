#include "debugqt.h"
#include "modeldevicetest.h"
#include "toron2device.h"

#include <QSignalSpy>

// The temperature transmitter's own commands: answer bytes into the
// parameter map, the map into request bytes with their echo and modify-count
// checks, the calibration quantity of command 174, the operation texts around
// the split at 129, and construction.
class tst_Toron2Device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readAnswer_data();
    void readAnswer();
    void writeRequest_data();
    void writeRequest();
    void writeRequestInsertsMissingKey();
    void adjustParameterAnswer_data();
    void adjustParameterAnswer();
    void operationTexts_data();
    void operationTexts();
    void constructionAndDestruction();
    void exchange_data();
    void exchange();

private:
    std::unique_ptr<DeviceFixture> m_fixture;
    Toron2Device *m_device = nullptr;
};

static const QStringList readKeys {
    "decimal_point_position", "input_signal_type", "sensor_type", "connection_schema",
    "resistanceTS_0", "resistance_conn_wires", "free_ends_compensation",
    "first_correction_point", "second_correction_point", "average_count"
};

void tst_Toron2Device::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_Toron2Device::init()
{
    m_fixture = std::make_unique<DeviceFixture>();
    m_device = m_fixture->add<Toron2Device>(QStringLiteral("Toron-C"));
    QVERIFY(m_device);
}

void tst_Toron2Device::cleanup()
{
    m_fixture.reset();
    m_device = nullptr;
}

void tst_Toron2Device::readAnswer_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QVariantMap>("stored");

    const QVariantMap wholeConfiguration {
        { "decimal_point_position", 1 }, { "input_signal_type", 2 }, { "sensor_type", 3 },
        { "connection_schema", 4 }, { "resistanceTS_0", 100.0f },
        { "resistance_conn_wires", 1.5f }, { "free_ends_compensation", 1 },
        { "first_correction_point", 10.0f }, { "second_correction_point", 50.0f },
        { "average_count", 8 }
    };
    QTest::newRow("130 whole configuration")
        << 130 << hex("01 02 03 04 42c80000 3fc00000 01 41200000 42480000 08") << true
        << wholeConfiguration;
    QVariantMap firstSeven = wholeConfiguration;
    firstSeven.remove("first_correction_point");
    firstSeven.remove("second_correction_point");
    firstSeven.remove("average_count");
    QTest::newRow("130 of 13 bytes keeps the fields it lacks")
        << 130 << hex("01 02 03 04 42c80000 3fc00000 01") << true << firstSeven;
    QTest::newRow("130 ending inside a float")
        << 130 << hex("01 02 03 04 42c80000 3fc00000 01 4120") << true << firstSeven;
    QTest::newRow("132") << 132 << hex("03") << true
                         << QVariantMap { { "decimal_point_position", 3 } };
    QTest::newRow("132 byte is unsigned") << 132 << hex("ff") << true
                                          << QVariantMap { { "decimal_point_position", 255 } };
    QTest::newRow("150") << 150 << hex("02 05") << true
                         << QVariantMap { { "input_signal_type", 2 }, { "sensor_type", 5 } };
    QTest::newRow("150 of one byte") << 150 << hex("02") << true
                                     << QVariantMap { { "input_signal_type", 2 } };
    QTest::newRow("153") << 153 << hex("01") << true
                         << QVariantMap { { "connection_schema", 1 } };
    QTest::newRow("155") << 155 << hex("42c80000") << true
                         << QVariantMap { { "resistanceTS_0", 100.0f } };
    QTest::newRow("155 of three bytes") << 155 << hex("42c800") << true << QVariantMap();
    QTest::newRow("157") << 157 << hex("3fc00000") << true
                         << QVariantMap { { "resistance_conn_wires", 1.5f } };
    QTest::newRow("160") << 160 << hex("01") << true
                         << QVariantMap { { "free_ends_compensation", 1 } };
    QTest::newRow("160 empty") << 160 << QByteArray() << true << QVariantMap();
    QTest::newRow("131 not a read") << 131 << hex("01 02") << false << QVariantMap();
    QTest::newRow("159 not a read") << 159 << hex("01") << false << QVariantMap();
}

void tst_Toron2Device::readAnswer()
{
    QFETCH(int, command);
    QFETCH(QByteArray, answer);
    QFETCH(bool, decoded);
    QFETCH(QVariantMap, stored);

    markUntouched(m_device, readKeys);
    QCOMPARE(m_device->decodeReadAnswer(command, answer), decoded);
    verifyStored(m_device, readKeys, stored);
}

void tst_Toron2Device::writeRequest_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("compareEcho");
    QTest::addColumn<bool>("countModify");

    QTest::newRow("133") << 133 << QVariantMap { { "decimal_point_position", 1 } }
                         << hex("01") << true << true;
    QTest::newRow("133 low 8 bits") << 133 << QVariantMap { { "decimal_point_position", 300 } }
                                    << hex("2c") << true << true;
    QTest::newRow("133 missing key") << 133 << QVariantMap() << hex("00") << true << true;
    QTest::newRow("134") << 134 << QVariantMap { { "average_count", 8 } }
                         << hex("08") << true << true;
    QTest::newRow("143") << 143 << QVariantMap { { "first_correction_point", 100.0f } }
                         << hex("42c80000") << true << true;
    QTest::newRow("144") << 144 << QVariantMap { { "second_correction_point", -1.0 } }
                         << hex("bf800000") << true << true;
    QTest::newRow("151") << 151 << QVariantMap { { "input_signal_type", 2 } }
                         << hex("02") << true << true;
    QTest::newRow("152") << 152 << QVariantMap { { "sensor_type", 5 } }
                         << hex("05") << true << true;
    QTest::newRow("154") << 154 << QVariantMap { { "connection_schema", 1 } }
                         << hex("01") << true << true;
    QTest::newRow("156 from text") << 156 << QVariantMap { { "resistanceTS_0", "50" } }
                                   << hex("42480000") << true << true;
    QTest::newRow("158") << 158 << QVariantMap { { "resistance_conn_wires", 1.5f } }
                         << hex("3fc00000") << true << true;
    QTest::newRow("161") << 161 << QVariantMap { { "free_ends_compensation", 1 } }
                         << hex("01") << true << true;
    QTest::newRow("170 access code") << 170 << QVariantMap { { "adjust_code", 1234.0f } }
                                     << hex("449a4000") << false << false;
    QTest::newRow("171") << 171 << QVariantMap { { "adjust_voltage", 5.0f } }
                         << hex("40a00000") << true << true;
    QTest::newRow("172") << 172 << QVariantMap { { "adjust_resistance", 100.0f } }
                         << hex("42c80000") << true << true;
    QTest::newRow("173") << 173 << QVariantMap { { "adjust_temperature", 50.0f } }
                         << hex("42480000") << true << true;
    QTest::newRow("174") << 174 << QVariantMap { { "adjust_parameter_code", 1 } }
                         << hex("01") << false << false;
    QTest::newRow("192 save as manufacturer's")
        << 192 << QVariantMap { { "manufacturer_settings", 1 } } << hex("01") << true << false;
    QTest::newRow("192 restore") << 192 << QVariantMap { { "manufacturer_settings", 0 } }
                                 << hex("00") << true << true;
    QTest::newRow("192 counts by the whole value")
        << 192 << QVariantMap { { "manufacturer_settings", 257 } } << hex("01") << true << true;
    QTest::newRow("130 not a write") << 130 << QVariantMap { { "decimal_point_position", 1 } }
                                     << QByteArray() << true << true;
    QTest::newRow("159 not a write") << 159 << QVariantMap() << QByteArray() << true << true;
}

void tst_Toron2Device::writeRequest()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, values);
    QFETCH(QByteArray, request);
    QFETCH(bool, compareEcho);
    QFETCH(bool, countModify);

    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    const ModelDeviceFrame::WriteRequest built = m_device->writeRequest(command);
    QCOMPARE(built.data.toHex(' '), request.toHex(' '));
    QCOMPARE(built.compareEcho, compareEcho);
    QCOMPARE(built.countModify, countModify);
}

void tst_Toron2Device::writeRequestInsertsMissingKey()
{
    QVERIFY(!m_device->hasDeviceInfoParam("resistanceTS_0"));
    QCOMPARE(m_device->writeRequest(156).data, hex("00000000"));
    QVERIFY(m_device->hasDeviceInfoParam("resistanceTS_0"));
}

void tst_Toron2Device::adjustParameterAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QVariantMap>("stored");

    QTest::newRow("resistance") << 0 << hex("42c80000")
                                << QVariantMap { { "adjust_resistance", 100.0f } };
    QTest::newRow("voltage") << 1 << hex("40a00000") << QVariantMap { { "adjust_voltage", 5.0f } };
    QTest::newRow("temperature") << 2 << hex("42480000")
                                 << QVariantMap { { "adjust_temperature", 50.0f } };
    QTest::newRow("code by its low 8 bits") << 257 << hex("40a00000")
                                            << QVariantMap { { "adjust_voltage", 5.0f } };
    QTest::newRow("unknown code") << 3 << hex("40a00000") << QVariantMap();
    QTest::newRow("short answer") << 1 << hex("40a000") << QVariantMap();
}

void tst_Toron2Device::adjustParameterAnswer()
{
    QFETCH(int, code);
    QFETCH(QByteArray, answer);
    QFETCH(QVariantMap, stored);

    const QStringList keys { "adjust_resistance", "adjust_voltage", "adjust_temperature" };
    markUntouched(m_device, keys);
    m_device->setDeviceInfo("adjust_parameter_code", code);
    m_device->handleWriteAnswer(174, answer);
    verifyStored(m_device, keys, stored);
}

void tst_Toron2Device::operationTexts_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("text");

    QTest::newRow("read 130") << true << 130 << "device configuration";
    QTest::newRow("read 155") << true << 155 << "resistance TS at 0";
    QTest::newRow("read 131 unknown") << true << 131 << "";
    QTest::newRow("write 129 is the generic device's")
        << false << 129 << "set write protection by HART protocol";
    QTest::newRow("write 130 unknown") << false << 130 << "";
    QTest::newRow("write 174") << false << 174 << "adjust parameter code";
    QTest::newRow("write 192") << false << 192 << "manufacturer settings";
    QTest::newRow("write 159 unknown") << false << 159 << "";
}

void tst_Toron2Device::operationTexts()
{
    QFETCH(bool, read);
    QFETCH(int, command);
    QFETCH(QString, text);

    Device *device = m_device;
    QCOMPARE(read ? device->readFunContext(command) : device->writeFunContext(command), text);
}

void tst_Toron2Device::constructionAndDestruction()
{
    Port *port = m_fixture->port();
    const int deviceCounter = port->m_nameCounters.value("Device%1");
    const int modelCounter = port->m_nameCounters.value("Toron-C (%1)");

    // The factory's device before the port renames it carries the model's
    // first name, for both templates of the model.
    auto *sabre = qobject_cast<Toron2Device *>(port->createDevice(QStringLiteral("Sabre-C")));
    QVERIFY(sabre);
    QCOMPARE(sabre->m_name, QStringLiteral("Toron-C_(%1)").arg(modelCounter + 1));
    QCOMPARE(sabre->pollingPeriod(), 1000);
    QCOMPARE(sabre->property("priority").toInt(), 10);
    QCOMPARE(sabre->m_tagState, 1);
    QCOMPARE(port->m_nameCounters.value("Device%1"), deviceCounter + 1);

    QSignalSpy deleting(sabre, &Device::tagsDeleting);
    delete sabre;
    QCOMPARE(deleting.count(), 2);
}

void tst_Toron2Device::exchange_data()
{
    addExchangeColumns();
    QTest::newRow("read 130")
        << false << 130 << QVariantMap() << "01 02 03 04 42c80000 3fc00000 01 41200000 42480000 08"
        << QByteArray()
        << QVariantMap { { "connection_schema", 4 }, { "resistanceTS_0", 100.0f },
                         { "second_correction_point", 50.0f }, { "average_count", 8 } }
        << 0 << "\nreading device configuration (cmd=130)...";
    QTest::newRow("write 143") << true << 143 << QVariantMap { { "first_correction_point", 100.0f } }
                               << "echo" << hex("42c80000") << QVariantMap() << 1
                               << "\nwriting first correction point (cmd=143)...";
    QTest::newRow("write 174")
        << true << 174 << QVariantMap { { "adjust_parameter_code", 1 } } << "40a00000" << hex("01")
        << QVariantMap { { "adjust_voltage", 5.0f } } << 0
        << "\nwriting adjust parameter code (cmd=174)...";
}

void tst_Toron2Device::exchange()
{
    runExchangeRow(m_device);
}

QTEST_GUILESS_MAIN(tst_Toron2Device)
#include "tst_toron2device.moc"
