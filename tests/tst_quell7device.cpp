/*
 * Supplies the analyser's rows to the tests that ModelDeviceTest runs for a device class, and adds
 * one test of its own for the error texts. The constructor gives the base the model name, the
 * pattern of the full name and the parameter names. The tables pair parameter maps with raw
 * command data in both directions, so a changed field order or width shows up as a byte
 * difference. The exchange rows repeat some of these commands as whole transactions, with the log
 * line they leave.
 */
#include "modeldevicetest.h"
#include "device/quell7device.h"

// The pH analyser's own commands: answer bytes into the parameter map, the
// map into request bytes with their echo and modify-count checks, pHi chosen
// by the measuring mode, the point check of the graduation, the texts of the
// error bits, the operation texts and construction.
class tst_Quell7Device : public ModelDeviceTest<Quell7Device>
{
    Q_OBJECT

public:
    tst_Quell7Device();

private slots:
    void readAnswer_data();
    void writeRequest_data();
    void writeAnswer_data();
    void adcCodeString_data();
    void adcCodeString();
    void operationTexts_data();
    void construction_data();
    void exchange_data();
};

// The list holds the 34 parameters that the read rows below fill, in the order of commands 130,
// 134, 140, 150, 152 and 171. Names that only requests use, such as grd_point_number or
// adjust_code, are not in it.
tst_Quell7Device::tst_Quell7Device()
    : ModelDeviceTest(QStringLiteral("Quell-7"), QStringLiteral("Quell-7 (%1)"),
                      { "input_units", "ei_isopotential_point", "steepness",
                        "phi_isopotential_point", "average_time_small_sig_ph",
                        "average_time_big_sig_ph", "big_sig_threshold_ph", "electrode_diag",
                        "t_measurement_mode", "ts_type", "ts_0", "t_for_correction", "t_manual",
                        "average_time_small_sig_t", "average_time_big_sig_t",
                        "big_sig_threshold_t", "indicate_range_min", "indicate_range_max",
                        "current_grd_type", "current_ph_1", "current_eds_1", "current_t_1",
                        "current_ph_2", "current_eds_2", "current_t_2", "ei_min", "ei_max",
                        "s_min", "s_max", "adjust_U_p1", "adjust_U_p2", "adjust_Rt_p",
                        "adjust_Rc_p1", "adjust_Rc_p2" })
{
}

