/*
 * Plays one field device whose whole condition lives in a JSON object: identity, measured values,
 * flags and scripted behaviour. For a request, behaviour() merges the scripted settings that apply
 * and answer() carries them out, trying fixed data or an echo first, then registers, then the
 * built-in commands. Writes change the same object that later reads, the status byte and the
 * addresses are worked out from, so their effect shows at once. Missing keys fall back to
 * defaults, so a sparse description still gives a working device.
 */
#include "simdevice.h"

#include "hartcodec.h"

#include <QHash>
#include <QTime>

namespace fieldsim {

namespace {

constexpr int UnitNotUsed = 250;
constexpr int VariableNotUsed = 250;
constexpr quint8 StatusFixedCurrent = 0x08;
constexpr quint8 StatusMoreStatus = 0x10;
constexpr quint8 StatusColdStart = 0x20;
constexpr quint8 StatusConfigChanged = 0x40;
constexpr quint8 ResponseBusy = 32;

// Response codes that still carry the normal answer.
bool isSuccessOrWarning(int code)
{
    // Any other code means refusal: answer() then skips the register and built-in handlers, so
    // nothing is changed and no normal data is made.
    return code == 0 || code == 8 || code == 14 || (code >= 24 && code <= 27) || code == 30
            || code == 31;
}

// Line behaviour that may stand at device level and then applies to every
// reply; data, echo and match only make sense for one command.
const char *const DeviceLevelBehaviour[] = {
    "response_code", "no_reply", "reply_delay_ms", "chunks", "chunk_gap_ms", "noise",
    "preambles", "bad_checksum", "wrong_address", "wrong_command", "burst_bit", "pacing",
};

QByteArray notANumber()
{
    // A NaN in big-endian byte order, ready to append where a float is expected.
    return QByteArray::fromHex("7fa00000");
}

QByteArray trimmedLongTag(QByteArray bytes)
{
    // Zeros and blanks are removed in any mixture, so a tag padded either way compares equal.
    while (bytes.endsWith('\0') || bytes.endsWith(' '))
        bytes.chop(1);
    return bytes;
}

} // namespace

SimDevice::SimDevice(const QJsonObject &state)
    : m_state(state)
{
}

void SimDevice::update(const QJsonObject &changes)
{
    // Each key is replaced as a whole. A change to a nested object such as "registers" must
    // therefore bring all of its entries, or the others are lost.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        m_state.insert(it.key(), it.value());
}

QString SimDevice::name() const
{
    const QString label = text("name");
    return label.isEmpty() ? QStringLiteral("device %1").arg(pollingAddress()) : label;
}

int SimDevice::pollingAddress() const
{
    return integer("polling_address", 0);
}

QByteArray SimDevice::longAddress() const
{
    // The mask keeps the two top bits free for the master and burst-mode flags. With the defaults
    // and device number 1 the address is 3A 05 00 00 01.
    return QByteArray() + char(integer("manufacturer_code", 0x3A) & 0x3F)
            + char(integer("device_type_code", 0x05)) + deviceId();
}

QByteArray SimDevice::deviceId() const
{
    // Longer ids keep their last three bytes and shorter ones are filled with zeros in front, so
    // the result is exactly three bytes long, as the address and the identity record need.
    const QByteArray id = bytes("device_id", uintBytes(1, 3)).right(3);
    return QByteArray(3 - id.size(), '\0') + id;
}

int SimDevice::responsePreambles() const
{
    return integer("response_preambles", 5);
}

// Decides whether this device is the one meant by an identity request that every device hears.
// builtInRead() uses the same answer to keep the others silent.
bool SimDevice::answersBroadcast(quint8 command, const QByteArray &data) const
{
    switch (command) {
    case 11:
        // Compared in packed form: the 8 characters of the tag take 6 bytes, and packing has
        // already upper-cased and padded the stored text.
        return data.size() >= 6 && data.left(6) == packAscii(text("tag"), 8);
    case 21:
        return data.size() >= 32
                && trimmedLongTag(data.left(32)) == trimmedLongTag(text("long_tag").toLatin1().left(32));
    case 73:
        return m_state.value(QLatin1String("find_armed")).toBool(true);
    default:
        return false;
    }
}

// Merges three layers, each overriding the one before: device level, the command's entry, then the
// first fitting "match". With a "reply_delay_ms" of 10, 50 and 200 in these layers, a matching
// request gets 200 and any other request of that command 50.
QJsonObject SimDevice::behaviour(quint8 command, const QByteArray &data) const
{
    QJsonObject merged;
    for (const char *key : DeviceLevelBehaviour) {
        if (m_state.contains(QLatin1String(key)))
            merged.insert(QLatin1String(key), m_state.value(QLatin1String(key)));
    }
    const QJsonObject entry = m_state.value(QLatin1String("commands")).toObject()
            .value(QString::number(command)).toObject();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() != QLatin1String("match"))
            merged.insert(it.key(), it.value());
    }
    const QJsonArray matches = entry.value(QLatin1String("match")).toArray();
    for (const QJsonValue &value : matches) {
        const QJsonObject match = value.toObject();
        // The given bytes only have to start the request. An entry without "request" compares with
        // an empty prefix and fits everything, so it belongs last in the list.
        if (!data.startsWith(toBytes(match.value(QLatin1String("request")))))
            continue;
        for (auto it = match.begin(); it != match.end(); ++it) {
            if (it.key() != QLatin1String("request"))
                merged.insert(it.key(), it.value());
        }
        // The first fit wins, which makes the order of the list significant.
        break;
    }
    return merged;
}

