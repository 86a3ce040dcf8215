#include "shell/application.h"

#include "shell/appsettings.h"
#include "shell/decimalkeyfilter.h"
#include "core/debugqt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QHash<QString, QTranslator *> Application::translators;
QTranslator *Application::current = nullptr;
QString Application::currentLocale;
QHash<QString, QTranslator *> Application::qtTranslators;
QTranslator *Application::currentQt = nullptr;

namespace {

// "ru_ru.qm" gives "ru_RU": the last two "_" parts of the base name are the
// language and the country. Empty for a name without both.
QString localeKey(const QString &fileName)
{
    const QStringList parts = QFileInfo(fileName).baseName().split(QLatin1Char('_'));
    if (parts.size() < 2)
        return QString();
    return parts.at(parts.size() - 2).toLower() + QLatin1Char('_') + parts.last().toUpper();
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installEventFilter(new DecimalKeyFilter(this));
}

Application::~Application() = default;

void Application::loadTranslations(const QString &dir)
{
    loadTranslations(QDir(dir));
}

void Application::loadTranslations(const QDir &dir)
{
    const QStringList files = dir.entryList(QStringList(QStringLiteral("*_*.qm")),
                                            QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &file : files) {
        const QString key = localeKey(file);
        if (key.isEmpty())
            continue;
        auto *translator = new QTranslator(instance());
        if (translator->load(dir.absoluteFilePath(file))) {
            DQ_CINFO("Application") << qPrintable(key) << qPrintable(file);
            translators.insert(key, translator);
        } else {
            delete translator;
        }
    }
}

QStringList Application::availableLanguages()
{
    return translators.keys();
}

QString Application::language()
{
    return currentLocale;
}

void Application::setLanguage(const QString &locale)
{
    // Every change of translators retranslates every window: the language
    // in use is not set again.
    QTranslator *const chosen = translators.value(locale, nullptr);
    if (current && current == chosen)
        return;
    // The windows retranslate with the new language's numbers already.
    useLocale(chosen ? QLocale(locale) : QLocale(QLocale::English, QLocale::UnitedStates));
    if (current)
        removeTranslator(current);
    if (currentQt)
        removeTranslator(currentQt);
    current = chosen;
    currentQt = nullptr;
    if (current) {
        currentLocale = locale;
        currentQt = qtTranslator(locale);
        if (currentQt)
            installTranslator(currentQt);
        installTranslator(current);
    }
}

// Numbers and dates a user reads follow the program's language, whatever
// the system's: the language's locale becomes the default one, which every
// widget that sets none of its own takes, those of the open windows too.
// English source texts (an unknown key) write numbers as English does.
void Application::useLocale(const QLocale &locale)
{
    QLocale::setDefault(locale);
    if (QCoreApplication *application = instance()) {
        QEvent change(QEvent::LocaleChange);
        sendEvent(application, &change);
    }
}

// The catalogue of Qt's own texts that comes with Qt (Debian's
// qt6-translations-l10n), for the language of a locale key.
QTranslator *Application::qtTranslator(const QString &locale)
{
    const auto found = qtTranslators.constFind(locale);
    if (found != qtTranslators.constEnd())
        return found.value();
    auto *translator = new QTranslator(instance());
    if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        DQ_CINFO("Application") << "no Qt catalogue for" << qPrintable(locale);
        delete translator;
        translator = nullptr;
    }
    qtTranslators.insert(locale, translator);
    return translator;
}

bool Application::loadCss()
{
    DQ_INFO << "begin";
    const QStringList candidates = {
        QStringLiteral("%1/css").arg(AppSettings::data_dir()),
        QStringLiteral("%1/css").arg(QDir::currentPath()),
        QStringLiteral(":/css"),
    };
    for (const QString &folder : candidates) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        DQ_INFO << qPrintable(QStringLiteral("path='%1'").arg(folder));
        setStyleSheet(readAllFiles(folder, QStringList(QStringLiteral("*.css"))));
        return true;
    }
    return false;
}

QString Application::readAllFiles(const QString &path, const QStringList &filters)
{
    QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return QString();

    QString text;
    const QStringList names = dir.entryList(filters, dir.filter() | QDir::Files | QDir::Readable,
                                            QDir::Name);
    for (const QString &name : names) {
        DQ_CINFO("Application") << qPrintable(name);
        QFile file(path + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        // A zero byte ends the text of a file.
        text += QString::fromUtf8(content.constData(),
                                  qstrnlen(content.constData(), size_t(content.size())));
    }
    DQ_CINFO("Application") << text;
    return text;
}
