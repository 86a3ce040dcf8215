/*
 * Describes the device-specific commands of a pH analyser as two tables and forwards the device's
 * virtual calls to the frame that reads those tables. A read runs from readDevice through the
 * frame's transaction into decodeReadAnswer, which fills the device's parameter map; a write takes
 * its values from that same map in writeRequest and ends in handleWriteAnswer when the answer is
 * not an echo. Two commands need more than their table entry: 131 gets a computed fourth field,
 * and the answer of 151 carries new electrode values back into the map.
 */
#include "device/quell7device.h"

#include "core/debugqt.h"
#include "tree/port.h"

namespace {

using Field = ModelDeviceFrame::Field;

// The table entry, writeFunParameters and writeRequest must agree on this number: the entry lists
// three of the four fields, and the two methods each add the fourth.
constexpr int ElectrodeParametersCommand = 131;
constexpr int GraduationPointCommand = 151;
// Both flags together, 0x1 | 0x2 = 3. The writes listed with 0 instead, 151 and 170, are answered
// with something other than a copy of their request.
constexpr int EchoAndCount = ModelDeviceFrame::CompareEcho | ModelDeviceFrame::CountModify;

// "input_units" above this value selects a millivolt mode.
constexpr int LastPhMode = 1;

} // namespace

Quell7Device::Quell7Device(Port *port)
    : Device(port)
{
    initModel(QStringLiteral("Quell-7 (%1)"));
}

Quell7Device::~Quell7Device()
{
    DQ_INFO << m_name;
    // While this body runs the object is still a Quell7Device. Once it ends virtual calls resolve
    // to Device, so directly connected slots run now and still see this class's overrides.
    emit tagsDeleting();
}

