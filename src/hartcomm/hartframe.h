#ifndef HARTFRAME_H
#define HARTFRAME_H

#include <QtGlobal>

// The layout of a HART frame, for the code that builds, parses and follows
// frames on the line:
//   preambles    at least two 0xFF bytes
//   delimiter    the frame's kind in its low three bits, the number of
//                expansion bytes in bits 5 and 6, a long address in bit 7
//   address      1 byte (short) or 5 bytes (long: the manufacturer code,
//                the device type and the 3-byte device ID); the first byte
//                also carries the master bit and the burst-mode bit
//   expansion    0 to 3 bytes
//   command      1 byte
//   byte count   the number of bytes that follow before the checksum (a
//                reply's two status bytes and its data)
//   checksum     the XOR of every byte from the delimiter on
namespace HartFrame {

constexpr quint8 PreambleByte = 0xFF;
constexpr int MinPreambles = 2;

constexpr quint8 KindMask = 0x07;
constexpr quint8 BurstKind = 0x01;
constexpr quint8 RequestKind = 0x02;
constexpr quint8 ReplyKind = 0x06;
constexpr quint8 LongAddressBit = 0x80;
constexpr int ExpansionShift = 5;
constexpr quint8 ExpansionMask = 0x03;

// The first address byte: the master bit, the burst-mode bit, and the
// polling address (short) or the manufacturer code (long) in the rest.
constexpr quint8 MasterBit = 0x80;
constexpr quint8 BurstModeBit = 0x40;
constexpr quint8 AddressMask = 0x3F;
constexpr int ShortAddressLength = 1;
constexpr int LongAddressLength = 5;
constexpr int StatusLength = 2;
constexpr int MaxByteCount = 0xFF;

// The delimiter of a frame of this kind without expansion bytes.
constexpr quint8 delimiter(quint8 kind, bool longAddress)
{
    return quint8(kind | (longAddress ? LongAddressBit : 0));
}

constexpr quint8 kind(quint8 delimiter)
{
    return delimiter & KindMask;
}

// A byte that can be the delimiter of a request, a reply or a burst frame.
constexpr bool isDelimiter(quint8 byte)
{
    return kind(byte) == BurstKind || kind(byte) == RequestKind || kind(byte) == ReplyKind;
}

constexpr int addressLength(quint8 delimiter)
{
    return (delimiter & LongAddressBit) ? LongAddressLength : ShortAddressLength;
}

constexpr int expansionLength(quint8 delimiter)
{
    return (delimiter >> ExpansionShift) & ExpansionMask;
}

// Where the command stands, counted from the delimiter: after the address
// and the expansion bytes. The byte count follows it.
constexpr int commandIndex(quint8 delimiter)
{
    return 1 + addressLength(delimiter) + expansionLength(delimiter);
}

// The bytes of the longest frame from its delimiter to its checksum: a long
// address, three expansion bytes, the command, the byte count, the most
// bytes it counts and the checksum.
constexpr int MaxFrameLength = 1 + LongAddressLength + 3 + 2 + MaxByteCount + 1;

} // namespace HartFrame

#endif // HARTFRAME_H
