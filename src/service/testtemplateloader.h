#ifndef TESTTEMPLATELOADER_H
#define TESTTEMPLATELOADER_H

#include <QCoreApplication>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Device;

// Device test templates: JSON files ("*.tpl") naming the device template
// they are written for and the steps of the test, each one HART command to
// read or to write. A template comes from outside, so a file is checked
// before it is offered: its command numbers are whole numbers within
// 0..255 and never 253, a read step (and a read-back) reads only a command
// the device model reads, a write step writes only the parameters its
// command sends, and its cycle count and pauses are whole numbers held
// within bounds. The numbers checked are the ones the table and the run use.
class TestTemplateLoader
{
    Q_DECLARE_TR_FUNCTIONS(TestTemplateLoader)

public:
    enum Result {
        Accepted,
        FormatError,   // not valid JSON
        MissingKey,    // "device", "description", "name" or "template" missing,
                       // an empty or unreadable file included
        OtherTemplate, // written for another device template
        Refused        // a step breaks the rules above
    };

    struct Entry
    {
        QString description;
        // The "device" object, its steps checked, with "file_name" added.
        QVariantMap device;
    };

    static constexpr int MaxCycles = 10000;
    // Read commands are looked for up to this number.
    static constexpr int LastReadCommand = 199;
    static constexpr int MaxDelay = 99999;
    // Never sent from a test: it writes the device's factory identity.
    static constexpr int ForbiddenCommand = 253;

    static QString builtInFolder();
    // The folders searched, in order: the built-in one, the tests folder and
    // the extra folder when it is given.
    static QStringList folders(const QString &testsPath, const QString &extraFolder);
    // The absolute paths of a folder's template files, sorted by name; none
    // for a folder that does not exist.
    static QStringList templateFiles(const QString &folder);

    // The commands the device model reads, ascending: those it has an
    // operation text for.
    static QList<int> readCommands(Device *device);
    static bool isReadCommand(Device *device, int command);

    // Reads one file for the device. Accepted fills entry; FormatError,
    // MissingKey and Refused give the reason, OtherTemplate none (the file
    // is fine, for another device).
    static Result load(Device *device, const QString &path, Entry &entry, QString &reason);

    // Copies a template file (a built-in one out of the resources) through
    // writeFileAtomically(): the destination is replaced only once the copy
    // is complete, and copying a file onto itself leaves it alone. False
    // with the system's reason, in the program's language, on failure.
    static bool copyTemplate(const QString &source, const QString &destination, QString &error);

private:
    static Result readKeys(const QString &path, QSettings::SettingsMap &map, QString &reason);
    static bool checkStep(Device *device, int index, QVariantMap &step, QString &reason);
    static bool checkCommandNumber(int index, const QVariant &value, int &command, QString &reason);
    static bool checkWrittenParameters(Device *device, int index, int command,
                                       const QVariantMap &parameters, QString &reason);
    static bool checkReadCommand(Device *device, int index, int command, QString &reason);
    static bool checkBounded(int index, const QString &key, qlonglong minimum, qlonglong maximum,
                             QVariantMap &step, QString &reason);
};

#endif // TESTTEMPLATELOADER_H
