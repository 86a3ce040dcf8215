#ifndef UTILS_H
#define UTILS_H

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QCoreApplication;
class QDate;
class QLocale;

// Byte buffers as text: "0a ff 00" for the logs, "0x0Ah 0xFFh" for the
// configuration file.
QString byteBufferToString(const char *data, int length);
QString byteBufferToString(const QByteArray &data);
// One byte in the log form: two lower-case hex digits.
QString byteToString(quint8 byte);
QString byteBufferToString16(const char *data, int length);
QString byteBufferToString16(const QByteArray &data);
QByteArray stringToByteArray(const QString &text);

// Bits start..start+length-1 of the eight little-endian bytes at data.
quint32 extract_bits(const unsigned char *data, int start, int length);

// A number of any type: the device stores floats and bytes, a configuration
// file gives a whole number back as a 64-bit integer.
bool isNumber(const QVariant &value);

// A number as the program's fields show it in that locale: its decimal
// separator and minus sign, no group separators (a spin box shows none).
// Files keep their own format and never take this form.
QString localeNumber(const QLocale &locale, double value, char format = 'g', int precision = 6);
// A value of the parameter map or of a test template as the user reads it:
// a number in the shortest form that reads back as the same value (a
// single-precision one in its own precision: 85.3, not the
// 85.30000305175781 of the float widened), with the locale's separator as
// localeNumber() writes it; a whole number or any other value as its text.
QString localeValue(const QLocale &locale, const QVariant &value);

// Dates as the program shows them: the locale's short form with the year in
// four digits, since two would hide the century.
QString fullYearDateFormat(const QLocale &locale);
QString fullYearDateText(const QDate &date);

void mySleep(int milliseconds);
void myUSleep(int microseconds);

// Configuration trees held as variant maps, addressed by "a/b/c" paths.
QVariant vmap_get(const QVariantMap &tree, const QString &path);
QVariant vmap_get(const QVariantMap &tree, const QString &path, const QVariant &defaultValue);
void vmap_put(QVariantMap &tree, const QString &path, const QVariant &value);
void vmap_merge(const QVariantMap &source, QVariantMap &destination);
void vmap_merge_new(const QVariantMap &source, QVariantMap &destination);

// The one way the program writes a whole file. Replaces the file with data
// in one step: the old file stays unless all of the new content reached the
// disk, so a full disk is seen. A name that is a folder, a device or a FIFO
// is refused. False, with the system's reason in the program's language in
// *error, when the write failed.
bool writeFileAtomically(const QString &fileName, const QByteArray &data, QString *error = nullptr);

// The top-level members of a JSON file; none for a file that is missing,
// empty, not a regular file or not a JSON object.
QVariantMap readJsonFile(const QString &fileName);
// Sets the given top-level members, keeping the file's others, through
// writeFileAtomically(); the file's folder is made when it is missing.
bool writeJsonMembers(const QString &fileName, const QVariantMap &members, QString *error = nullptr);

// The "app" and "srv" sections of a configuration file, read with
// readJsonFile(); a save sets them through writeJsonMembers() and keeps the
// file's other members.
bool saveConfig(const QVariantMap &config, const QString &fileName);
QVariantMap loadConfig(const QString &fileName);
QString searchConfigFile(const QCoreApplication *app, const QString &fileName);
QString searchHelpFile(const QString &fileName);

#endif // UTILS_H