// The order of the steps matters: the handlers run first, a scripted response code then replaces
// theirs, and the status byte is worked out last so that it shows what this very request changed.
Answer SimDevice::answer(quint8 command, const QByteArray &data, const QJsonObject &behaviour)
{
    Answer answer;
    // A busy reply bypasses the scripted behaviour altogether and leaves the cold-start flag for a
    // later answer.
    if (busyWithSelfTest(command)) {
        answer.responseCode = ResponseBusy;
        answer.deviceStatus = statusByte();
        return answer;
    }
    const bool fixedCode = behaviour.contains(QLatin1String("response_code"));
    const int code = toInt(behaviour.value(QLatin1String("response_code")), 0);
    const bool echo = behaviour.value(QLatin1String("echo")).toBool();
    const bool registers = behaviour.contains(QLatin1String("store"))
            || behaviour.contains(QLatin1String("reply"));
    if (echo || behaviour.contains(QLatin1String("data"))) {
        // Scripted data goes out even with an error code; only the change counter depends on the
        // code.
        answer.data = echo ? data : toBytes(behaviour.value(QLatin1String("data")));
        // An echo is taken for a configuration write unless "config_write" says no, while fixed
        // data is one only if it says yes.
        if (behaviour.value(QLatin1String("config_write")).toBool(echo) && isSuccessOrWarning(code))
            countChange();
    } else if (registers) {
        if (isSuccessOrWarning(code))
            registerCommand(behaviour, data, answer);
    } else if (isSuccessOrWarning(code)) {
        // Writes come first because command 48 is both: with data it is handled there, without
        // data it is passed on to the read. A command neither side knows gets code 64.
        if (!builtInWrite(command, data, answer) && !builtInRead(command, data, answer))
            answer.responseCode = 64;
    }
    // Applied after the handlers, so a warning such as 8 keeps the normal data and only replaces
    // the code.
    if (fixedCode)
        answer.responseCode = quint8(code);
    answer.deviceStatus = behaviour.contains(QLatin1String("device_status"))
            ? quint8(toInt(behaviour.value(QLatin1String("device_status")), 0))
            : statusByte();
    // Removed only after the status byte was formed, so one answer reports the cold start and the
    // following ones do not. A silent device has reported nothing and keeps the flag.
    if (!answer.silent)
        m_state.remove(QLatin1String("cold_start"));
    return answer;
}

