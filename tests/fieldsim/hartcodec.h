#ifndef FIELDSIM_HARTCODEC_H
#define FIELDSIM_HARTCODEC_H

#include <QByteArray>
#include <QDate>
#include <QJsonValue>
#include <QString>

// The simulator's own HART encodings. They are written from the HART rules
// and share nothing with the program's link layer on purpose: a fault there
// must show up as a disagreement with this side.
namespace fieldsim {

constexpr quint8 MasterShortDelimiter = 0x02;
constexpr quint8 MasterLongDelimiter = 0x82;
constexpr quint8 SlaveShortDelimiter = 0x06;
constexpr quint8 SlaveLongDelimiter = 0x86;
constexpr quint8 BurstLongDelimiter = 0x81;
constexpr quint8 PrimaryMasterBit = 0x80;
constexpr quint8 BurstModeBit = 0x40;

// XOR of every byte of the range, the HART longitudinal parity.
quint8 xorChecksum(const QByteArray &bytes, int from, int to);

// A complete reply frame: preambles, delimiter, address, command, byte count,
// the two status bytes, data and checksum.
QByteArray buildReplyFrame(int preambles, const QByteArray &address, quint8 command,
                           quint8 responseCode, quint8 deviceStatus, const QByteArray &data);
// The same as a burst frame of a device in burst mode: the long-frame burst
// delimiter, and the primary master's and the burst-mode bit set in the
// first address byte.
QByteArray buildBurstFrame(int preambles, const QByteArray &longAddress, quint8 command,
                           quint8 responseCode, quint8 deviceStatus, const QByteArray &data);

// Packed ASCII: six bits a character, the text upper-cased and padded with
// blanks (or cut) to 'length' characters.
QByteArray packAscii(const QString &text, int length);
QString unpackAscii(const QByteArray &bytes);

QByteArray floatBytes(float value);
float floatFrom(const QByteArray &bytes, int offset);
QByteArray uintBytes(quint32 value, int size);
quint32 uintFrom(const QByteArray &bytes, int offset, int size);

QByteArray dateBytes(const QDate &date);
QDate dateFrom(const QByteArray &bytes, int offset);

// Values of the devices file: numbers as JSON numbers or as "0x.." / decimal
// strings, byte strings as hex text with optional blanks.
int toInt(const QJsonValue &value, int defaultValue);
QByteArray toBytes(const QJsonValue &value, const QByteArray &defaultValue = QByteArray());
QString toHex(const QByteArray &bytes);

} // namespace fieldsim

#endif
