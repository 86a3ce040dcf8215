/*
 * Finds the "*.tpl" files of a folder and turns one of them into an Entry, or into a Result with a
 * reason. load() passes the path to readKeys(), compares the template names, then runs checkStep()
 * over the steps of "commands"; the first check that fails writes reason and ends the load. The
 * step checks ask the Device which commands it reads and which parameters a command writes, so a
 * step is judged against one device model. Checking also rewrites: numbers go back into the step
 * as plain int. Nothing is kept between calls, and entry is filled only when all checks have
 * passed.
 */
#include "service/testtemplateloader.h"

#include "core/debugqt.h"
#include "core/qjsonsettings.h"
#include "core/systemerror.h"
#include "core/utils.h"
#include "device/device.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

const char BuiltInFolder[] = ":/tests";
const char *const RequiredKeys[] = { "device", "description", "name", "template" };

// A whole number: a JSON integer, or a JSON number without a fraction (a
// huge one is held at the ends of the range).
bool wholeNumber(const QVariant &value, qlonglong &number)
{
    // The type decides, not the text: a string such as "5" falls to the default branch and is
    // refused. 5 and 5.0 both give 5, while 2.5 gives false and leaves number as it was.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        number = value.toLongLong();
        return true;
    case QMetaType::Double: {
        const double real = value.toDouble();
        if (!std::isfinite(real) || std::trunc(real) != real)
            return false;
        // Converting a double that qlonglong cannot hold is undefined, so the value is held at
        // 9.0e18, just inside the type's range, before the cast. 1e300 becomes 9.0e18, which the
        // callers then refuse as a command number or cut down to a maximum.
        constexpr double limit = 9.0e18;
        number = real <= -limit ? qlonglong(-limit) : real >= limit ? qlonglong(limit) : qlonglong(real);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

QString TestTemplateLoader::builtInFolder()
{
    return QLatin1String(BuiltInFolder);
}

QStringList TestTemplateLoader::folders(const QString &testsPath, const QString &extraFolder)
{
    QStringList list { builtInFolder(), testsPath };
    if (!extraFolder.isEmpty())
        list.append(extraFolder);
    return list;
}

QStringList TestTemplateLoader::templateFiles(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    // A QDir made from an empty string stands for the working directory, so without the first test
    // an unset folder would list whatever templates lie there.
    if (folder.isEmpty() || !dir.exists())
        return paths;
    const QFileInfoList files = dir.entryInfoList({ QStringLiteral("*.tpl") }, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        DQ_CINFO("TestTemplateLoader") << file.fileName();
        paths.append(file.absoluteFilePath());
    }
    return paths;
}

TestTemplateLoader::Result TestTemplateLoader::load(Device *device, const QString &path,
                                                    Entry &entry, QString &reason)
{
    QSettings::SettingsMap map;
    const Result read = readKeys(path, map, reason);
    if (read != Accepted) {
        DQ_CWARN("TestTemplateLoader") << QStringLiteral("invalid template '%1'").arg(path) << reason;
        return read;
    }

    const QString templateName = map.value(QStringLiteral("template")).toString();
    const QString deviceTemplate = device ? device->deviceTemplateName() : QString();
    DQ_CINFO("TestTemplateLoader") << templateName << deviceTemplate;
    // Tested before any step is looked at, because the checks below ask the device and need it
    // non-null. Without a device every readable template ends here, and reason stays as the caller
    // passed it.
    if (!device || templateName != deviceTemplate)
        return OtherTemplate;

    QVariantMap test = map.value(QStringLiteral("device")).toMap();
    const QVariant commands = test.value(QStringLiteral("commands"));
    if (commands.typeId() == QMetaType::QVariantList) {
        QVariantList steps = commands.toList();
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i).typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap step = steps.at(i).toMap();
            if (!checkStep(device, i, step, reason))
                return Refused;
            // steps.at(i).toMap() gave a copy, and checkStep() changed numbers in that copy.
            // Without storing it here, and the list in test below, the entry would keep the values
            // as the file wrote them, such as a cycle count beyond the limit.
            steps[i] = step;
        }
        test.insert(QStringLiteral("commands"), steps);
    }
    test.insert(QStringLiteral("file_name"), path);

    entry.description = map.value(QStringLiteral("description")).toString();
    entry.device = test;
    return Accepted;
}

