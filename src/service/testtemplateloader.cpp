#include "service/testtemplateloader.h"

#include "core/debugqt.h"
#include "core/qjsonsettings.h"
#include "device/device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char BuiltInFolder[] = ":/tests";
const char *const RequiredKeys[] = { "device", "description", "name", "template" };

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
    // A file that cannot be read, or is empty, counts as a file without keys.
    QSettings::SettingsMap map;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0 && !QJsonSettings::jsonReadFunc(file, map))
        return FormatError;

    for (const char *key : RequiredKeys) {
        if (!map.contains(QLatin1String(key))) {
            DQ_CWARN("TestTemplateLoader") << QStringLiteral("invalid template '%1'").arg(path);
            return MissingKey;
        }
    }

    const QString templateName = map.value(QStringLiteral("template")).toString();
    const QString deviceTemplate = device ? device->deviceTemplateName() : QString();
    DQ_CINFO("TestTemplateLoader") << templateName << deviceTemplate;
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
            steps[i] = step;
        }
        test.insert(QStringLiteral("commands"), steps);
    }
    test.insert(QStringLiteral("file_name"), path);

    entry.description = map.value(QStringLiteral("description")).toString();
    entry.device = test;
    return Accepted;
}

bool TestTemplateLoader::checkStep(Device *device, int index, QVariantMap &step, QString &reason)
{
    const QString numberKey = QStringLiteral("number");
    const QString readKey = QStringLiteral("read_cmd");
    if (step.contains(numberKey) && !checkCommandNumber(index, step.value(numberKey), reason))
        return false;
    if (step.contains(readKey) && !checkCommandNumber(index, step.value(readKey), reason))
        return false;

    const int command = step.value(numberKey).toInt();
    const QVariantMap parameters = step.value(QStringLiteral("parameters")).toMap();
    if (!parameters.isEmpty()) {
        const QStringList written = device->writeFunParameters(command);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            if (!written.contains(it.key())) {
                reason = tr("step %1: command %2 does not write the parameter '%3'")
                             .arg(QString::number(index + 1), QString::number(command), it.key());
                return false;
            }
        }
    }

    const QString cyclesKey = QStringLiteral("cycles");
    if (step.contains(cyclesKey))
        step.insert(cyclesKey, int(clamped(step.value(cyclesKey), -MaxCycles, MaxCycles)));
    for (const QString &key : { QStringLiteral("delay"), QStringLiteral("read_delay") }) {
        if (step.contains(key))
            step.insert(key, int(clamped(step.value(key), 0, MaxDelay)));
    }
    return true;
}

bool TestTemplateLoader::checkCommandNumber(int index, const QVariant &value, QString &reason)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number < 0 || number > 255) {
        reason = tr("step %1: the command number %2 is outside 0..255")
                     .arg(QString::number(index + 1), value.toString());
        return false;
    }
    if (int(number) == ForbiddenCommand) {
        reason = tr("step %1: command %2 is never sent from a test")
                     .arg(QString::number(index + 1), QString::number(ForbiddenCommand));
        return false;
    }
    return true;
}

qlonglong TestTemplateLoader::clamped(const QVariant &value, qlonglong minimum, qlonglong maximum)
{
    const double number = value.toDouble();
    if (number <= double(minimum))
        return minimum;
    if (number >= double(maximum))
        return maximum;
    return qlonglong(number);
}

bool TestTemplateLoader::copyTemplate(const QString &source, const QString &destination,
                                      QString &error)
{
    const QString sourcePath = QFileInfo(source).canonicalFilePath();
    if (!sourcePath.isEmpty() && sourcePath == QFileInfo(destination).canonicalFilePath())
        return true;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        return false;
    }
    // The copy goes to a temporary file beside the destination and replaces
    // it in one rename, so a failed copy leaves the destination as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}
