#ifndef APPLICATION_H
#define APPLICATION_H

#include <QApplication>
#include <QHash>
#include <QStringList>

class QDir;
class QLocale;
class QTranslator;

// The application object. It keeps the user interface translations, one
// per locale key such as "ru_RU", switches between them together with Qt's
// own catalogue of that language, and applies the style sheets of the
// "css" folder. Its key filter makes "." and the keypad's decimal key
// work in every spin box (DecimalKeyFilter).
// The language also decides how numbers and dates are shown: setLanguage()
// makes its locale the default QLocale, and no one else sets it. Widgets
// that set no locale of their own, and code that formats with QLocale(),
// follow it; files keep their own formats.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    static void loadTranslations(const QString &dir);
    static void loadTranslations(const QDir &dir);
    static QStringList availableLanguages();
    static QString language();

    bool loadCss();
    static QString readAllFiles(const QString &path, const QStringList &filters);

public slots:
    static void setLanguage(const QString &locale);

private:
    static QTranslator *qtTranslator(const QString &locale);
    static void useLocale(const QLocale &locale);

    static QHash<QString, QTranslator *> translators;
    static QTranslator *current;
    static QString currentLocale;
    // Qt's own texts (standard buttons, file dialogs) by locale key, loaded
    // when a language is first chosen; null where Qt has no catalogue.
    static QHash<QString, QTranslator *> qtTranslators;
    static QTranslator *currentQt;
};

#endif // APPLICATION_H