// The file's top-level keys, all of RequiredKeys among them; otherwise why
// the file gives none. A file that cannot be read, or is empty, counts as
// a file without keys.
TestTemplateLoader::Result TestTemplateLoader::readKeys(const QString &path, QSettings::SettingsMap &map,
                                                        QString &reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = tr("the file can't be read (%1)").arg(SystemError::translated(file.errorString()));
        return MissingKey;
    }
    // Read once into memory, so that the settings parser and the second parse for the error text
    // see the same bytes even if the file changes meanwhile.
    const QByteArray data = file.readAll();
    if (data.isEmpty()) {
        reason = tr("the file is empty");
        return MissingKey;
    }
    // Parsed as the "json" settings format reads it; parsed again only to
    // tell why it gave nothing.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (!QJsonSettings::jsonReadFunc(buffer, map)) {
        QJsonParseError error;
        QJsonDocument::fromJson(data, &error);
        const int line = int(data.left(error.offset).count('\n')) + 1;
        reason = tr("the file is not a JSON document (line %1: %2)").arg(line).arg(error.errorString());
        return FormatError;
    }
    // An empty map alone does not tell an empty object from a document of another kind. "{}" is an
    // object, so it passes here and is refused in the loop below for "device", the first of the
    // required keys.
    if (map.isEmpty() && !QJsonDocument::fromJson(data).isObject()) {
        reason = tr("the file holds no JSON object");
        return MissingKey;
    }
    for (const char *key : RequiredKeys) {
        if (!map.contains(QLatin1String(key))) {
            reason = tr("the key \"%1\" is missing").arg(QLatin1String(key));
            return MissingKey;
        }
    }
    return Accepted;
}

QList<int> TestTemplateLoader::readCommands(Device *device)
{
    QList<int> commands;
    for (int command = 0; command <= LastReadCommand; ++command) {
        if (isReadCommand(device, command))
            commands.append(command);
    }
    return commands;
}

bool TestTemplateLoader::isReadCommand(Device *device, int command)
{
    // The order matters: a null device ends the test before it is used. The upper limit keeps this
    // in step with readCommands(), so a command above LastReadCommand can't be read from a test
    // even if the device has a text for it.
    return device && command >= 0 && command <= LastReadCommand
        && !device->readFunContext(command).isEmpty();
}

bool TestTemplateLoader::checkStep(Device *device, int index, QVariantMap &step, QString &reason)
{
    const QString numberKey = QStringLiteral("number");
    const QString readKey = QStringLiteral("read_cmd");
    // A step without "number" is checked as command 0, and the key is not added to the step.
    int command = 0;
    if (step.contains(numberKey)) {
        if (!checkCommandNumber(index, step.value(numberKey), command, reason))
            return false;
        step.insert(numberKey, command);
    }
    // -1 means that the step names no read-back command; 0 can't serve for that, being a valid
    // command number.
    int readCommand = -1;
    if (step.contains(readKey)) {
        if (!checkCommandNumber(index, step.value(readKey), readCommand, reason))
            return false;
        step.insert(readKey, readCommand);
    }

    const QVariantMap parameters = step.value(QStringLiteral("parameters")).toMap();
    // What decides between read and write is whether there are parameters: a missing or empty
    // "parameters", or one that is not an object, gives an empty map and makes this a read step.
    // So number 200 without parameters is refused, being above LastReadCommand, while with
    // parameters it depends on what the device writes with it.
    if (parameters.isEmpty() ? !checkReadCommand(device, index, command, reason)
                             : !checkWrittenParameters(device, index, command, parameters, reason))
        return false;
    if (readCommand >= 0 && !checkReadCommand(device, index, readCommand, reason))
        return false;

    // The sign of "cycles" survives the check, since the runner takes the absolute value as the
    // count. The chain stops at the first key that fails, so reason names that key; the ones
    // before it are already rewritten in step.
    return checkBounded(index, QStringLiteral("cycles"), -MaxCycles, MaxCycles, step, reason)
        && checkBounded(index, QStringLiteral("delay"), 0, MaxDelay, step, reason)
        && checkBounded(index, QStringLiteral("read_delay"), 0, MaxDelay, step, reason);
}