// Returns true when the command is known, even if the answer is a refusal; false lets the caller
// report an unknown command.
bool SimDevice::builtInRead(quint8 command, const QByteArray &data, Answer &answer) const
{
    const QList<int> dynamic = dynamicCodes();
    switch (command) {
    case 0:
        answer.data = identity();
        return true;
    case 11:
    case 21:
    case 73:
        answer.silent = !answersBroadcast(command, data);
        answer.data = identity();
        return true;
    case 1:
        answer.data = QByteArray(1, char(pvUnit())) + floatBytes(float(pvValue()));
        return true;
    case 2:
        answer.data = floatBytes(float(loopCurrent())) + floatBytes(float(percentOfRange()));
        return true;
    case 3:
        answer.data = floatBytes(float(loopCurrent()));
        // The reply ends at the first slot without a variable. It has 4 bytes for the current and
        // 5 for each variable, so two variables make 14.
        for (int code : dynamic) {
            const QJsonObject var = variable(code);
            if (var.isEmpty())
                break;
            answer.data += char(toInt(var.value(QLatin1String("unit")), UnitNotUsed));
            answer.data += floatBytes(float(var.value(QLatin1String("value")).toDouble()));
        }
        return true;
    case 7:
        answer.data = QByteArray() + char(pollingAddress()) + char(integer("current_loop_mode", 1));
        return true;
    case 8:
        // Unlike command 3 this reply has a fixed length: unfilled slots are sent as class 0.
        for (int i = 0; i < 4; ++i)
            answer.data += char(i < dynamic.size() ? toInt(variable(dynamic.at(i)).value(QLatin1String("class")), 0) : 0);
        return true;
    case 9: {
        if (data.isEmpty()) {
            answer.responseCode = 5;
            return true;
        }
        answer.data = QByteArray(1, char(integer("extended_status", 0)));
        // Codes after the eighth are ignored. Each slot takes 8 bytes, so two codes give 1 + 16 +
        // 4 = 21 bytes.
        for (int i = 0; i < qMin(int(data.size()), 8); ++i)
            answer.data += deviceVariableSlot(quint8(data.at(i)), true);
        // Time of day in units of 1/32 ms. The conversion to unsigned must come before the
        // multiplication: the last millisecond of a day gives 2764799968, too much for a signed
        // int.
        const quint32 time = quint32(QTime::currentTime().msecsSinceStartOfDay()) * 32;
        answer.data += uintBytes(time, 4);
        return true;
    }
    case 12:
        answer.data = packAscii(text("message"), 32);
        return true;
    case 13:
        // Laid out as 6 + 12 + 3 bytes, the same form command 18 writes, so a reply can be sent
        // back as a write.
        answer.data = packAscii(text("tag"), 8) + packAscii(text("descriptor"), 16)
                + dateBytes(QDate::fromString(m_state.value(QLatin1String("date")).toString(QStringLiteral("2000-01-01")),
                                              Qt::ISODate));
        return true;
    case 14:
        answer.data = uintBytes(quint32(integer("sensor_number", 0)), 3)
                + char(integer("sensor_unit_code", pvUnit()))
                + floatBytes(float(number("sensor_range_max", 200)))
                + floatBytes(float(number("sensor_range_min", -50)))
                + floatBytes(float(number("sensor_minimum_range", 1)));
        return true;
    case 15:
        answer.data = QByteArray() + char(integer("alarm_selection_code", 0))
                + char(integer("transfer_function", 0)) + char(integer("range_unit_code", pvUnit()))
                + floatBytes(float(number("range_max", 100))) + floatBytes(float(number("range_min", 0)))
                + floatBytes(float(number("damping_time", 0.5)))
                + char(integer("write_protection", 0)) + char(integer("distributor_label", 0)) + char(0);
        return true;
    case 16:
        answer.data = uintBytes(quint32(integer("final_assembly_number", 0)), 3);
        return true;
    case 20:
        // Cut to 32 characters first, then filled with zeros, so the length is fixed whatever the
        // stored text.
        answer.data = text("long_tag").toLatin1().left(32).leftJustified(32, '\0');
        return true;
    case 33:
        if (data.isEmpty()) {
            answer.responseCode = 5;
            return true;
        }
        // At most four codes are served. Without class and status a slot takes 6 bytes, so the
        // longest reply has 24.
        for (int i = 0; i < qMin(int(data.size()), 4); ++i)
            answer.data += deviceVariableSlot(quint8(data.at(i)), false);
        return true;
    case 48:
        // The default must stay equal to the one in builtInWrite(), which compares a request with
        // these bytes.
        answer.data = bytes("additional_status", QByteArray(9, '\0'));
        return true;
    case 50:
        for (int i = 0; i < 4; ++i)
            answer.data += char(i < dynamic.size() ? dynamic.at(i) : VariableNotUsed);
        return true;
    case 54:
        if (data.isEmpty())
            answer.responseCode = 5;
        else if (variable(quint8(data.at(0))).isEmpty())
            answer.responseCode = 2;
        else
            answer.data = deviceVariableInfo(quint8(data.at(0)));
        return true;
    default:
        return false;
    }
}

