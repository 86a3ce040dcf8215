/*
 * Describes a pressure transmitter's own commands as one table of field layouts and lets
 * ModelDeviceFrame do the work. The overrides and codec methods pass on the device, the command
 * and any answer bytes, so a command's layout is changed in frame() rather than in the methods.
 * Command 148 alone has code of its own, in handleWriteAnswer(), because its answer brings back a
 * value to store.
 */
#include "device/brisa1device.h"

#include "core/debugqt.h"

namespace {

using Field = ModelDeviceFrame::Field;

// Listed among the write commands because its request carries a point number, though its answer
// returns that point's value. The constant ties the table row to the test in handleWriteAnswer().
constexpr int LinePointValueCommand = 148;
constexpr int EchoAndCount = ModelDeviceFrame::CompareEcho | ModelDeviceFrame::CountModify;

} // namespace

Brisa1Device::Brisa1Device(Port *port)
    : Device(port)
{
    initModel(QStringLiteral("Brisa-1C (%1)"));
}

Brisa1Device::~Brisa1Device()
{
    DQ_INFO << m_name;
    // Emitted in this body, while the object is still a Brisa1Device: once ~Device() runs, virtual
    // calls made by a directly connected slot would no longer reach this class.
    emit tagsDeleting();
}

const ModelDeviceFrame &Brisa1Device::frame()
{
    // Built on the first call and shared by every Brisa1Device, so nothing in it may depend on one
    // device; the calls pass the device in. The class name given first is the same text as the
    // context in the QT_TRANSLATE_NOOP marks, which only mark strings for extraction. Tag names
    // must agree between rows: 132 and 135 read decimal_point_position, and 133 writes it.
    static const ModelDeviceFrame frame(staticMetaObject.className(), {
        { 132, QT_TRANSLATE_NOOP("Brisa1Device", "decimal point position"), "decimal point position",
          { { Field::Byte, "decimal_point_position" } } },
        { 135, QT_TRANSLATE_NOOP("Brisa1Device", "device configuration"), "device configuration",
          { { Field::Byte, "decimal_point_position" }, { Field::Byte, "average_count" },
            { Field::Byte, "input_units" }, { Field::Float, "free_range_min" },
            { Field::Float, "free_range_max" }, { Field::Float, "indicate_range_min" },
            { Field::Float, "indicate_range_max" }, { Field::Byte, "calibrate_unit_code" },
            { Field::Byte, "line_points_count" } } },
        { 139, QT_TRANSLATE_NOOP("Brisa1Device", "temperature correction params"), "temper correction",
          { { Field::Byte, "temper_correction_mode" }, { Field::Float, "t1_correcton_value" },
            { Field::Float, "t2_correcton_value" } } },
        { 149, QT_TRANSLATE_NOOP("Brisa1Device", "pressure for line point"), nullptr,
          { { Field::Float, "line_point_pressure" } } },
    }, {
        { 133, QT_TRANSLATE_NOOP("Brisa1Device", "decimal point position"),
          { { Field::Byte, "decimal_point_position" } }, EchoAndCount },
        { 134, QT_TRANSLATE_NOOP("Brisa1Device", "average_count"),
          { { Field::Byte, "average_count" } }, EchoAndCount },
        { 136, QT_TRANSLATE_NOOP("Brisa1Device", "calibration unit code"),
          { { Field::Byte, "calibrate_unit_code" } }, EchoAndCount },
        { 137, QT_TRANSLATE_NOOP("Brisa1Device", "line points count"),
          { { Field::Byte, "line_points_count" } }, EchoAndCount },
        { 138, QT_TRANSLATE_NOOP("Brisa1Device", "line point value"),
          { { Field::Byte, "line_point_number" }, { Field::Float, "line_point_value" } },
          EchoAndCount },
        { 140, QT_TRANSLATE_NOOP("Brisa1Device", "temper correction mode"),
          { { Field::Byte, "temper_correction_mode" } }, EchoAndCount },
        { 141, QT_TRANSLATE_NOOP("Brisa1Device", "temper correction"),
          { { Field::Byte, "temper_correction_step" }, { Field::Float, "temper_correction_value" } },
          EchoAndCount },
        { 142, QT_TRANSLATE_NOOP("Brisa1Device", "adjust gain"),
          { { Field::Float, "gain_adjustment" } }, EchoAndCount },
        { 145, QT_TRANSLATE_NOOP("Brisa1Device", "free range"),
          { { Field::Float, "free_range_min" }, { Field::Float, "free_range_max" } }, EchoAndCount },
        { 146, QT_TRANSLATE_NOOP("Brisa1Device", "indication range"),
          { { Field::Float, "indicate_range_min" }, { Field::Float, "indicate_range_max" } },
          EchoAndCount },
        // The sensor limits in the order in which command 14 reports them.
        { 147, nullptr,
          { { Field::Byte, "sensor_unit_code" }, { Field::Float, "sensor_range_max" },
            { Field::Float, "sensor_range_min" }, { Field::Float, "sensor_minimum_range" } },
          EchoAndCount },
        { LinePointValueCommand, QT_TRANSLATE_NOOP("Brisa1Device", "get line point value"),
          { { Field::Byte, "line_point_number" } }, 0, 5 },
        { 170, QT_TRANSLATE_NOOP("Brisa1Device", "check access code"),
          { { Field::Float, "adjust_code" } }, 0 },
        { 192, QT_TRANSLATE_NOOP("Brisa1Device", "manufacturer settings"),
          { { Field::Byte, "manufacturer_settings" } }, EchoAndCount },
    });
    return frame;
}