bool TestTemplateLoader::checkCommandNumber(int index, const QVariant &value, int &command,
                                            QString &reason)
{
    const QString step = QString::number(index + 1);
    qlonglong number = 0;
    if (!wholeNumber(value, number)) {
        reason = tr("step %1: the command number %2 is not a whole number").arg(step, value.toString());
        return false;
    }
    if (number < 0 || number > 255) {
        reason = tr("step %1: the command number %2 is outside 0..255").arg(step, value.toString());
        return false;
    }
    // This matters for write steps: a read of this command would fail anyway, as it lies above
    // LastReadCommand.
    if (number == ForbiddenCommand) {
        reason = tr("step %1: command %2 is never sent from a test")
                     .arg(step, QString::number(ForbiddenCommand));
        return false;
    }
    command = int(number);
    return true;
}

bool TestTemplateLoader::checkWrittenParameters(Device *device, int index, int command,
                                                const QVariantMap &parameters, QString &reason)
{
    // The device must not be null here; load() has made sure of that. Names are compared with
    // their case, and a command the device writes nothing with gives an empty list, so any
    // parameter is refused. The values themselves are not looked at.
    const QStringList written = device->writeFunParameters(command);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!written.contains(it.key())) {
            reason = tr("step %1: command %2 does not write the parameter '%3'")
                         .arg(QString::number(index + 1), QString::number(command), it.key());
            return false;
        }
    }
    return true;
}

// Whatever command a read step names is sent, and a device acts on it (43
// zeroes the PV, 42 resets the device): only commands the device model
// reads are taken.
bool TestTemplateLoader::checkReadCommand(Device *device, int index, int command, QString &reason)
{
    if (isReadCommand(device, command))
        return true;
    reason = tr("step %1: command %2 is not one of the device's read commands")
                 .arg(QString::number(index + 1), QString::number(command));
    return false;
}

// A count or a pause is a whole number, held within its bounds.
bool TestTemplateLoader::checkBounded(int index, const QString &key, qlonglong minimum,
                                      qlonglong maximum, QVariantMap &step, QString &reason)
{
    if (!step.contains(key))
        return true;
    const QVariant value = step.value(key);
    qlonglong number = 0;
    if (!wholeNumber(value, number)) {
        reason = tr("step %1: \"%2\" is not a whole number: %3")
                     .arg(QString::number(index + 1), key, value.toString());
        return false;
    }
    // Held in qlonglong first, so that the cast to int can't overflow. A "cycles" of 20000 becomes
    // 10000, a "delay" of -5 becomes 0, and 5.0 is stored as the integer 5.
    step.insert(key, int(qBound(minimum, number, maximum)));
    return true;
}

bool TestTemplateLoader::copyTemplate(const QString &source, const QString &destination,
                                      QString &error)
{
    const QString sourcePath = QFileInfo(source).canonicalFilePath();
    // canonicalFilePath() resolves links and is empty for a file that does not exist. Without the
    // isEmpty() test a missing source and a missing destination would count as the same file and
    // the copy would report success.
    if (!sourcePath.isEmpty() && sourcePath == QFileInfo(destination).canonicalFilePath())
        return true;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = SystemError::translated(in.errorString());
        return false;
    }
    const QByteArray data = in.readAll();
    // readAll() has no failure result of its own: after a read error it returns what it got.
    // Without this test a part of the template would replace the destination as if it were whole.
    if (in.error() != QFileDevice::NoError) {
        error = SystemError::translated(in.errorString());
        return false;
    }
    return writeFileAtomically(destination, data, &error);
}