// Returns false for whatever it does not handle, which sends the command on to builtInRead().
// Refusals return true with a response code set.
bool SimDevice::builtInWrite(quint8 command, const QByteArray &data, Answer &answer)
{
    switch (command) {
    case 38:
        // The counter in the request is optional. If present it must equal the current one, so a
        // master that missed a later change cannot clear the flag; a shorter request clears it
        // without the check.
        if (data.size() >= 2 && int(uintFrom(data, 0, 2)) != integer("modify_count", 0)) {
            answer.responseCode = 9;
            return true;
        }
        set("config_changed", false);
        answer.data = data.left(2);
        return true;
    case 40:
    case 45:
    case 46:
        // The length has to be checked before decoding: floatFrom() reads missing bytes as zero,
        // and for command 40 zero means leaving fixed-current mode.
        if (data.size() < 4) {
            answer.responseCode = 5;
        } else if (integer("current_loop_mode", 1) == 0) {
            answer.responseCode = 11;
        } else {
            const float current = floatFrom(data, 0);
            if (command == 40) {
                // The key is removed, not set to zero, because statusByte() and loopCurrent() go
                // by its presence.
                if (current == 0.0f)
                    m_state.remove(QLatin1String("fixed_current"));
                else
                    set("fixed_current", double(current));
            } else {
                // The two trim commands only count as a configuration change; the value sent is
                // echoed but not kept.
                countChange();
            }
            answer.data = data.left(4);
        }
        return true;
    case 41:
        set("self_test_left", integer("self_test_busy", 0));
        return true;
    case 42:
        set("cold_start", true);
        m_state.remove(QLatin1String("fixed_current"));
        return true;
    case 48:
        if (data.isEmpty())
            return false;                       // the read
        answer.data = bytes("additional_status", QByteArray(9, '\0'));
        // The flag is cleared only when the master sends back exactly the current status bytes.
        // The reply carries the current bytes in either case.
        if (data == answer.data)
            set("more_status_available", false);
        return true;
    case 253:
        return writeFactoryIdentity(data, answer);
    case 129:
        // Handled here and not in writeConfiguration(), whose protection check would keep a
        // protected device from ever being unlocked.
        if (data.isEmpty()) {
            answer.responseCode = 5;
            return true;
        }
        set("write_protection", quint8(data.at(0)));
        countChange();
        answer.data = data.left(1);
        return true;
    default:
        return writeConfiguration(command, data, answer);
    }
}

