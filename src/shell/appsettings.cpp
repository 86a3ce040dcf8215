/*
 * Holds the program's folders and file names, and moves its settings between members and a JSON
 * configuration file. The paths are static members that the constructor fills, so instance() has
 * to run before the static path functions give anything useful. load() takes the configuration's
 * name from the startup file, loadConfig() reads the "srv" and "app" sections, and save() writes
 * them back to the file named by m_cfgFn. Members of "app" that save() does not compose itself
 * travel through m_otherAppKeys. set_cfg_fn() and save() keep the startup file pointing at the
 * configuration in use.
 */
#include "shell/appsettings.h"

#include "core/debugqt.h"
#include "core/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char StartupKey[] = "cfg_filename";
const char DefaultLanguage[] = "ru_RU";

// The members of "app" that save() writes, in the order it writes them.
const char *const WrittenAppKeys[] = { "log_flags", "language", "geometry", "splitter",
                                       "current_item", "font", "primary_master",
                                       "tests_path" };

// Returns the reference it was given, so dir must outlive the call: the callers pass static
// members, while a temporary would leave them a dangling reference. A folder removed while the
// program runs is made again at the next request.
const QString &makePath(const QString &dir)
{
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    return dir;
}

} // namespace

QString AppSettings::m_dataDir;
QString AppSettings::m_cfgDir;
QString AppSettings::m_cfgFn;
QString AppSettings::m_logDir;
QString AppSettings::m_logFn;
QString AppSettings::m_archivesDir;
QString AppSettings::m_templatesDir;
QString AppSettings::m_testsDir;
QString AppSettings::m_startupFn;
QString AppSettings::m_defaultCfgFn;
const QString AppSettings::m_embeddedTemplatesDir = QStringLiteral(":/templates");
const QString AppSettings::m_templateExt = QStringLiteral("tpl");

AppSettings::AppSettings()
    : log_file_enabled(false),
      bInsertComments(false),
      bApplyCss(false),
      logViewLinesLimit(1000),
      bPrimaryMaster(true)
{
    QDir dataDir(QStringLiteral("./"));
    // The data folder is the working directory at construction, made absolute so that a later
    // change of directory doesn't move the paths. Started in /opt/work, the configuration folder
    // is /opt/work/cfg.
    m_dataDir = dataDir.isAbsolute() ? dataDir.path() : dataDir.absolutePath();
    m_cfgDir = m_dataDir + QLatin1String("/cfg");
    m_logDir = m_dataDir + QLatin1String("/log");
    m_logFn = m_logDir + QLatin1String("/tessel.log");
    m_archivesDir = m_dataDir + QLatin1String("/archives");
    m_templatesDir = m_dataDir + QLatin1String("/templates");
    m_testsDir = m_dataDir + QLatin1String("/tests");
    m_startupFn = m_cfgDir + QLatin1String("/startup.cfg");
    m_defaultCfgFn = m_cfgDir + QLatin1String("/tessel.cfg");
}

AppSettings *AppSettings::instance()
{
    // Created on the first call and never deleted, so the object stays usable while other static
    // objects are destroyed at exit.
    static AppSettings *settings = new AppSettings;
    return settings;
}

const QString &AppSettings::data_dir()
{
    return m_dataDir;
}

const QString &AppSettings::cfg_dir()
{
    return m_cfgDir;
}

const QString &AppSettings::cfg_fn()
{
    return m_cfgFn;
}

const QString &AppSettings::log_dir()
{
    return m_logDir;
}

const QString &AppSettings::log_fn()
{
    return m_logFn;
}

const QString &AppSettings::archives_dir()
{
    return makePath(m_archivesDir);
}

const QString &AppSettings::templates_dir()
{
    return makePath(m_templatesDir);
}

const QString &AppSettings::tests_dir()
{
    return makePath(m_testsDir);
}

const QString &AppSettings::embedded_templates_dir()
{
    return m_embeddedTemplatesDir;
}

const QString &AppSettings::template_ext()
{
    return m_templateExt;
}

const QString &AppSettings::startup_fn()
{
    return m_startupFn;
}