void tst_Quell7Device::readAnswer_data()
{
    // A row gives the command, the data bytes of the answer, whether the read accepts them and the
    // parameters stored afterwards.
    addReadAnswerColumns();

    // Traced through the bytes of the row below: 01 is the mode, 3fc00000 is 1.5, 42c80000 is 100,
    // 40e00000 is 7, 05 and 0a are the times 5 and 10, 3f000000 is 0.5 and 01 is the diagnostics.
    // Floats are IEEE 754 singles, high byte first, which makes 20 bytes in all.
    const QVariantMap configuration1 {
        { "input_units", 1 }, { "ei_isopotential_point", 1.5f }, { "steepness", 100.0f },
        { "phi_isopotential_point", 7.0f }, { "average_time_small_sig_ph", 5 },
        { "average_time_big_sig_ph", 10 }, { "big_sig_threshold_ph", 0.5f },
        { "electrode_diag", 1 }
    };
    QTest::newRow("130")
        << 130 << hex("01 3fc00000 42c80000 40e00000 05 0a 3f000000 01") << true << configuration1;
    // An answer short of its fields stores none of them.
    QTest::newRow("130 of 19 bytes")
        << 130 << hex("01 3fc00000 42c80000 40e00000 05 0a 3f000000") << false << QVariantMap();
    const QVariantMap configuration2 {
        { "t_measurement_mode", 1 }, { "ts_type", 2 }, { "ts_0", 100.0f },
        { "t_for_correction", 0.5f }, { "t_manual", 25.0f }, { "average_time_small_sig_t", 3 },
        { "average_time_big_sig_t", 6 }, { "big_sig_threshold_t", 2.0f }
    };
    QTest::newRow("134")
        << 134 << hex("01 02 42c80000 3f000000 41c80000 03 06 40000000") << true << configuration2;
    // The cut falls exactly between two fields, after t_manual, so the five values before it are
    // complete and still must not be stored.
    QTest::newRow("134 of 14 bytes")
        << 134 << hex("01 02 42c80000 3f000000 41c80000") << false << QVariantMap();
    QTest::newRow("140") << 140 << hex("00000000 41600000") << true
                         << QVariantMap { { "indicate_range_min", 0.0f },
                                          { "indicate_range_max", 14.0f } };
    // One byte for the type is followed by pH, EMF and temperature of the first point and then the
    // same three of the second: 1 + 6 * 4 = 25 bytes.
    QTest::newRow("150")
        << 150 << hex("02 40e00000 c2480000 41c80000 40800000 42c80000 41a00000") << true
        << QVariantMap { { "current_grd_type", 2 }, { "current_ph_1", 7.0f },
                         { "current_eds_1", -50.0f }, { "current_t_1", 25.0f },
                         { "current_ph_2", 4.0f }, { "current_eds_2", 100.0f },
                         { "current_t_2", 20.0f } };
    QTest::newRow("150 empty") << 150 << QByteArray() << false << QVariantMap();
    QTest::newRow("152") << 152 << hex("c2c80000 42c80000 42a00000 42c80000") << true
                         << QVariantMap { { "ei_min", -100.0f }, { "ei_max", 100.0f },
                                          { "s_min", 80.0f }, { "s_max", 100.0f } };
    QTest::newRow("171")
        << 171 << hex("3f800000 40000000 42c80000 447a0000 44fa0000") << true
        << QVariantMap { { "adjust_U_p1", 1.0f }, { "adjust_U_p2", 2.0f },
                         { "adjust_Rt_p", 100.0f }, { "adjust_Rc_p1", 1000.0f },
                         { "adjust_Rc_p2", 2000.0f } };
    // 135 and 151 are write commands. The bytes have the shape of 135's request and of 151's
    // answer, so it is the command number that makes the read refuse them.
    QTest::newRow("135 not a read") << 135 << hex("01 41c80000") << false << QVariantMap();
    QTest::newRow("151 not a read") << 151 << hex("00 3fc00000 42c80000") << false
                                    << QVariantMap();
}