bool SimDevice::writeConfiguration(quint8 command, const QByteArray &data, Answer &answer)
{
    // Serves two purposes: a command is known here only if it is listed, and its number is the
    // least data it needs. The cases below index the data without further checks and rely on that.
    static const QHash<int, int> requestSize = {
        {6, 1}, {17, 24}, {18, 21}, {19, 3}, {22, 32}, {34, 4}, {35, 9}, {36, 0}, {37, 0},
        {43, 0}, {44, 1}, {47, 1}, {49, 3}, {51, 1}, {53, 2}, {59, 1},
    };
    if (!requestSize.contains(command))
        return false;
    if (data.size() < requestSize.value(command)) {
        answer.responseCode = 5;
        return true;
    }
    // Tested after the length, so a short request to a protected device gets 5 and not 7. Only the
    // value 1 protects.
    if (integer("write_protection", 0) == 1) {
        answer.responseCode = 7;
        return true;
    }
    // Bytes beyond the required size are not echoed.
    const QByteArray echo = data.left(requestSize.value(command));
    switch (command) {
    // The second byte is optional. Without it the loop mode follows from the address: 0 switches
    // the loop current on, while 5, for example, gives mode 0 and a constant current.
    case 6: {
        const int address = quint8(data.at(0));
        if (address > 63) {
            answer.responseCode = 2;
            return true;
        }
        set("polling_address", address);
        set("current_loop_mode", data.size() >= 2 ? quint8(data.at(1)) : (address == 0 ? 1 : 0));
        answer.data = data.left(2);
        break;
    }
    case 17:
        set("message", unpackAscii(echo));
        break;
    // Bytes 0 to 5 unpack to the 8 characters of the tag, 6 to 17 to the 16 of the descriptor, and
    // the date starts at 18. An invalid date leaves the stored one in place while the texts are
    // still taken over.
    case 18: {
        set("tag", unpackAscii(data.left(6)));
        set("descriptor", unpackAscii(data.mid(6, 12)));
        const QDate date = dateFrom(data, 18);
        if (date.isValid())
            set("date", date.toString(Qt::ISODate));
        break;
    }
    case 19:
        set("final_assembly_number", int(uintFrom(data, 0, 3)));
        break;
    // The text ends at the first zero byte, or takes all 32 bytes if there is none.
    case 22:
        set("long_tag", QString::fromLatin1(echo.left(echo.indexOf('\0') < 0 ? 32 : echo.indexOf('\0'))));
        break;
    case 34:
        set("damping_time", double(floatFrom(data, 0)));
        break;
    case 35:
        set("range_unit_code", quint8(data.at(0)));
        set("range_max", double(floatFrom(data, 1)));
        set("range_min", double(floatFrom(data, 5)));
        break;
    // The present primary value becomes the upper end of the range. The lower end stays, so the
    // span changes; command 37 does the same the other way round.
    case 36:
        set("range_max", pvValue());
        break;
    case 37:
        set("range_min", pvValue());
        break;
    case 43:
        // Without a dynamic variable nothing is zeroed, yet the request still succeeds and counts
        // as a change.
        if (!dynamicCodes().isEmpty())
            setVariableField(dynamicCodes().first(), "value", 0.0);
        break;
    // Changes the primary variable's own unit and the unit of the range together. No value is
    // converted.
    case 44:
        if (!dynamicCodes().isEmpty())
            setVariableField(dynamicCodes().first(), "unit", quint8(data.at(0)));
        set("range_unit_code", quint8(data.at(0)));
        break;
    case 47:
        set("transfer_function", quint8(data.at(0)));
        break;
    case 49:
        set("sensor_number", int(uintFrom(data, 0, 3)));
        break;
    case 51: {
        QJsonArray codes;
        // Codes are collected first and stored only after all passed, so an unknown one leaves the
        // old assignment whole. The not-used code 250 is accepted as a filler.
        for (int i = 0; i < qMin(int(data.size()), 4); ++i) {
            const int code = quint8(data.at(i));
            if (code != VariableNotUsed && variable(code).isEmpty()) {
                answer.responseCode = 2;
                return true;
            }
            codes.append(code);
        }
        set("dynamic_variables", codes);
        answer.data = data.left(4);
        break;
    }
    case 53:
        if (variable(quint8(data.at(0))).isEmpty()) {
            answer.responseCode = 2;
            return true;
        }
        setVariableField(quint8(data.at(0)), "unit", quint8(data.at(1)));
        break;
    case 59: {
        const int preambles = quint8(data.at(0));
        // The limits 5 and 20 are themselves allowed; 4 is refused with code 4 and 21 with code 3.
        if (preambles < 5 || preambles > 20) {
            answer.responseCode = preambles < 5 ? 4 : 3;
            return true;
        }
        set("response_preambles", preambles);
        break;
    }
    }
    // These two set their own reply, since they accept more than their least size. For commands
    // 36, 37 and 43 the echo is empty.
    if (command != 6 && command != 51)
        answer.data = echo;
    // Reached only by accepted writes, as each refusal returns earlier. Writing the value already
    // stored counts as well.
    countChange();
    return true;
}

// Command 253 of the maker's instruments: a guard value of four bytes, then
// the manufacturer code, the device type code and the three bytes of the
// device number, which become the device's identity. A device without a
// "factory_guard" does not know the command.
bool SimDevice::writeFactoryIdentity(const QByteArray &data, Answer &answer)
{
    // Has to be given as hex text of four bytes. A JSON number takes its width from the empty
    // default, comes out empty and leaves the command unknown.
    const QByteArray guard = bytes("factory_guard", QByteArray());
    if (guard.isEmpty())
        return false;
    if (data.size() < 9) {
        answer.responseCode = 5;
        return true;
    }
    if (data.left(4) != guard) {
        answer.responseCode = 16;                // access restricted
        return true;
    }
    set("manufacturer_code", quint8(data.at(4)));
    set("device_type_code", quint8(data.at(5)));
    set("device_id", toHex(data.mid(6, 3)));
    // The addresses are worked out from these keys on every call, so requests must use the new
    // long address from now on.
    answer.data = data.left(9);
    countChange();
    return true;
}

