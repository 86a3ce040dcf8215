/*
 * Feeds the inherited test bodies with tables. Each data slot first adds the columns its body
 * fetches and then one row per case, so a row must match those columns in number, order and type.
 * The rows follow values both ways, from answer bytes into the parameter map and from the map into
 * request bytes, and the exchange rows run a whole command. Bytes are written as hex text, and a
 * float takes four of them, high byte first, so 42c80000 is 100.0.
 */
#include "device/brisa1device.h"
#include "modeldevicetest.h"

// The pressure transmitter's own commands: answer bytes into the parameter
// map, the map into request bytes with their echo and modify-count checks,
// the point check of command 148, the operation texts and construction.
class tst_Brisa1Device : public ModelDeviceTest<Brisa1Device>
{
    Q_OBJECT

public:
    tst_Brisa1Device();

private slots:
    // Qt Test pairs a test slot with its data slot by name, so readAnswer_data() fills the table
    // for the inherited readAnswer(). Renaming one of these would leave that body without its
    // rows.
    void readAnswer_data();
    void writeRequest_data();
    void writeAnswer_data();
    void operationTexts_data();
    void construction_data();
    void exchange_data();
};

// The list holds the keys that the rows below expect answers to store. Keys that only travel in
// requests, such as line_point_number and gain_adjustment, stay out of it; line_point_value is in,
// because the answer to 148 brings it.
tst_Brisa1Device::tst_Brisa1Device()
    : ModelDeviceTest(QStringLiteral("Brisa-1C"), QStringLiteral("Brisa-1C (%1)"),
                      { "decimal_point_position", "average_count", "input_units",
                        "free_range_min", "free_range_max", "indicate_range_min",
                        "indicate_range_max", "calibrate_unit_code", "line_points_count",
                        "temper_correction_mode", "t1_correcton_value", "t2_correcton_value",
                        "line_point_pressure", "line_point_value" })
{
}

void tst_Brisa1Device::readAnswer_data()
{
    addReadAnswerColumns();

    // The 21 answer bytes are three single bytes, four floats and two single bytes: 3 + 16 + 2.
    // The row of 20 bytes loses only the last one, the 05 of line_points_count.
    const QVariantMap wholeConfiguration {
        { "decimal_point_position", 2 }, { "average_count", 8 }, { "input_units", 12 },
        { "free_range_min", 0.0f }, { "free_range_max", 100.0f },
        { "indicate_range_min", 0.0f }, { "indicate_range_max", 14.0f },
        { "calibrate_unit_code", 12 }, { "line_points_count", 5 }
    };
    QTest::newRow("135 whole configuration")
        << 135 << hex("02 08 0c 00000000 42c80000 00000000 41600000 0c 05") << true
        << wholeConfiguration;
    // An answer short of its fields stores none of them.
    QTest::newRow("135 of 20 bytes")
        << 135 << hex("02 08 0c 00000000 42c80000 00000000 41600000 0c") << false << QVariantMap();
    QTest::newRow("132") << 132 << hex("02") << true
                         << QVariantMap { { "decimal_point_position", 2 } };
    QTest::newRow("132 empty") << 132 << QByteArray() << false << QVariantMap();
    QTest::newRow("139") << 139 << hex("01 41200000 42480000") << true
                         << QVariantMap { { "temper_correction_mode", 1 },
                                          { "t1_correcton_value", 10.0f },
                                          { "t2_correcton_value", 50.0f } };
    QTest::newRow("139 of 5 bytes") << 139 << hex("01 41200000") << false << QVariantMap();
    QTest::newRow("149") << 149 << hex("3fc00000") << true
                         << QVariantMap { { "line_point_pressure", 1.5f } };
    QTest::newRow("149 empty") << 149 << QByteArray() << false << QVariantMap();
    // Command 148 has to name a point in its request, so it goes out as a write although it
    // fetches a value. Taken as a read it is refused, even with a complete answer.
    QTest::newRow("148 not a read") << 148 << hex("03 41200000") << false << QVariantMap();
    QTest::newRow("130 not a read") << 130 << hex("01") << false << QVariantMap();
}