bool AppSettings::set_cfg_fn(const QString &fileName, QString *error)
{
    // An empty name leaves the program without a configuration file: save() then returns false.
    // The startup file is not touched and still names the previous configuration.
    if (fileName.isEmpty()) {
        m_cfgFn.clear();
        return true;
    }
    m_cfgFn = resolvedFileName(fileName);
    return recordInStartupFile(m_cfgFn, error);
}

// A build may carry a default configuration; without one nothing is written.
// An existing file is never replaced.
void AppSettings::createDefaultConfig()
{
    DQ_CINFO("AppSettings") << m_defaultCfgFn;
    QDir().mkpath(m_cfgDir);
    QFile resource(QStringLiteral(":cfg/tessel.cfg"));
    QString error;
    if (!QFile::exists(m_defaultCfgFn) && resource.open(QIODevice::ReadOnly)
        && !writeFileAtomically(m_defaultCfgFn, resource.readAll(), &error))
        DQ_CWARN("AppSettings") << "can't write" << m_defaultCfgFn << error;
    // Recorded whether or not a file was written above. On a first start without a built-in
    // configuration, load() thus still reads this name from the startup file, loadConfig() falls
    // back to its defaults, and save() has a file name to write to.
    recordInStartupFile(m_defaultCfgFn);
}

bool AppSettings::load()
{
    // Has to come before the startup file is read below, because createDefaultConfig() writes the
    // name that is then looked up.
    if (!QFile::exists(m_startupFn))
        createDefaultConfig();

    // A relative name means a file in the configuration folder: the test,
    // the read and the record all use the same file, so a save goes back
    // to the file that was loaded.
    const QVariantMap startup = readJsonFile(m_startupFn);
    const QString fileName = resolvedFileName(startup.value(QLatin1String(StartupKey)).toString());
    DQ_CINFO("AppSettings") << "cfg_filename:" << fileName;
    // Only a regular file is a configuration: anything else counts as missing.
    if (!QFileInfo(fileName).isFile())
        createDefaultConfig();

    loadConfig(fileName);
    return true;
}

bool AppSettings::loadConfig(const QString &fileName)
{
    DQ_CINFO("AppSettings") << fileName;
    const QVariantMap config = readJsonFile(fileName);
    skippedAtLoad.clear();
    for (const char *section : { "srv", "app" }) {
        const QLatin1String key(section);
        // A missing section is normal and is not noted; one of another type is, since toMap()
        // below turns it into an empty map and its settings would vanish without a word.
        if (config.contains(key) && config.value(key).typeId() != QMetaType::QVariantMap)
            skippedAtLoad << tr("\"%1\" is not an object: its settings were skipped").arg(key);
    }
    serverData = config.value(QStringLiteral("srv")).toMap();

    const QVariantMap app = config.value(QStringLiteral("app")).toMap();
    log_file_enabled = app.value(QStringLiteral("log_file_enabled")).toBool();
    log_flags = app.value(QStringLiteral("log_flags")).toStringList();
    const QString fontText = app.value(QStringLiteral("font")).toString();
    // An empty description leaves the font without a family, which tells
    // the main window to keep its own font.
    if (fontText.isEmpty())
        font.setFamily(QString());
    else
        font.fromString(fontText);
    // Geometry and splitter state are raw bytes, which a JSON string can't hold as they are;
    // save() encodes them as Base64 and this reverses it. A missing key gives an empty array.
    geometry = QByteArray::fromBase64(app.value(QStringLiteral("geometry")).toString().toLatin1());
    splitter = QByteArray::fromBase64(app.value(QStringLiteral("splitter")).toString().toLatin1());
    currentItemName = app.value(QStringLiteral("current_item")).toString();
    language = app.value(QStringLiteral("language")).toString();
    testsPath = app.value(QStringLiteral("tests_path")).toString();
    factoryGuard = app.value(QStringLiteral("factory_guard")).toString();

    if (testsPath.isEmpty())
        testsPath = m_testsDir;
    if (language.isEmpty())
        language = QLatin1String(DefaultLanguage);
    // A missing key would read as false through toBool(), so its presence is tested first to make
    // true the default.
    bPrimaryMaster = app.contains(QStringLiteral("primary_master"))
            ? app.value(QStringLiteral("primary_master")).toBool()
            : true;
    // A missing key gives 0, which setLogViewLinesLimit() ignores, so the limit in force stays.
    setLogViewLinesLimit(app.value(QStringLiteral("log_view_lines_limit")).toInt());

    // What remains after the removal is what save() has no value of its own for: keys this class
    // doesn't know, and ones it reads but doesn't write, such as "factory_guard". A key that
    // save() starts to insert belongs in WrittenAppKeys too.
    m_otherAppKeys = app;
    for (const char *key : WrittenAppKeys)
        m_otherAppKeys.remove(QLatin1String(key));

    set_cfg_fn(fileName);
    return true;
}