void tst_Quell7Device::writeRequest_data()
{
    // A row gives the command, the parameters, the expected request bytes and two flags for the
    // checks on the answer, the echo and the modify count. Both are off for 151 and 170, whose
    // answers are not a copy of the request.
    addWriteRequestColumns();

    // The mode is left out here so that the rows can add their own, or test its absence.
    const QVariantMap electrode { { "ei_isopotential_point", 1.5f }, { "steepness", 100.0f },
                                  { "phi_isopotential_point", 7.0f } };
    QVariantMap millivolts = electrode;
    millivolts.insert("input_units", 2);
    // The map still holds a pHi of 7, but in this mode its four bytes go out as zero. The field is
    // not dropped, so the request stays 13 bytes long.
    QTest::newRow("131 millivolt mode sends no pHi")
        << 131 << millivolts << hex("02 3fc00000 42c80000 00000000") << true << true;
    QVariantMap ph = electrode;
    ph.insert("input_units", 0);
    QTest::newRow("131 pH mode 0") << 131 << ph << hex("00 3fc00000 42c80000 40e00000")
                                   << true << true;
    ph.insert("input_units", 1);
    QTest::newRow("131 pH mode 1") << 131 << ph << hex("01 3fc00000 42c80000 40e00000")
                                   << true << true;
    // Without input_units the mode byte is 00 and pHi is sent, the same bytes as in the row for
    // mode 0.
    QTest::newRow("131 missing mode counts as pH")
        << 131 << electrode << hex("00 3fc00000 42c80000 40e00000") << true << true;
    // 258 is 0x102, so the single mode byte carries 02, and pHi goes out as zero as it does for
    // mode 2.
    millivolts.insert("input_units", 258);
    QTest::newRow("131 mode by its whole value")
        << 131 << millivolts << hex("02 3fc00000 42c80000 00000000") << true << true;
    QTest::newRow("132") << 132
                         << QVariantMap { { "average_time_small_sig_ph", 5 },
                                          { "average_time_big_sig_ph", 10 },
                                          { "big_sig_threshold_ph", 0.5f } }
                         << hex("05 0a 3f000000") << true << true;
    QTest::newRow("133") << 133 << QVariantMap { { "electrode_diag", 1 } }
                         << hex("01") << true << true;
    // What command 134 reads in one answer is written in three parts: 135 takes the mode and the
    // manual temperature, 136 the thermometer and 137 the filter. Commands 131 to 133 divide the
    // answer of 130 in the same way.
    QTest::newRow("135") << 135
                         << QVariantMap { { "t_measurement_mode", 1 }, { "t_manual", 25.0f } }
                         << hex("01 41c80000") << true << true;
    QTest::newRow("136") << 136
                         << QVariantMap { { "ts_type", 2 }, { "ts_0", 100.0f },
                                          { "t_for_correction", 0.5f } }
                         << hex("02 42c80000 3f000000") << true << true;
    QTest::newRow("137") << 137
                         << QVariantMap { { "average_time_small_sig_t", 3 },
                                          { "average_time_big_sig_t", 6 },
                                          { "big_sig_threshold_t", 2.0f } }
                         << hex("03 06 40000000") << true << true;
    QTest::newRow("141") << 141
                         << QVariantMap { { "indicate_range_min", 0.0f },
                                          { "indicate_range_max", 14.0f } }
                         << hex("00000000 41600000") << true << true;
    // The upper limit comes before the lower one here, the reverse of command 141 above. 59 is 3b
    // in the unit byte.
    QTest::newRow("142") << 142
                         << QVariantMap { { "sensor_unit_code", 59 }, { "sensor_range_max", 14.0f },
                                          { "sensor_range_min", 0.0f },
                                          { "sensor_minimum_range", 1.0f } }
                         << hex("3b 41600000 00000000 3f800000") << true << true;
    QTest::newRow("151") << 151
                         << QVariantMap { { "grd_type", 1 }, { "grd_point_number", 0 },
                                          { "grd_point_value", 7.0f } }
                         << hex("01 00 40e00000") << false << false;
    QTest::newRow("170") << 170 << QVariantMap { { "adjust_code", 1234.0f } }
                         << hex("449a4000") << false << false;
    QTest::newRow("172") << 172 << QVariantMap { { "adjust_U_point", 1 }, { "adjust_U", 1.0f } }
                         << hex("01 3f800000") << true << true;
    QTest::newRow("173") << 173 << QVariantMap { { "adjust_Rt", 100.0f } }
                         << hex("42c80000") << true << true;
    QTest::newRow("174") << 174 << QVariantMap { { "adjust_Rc_point", 1 }, { "adjust_Rc", 1000.0f } }
                         << hex("01 447a0000") << true << true;
    // The four limits have the same order as in the answer of 152, so what was read can be written
    // back unchanged.
    QTest::newRow("176") << 176
                         << QVariantMap { { "ei_min", -100.0f }, { "ei_max", 100.0f },
                                          { "s_min", 80.0f }, { "s_max", 100.0f } }
                         << hex("c2c80000 42c80000 42a00000 42c80000") << true << true;
    // The same command saves or restores by its one byte. Only restoring has the second check on.
    QTest::newRow("192 save as manufacturer's")
        << 192 << QVariantMap { { "manufacturer_settings", 1 } } << hex("01") << true << false;
    QTest::newRow("192 restore") << 192 << QVariantMap { { "manufacturer_settings", 0 } }
                                 << hex("00") << true << true;
    // 141 is the writing counterpart of 140. A write number the device does not know gives no
    // bytes, although the map holds a value for it.
    QTest::newRow("140 not a write") << 140 << QVariantMap { { "indicate_range_min", 1.0f } }
                                     << QByteArray() << true << true;
}

// Command 151 takes Ei and S only with the point that was written.
void tst_Quell7Device::writeAnswer_data()
{
    addWriteAnswerColumns();

    // The first answer byte is compared with this number: 00 matches and lets Ei = 1.5 and S = 100
    // in, 01 in the second row stores nothing.
    const QVariantMap point { { "grd_point_number", 0 } };
    QTest::newRow("the point written")
        << 151 << point << hex("00 3fc00000 42c80000")
        << QVariantMap { { "ei_isopotential_point", 1.5f }, { "steepness", 100.0f } };
    QTest::newRow("another point") << 151 << point << hex("01 3fc00000 42c80000") << QVariantMap();
    // Ei is complete in these seven bytes and only S is cut, yet neither is stored, so the pair
    // never mixes an old value with a new one.
    QTest::newRow("slope cut short") << 151 << point << hex("00 3fc00000 42c8") << QVariantMap();
    QTest::newRow("empty answer") << 151 << point << QByteArray() << QVariantMap();
}

