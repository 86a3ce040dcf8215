/*
 * Feeds tables of answer bytes and parameter maps to the checks of the ModelDeviceTest base. A
 * _data slot calls a base helper that declares the columns, then adds rows whose values must
 * follow those columns in order and type. The device's parameter map is the state everything meets
 * in: a read answer fills it, a request is built out of it, and an exchange of command 174 does
 * both. One test, writeRequestInsertsMissingKey, needs no table and works on the device directly.
 */
#include "modeldevicetest.h"
#include "device/toron2device.h"

// The temperature transmitter's own commands: answer bytes into the
// parameter map, the map into request bytes with their echo and modify-count
// checks, the calibration quantity of command 174, the operation texts around
// the split at 129, and construction for both templates.
class tst_Toron2Device : public ModelDeviceTest<Toron2Device>
{
    Q_OBJECT

public:
    tst_Toron2Device();

private slots:
    // Qt Test pairs these slots by name: the rows of readAnswer_data go to the test readAnswer, so
    // renaming a slot here cuts its rows off from their test.
    void readAnswer_data();
    void writeRequest_data();
    void writeRequestInsertsMissingKey();
    void writeAnswer_data();
    void operationTexts_data();
    void construction_data();
    void exchange_data();
};

// The list holds the ten keys that command 130 fills and the three quantities that command 174 can
// store. The keys adjust_code, adjust_parameter_code and manufacturer_settings, which the write
// rows below use as input, are not among them.
tst_Toron2Device::tst_Toron2Device()
    : ModelDeviceTest(QStringLiteral("Toron-C"), QStringLiteral("Toron-C (%1)"),
                      { "decimal_point_position", "input_signal_type", "sensor_type",
                        "connection_schema", "resistanceTS_0", "resistance_conn_wires",
                        "free_ends_compensation", "first_correction_point",
                        "second_correction_point", "average_count", "adjust_resistance",
                        "adjust_voltage", "adjust_temperature" })
{
}

// A row gives the command, the answer bytes, whether the answer is accepted, and what the
// parameter map must hold afterwards.
void tst_Toron2Device::readAnswer_data()
{
    addReadAnswerColumns();

    const QVariantMap wholeConfiguration {
        { "decimal_point_position", 1 }, { "input_signal_type", 2 }, { "sensor_type", 3 },
        { "connection_schema", 4 }, { "resistanceTS_0", 100.0f },
        { "resistance_conn_wires", 1.5f }, { "free_ends_compensation", 1 },
        { "first_correction_point", 10.0f }, { "second_correction_point", 50.0f },
        { "average_count", 8 }
    };
    // The layout is four single bytes, two floats, one byte, two floats and one byte: 4 + 8 + 1 +
    // 8 + 1 = 22 bytes. Floats are big-endian IEEE 754, so 42c80000 is 100.0 and 3fc00000 is 1.5.
    QTest::newRow("130 whole configuration")
        << 130 << hex("01 02 03 04 42c80000 3fc00000 01 41200000 42480000 08") << true
        << wholeConfiguration;
    // An answer short of its fields stores none of them.
    QTest::newRow("130 of 24 bytes")
        << 130 << hex("01 02 03 04 42c80000 3fc00000 01 41200000 42480000") << false << QVariantMap();
    // These 15 bytes end two bytes into first_correction_point. The seven fields before it are
    // complete, yet the map must stay empty, so the length has to be settled before the first
    // field is stored.
    QTest::newRow("130 ending inside a float")
        << 130 << hex("01 02 03 04 42c80000 3fc00000 01 4120") << false << QVariantMap();
    QTest::newRow("130 empty") << 130 << QByteArray() << false << QVariantMap();
    QTest::newRow("132") << 132 << hex("03") << true
                         << QVariantMap { { "decimal_point_position", 3 } };
    // The byte ff has to arrive as 255; passing through a signed char would make it -1.
    QTest::newRow("132 byte is unsigned") << 132 << hex("ff") << true
                                          << QVariantMap { { "decimal_point_position", 255 } };
    QTest::newRow("150") << 150 << hex("02 05") << true
                         << QVariantMap { { "input_signal_type", 2 }, { "sensor_type", 5 } };
    // The one byte present would be enough for input_signal_type, but a half answer is refused as
    // a whole.
    QTest::newRow("150 of one byte") << 150 << hex("02") << false << QVariantMap();
    QTest::newRow("153") << 153 << hex("01") << true
                         << QVariantMap { { "connection_schema", 1 } };
    QTest::newRow("155") << 155 << hex("42c80000") << true
                         << QVariantMap { { "resistanceTS_0", 100.0f } };
    QTest::newRow("155 of three bytes") << 155 << hex("42c800") << false << QVariantMap();
    QTest::newRow("157") << 157 << hex("3fc00000") << true
                         << QVariantMap { { "resistance_conn_wires", 1.5f } };
    QTest::newRow("160") << 160 << hex("01") << true
                         << QVariantMap { { "free_ends_compensation", 1 } };
    QTest::newRow("160 empty") << 160 << QByteArray() << false << QVariantMap();
    // Commands 131 and 159 lie between the read commands without being reads, so even an answer
    // with data is refused.
    QTest::newRow("131 not a read") << 131 << hex("01 02") << false << QVariantMap();
    QTest::newRow("159 not a read") << 159 << hex("01") << false << QVariantMap();
}

