#ifndef APPSETTINGS_H
#define APPSETTINGS_H

#include <QByteArray>
#include <QCoreApplication>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The application settings and the data folders. One object, instance(),
// holds the settings of the configuration file in use; other objects are
// plain copies (the settings dialog edits one). The folders hang off the
// working directory at start; "cfg/startup.cfg" names the configuration file.
class AppSettings
{
    Q_DECLARE_TR_FUNCTIONS(AppSettings)

public:
    AppSettings();

    static AppSettings *instance();

    static const QString &data_dir();
    static const QString &cfg_dir();
    static const QString &cfg_fn();
    static const QString &log_dir();
    static const QString &log_fn();
    static const QString &archives_dir();
    static const QString &templates_dir();
    static const QString &tests_dir();
    static const QString &embedded_templates_dir();
    static const QString &template_ext();

    // "cfg/startup.cfg": it names the configuration file of the next start.
    static const QString &startup_fn();

    // The configuration file in use, recorded in the startup file; false,
    // with the system's reason in *error, when the startup file could not
    // record it (it then keeps the name it had). An empty name records
    // nothing.
    static bool set_cfg_fn(const QString &fileName, QString *error = nullptr);
    static void createDefaultConfig();

    bool load();
    bool loadConfig(const QString &fileName);
    // False, with the system's reason in *error, when the file could not
    // be written.
    bool save(QString *error = nullptr);
    void setLogViewLinesLimit(int n);
    // The trace handler's flag word for log_flags: the layout bits, and the
    // level bit of each exact word "ERR", "WARN" and "INFO"; other words
    // are ignored, and an empty list traces nothing.
    quint32 traceFlags() const;

    QStringList log_flags;
    bool log_file_enabled;
    bool bInsertComments;
    bool bApplyCss;
    QFont font;
    QVariantMap serverData;
    QString testsPath;
    QString language;
    QByteArray geometry;
    QByteArray splitter;
    QString currentItemName;
    int logViewLinesLimit;
    bool bPrimaryMaster;
    // The guard value that the maker's instruments require in front of a
    // factory identity, as the "app" member "factory_guard" holds it (eight
    // hexadecimal digits). Only read: save() keeps the file's text.
    QString factoryGuard;
    // What loadConfig() could not take from the file, one line each: a
    // section that is not an object. Empty after a clean load.
    QStringList skippedAtLoad;

private:
    static QString resolvedFileName(const QString &fileName);
    static bool recordInStartupFile(const QString &fileName, QString *error = nullptr);

    // Members of "app" that save() does not write itself; kept so that a
    // save does not lose them.
    QVariantMap m_otherAppKeys;

    static QString m_dataDir;
    static QString m_cfgDir;
    static QString m_cfgFn;
    static QString m_logDir;
    static QString m_logFn;
    static QString m_archivesDir;
    static QString m_templatesDir;
    static QString m_testsDir;
    static QString m_startupFn;
    static QString m_defaultCfgFn;
    static const QString m_embeddedTemplatesDir;
    static const QString m_templateExt;
};

#endif // APPSETTINGS_H