// The device-specific configuration of a devices file lives in named
// registers of fixed sizes: a write ("store") cuts its request data into
// them and echoes what it stored, a read ("reply") answers their bytes back
// to back, and "set" gives registers the values the device works out itself
// after the request.
void SimDevice::registerCommand(const QJsonObject &behaviour, const QByteArray &data, Answer &answer)
{
    // A working copy: a request that is too short returns before it is written back and changes
    // nothing.
    QJsonObject registers = m_state.value(QLatin1String("registers")).toObject();
    // Captures the copy by reference, so the reply at the end shows the values just stored and
    // set, not the former ones.
    const auto bytesOf = [&registers](const QJsonValue &name) {
        return toBytes(registers.value(name.toString()));
    };
    const QJsonArray stored = behaviour.value(QLatin1String("store")).toArray();
    if (!stored.isEmpty()) {
        int size = 0;
        // A register's size is the length of its present value, so each needs an initial value; an
        // unlisted one has size 0 and would take no data. Registers of 2 and 4 bytes need 6 bytes
        // of data, cut at offsets 0 and 2.
        for (const QJsonValue &name : stored)
            size += int(bytesOf(name).size());
        if (data.size() < size) {
            answer.responseCode = 5;
            return;
        }
        int offset = 0;
        for (const QJsonValue &name : stored) {
            const int length = int(bytesOf(name).size());
            registers.insert(name.toString(), toHex(data.mid(offset, length)));
            offset += length;
        }
        answer.data = data.left(size);
        // A store counts as a configuration change unless the entry says otherwise.
        if (behaviour.value(QLatin1String("config_write")).toBool(true))
            countChange();
    }
    // Applied after the store, so it overrides a register written by the same request. A value of
    // another length also changes that register's size for later stores.
    const QJsonObject worked = behaviour.value(QLatin1String("set")).toObject();
    for (auto it = worked.begin(); it != worked.end(); ++it)
        registers.insert(it.key(), it.value());
    set("registers", registers);

    const QJsonArray replied = behaviour.value(QLatin1String("reply")).toArray();
    if (!replied.isEmpty()) {
        // A reply list replaces the echo of the stored data.
        answer.data.clear();
        for (const QJsonValue &name : replied)
            answer.data += bytesOf(name);
    }
}

// A running self test keeps the device from answering anything but the
// identity requests, which a busy device is still found by.
bool SimDevice::busyWithSelfTest(quint8 command)
{
    // Counts the requests still to be refused: at 2 the next two are answered busy and the third
    // normally. A negative number is not counted down, so the device stays busy until the state is
    // changed from outside.
    const int left = integer("self_test_left", 0);
    if (left == 0 || command == 11 || command == 21 || command == 73)
        return false;
    if (left > 0)
        set("self_test_left", left - 1);
    return true;
}

// The counter wraps from 65535 to 0 because it is sent and compared as two bytes. Command 38
// clears the flag but leaves the counter alone.
void SimDevice::countChange()
{
    set("modify_count", (integer("modify_count", 0) + 1) & 0xFFFF);
    set("config_changed", true);
}

quint8 SimDevice::statusByte() const
{
    // The scripted value is the starting point and the flags can only add bits to it. A
    // "device_status" in the request's behaviour bypasses this method.
    quint8 status = quint8(integer("device_status", 0));
    if (m_state.value(QLatin1String("config_changed")).toBool())
        status |= StatusConfigChanged;
    if (m_state.value(QLatin1String("cold_start")).toBool())
        status |= StatusColdStart;
    if (m_state.value(QLatin1String("more_status_available")).toBool())
        status |= StatusMoreStatus;
    if (m_state.contains(QLatin1String("fixed_current")))
        status |= StatusFixedCurrent;
    return status;
}