// A row gives the command, the map before the request, the request bytes, and two flags: whether
// the answer is checked as an echo of the request, and whether the write takes part in the modify
// count.
void tst_Toron2Device::writeRequest_data()
{
    addWriteRequestColumns();

    QTest::newRow("133") << 133 << QVariantMap { { "decimal_point_position", 1 } }
                         << hex("01") << true << true;
    // 300 is 0x12c, and its low byte 2c is what goes out; the value is neither refused nor limited
    // to 255.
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
    // A value held as text is converted to a number first: "50" becomes 50.0, which is 42480000.
    QTest::newRow("156 from text") << 156 << QVariantMap { { "resistanceTS_0", "50" } }
                                   << hex("42480000") << true << true;
    QTest::newRow("158") << 158 << QVariantMap { { "resistance_conn_wires", 1.5f } }
                         << hex("3fc00000") << true << true;
    QTest::newRow("161") << 161 << QVariantMap { { "free_ends_compensation", 1 } }
                         << hex("01") << true << true;
    // Sending the access code 1234.0 (449a4000) sets neither flag.
    QTest::newRow("170 access code") << 170 << QVariantMap { { "adjust_code", 1234.0f } }
                                     << hex("449a4000") << false << false;
    QTest::newRow("171") << 171 << QVariantMap { { "adjust_voltage", 5.0f } }
                         << hex("40a00000") << true << true;
    QTest::newRow("172") << 172 << QVariantMap { { "adjust_resistance", 100.0f } }
                         << hex("42c80000") << true << true;
    QTest::newRow("173") << 173 << QVariantMap { { "adjust_temperature", 50.0f } }
                         << hex("42480000") << true << true;
    // The answer to 174 is a measured float and not the byte sent, so an echo check would fail
    // here.
    QTest::newRow("174") << 174 << QVariantMap { { "adjust_parameter_code", 1 } }
                         << hex("01") << false << false;
    QTest::newRow("192 save as manufacturer's")
        << 192 << QVariantMap { { "manufacturer_settings", 1 } } << hex("01") << true << false;
    QTest::newRow("192 restore") << 192 << QVariantMap { { "manufacturer_settings", 0 } }
                                 << hex("00") << true << true;
    // The byte sent is the low one of 257 (0x101), which is 01 as in the save row. The count flag
    // looks at the whole value instead, and 257 is not 1, so this row counts while the save does
    // not.
    QTest::newRow("192 counts by the whole value")
        << 192 << QVariantMap { { "manufacturer_settings", 257 } } << hex("01") << true << true;
    // For a command that is no write the request stays empty, and both flags keep the value true.
    QTest::newRow("130 not a write") << 130 << QVariantMap { { "decimal_point_position", 1 } }
                                     << QByteArray() << true << true;
    QTest::newRow("159 not a write") << 159 << QVariantMap() << QByteArray() << true << true;
}