bool AppSettings::save(QString *error)
{
    DQ_CINFO("AppSettings") << m_cfgFn;
    if (m_cfgFn.isEmpty())
        return false;

    // Starting from the kept keys carries them into the new "app" object. "log_file_enabled" and
    // "log_view_lines_limit" therefore go back as the file had them, whatever the members hold
    // now.
    QVariantMap app = m_otherAppKeys;
    app.insert(QStringLiteral("log_flags"), log_flags);
    app.insert(QStringLiteral("language"), language);
    app.insert(QStringLiteral("geometry"), QString::fromLatin1(geometry.toBase64()));
    app.insert(QStringLiteral("splitter"), QString::fromLatin1(splitter.toBase64()));
    app.insert(QStringLiteral("current_item"), currentItemName);
    app.insert(QStringLiteral("font"), font.toString());
    app.insert(QStringLiteral("primary_master"), bPrimaryMaster);
    app.insert(QStringLiteral("tests_path"), testsPath.isEmpty() ? m_testsDir : testsPath);

    const QVariantMap sections { { QStringLiteral("srv"), serverData },
                                 { QStringLiteral("app"), app } };
    if (!writeJsonMembers(m_cfgFn, sections, error)) {
        DQ_CERR("AppSettings") << "can't write" << m_cfgFn;
        return false;
    }
    recordInStartupFile(m_cfgFn);
    return true;
}

void AppSettings::setLogViewLinesLimit(int n)
{
    // A value outside the range is ignored, not held at its ends: after 1000, a call with 0 or
    // 10000 leaves 1000.
    if (n >= 1 && n <= 9999)
        logViewLinesLimit = n;
}

quint32 AppSettings::traceFlags() const
{
    // LayoutFlags is set whatever the list holds; the words add message kinds to it. "ERR" and
    // "INFO" give LayoutFlags, Error and Info; unknown words and other spellings such as "err" add
    // nothing.
    quint32 flags = DebugQt::LayoutFlags;
    for (const QString &word : log_flags) {
        if (word == QLatin1String("ERR"))
            flags |= DebugQt::Error;
        else if (word == QLatin1String("WARN"))
            flags |= DebugQt::Warning;
        else if (word == QLatin1String("INFO"))
            flags |= DebugQt::Info;
    }
    return flags;
}

QString AppSettings::resolvedFileName(const QString &fileName)
{
    // An empty name stays empty: joined to the folder it would become the path of the folder
    // itself. "a.cfg" becomes a.cfg in the configuration folder, and since the result is absolute,
    // resolving it again changes nothing.
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName))
        return fileName;
    return m_cfgDir + QLatin1Char('/') + fileName;
}

// The file is written only when it names another file: the name is set on
// every load and save, and a disk that takes nothing more then asks nothing.
bool AppSettings::recordInStartupFile(const QString &fileName, QString *error)
{
    // Without a recorded name the lookup gives an invalid QVariant, which differs from any file
    // name, so the name is written.
    if (readJsonFile(m_startupFn).value(QLatin1String(StartupKey)) == fileName)
        return true;
    return writeJsonMembers(m_startupFn, { { QLatin1String(StartupKey), fileName } }, error);
}