QString Brisa1Device::readFunContext(int command)
{
    return frame().readFunContext(this, command);
}

QString Brisa1Device::writeFunContext(int command)
{
    return frame().writeFunContext(this, command);
}

QStringList Brisa1Device::writeFunParameters(int command)
{
    return frame().writeFunParameters(this, command);
}

bool Brisa1Device::readDevice(int command)
{
    // A static routine that gets the device and the command but not the table, unlike the calls on
    // frame().
    return ModelDeviceFrame::readDevice(this, command);
}

bool Brisa1Device::writeDevice(int command)
{
    return ModelDeviceFrame::writeDevice(this, command);
}

QString Brisa1Device::secretRequestKey(int command) const
{
    return ModelDeviceFrame::secretRequestKey(command);
}

QString Brisa1Device::readAnswerFault(int command, const QByteArray &answer) const
{
    return frame().readAnswerFault(this, command, answer);
}

bool Brisa1Device::decodeReadAnswer(int command, const QByteArray &answer)
{
    return frame().decodeReadAnswer(this, command, answer);
}

ModelDeviceFrame::WriteRequest Brisa1Device::writeRequest(int command)
{
    return frame().writeRequest(this, command);
}

bool Brisa1Device::handleWriteAnswer(int command, const QByteArray &answer)
{
    // Other commands are accepted here unexamined, with nothing stored.
    if (command != LinePointValueCommand)
        return true;
    // Checked before any byte is used: below, byte 0 is the point number and the float starts at
    // byte 1.
    if (!frame().writeAnswerHolds(this, command, answer))
        return false;
    // The device names the point it answers for; a value of another point
    // is not taken for the one asked.
    const int point = getDeviceInfoByte(QStringLiteral("line_point_number"));
    // The table builds the request from the same tag, so it must not change before the answer
    // comes. If point 3 was asked and the answer starts with 4, line_point_value keeps its old
    // value.
    if (ModelDeviceFrame::answerByte(answer, 0) == point)
        ModelDeviceFrame::storeFloat(this, QStringLiteral("line_point_value"), answer, 1);
    // A mismatched point also ends here, so true does not mean that a new value was stored.
    return true;
}
