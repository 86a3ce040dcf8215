#include "core/utils.h"

#include "core/debugqt.h"
#include "core/qjsonsettings.h"
#include "core/systemerror.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>

QString byteBufferToString(const char *data, int length)
{
    if (length < 1)
        return QString();
    return QString::fromLatin1(QByteArray(data, length).toHex(' '));
}

QString byteBufferToString(const QByteArray &data)
{
    return byteBufferToString(data.constData(), int(data.size()));
}

QString byteToString(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

QString byteBufferToString16(const char *data, int length)
{
    if (length < 1)
        return QString();
    QStringList tokens;
    tokens.reserve(length);
    for (int i = 0; i < length; ++i) {
        const QString digits = QStringLiteral("%1")
                                   .arg(static_cast<unsigned char>(data[i]), 2, 16, QLatin1Char('0'))
                                   .toUpper();
        tokens << QStringLiteral("0x%1h").arg(digits);
    }
    return tokens.join(QLatin1Char(' '));
}

QString byteBufferToString16(const QByteArray &data)
{
    return byteBufferToString16(data.constData(), int(data.size()));
}

namespace {

// "0x" or "0X", two hex digits, "h" or "H": one byte of the configuration
// file's form.
bool isByteToken(const QString &piece)
{
    const auto isHexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    };
    return piece.size() == 5 && piece.at(0) == QLatin1Char('0')
        && (piece.at(1) == QLatin1Char('x') || piece.at(1) == QLatin1Char('X')) && isHexDigit(piece.at(2))
        && isHexDigit(piece.at(3)) && (piece.at(4) == QLatin1Char('h') || piece.at(4) == QLatin1Char('H'));
}

} // namespace

QByteArray stringToByteArray(const QString &text)
{
    DQ_SINFO << text;
    QByteArray result;
    const QStringList pieces = text.split(QLatin1Char(' '));
    for (const QString &piece : pieces) {
        if (!isByteToken(piece))
            continue;
        const char byte = static_cast<char>(QStringView(piece).mid(2, 2).toUInt(nullptr, 16));
        result.append(byte);
        DQ_SINFO << piece << byteBufferToString(&byte, 1);
    }
    DQ_SINFO << byteBufferToString16(result);
    return result;
}

quint32 extract_bits(const unsigned char *data, int start, int length)
{
    quint64 word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | data[i];
    return static_cast<quint32>((word << (64 - start - length)) >> (64 - length));
}

QString localeNumber(const QLocale &locale, double value, char format, int precision)
{
    QLocale shown = locale;
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    return shown.toString(value, format, precision);
}

QString localeValue(const QLocale &locale, const QVariant &value)
{
    double number = 0;
    if (value.typeId() == QMetaType::Float) {
        // The float's shortest decimal digits, held by the double nearest
        // to them: those are the double's shortest digits too.
        char digits[32];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value.toFloat());
        std::from_chars(digits, written.ptr, number);
    } else if (value.typeId() == QMetaType::Double) {
        number = value.toDouble();
    } else {
        return value.toString();
    }
    return localeNumber(locale, number, 'g', QLocale::FloatingPointShortest);
}

QString fullYearDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString fullYearDateText(const QDate &date)
{
    const QLocale locale;
    return locale.toString(date, fullYearDateFormat(locale));
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

void mySleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(qint64(milliseconds) * 1000));
}

void myUSleep(int microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

namespace {

struct X1
{
    QString key;
    QVariantMap *map;
};

QVariant vmapWalk(const QVariantMap &tree, const QString &path, const QVariant *defaultValue)
{
    const QStringList keys = path.split(QLatin1Char('/'));
    QVariant v = tree.value(keys.first());
    for (int i = 1; i < keys.size(); ++i) {
        if (v.typeId() != QMetaType::QVariantMap)
            return defaultValue ? *defaultValue : QVariant();
        v = v.toMap().value(keys.at(i));
    }
    return v;
}

QVariantMap mapUnder(const QVariantMap &level, const QString &key)
{
    const auto it = level.constFind(key);
    if (it != level.constEnd() && it->canConvert<QVariantMap>())
        return it->toMap();
    return QVariantMap();
}

} // namespace

QVariant vmap_get(const QVariantMap &tree, const QString &path)
{
    return vmapWalk(tree, path, nullptr);
}

QVariant vmap_get(const QVariantMap &tree, const QString &path, const QVariant &defaultValue)
{
    return vmapWalk(tree, path, &defaultValue);
}

void vmap_put(QVariantMap &tree, const QString &path, const QVariant &value)
{
    if (path.isEmpty()) {
        if (value.canConvert<QVariantMap>()) {
            vmap_merge(value.toMap(), tree);
            return;
        }
        DQ_SERR << "dont understand";
        DQ_SERR << "path =" << path;
        DQ_SERR << "map =" << tree;
        DQ_SERR << "value =" << value;
        DQ_SINFO << "segfault";
        return;
    }
    const QStringList keys = path.split(QLatin1Char('/'));
    if (keys.size() == 1) {
        tree.insert(path, value);
        return;
    }
    QList<X1> levels;
    const QVariantMap *cur = &tree;
    for (int i = 0; i < keys.size() - 1; ++i) {
        levels.append(X1 { keys.at(i), new QVariantMap(mapUnder(*cur, keys.at(i))) });
        cur = levels.last().map;
    }
    levels.last().map->insert(keys.last(), value);
    for (int i = levels.size() - 1; i >= 1; --i)
        levels[i - 1].map->insert(levels.at(i).key, *levels.at(i).map);
    tree.insert(levels.first().key, *levels.first().map);
    for (const X1 &level : levels)
        delete level.map;
}

void vmap_merge(const QVariantMap &source, QVariantMap &destination)
{
    if (destination.isEmpty()) {
        destination = source;
        return;
    }
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        destination.insert(it.key(), it.value());
}

void vmap_merge_new(const QVariantMap &source, QVariantMap &destination)
{
    if (destination.isEmpty()) {
        destination = source;
        return;
    }
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        if (!destination.contains(it.key()))
            destination.insert(it.key(), it.value());
    }
}