void tst_Quell7Device::adcCodeString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // Each of the four low bits adds one line, in a fixed order. 5 is 1 + 4 and gives two lines,
    // 15 is 1 + 2 + 4 + 8 and gives four. The texts are compared exactly, including the blank
    // before some line ends.
    QTest::newRow("none") << 0 << "";
    QTest::newRow("short circuit and Ei")
        << 5 << "Temperature sensor short circuit.\nEi is out of range.\n";
    QTest::newRow("all four")
        << 15
        << "Temperature sensor short circuit.\nTemperature sensor not connected. \n"
           "Ei is out of range.\nS is out of range. \n";
    // 240 has just the four upper bits set, which have no text and must not produce an empty line
    // either.
    QTest::newRow("other bits only") << 240 << "";
}

void tst_Quell7Device::adcCodeString()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    // The call goes through a pointer to the base class and must still give the analyser's own
    // texts.
    Device *generic = device();
    QCOMPARE(generic->getADCCodeString(code), text);
}

void tst_Quell7Device::operationTexts_data()
{
    addOperationTextColumns();

    // The first column is true for a read and false for a write; the same number can be known in
    // one direction and unknown in the other, as 135 and 140 show.
    QTest::newRow("read 130") << true << 130 << "device configuration (part 1)";
    QTest::newRow("read 171") << true << 171 << "adjustment parameters";
    QTest::newRow("read 135 unknown") << true << 135 << "";
    QTest::newRow("write 129 is the generic device's")
        << false << 129 << "set write protection by HART protocol";
    // 142 is a command the device does write, as the exchange rows show; it merely has no text.
    // 140 gives the same empty text because it is no write at all.
    QTest::newRow("write 142 has no text") << false << 142 << "";
    QTest::newRow("write 140 unknown") << false << 140 << "";
    QTest::newRow("write 151") << false << 151 << "graduation point";
    QTest::newRow("write 176") << false << 176 << "Ei and S ranges";
}

void tst_Quell7Device::construction_data()
{
    addConstructionColumns();

    QTest::newRow("Quell-7") << "Quell-7";
}

void tst_Quell7Device::exchange_data()
{
    // A row gives the direction, the command, the parameters beforehand, the device's reply
    // ("echo" for a copy of the request), the expected request, the parameters afterwards, the
    // modify count and the log line.
    addExchangeColumns();

    QTest::newRow("read 150")
        << false << 150 << QVariantMap()
        << "02 40e00000 c2480000 41c80000 40800000 42c80000 41a00000" << QByteArray()
        << QVariantMap { { "current_grd_type", 2 }, { "current_eds_1", -50.0f },
                         { "current_t_2", 20.0f } }
        << 0 << "\nreading current graduation values (cmd=150)...";
    QTest::newRow("write 131 in millivolts")
        << true << 131
        << QVariantMap { { "input_units", 2 }, { "ei_isopotential_point", 1.5f },
                         { "steepness", 100.0f }, { "phi_isopotential_point", 7.0f } }
        << "echo" << hex("02 3fc00000 42c80000 00000000") << QVariantMap() << 1
        << "\nwriting electrode parameters (cmd=131)...";
    // The reply starts with the point that was sent, 00, so its Ei and S are stored. The count
    // stays 0 here, as the check for this command is off.
    QTest::newRow("write 151")
        << true << 151
        << QVariantMap { { "grd_type", 1 }, { "grd_point_number", 0 }, { "grd_point_value", 7.0f } }
        << "00 3fc00000 42c80000" << hex("01 00 40e00000")
        << QVariantMap { { "ei_isopotential_point", 1.5f }, { "steepness", 100.0f } } << 0
        << "\nwriting graduation point (cmd=151)...";
    // The lower limit and the minimum range are missing from the map and go out as zeros. The
    // missing command text leaves two blanks in the log line.
    QTest::newRow("write 142 without a text")
        << true << 142
        << QVariantMap { { "sensor_unit_code", 59 }, { "sensor_range_max", 14.0f } }
        << "echo" << hex("3b 41600000 00000000 00000000") << QVariantMap() << 1
        << "\nwriting  (cmd=142)...";
}

QTEST_GUILESS_MAIN(tst_Quell7Device)
#include "tst_quell7device.moc"
