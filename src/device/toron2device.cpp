/*
 * Describes the device-specific commands of a temperature transmitter as a read table and a write
 * table, and forwards the device's virtual calls to the frame built from them. Values pass through
 * the device's parameter map: decodeReadAnswer stores them there, and writeRequest takes them from
 * there. Command 174 alone needs code of its own, because its answer is a measured value whose
 * place in the map depends on the code that was sent.
 */
#include "device/toron2device.h"

#include "core/debugqt.h"

#include <iterator>

namespace {

using Field = ModelDeviceFrame::Field;

// Used by both the table entry and handleWriteAnswer, which must mean the same command.
constexpr int AdjustParameterCodeCommand = 174;
// For writes whose answer repeats the request. Commands 170 and 174 carry 0 instead, since their
// answers bring back a value of the device.
constexpr int EchoAndCount = ModelDeviceFrame::CompareEcho | ModelDeviceFrame::CountModify;

} // namespace

Toron2Device::Toron2Device(Port *port)
    : Device(port)
{
    initModel(QStringLiteral("Toron-C (%1)"));
}

Toron2Device::~Toron2Device()
{
    DQ_INFO << m_name;
    // Sent before the base destructor starts, so directly connected slots still meet a complete
    // Toron2Device and its overrides.
    emit tagsDeleting();
}

// One frame serves all devices of this class and is built on the first call. The values themselves
// stay in the device handed to each call.
const ModelDeviceFrame &Toron2Device::frame()
{
    // Fields lie back to back in the listed order. In command 130 four single bytes come first, so
    // "resistanceTS_0" starts at byte 4 and "resistance_conn_wires" at byte 8; the whole answer
    // takes 22 bytes. The shorter reads fill the same keys again, so a key must be spelled alike
    // in each entry. The correction points and "average_count" have no read of their own and are
    // refreshed by 130.
    static const ModelDeviceFrame frame(staticMetaObject.className(), {
        { 130, QT_TRANSLATE_NOOP("Toron2Device", "device configuration"), "device configuration",
          { { Field::Byte, "decimal_point_position" }, { Field::Byte, "input_signal_type" },
            { Field::Byte, "sensor_type" }, { Field::Byte, "connection_schema" },
            { Field::Float, "resistanceTS_0" }, { Field::Float, "resistance_conn_wires" },
            { Field::Byte, "free_ends_compensation" }, { Field::Float, "first_correction_point" },
            { Field::Float, "second_correction_point" }, { Field::Byte, "average_count" } } },
        { 132, QT_TRANSLATE_NOOP("Toron2Device", "decimal point position"), "decimal point position",
          { { Field::Byte, "decimal_point_position" } } },
        { 150, QT_TRANSLATE_NOOP("Toron2Device", "input signal type & sensor"),
          "input signal type & sensor",
          { { Field::Byte, "input_signal_type" }, { Field::Byte, "sensor_type" } } },
        { 153, QT_TRANSLATE_NOOP("Toron2Device", "connection schema"), "connection schema",
          { { Field::Byte, "connection_schema" } } },
        { 155, QT_TRANSLATE_NOOP("Toron2Device", "resistance TS at 0"), "resistanceTS_0",
          { { Field::Float, "resistanceTS_0" } } },
        { 157, QT_TRANSLATE_NOOP("Toron2Device", "resistance of connecting wires"),
          "resistance_conn_wires",
          { { Field::Float, "resistance_conn_wires" } } },
        { 160, QT_TRANSLATE_NOOP("Toron2Device", "free ends compensation"),
          "free_ends_compensation",
          { { Field::Byte, "free_ends_compensation" } } },
    }, {
        { 133, QT_TRANSLATE_NOOP("Toron2Device", "decimal point position"),
          { { Field::Byte, "decimal_point_position" } }, EchoAndCount },
        { 134, QT_TRANSLATE_NOOP("Toron2Device", "average_count"),
          { { Field::Byte, "average_count" } }, EchoAndCount },
        { 143, QT_TRANSLATE_NOOP("Toron2Device", "first correction point"),
          { { Field::Float, "first_correction_point" } }, EchoAndCount },
        { 144, QT_TRANSLATE_NOOP("Toron2Device", "second correction point"),
          { { Field::Float, "second_correction_point" } }, EchoAndCount },
        { 151, QT_TRANSLATE_NOOP("Toron2Device", "input signal type"),
          { { Field::Byte, "input_signal_type" } }, EchoAndCount },
        { 152, QT_TRANSLATE_NOOP("Toron2Device", "sensor type"),
          { { Field::Byte, "sensor_type" } }, EchoAndCount },
        { 154, QT_TRANSLATE_NOOP("Toron2Device", "connection schema"),
          { { Field::Byte, "connection_schema" } }, EchoAndCount },
        { 156, QT_TRANSLATE_NOOP("Toron2Device", "resistance TS at 0"),
          { { Field::Float, "resistanceTS_0" } }, EchoAndCount },
        { 158, QT_TRANSLATE_NOOP("Toron2Device", "resistance of connecting wires"),
          { { Field::Float, "resistance_conn_wires" } }, EchoAndCount },
        { 161, QT_TRANSLATE_NOOP("Toron2Device", "free ends compensation"),
          { { Field::Byte, "free_ends_compensation" } }, EchoAndCount },
        { 170, QT_TRANSLATE_NOOP("Toron2Device", "check access code"),
          { { Field::Float, "adjust_code" } }, 0 },
        { 171, QT_TRANSLATE_NOOP("Toron2Device", "adjust voltage"),
          { { Field::Float, "adjust_voltage" } }, EchoAndCount },
        { 172, QT_TRANSLATE_NOOP("Toron2Device", "adjust resistance"),
          { { Field::Float, "adjust_resistance" } }, EchoAndCount },
        { 173, QT_TRANSLATE_NOOP("Toron2Device", "adjust temperature"),
          { { Field::Float, "adjust_temperature" } }, EchoAndCount },
        { AdjustParameterCodeCommand, QT_TRANSLATE_NOOP("Toron2Device", "adjust parameter code"),
          { { Field::Byte, "adjust_parameter_code" } }, 0, 4 },
        { 192, QT_TRANSLATE_NOOP("Toron2Device", "manufacturer settings"),
          { { Field::Byte, "manufacturer_settings" } }, EchoAndCount },
    });
    return frame;
}