namespace {

// Why a name cannot take a new file in one step, before anything is written:
// a folder, a device or a FIFO would be replaced by a plain file (or, for
// root, a device node removed), and an existing file that may not be
// written stays as it is. The system says why it may not be written: its
// permissions, or a file system mounted read-only. Empty when the name may
// be written.
QString unwritableReason(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return QString();
    if (info.isDir())
        return SystemError::text(EISDIR);
    if (!info.isFile())
        return QCoreApplication::translate("SystemError", "Not a regular file");
    if (::access(QFile::encodeName(fileName).constData(), W_OK) != 0)
        return SystemError::text(errno);
    return QString();
}

} // namespace

bool writeFileAtomically(const QString &fileName, const QByteArray &data, QString *error)
{
    const QString refused = unwritableReason(fileName);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // Unbuffered, so that every write reaches the file at once: a buffered
    // save file's commit does not report a failing final flush, and a full
    // disk would replace the file with a truncated one. A short write is
    // followed by another one, which gives the system's reason.
    QSaveFile file(fileName);
    qint64 written = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        while (written < data.size()) {
            const qint64 chunk = file.write(data.constData() + written, data.size() - written);
            if (chunk <= 0)
                break;
            written += chunk;
        }
    }
    const bool saved = written == data.size() && file.commit();
    if (!saved && error)
        *error = SystemError::translated(file.errorString());
    return saved;
}

// The files are read and written with the "json" format's own reader and
// writer rather than through settings stores: the stores of a process share
// one cache per file, and after a failed write that cache still holds the
// unwritten values, which the next store on the file would return, and write,
// in place of what the file holds.
//
// Only a regular file is read: opening a FIFO would wait for a writer for
// good, and a device file may act on being opened.
QVariantMap readJsonFile(const QString &fileName)
{
    QVariantMap content;
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly) || file.size() == 0)
        return content;
    if (!QJsonSettings::jsonReadFunc(file, content))
        content.clear();
    return content;
}

bool writeJsonMembers(const QString &fileName, const QVariantMap &members, QString *error)
{
    QVariantMap content = readJsonFile(fileName);
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        content.insert(it.key(), it.value());
    QBuffer data;
    data.open(QIODevice::WriteOnly);
    QJsonSettings::jsonWriteFunc(data, content);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return writeFileAtomically(fileName, data.data(), error);
}

bool saveConfig(const QVariantMap &config, const QString &fileName)
{
    QVariantMap sections;
    for (const QString section : { QStringLiteral("app"), QStringLiteral("srv") }) {
        if (config.contains(section))
            sections.insert(section, config.value(section).toMap());
    }
    // Nothing to set leaves the file as it is, or missing.
    return sections.isEmpty() || writeJsonMembers(fileName, sections);
}

QVariantMap loadConfig(const QString &fileName)
{
    const QVariantMap content = readJsonFile(fileName);
    QVariantMap config;
    config.insert(QStringLiteral("app"), content.value(QStringLiteral("app")).toMap());
    config.insert(QStringLiteral("srv"), content.value(QStringLiteral("srv")).toMap());
    return config;
}

QString searchConfigFile(const QCoreApplication *, const QString &fileName)
{
    const QStringList folders {
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
        QDir::currentPath(),
        QCoreApplication::applicationDirPath(),
    };
    for (const QString &folder : folders) {
        const QString candidate = folder + QDir::separator() + fileName;
        if (QFile::exists(candidate))
            return candidate;
    }
    return QString();
}

QString searchHelpFile(const QString &fileName)
{
    const QString candidate = QCoreApplication::applicationDirPath() + QDir::separator() + fileName;
    if (QFile::exists(candidate))
        return candidate;
    return QStringLiteral(":/%1").arg(fileName);
}