QByteArray SimDevice::identity() const
{
    const int manufacturer = integer("manufacturer_code", 0x3A);
    // A numeric id takes its width from the two-byte default, and text is cut or filled to two
    // bytes below. Without an id the manufacturer code serves as the low byte.
    const QByteArray vendor = bytes("vendor_id", QByteArray(1, '\0') + char(manufacturer)).left(2);
    QByteArray record;
    record += char(254);
    record += char(manufacturer);
    record += char(integer("device_type_code", 0x05));
    record += char(integer("min_preambles_count", 5));
    record += char(integer("universal_cmd_version", 7));
    record += char(integer("specific_cmd_version", 1));
    record += char(integer("software_version", 1));
    record += char(integer("hardware_version", 8));
    record += char(integer("device_flags", 0));
    record += deviceId();
    record += char(responsePreambles());
    record += char(integer("dev_variables_count", variables().size()));
    record += uintBytes(quint32(integer("modify_count", 0)), 2);
    record += char(integer("extended_status", 0));
    record += vendor.leftJustified(2, '\0');
    record += vendor.leftJustified(2, '\0');   // private label distributor
    record += char(1);                          // device profile: process automation

    const int universal = integer("universal_cmd_version", 7);
    // The full record has 22 bytes, and older revisions are its beginning: 12 bytes end with the
    // device number, 17 with the extended status. An "identity_length" overrides this, cutting the
    // record or filling it with zeros, so new fields may only go at the end.
    const int standardLength = universal <= 5 ? 12 : universal == 6 ? 17 : 22;
    return record.left(integer("identity_length", standardLength))
            .leftJustified(integer("identity_length", standardLength), '\0');
}

// Builds one slot for commands 9 and 33: 8 bytes with class and status, 6 without. An unknown code
// keeps the same length, with a NaN as its value, so the slots after it stay in place.
QByteArray SimDevice::deviceVariableSlot(int code, bool withClassAndStatus) const
{
    const QJsonObject var = variable(code);
    QByteArray slot(1, char(code));
    if (withClassAndStatus)
        slot += char(var.isEmpty() ? 0 : toInt(var.value(QLatin1String("class")), 0));
    if (var.isEmpty()) {
        slot += char(UnitNotUsed) + notANumber();
        if (withClassAndStatus)
            slot += char(0x30);                 // bad, constant
        return slot;
    }
    slot += char(toInt(var.value(QLatin1String("unit")), UnitNotUsed));
    slot += floatBytes(float(var.value(QLatin1String("value")).toDouble()));
    if (withClassAndStatus)
        slot += char(toInt(var.value(QLatin1String("status")), 0xC0));
    return slot;
}

QByteArray SimDevice::deviceVariableInfo(int code) const
{
    const QJsonObject var = variable(code);
    auto value = [&var](const char *key, double defaultValue) {
        return floatBytes(float(var.value(QLatin1String(key)).toDouble(defaultValue)));
    };
    // Makes 28 bytes. Each field comes from the variable itself if it has the key; the sensor
    // number, limits, damping and least span otherwise come from the device-wide settings and only
    // then from the constants.
    return QByteArray(1, char(code))
            + uintBytes(quint32(toInt(var.value(QLatin1String("sensor_number")), integer("sensor_number", 0))), 3)
            + char(toInt(var.value(QLatin1String("unit")), UnitNotUsed))
            + value("usl", number("sensor_range_max", 200)) + value("lsl", number("sensor_range_min", -50))
            + value("damping", number("damping_time", 0.5)) + value("min_span", number("sensor_minimum_range", 1))
            + char(toInt(var.value(QLatin1String("class")), 0))
            + char(toInt(var.value(QLatin1String("family")), 250))
            + uintBytes(32000, 4)                // update period: 1 s in 1/32 ms
            + char(0);                            // properties
}

int SimDevice::integer(const char *key, int defaultValue) const
{
    // Also takes hex or decimal text and booleans. A missing key, like unreadable text, gives the
    // default.
    return toInt(m_state.value(QLatin1String(key)), defaultValue);
}

double SimDevice::number(const char *key, double defaultValue) const
{
    // Accepts only JSON numbers, unlike integer(): a number written as text gives the default.
    return m_state.value(QLatin1String(key)).toDouble(defaultValue);
}

QString SimDevice::text(const char *key) const
{
    return m_state.value(QLatin1String(key)).toString();
}