// Building a request from a key the map lacks adds that key, with 0.0 going out as four zero
// bytes. The check before the call proves that the key comes from writeRequest and was not there
// already.
void tst_Toron2Device::writeRequestInsertsMissingKey()
{
    QVERIFY(!device()->hasDeviceInfoParam("resistanceTS_0"));
    QCOMPARE(device()->writeRequest(156).data, hex("00000000"));
    QVERIFY(device()->hasDeviceInfoParam("resistanceTS_0"));
}

// Command 174 stores the measured value under the key of the quantity asked.
void tst_Toron2Device::writeAnswer_data()
{
    addWriteAnswerColumns();

    const auto code = [](int value) { return QVariantMap { { "adjust_parameter_code", value } }; };
    QTest::newRow("resistance") << 174 << code(0) << hex("42c80000")
                                << QVariantMap { { "adjust_resistance", 100.0f } };
    QTest::newRow("voltage") << 174 << code(1) << hex("40a00000")
                             << QVariantMap { { "adjust_voltage", 5.0f } };
    QTest::newRow("temperature") << 174 << code(2) << hex("42480000")
                                 << QVariantMap { { "adjust_temperature", 50.0f } };
    // 257 has the low byte 1, which selects voltage just as code 1 does.
    QTest::newRow("code by its low 8 bits") << 174 << code(257) << hex("40a00000")
                                            << QVariantMap { { "adjust_voltage", 5.0f } };
    // The four bytes form a valid float, but code 3 names no quantity, so there is no key to store
    // it under.
    QTest::newRow("unknown code") << 174 << code(3) << hex("40a00000") << QVariantMap();
    QTest::newRow("short answer") << 174 << code(1) << hex("40a000") << QVariantMap();
}

// The first value tells a read (true) from a write (false). The same number can have a text in one
// direction and none in the other: 130 is named as a read and is empty as a write.
void tst_Toron2Device::operationTexts_data()
{
    addOperationTextColumns();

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

// Both template names must give a working device, and the second row expects the name passed in
// the constructor above.
void tst_Toron2Device::construction_data()
{
    addConstructionColumns();

    QTest::newRow("Toron-C") << "Toron-C";
    QTest::newRow("Sabre-C takes the Toron-C name") << "Sabre-C";
}

void tst_Toron2Device::exchange_data()
{
    addExchangeColumns();

    // A read sends no data, so the expected request is empty. The expected map names four of the
    // ten values the answer carries, among them the last one, average_count.
    QTest::newRow("read 130")
        << false << 130 << QVariantMap() << "01 02 03 04 42c80000 3fc00000 01 41200000 42480000 08"
        << QByteArray()
        << QVariantMap { { "connection_schema", 4 }, { "resistanceTS_0", 100.0f },
                         { "second_correction_point", 50.0f }, { "average_count", 8 } }
        << 0 << "\nreading device configuration (cmd=130)...";
    // The word echo in the answer column stands for the request's own bytes coming back. The 1
    // after the empty map is the step of the modify count, which stays 0 for the 174 row below.
    QTest::newRow("write 143") << true << 143 << QVariantMap { { "first_correction_point", 100.0f } }
                               << "echo" << hex("42c80000") << QVariantMap() << 1
                               << "\nwriting first correction point (cmd=143)...";
    QTest::newRow("write 174")
        << true << 174 << QVariantMap { { "adjust_parameter_code", 1 } } << "40a00000" << hex("01")
        << QVariantMap { { "adjust_voltage", 5.0f } } << 0
        << "\nwriting adjust parameter code (cmd=174)...";
}

// The guiless main creates a QCoreApplication, which is enough without widgets. The moc include
// after it is needed because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_Toron2Device)
#include "tst_toron2device.moc"
