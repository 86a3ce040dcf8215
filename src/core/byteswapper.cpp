/*
 * Reorders bytes by fixed-width groups or by a digit-string rule; input whose size does not fit
 * yields an empty array.
 */
#include "core/byteswapper.h"

#include <algorithm>

QByteArray ByteSwapper::swap_byteorder(const QByteArray &data, int width)
{
    if (width < 1 || data.size() % width != 0)
        return QByteArray();
    QByteArray result(data);
    for (qsizetype group = 0; group < result.size(); group += width)
        std::reverse(result.begin() + group, result.begin() + group + width);
    return result;
}

QByteArray ByteSwapper::convert(const QByteArray &data, const QString &rule)
{
    if (data.size() < rule.size())
        return QByteArray();
    QByteArray result(data.size(), '\0');
    for (int i = 0; i < rule.size(); ++i) {
        // Rule "10" turns AB CD into CD AB; a non-digit or out-of-range index leaves its zero.
        const int source = rule.at(i).digitValue();
        if (source >= 0 && source < data.size())
            result[i] = data.at(source);
    }
    return result;
}

QString ByteSwapper::inverseRule(const QString &rule)
{
    QString result(rule);
    // "1032" becomes "0123"; an odd last character stays put.
    for (int i = 0; i + 1 < result.size(); i += 2)
        std::swap(result[i], result[i + 1]);
    return result;
}