QByteArray SimDevice::bytes(const char *key, const QByteArray &defaultValue) const
{
    const QJsonValue value = m_state.value(QLatin1String(key));
    // A number takes the width of the default, so 5 with a three-byte default gives 00 00 05. Text
    // keeps its own length, which is why callers cut or fill the result.
    if (value.isDouble())
        return uintBytes(quint32(toInt(value, 0)), defaultValue.size());
    return toBytes(value, defaultValue);
}

QJsonArray SimDevice::variables() const
{
    // An empty list is respected and means a device without variables; only a missing key brings
    // in the single default variable.
    if (m_state.contains(QLatin1String("device_variables")))
        return m_state.value(QLatin1String("device_variables")).toArray();
    return QJsonArray{QJsonObject{{"code", 0}, {"unit", 32}, {"value", 0.0}}};
}

// An empty object stands for an unknown code, and callers test for that.
QJsonObject SimDevice::variable(int code) const
{
    if (code == VariableNotUsed)
        return QJsonObject();
    const QJsonArray list = variables();
    for (const QJsonValue &value : list) {
        // An entry without a code reads as -1 and so never matches a code taken from a request
        // byte.
        if (toInt(value.toObject().value(QLatin1String("code")), -1) == code)
            return value.toObject();
    }
    return QJsonObject();
}

void SimDevice::setVariableField(int code, const char *key, const QJsonValue &value)
{
    QJsonArray list = variables();
    // Every entry with the code is changed, while variable() reads the first. Storing the list
    // also makes the default variable a permanent part of the state.
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject var = list.at(i).toObject();
        if (toInt(var.value(QLatin1String("code")), -1) == code) {
            var.insert(QLatin1String(key), value);
            list.replace(i, var);
        }
    }
    set("device_variables", list);
}

QList<int> SimDevice::dynamicCodes() const
{
    QList<int> codes;
    // An explicit assignment is used as it stands, even when empty. Otherwise the first four
    // device variables serve in list order.
    if (m_state.contains(QLatin1String("dynamic_variables"))) {
        const QJsonArray list = m_state.value(QLatin1String("dynamic_variables")).toArray();
        for (const QJsonValue &value : list)
            codes.append(toInt(value, VariableNotUsed));
        return codes;
    }
    const QJsonArray list = variables();
    for (int i = 0; i < qMin(int(list.size()), 4); ++i)
        codes.append(toInt(list.at(i).toObject().value(QLatin1String("code")), VariableNotUsed));
    return codes;
}

int SimDevice::pvUnit() const
{
    // The first dynamic variable is the primary one, here as in pvValue().
    const QList<int> codes = dynamicCodes();
    return codes.isEmpty() ? UnitNotUsed
                           : toInt(variable(codes.first()).value(QLatin1String("unit")), UnitNotUsed);
}

double SimDevice::pvValue() const
{
    const QList<int> codes = dynamicCodes();
    return codes.isEmpty() ? 0.0 : variable(codes.first()).value(QLatin1String("value")).toDouble();
}

double SimDevice::percentOfRange() const
{
    const double upper = number("range_max", 100);
    const double lower = number("range_min", 0);
    // An empty range would divide by zero and gives 0 instead. A reversed range works: with upper
    // 0 and lower 100 a value of 25 is 75 percent. The result is not limited to 0 to 100.
    return upper == lower ? 0.0 : (pvValue() - lower) / (upper - lower) * 100.0;
}

double SimDevice::loopCurrent() const
{
    // The order sets the precedence: a current fixed by command 40 beats a scripted one, and both
    // beat the constant 4 mA of a device whose loop current is switched off.
    if (m_state.contains(QLatin1String("fixed_current")))
        return number("fixed_current", 4.0);
    if (m_state.contains(QLatin1String("loop_current")))
        return number("loop_current", 4.0);
    if (integer("current_loop_mode", 1) == 0)
        return 4.0;
    // 25 percent gives 4 + 16 * 0.25 = 8 mA. Beyond the range the current saturates: 110 percent
    // would be 21.6 and is held at 20.5, and -5 percent would be 3.2 and is held at 3.8.
    return qBound(3.8, 4.0 + 16.0 * percentOfRange() / 100.0, 20.5);
}

} // namespace fieldsim