QString Toron2Device::readFunContext(int command)
{
    return frame().readFunContext(this, command);
}

QString Toron2Device::writeFunContext(int command)
{
    return frame().writeFunContext(this, command);
}

// The table describes each request completely, so the keys need no additions here.
QStringList Toron2Device::writeFunParameters(int command)
{
    return frame().writeFunParameters(this, command);
}

// Up to command 129 the template calls Device's own version by its qualified name, which keeps the
// call from returning to this override. Above that the answer goes to decodeReadAnswer.
bool Toron2Device::readDevice(int command)
{
    return ModelDeviceFrame::readDevice(this, command);
}

// For the commands above 129 the template passes the finished request to the transaction, and
// hands it handleWriteAnswer for answers without an echo.
bool Toron2Device::writeDevice(int command)
{
    return ModelDeviceFrame::writeDevice(this, command);
}

QString Toron2Device::secretRequestKey(int command) const
{
    return ModelDeviceFrame::secretRequestKey(command);
}

// Command 150 needs both of its bytes: an answer of one byte is refused, a third byte is ignored.
QString Toron2Device::readAnswerFault(int command, const QByteArray &answer) const
{
    return frame().readAnswerFault(this, command, answer);
}

bool Toron2Device::decodeReadAnswer(int command, const QByteArray &answer)
{
    return frame().decodeReadAnswer(this, command, answer);
}

// The size follows from the field types: 151 sends one byte, 156 the four bytes of a float.
ModelDeviceFrame::WriteRequest Toron2Device::writeRequest(int command)
{
    return frame().writeRequest(this, command);
}

// Command 174 sends one byte, the code of a quantity, and gets back a float of four bytes, the
// length in its table entry. With code 1 the float is stored as "adjust_voltage", the value that
// command 171 sends. The float is read from offset 0 because the answer does not repeat the code.
bool Toron2Device::handleWriteAnswer(int command, const QByteArray &answer)
{
    if (command != AdjustParameterCodeCommand)
        return true;
    // A short answer fails the write before anything is stored.
    if (!frame().writeAnswerHolds(this, command, answer))
        return false;
    // The measured value of the chosen quantity lands where its reference
    // value is kept.
    static const char *const keys[] = { "adjust_resistance", "adjust_voltage", "adjust_temperature" };
    // The position in keys is the code: 0 resistance, 1 voltage, 2 temperature. The code is read
    // from the map again, not from the answer, so it must not change between the request and this
    // point.
    const int code = getDeviceInfoByte(QStringLiteral("adjust_parameter_code"));
    // There are three keys, so a code of 3 or more would index past the array. For such a code
    // nothing is stored, and the write still succeeds.
    if (code < int(std::size(keys)))
        ModelDeviceFrame::storeFloat(this, QLatin1String(keys[code]), answer, 0);
    return true;
}