// The tables are built once, on the first call, and then shared by all analysers. That works
// because the frame holds no device's values; the callers below pass the device along where its
// parameter map is needed.
const ModelDeviceFrame &Quell7Device::frame()
{
    // The order of the fields is the byte layout, so moving one shifts all that follow. In command
    // 130 "input_units" is byte 0, "ei_isopotential_point" bytes 1 to 4 and "steepness" bytes 5 to
    // 8, and the whole answer takes 1 + 3 * 4 + 1 + 1 + 4 + 1 = 20 bytes. The class name given as
    // context has to equal the one in the QT_TRANSLATE_NOOP marks, or the texts stay untranslated.
    static const ModelDeviceFrame frame(staticMetaObject.className(), {
        { 130, QT_TRANSLATE_NOOP("Quell7Device", "device configuration (part 1)"),
          "device configuration 1",
          { { Field::Byte, "input_units" }, { Field::Float, "ei_isopotential_point" },
            { Field::Float, "steepness" }, { Field::Float, "phi_isopotential_point" },
            { Field::Byte, "average_time_small_sig_ph" }, { Field::Byte, "average_time_big_sig_ph" },
            { Field::Float, "big_sig_threshold_ph" }, { Field::Byte, "electrode_diag" } } },
        { 134, QT_TRANSLATE_NOOP("Quell7Device", "device configuration (part 2)"),
          "device configuration 2",
          { { Field::Byte, "t_measurement_mode" }, { Field::Byte, "ts_type" },
            { Field::Float, "ts_0" }, { Field::Float, "t_for_correction" },
            { Field::Float, "t_manual" }, { Field::Byte, "average_time_small_sig_t" },
            { Field::Byte, "average_time_big_sig_t" }, { Field::Float, "big_sig_threshold_t" } } },
        { 140, QT_TRANSLATE_NOOP("Quell7Device", "indication range"), "indication range",
          { { Field::Float, "indicate_range_min" }, { Field::Float, "indicate_range_max" } } },
        { 150, QT_TRANSLATE_NOOP("Quell7Device", "current graduation values"),
          "current graduation values",
          { { Field::Byte, "current_grd_type" }, { Field::Float, "current_ph_1" },
            { Field::Float, "current_eds_1" }, { Field::Float, "current_t_1" },
            { Field::Float, "current_ph_2" }, { Field::Float, "current_eds_2" },
            { Field::Float, "current_t_2" } } },
        { 152, QT_TRANSLATE_NOOP("Quell7Device", "Ei and S ranges"), "Ei and S ranges",
          { { Field::Float, "ei_min" }, { Field::Float, "ei_max" },
            { Field::Float, "s_min" }, { Field::Float, "s_max" } } },
        { 171, QT_TRANSLATE_NOOP("Quell7Device", "adjustment parameters"), "Adjustment parameters",
          { { Field::Float, "adjust_U_p1" }, { Field::Float, "adjust_U_p2" },
            { Field::Float, "adjust_Rt_p" }, { Field::Float, "adjust_Rc_p1" },
            { Field::Float, "adjust_Rc_p2" } } },
    }, {
        // The fourth field, pHi, follows from the measuring mode (writeRequest).
        { ElectrodeParametersCommand, QT_TRANSLATE_NOOP("Quell7Device", "electrode parameters"),
          { { Field::Byte, "input_units" }, { Field::Float, "ei_isopotential_point" },
            { Field::Float, "steepness" } }, EchoAndCount },
        { 132, QT_TRANSLATE_NOOP("Quell7Device", "PV filter parameters"),
          { { Field::Byte, "average_time_small_sig_ph" }, { Field::Byte, "average_time_big_sig_ph" },
            { Field::Float, "big_sig_threshold_ph" } }, EchoAndCount },
        { 133, QT_TRANSLATE_NOOP("Quell7Device", "electrode diagnostic on/off"),
          { { Field::Byte, "electrode_diag" } }, EchoAndCount },
        { 135, QT_TRANSLATE_NOOP("Quell7Device", "temperature measurement mode"),
          { { Field::Byte, "t_measurement_mode" }, { Field::Float, "t_manual" } }, EchoAndCount },
        { 136, QT_TRANSLATE_NOOP("Quell7Device", "temperature sensor parameters"),
          { { Field::Byte, "ts_type" }, { Field::Float, "ts_0" },
            { Field::Float, "t_for_correction" } }, EchoAndCount },
        { 137, QT_TRANSLATE_NOOP("Quell7Device", "temperature filter parameters"),
          { { Field::Byte, "average_time_small_sig_t" }, { Field::Byte, "average_time_big_sig_t" },
            { Field::Float, "big_sig_threshold_t" } }, EchoAndCount },
        { 141, QT_TRANSLATE_NOOP("Quell7Device", "indication range"),
          { { Field::Float, "indicate_range_min" }, { Field::Float, "indicate_range_max" } },
          EchoAndCount },
        { 142, nullptr,
          { { Field::Byte, "sensor_unit_code" }, { Field::Float, "sensor_range_max" },
            { Field::Float, "sensor_range_min" }, { Field::Float, "sensor_minimum_range" } },
          EchoAndCount },
        { GraduationPointCommand, QT_TRANSLATE_NOOP("Quell7Device", "graduation point"),
          { { Field::Byte, "grd_type" }, { Field::Byte, "grd_point_number" },
            { Field::Float, "grd_point_value" } }, 0, 9 },
        { 170, QT_TRANSLATE_NOOP("Quell7Device", "check access code"),
          { { Field::Float, "adjust_code" } }, 0 },
        { 172, QT_TRANSLATE_NOOP("Quell7Device", "adjust U"),
          { { Field::Byte, "adjust_U_point" }, { Field::Float, "adjust_U" } }, EchoAndCount },
        { 173, QT_TRANSLATE_NOOP("Quell7Device", "adjust Rt"),
          { { Field::Float, "adjust_Rt" } }, EchoAndCount },
        { 174, QT_TRANSLATE_NOOP("Quell7Device", "adjust Rc"),
          { { Field::Byte, "adjust_Rc_point" }, { Field::Float, "adjust_Rc" } }, EchoAndCount },
        { 176, QT_TRANSLATE_NOOP("Quell7Device", "Ei and S ranges"),
          { { Field::Float, "ei_min" }, { Field::Float, "ei_max" },
            { Field::Float, "s_min" }, { Field::Float, "s_max" } }, EchoAndCount },
        { 192, QT_TRANSLATE_NOOP("Quell7Device", "manufacturer settings"),
          { { Field::Byte, "manufacturer_settings" } }, EchoAndCount },
    });
    return frame;
}

QString Quell7Device::readFunContext(int command)
{
    return frame().readFunContext(this, command);
}

QString Quell7Device::writeFunContext(int command)
{
    return frame().writeFunContext(this, command);
}

// The keys come from the command's table entry, in the order of the request.
QStringList Quell7Device::writeFunParameters(int command)
{
    QStringList keys = frame().writeFunParameters(this, command);
    // The table leaves pHi out because its value depends on the measuring mode, so its key is
    // added here. It is listed in the millivolt modes too, although writeRequest then ignores the
    // stored value.
    if (command == ElectrodeParametersCommand)
        keys.append(QStringLiteral("phi_isopotential_point"));
    return keys;
}

