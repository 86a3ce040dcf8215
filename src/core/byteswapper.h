#ifndef BYTESWAPPER_H
#define BYTESWAPPER_H

#include <QByteArray>
#include <QString>

// Byte reordering: HART sends values most significant byte first.
class ByteSwapper
{
public:
    ByteSwapper() = delete;

    // Reverses every group of width bytes; empty when the size is no multiple.
    static QByteArray swap_byteorder(const QByteArray &data, int width);
    // Result byte i is data byte rule[i] (rule: a string of decimal digits).
    static QByteArray convert(const QByteArray &data, const QString &rule);
    // Exchanges the characters of each pair of the rule.
    static QString inverseRule(const QString &rule);
};

#endif // BYTESWAPPER_H