void tst_Brisa1Device::writeRequest_data()
{
    addWriteRequestColumns();

    QTest::newRow("133") << 133 << QVariantMap { { "decimal_point_position", 2 } }
                         << hex("02") << true << true;
    QTest::newRow("134") << 134 << QVariantMap { { "average_count", 8 } }
                         << hex("08") << true << true;
    QTest::newRow("136") << 136 << QVariantMap { { "calibrate_unit_code", 12 } }
                         << hex("0c") << true << true;
    QTest::newRow("137") << 137 << QVariantMap { { "line_points_count", 5 } }
                         << hex("05") << true << true;
    QTest::newRow("138") << 138
                         << QVariantMap { { "line_point_number", 2 }, { "line_point_value", 1.5f } }
                         << hex("02 3fc00000") << true << true;
    QTest::newRow("140") << 140 << QVariantMap { { "temper_correction_mode", 1 } }
                         << hex("01") << true << true;
    QTest::newRow("141") << 141
                         << QVariantMap { { "temper_correction_step", 1 },
                                          { "temper_correction_value", 10.0f } }
                         << hex("01 41200000") << true << true;
    QTest::newRow("142") << 142 << QVariantMap { { "gain_adjustment", 1.5f } }
                         << hex("3fc00000") << true << true;
    QTest::newRow("145") << 145
                         << QVariantMap { { "free_range_min", 0.0f }, { "free_range_max", 100.0f } }
                         << hex("00000000 42c80000") << true << true;
    QTest::newRow("146") << 146
                         << QVariantMap { { "indicate_range_min", 0.0f },
                                          { "indicate_range_max", 14.0f } }
                         << hex("00000000 41600000") << true << true;
    // QVariantMap sorts by key, which would put sensor_minimum_range first, so the request has to
    // set its own order: unit 0c, then 43480000 for 200.0, c2480000 for -50.0 and 3f800000 for
    // 1.0.
    QTest::newRow("147 sensor limits in command 14 order")
        << 147
        << QVariantMap { { "sensor_unit_code", 12 }, { "sensor_range_max", 200.0f },
                         { "sensor_range_min", -50.0f }, { "sensor_minimum_range", 1.0f } }
        << hex("0c 43480000 c2480000 3f800000") << true << true;
    // The answer to 148 carries a value behind the point number, so it is longer than this
    // one-byte request and cannot repeat it.
    QTest::newRow("148") << 148 << QVariantMap { { "line_point_number", 3 } }
                         << hex("03") << false << false;
    QTest::newRow("170") << 170 << QVariantMap { { "adjust_code", 1234.0f } }
                         << hex("449a4000") << false << false;
    // Both directions of 192 send one byte, but the last flag follows its value: false for 1, true
    // for 0. A flag fixed per command would fail one of these two rows.
    QTest::newRow("192 save as manufacturer's")
        << 192 << QVariantMap { { "manufacturer_settings", 1 } } << hex("01") << true << false;
    QTest::newRow("192 restore") << 192 << QVariantMap { { "manufacturer_settings", 0 } }
                                 << hex("00") << true << true;
    QTest::newRow("135 not a write") << 135 << QVariantMap() << QByteArray() << true << true;
}

// Command 148 takes the value only for the point that was asked.
void tst_Brisa1Device::writeAnswer_data()
{
    addWriteAnswerColumns();

    const auto point = [](int value) { return QVariantMap { { "line_point_number", value } }; };
    QTest::newRow("the point asked") << 148 << point(3) << hex("03 41200000")
                                     << QVariantMap { { "line_point_value", 10.0f } };
    QTest::newRow("another point") << 148 << point(3) << hex("04 41200000") << QVariantMap();
    // The request has one byte for the point: 259 is 0x103 and goes out as 03. The comparison has
    // to use that same byte, otherwise the answer 03 would be dropped as another point's.
    QTest::newRow("point by its low 8 bits") << 148 << point(259) << hex("03 41200000")
                                             << QVariantMap { { "line_point_value", 10.0f } };
    QTest::newRow("value cut short") << 148 << point(3) << hex("03 4120") << QVariantMap();
    // Point 0 is chosen on purpose: a missing byte read as 0 would match it, so the row passes
    // only if the length is checked.
    QTest::newRow("empty answer") << 148 << point(0) << QByteArray() << QVariantMap();
}

void tst_Brisa1Device::operationTexts_data()
{
    addOperationTextColumns();

    QTest::newRow("read 139") << true << 139 << "temperature correction params";
    QTest::newRow("read 149") << true << 149 << "pressure for line point";
    // Texts are looked up separately for reads and writes: 148 has none as a read and one as a
    // write, further down.
    QTest::newRow("read 148 unknown") << true << 148 << "";
    QTest::newRow("write 129 is the generic device's")
        << false << 129 << "set write protection by HART protocol";
    QTest::newRow("write 141") << false << 141 << "temper correction";
    QTest::newRow("write 145") << false << 145 << "free range";
    QTest::newRow("write 147 has no text") << false << 147 << "";
    QTest::newRow("write 148") << false << 148 << "get line point value";
}

void tst_Brisa1Device::construction_data()
{
    addConstructionColumns();

    QTest::newRow("Brisa-1C") << "Brisa-1C";
}

void tst_Brisa1Device::exchange_data()
{
    addExchangeColumns();

    QTest::newRow("read 135")
        << false << 135 << QVariantMap() << "02 08 0c 00000000 42c80000 00000000 41600000 0c 05"
        << QByteArray()
        << QVariantMap { { "input_units", 12 }, { "free_range_max", 100.0f },
                         { "indicate_range_max", 14.0f }, { "line_points_count", 5 } }
        << 0 << "\nreading device configuration (cmd=135)...";
    QTest::newRow("write 148")
        << true << 148 << QVariantMap { { "line_point_number", 3 } } << "03 41200000" << hex("03")
        << QVariantMap { { "line_point_value", 10.0f } } << 0
        << "\nget line point value (cmd=148)...";
    // The operation text of 147 is empty, which leaves two spaces in the log line between
    // "writing" and the bracket. The answer "echo" stands for the request bytes sent back, so
    // nothing new enters the map.
    QTest::newRow("write 147 without a text")
        << true << 147
        << QVariantMap { { "sensor_unit_code", 12 }, { "sensor_range_max", 200.0f },
                         { "sensor_range_min", -50.0f }, { "sensor_minimum_range", 1.0f } }
        << "echo" << hex("0c 43480000 c2480000 3f800000") << QVariantMap() << 1
        << "\nwriting  (cmd=147)...";
}

// Byte and map checks need no widgets, so this main creates no GUI application. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Brisa1Device)
#include "tst_brisa1device.moc"
