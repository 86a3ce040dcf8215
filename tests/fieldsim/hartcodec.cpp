/*
 * Turns values into the big-endian fields and slave frames the simulated devices send, and reads
 * such fields back. The two public frame builders only settle the delimiter and address, then
 * share one routine that lays out the frame and computes its checksum. Floats and integers go
 * through the same pair of integer helpers, so byte order is decided in one place. The JSON
 * helpers turn loosely typed settings into numbers and bytes. No function keeps state between
 * calls.
 */
#include "hartcodec.h"

#include <QtEndian>
#include <cstring>

namespace fieldsim {

quint8 xorChecksum(const QByteArray &bytes, int from, int to)
{
    quint8 sum = 0;
    for (int i = from; i < to; ++i)
        sum ^= quint8(bytes.at(i));
    return sum;
}

namespace {

QByteArray buildSlaveFrame(int preambles, quint8 delimiter, const QByteArray &address, quint8 command,
                           quint8 responseCode, quint8 deviceStatus, const QByteArray &data)
{
    // A negative count gives no preambles. The position after them is kept because the checksum
    // must leave them out.
    QByteArray frame(qMax(preambles, 0), char(0xFF));
    const int start = frame.size();
    frame.append(char(delimiter));
    frame.append(address);
    frame.append(char(command));
    // The count covers both status bytes as well as the data, so 3 data bytes give 5. It is a
    // single byte, which limits the data to 253 bytes.
    frame.append(char(quint8(data.size() + 2)));
    frame.append(char(responseCode));
    frame.append(char(deviceStatus));
    frame.append(data);
    frame.append(char(xorChecksum(frame, start, frame.size())));
    return frame;
}

} // namespace

QByteArray buildReplyFrame(int preambles, const QByteArray &address, quint8 command,
                           quint8 responseCode, quint8 deviceStatus, const QByteArray &data)
{
    // Any address that is not exactly 5 bytes long goes out with the short delimiter.
    const quint8 delimiter = address.size() == 5 ? SlaveLongDelimiter : SlaveShortDelimiter;
    return buildSlaveFrame(preambles, delimiter, address, command, responseCode, deviceStatus, data);
}

QByteArray buildBurstFrame(int preambles, const QByteArray &longAddress, quint8 command,
                           quint8 responseCode, quint8 deviceStatus, const QByteArray &data)
{
    QByteArray address = longAddress;
    // Needs a non-empty address. A first byte of 0x3A becomes 0xFA.
    address[0] = char(quint8(address.at(0)) | PrimaryMasterBit | BurstModeBit);
    return buildSlaveFrame(preambles, BurstLongDelimiter, address, command, responseCode, deviceStatus,
                           data);
}

QByteArray packAscii(const QString &text, int length)
{
    const QByteArray latin = text.toUpper().leftJustified(length, QLatin1Char(' '), true).toLatin1();
    QByteArray packed;
    for (int i = 0; i < latin.size(); i += 4) {
        quint32 group = 0;
        for (int k = 0; k < 4; ++k) {
            // Keeping the low six bits turns 'A' (0x41) into 0x01 and leaves '1' (0x31) as it is.
            // A last group of fewer than four characters is filled with blanks, so every group
            // yields three whole bytes.
            const quint8 code = i + k < latin.size() ? quint8(latin.at(i + k)) & 0x3F : 0x20;
            group = (group << 6) | code;
        }
        packed.append(char(group >> 16));
        packed.append(char(group >> 8));
        packed.append(char(group));
    }
    return packed;
}

QString unpackAscii(const QByteArray &bytes)
{
    QString text;
    // One or two bytes left over after the last full group are ignored.
    for (int i = 0; i + 2 < bytes.size(); i += 3) {
        const quint32 group = quint32(quint8(bytes.at(i))) << 16
                | quint32(quint8(bytes.at(i + 1))) << 8 | quint8(bytes.at(i + 2));
        for (int shift = 18; shift >= 0; shift -= 6) {
            const quint8 code = (group >> shift) & 0x3F;
            // Codes below 0x20 lost bit 0x40 in packing and get it back: 0x01 becomes 'A' again.
            text.append(QLatin1Char(char(code < 0x20 ? code | 0x40 : code)));
        }
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QByteArray floatBytes(float value)
{
    quint32 raw;
    std::memcpy(&raw, &value, sizeof raw);
    return uintBytes(raw, 4);
}

float floatFrom(const QByteArray &bytes, int offset)
{
    const quint32 raw = uintFrom(bytes, offset, 4);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

QByteArray uintBytes(quint32 value, int size)
{
    QByteArray bytes;
    // The highest byte goes first: size 3 starts at shift 16, so 0x012345 gives 01 23 45.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes.append(char(value >> shift));
    return bytes;
}

quint32 uintFrom(const QByteArray &bytes, int offset, int size)
{
    quint32 value = 0;
    // Bytes past the end count as zero instead of failing: two bytes read from a lone 0x12 give
    // 0x1200. Callers that must tell the difference check the size first.
    for (int i = 0; i < size; ++i)
        value = (value << 8) | (offset + i < bytes.size() ? quint8(bytes.at(offset + i)) : 0);
    return value;
}

QByteArray dateBytes(const QDate &date)
{
    if (!date.isValid())
        return QByteArray(3, '\0');
    // The year travels as an offset from 1900, so 2000 is sent as 100.
    return QByteArray() + char(date.day()) + char(date.month()) + char((date.year() - 1900) & 0xFF);
}

QDate dateFrom(const QByteArray &bytes, int offset)
{
    // Three zero bytes give month 0 and day 0, an invalid date that the caller has to test for.
    return QDate(1900 + int(uintFrom(bytes, offset + 2, 1)), int(uintFrom(bytes, offset + 1, 1)),
                 int(uintFrom(bytes, offset, 1)));
}

int toInt(const QJsonValue &value, int defaultValue)
{
    // QJsonValue::toInt() falls back to its argument for a fraction, so 2.6 becomes 3.
    if (value.isDouble())
        return value.toInt(qRound(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString()) {
        bool ok = false;
        // Base 0 lets the prefix choose the base, so "0x10" is 16, but a leading zero means octal
        // and "010" is 8.
        const int number = value.toString().trimmed().toInt(&ok, 0);
        return ok ? number : defaultValue;
    }
    return defaultValue;
}

QByteArray toBytes(const QJsonValue &value, const QByteArray &defaultValue)
{
    if (!value.isString())
        return defaultValue;
    QByteArray hex = value.toString().toLatin1();
    hex.replace(' ', QByteArray()).replace(':', QByteArray());
    return QByteArray::fromHex(hex);
}

QString toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace fieldsim