QString Quell7Device::parameterLabel(const QString &key) const
{
    if (key == QLatin1String("input_units"))
        return tr("Measuring mode");
    return Device::parameterLabel(key);
}

// The qualified name picks the frame's template, not this method. For commands up to 129 the
// template calls Device::readDevice explicitly; an ordinary virtual call would come straight back
// here.
bool Quell7Device::readDevice(int command)
{
    return ModelDeviceFrame::readDevice(this, command);
}

// The request is built by writeRequest before the transaction starts, so parameters changed later
// do not alter the bytes sent.
bool Quell7Device::writeDevice(int command)
{
    return ModelDeviceFrame::writeDevice(this, command);
}

// Each bit is tested on its own, so several errors can be reported together: code 0x05 gives the
// short circuit line and the Ei line. Code 0 gives an empty text, bits above 0x08 are ignored, and
// each line ends with a newline, the last one included.
QString Quell7Device::getADCCodeString(int code)
{
    // QT_TR_NOOP only marks the texts; tr() looks them up at each call, so the current language
    // applies. The trailing spaces belong to the lookup keys and must match the translation files.
    static const struct {
        int bit;
        const char *text;
    } errors[] = {
        { 0x01, QT_TR_NOOP("Temperature sensor short circuit.") },
        { 0x02, QT_TR_NOOP("Temperature sensor not connected. ") },
        { 0x04, QT_TR_NOOP("Ei is out of range.") },
        { 0x08, QT_TR_NOOP("S is out of range. ") },
    };
    QString text;
    for (const auto &error : errors) {
        if (code & error.bit)
            text += tr(error.text) + QLatin1Char('\n');
    }
    return text;
}

QString Quell7Device::secretRequestKey(int command) const
{
    return ModelDeviceFrame::secretRequestKey(command);
}

// The required length follows from the field list: command 140 needs two floats, 8 bytes, so 7 are
// refused and 9 accepted.
QString Quell7Device::readAnswerFault(int command, const QByteArray &answer) const
{
    return frame().readAnswerFault(this, command, answer);
}

// The readDevice template calls this with the received bytes. An answer that is too short leaves
// the parameter map as it was, without storing its leading fields.
bool Quell7Device::decodeReadAnswer(int command, const QByteArray &answer)
{
    return frame().decodeReadAnswer(this, command, answer);
}

// For command 131 the table supplies 1 + 4 + 4 = 9 bytes and pHi makes them 13. It is added before
// the request is returned, so the echo comparison covers it as well.
ModelDeviceFrame::WriteRequest Quell7Device::writeRequest(int command)
{
    ModelDeviceFrame::WriteRequest request = frame().writeRequest(this, command);
    if (command == ElectrodeParametersCommand) {
        // pHi means nothing to the millivolt modes; they get 0.0.
        const bool phMode = getDeviceInfo(QStringLiteral("input_units")).toInt() <= LastPhMode;
        // Modes 0 and 1 send the stored pHi, mode 2 sends 0.0. A mode that does not parse as a
        // number converts to 0 and so counts as a pH mode.
        const float phi = phMode ? getDeviceInfoFloat(QStringLiteral("phi_isopotential_point")) : 0.0f;
        request.data.append(port()->getBufferFromFloat(phi));
    }
    return request;
}

// The answer to 151 holds the point number in byte 0, Ei in bytes 1 to 4 and S in bytes 5 to 8,
// which is the length of 9 in the table. Returning false fails the write.
bool Quell7Device::handleWriteAnswer(int command, const QByteArray &answer)
{
    if (command != GraduationPointCommand)
        return true;
    // The length has to be checked first: answerByte gives 0 beyond the end, so an empty answer
    // would otherwise pass for point 0.
    if (!frame().writeAnswerHolds(this, command, answer))
        return false;
    // With the point it accepted the analyser reports Ei and S as they now
    // stand; an answer for another point is not taken.
    const int point = getDeviceInfoByte(QStringLiteral("grd_point_number"));
    if (ModelDeviceFrame::answerByte(answer, 0) == point) {
        // These are the keys that command 130 fills and 131 sends, so a later electrode write
        // starts from the values of the graduation.
        ModelDeviceFrame::storeFloat(this, QStringLiteral("ei_isopotential_point"), answer, 1);
        ModelDeviceFrame::storeFloat(this, QStringLiteral("steepness"), answer, 5);
    }
    // An answer for another point also ends here: the write succeeds, and the stored Ei and S stay
    // unchanged.
    return true;
}
