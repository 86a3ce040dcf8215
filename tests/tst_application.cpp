/*
 * Checks how the application object registers translation files, switches between them and builds
 * its style sheet from a folder. The language, the translator table and the default locale belong
 * to the whole process, so each test sets the language it starts from and cannot count on the one
 * left before it. Catalogues are made on the spot by copying the built-in Russian one under other
 * names. The style sheet test works in a temporary current folder and puts the old one back.
 */
#include "core/utils.h"
#include "shell/application.h"
#include "shell/appsettings.h"
#include "shell/deviceadddialog.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// The translator table (keys from the file names, switching by key) and
// the style sheets of the "css" folder.
class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration, so this one must stay at the top:
    // keyFromFileName() adds keys that would break its exact comparison.
    void builtInLanguages();
    void keyFromFileName_data();
    void keyFromFileName();
    void switchLanguage();
    void qtTextsFollowLanguage();
    void languageChangeRetitlesDialog();
    void sameLanguageRetranslatesNothing();
    void languageDecidesNumbers_data();
    void languageDecidesNumbers();
    void loadCss_data();
    void loadCss();
};

// The probe for the active translator: it gives the Russian word only while the Russian catalogue
// is in use, and the source text "General" otherwise.
static QString general()
{
    return QCoreApplication::translate("DeviceAddDialog", "General");
}

// Runs first: the table is process-wide and only ever grows.
void tst_Application::builtInLanguages()
{
    Application::loadTranslations(QStringLiteral(":/lang"));
    QStringList keys = Application::availableLanguages();
    keys.sort();
    QCOMPARE(keys, QStringList({ "en_US", "ru_RU" }));
}

void tst_Application::keyFromFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("key");

    // The language part ends up in lower case and the country in upper case, whatever the file
    // has: "IT_it.qm" gives "it_IT". Each row needs a key of its own, since a key once loaded
    // stays for the rows after it.
    QTest::newRow("language and country") << "de_de.qm" << "de_DE";
    QTest::newRow("prefixed") << "tessel_fr_be.qm" << "fr_BE";
    QTest::newRow("upper-case language") << "IT_it.qm" << "it_IT";
    QTest::newRow("base name ends at the first dot") << "pl_pl.v2.qm" << "pl_PL";
}

void tst_Application::keyFromFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, key);

    QTemporaryDir dir;
    // The content is the same Russian catalogue in every row, so the key can come from the file
    // name alone.
    QVERIFY(QFile::copy(":/lang/ru_ru.qm", dir.filePath(fileName)));
    QVERIFY(!Application::availableLanguages().contains(key));
    Application::loadTranslations(dir.path());
    QVERIFY2(Application::availableLanguages().contains(key),
             qPrintable(Application::availableLanguages().join(' ')));
}

void tst_Application::switchLanguage()
{
    Application::setLanguage("ru_RU");
    QCOMPARE(general(), QString("Общий"));
    QCOMPARE(Application::language(), QString("ru_RU"));

    Application::setLanguage("en_US");
    QCOMPARE(general(), QString("General"));
    QCOMPARE(Application::language(), QString("en_US"));

    // Setting the same language twice must not leave the program without its translator.
    Application::setLanguage("ru_RU");
    Application::setLanguage("ru_RU");
    QCOMPARE(general(), QString("Общий"));

    // An unknown key leaves the source texts and keeps the last key.
    Application::setLanguage("xx_XX");
    QCOMPARE(general(), QString("General"));
    QCOMPARE(Application::language(), QString("ru_RU"));

    Application::setLanguage("ru_RU");
    QCOMPARE(general(), QString("Общий"));

    // A file that is no translation gets no key.
    QTemporaryDir dir;
    QFile broken(dir.filePath("zz_zz.qm"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a catalogue");
    broken.close();
    Application::loadTranslations(dir.path());
    QVERIFY(!Application::availableLanguages().contains("zz_ZZ"));
}

// The standard buttons and the file dialogs speak the program's language.
void tst_Application::qtTextsFollowLanguage()
{
    // The box is built anew on each call, so its button text is looked up under the language set
    // just before.
    const auto cancelText = [] {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        return box.button(QMessageBox::Cancel)->text();
    };
    Application::setLanguage("ru_RU");
    QCOMPARE(cancelText(), QString("Отмена"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QString("Сохранить как"));

    Application::setLanguage("en_US");
    QCOMPARE(cancelText(), QString("Cancel"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QString("Save As"));
    Application::setLanguage("xx_XX");
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QString("Save As"));
}

void tst_Application::languageChangeRetitlesDialog()
{
    Application::setLanguage("en_US");
    DeviceAddDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Select device template..."));

    Application::setLanguage("ru_RU");
    // The change reaches a top-level window as a posted event, so the title is compared only after
    // the events have been processed.
    QCoreApplication::processEvents();
    QCOMPARE(dialog.windowTitle(), QString("Выберите тип прибора..."));
    auto *table = dialog.findChild<QTableWidget *>("tableWidget");
    // The header and this row keep their English texts after the switch; of the texts compared
    // here only the title changes.
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Name"));
    QCOMPARE(table->item(4, 0)->text(), QString("General"));
    Application::setLanguage("en_US");
}

// Counts the language changes that reach it.
class LanguageChangeCounter : public QWidget
{
public:
    int count = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        QWidget::changeEvent(event);
    }
};

// Choosing the language already in use retranslates no window: the load of
// a configuration and its settings both set it.
void tst_Application::sameLanguageRetranslatesNothing()
{
    Application::setLanguage("ru_RU");
    LanguageChangeCounter window;
    // Delivers what the creation and the earlier switch may have left in the queue, so that the
    // count starts from a quiet window.
    QCoreApplication::processEvents();
    window.count = 0;

    Application::setLanguage("ru_RU");
    QCoreApplication::processEvents();
    QCOMPARE(window.count, 0);
    QCOMPARE(general(), QString("Общий"));

    Application::setLanguage("en_US");
    QCoreApplication::processEvents();
    // More than one event may come from a single switch, so the exact number is left open.
    QVERIFY(window.count > 0);
}

void tst_Application::languageDecidesNumbers_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");

    // "before" differs from "language" in every row, so that a real switch takes place; setting
    // the language already in use would test nothing.
    QTest::newRow("Russian") << "en_US" << "ru_RU" << "-1234,5";
    QTest::newRow("English") << "ru_RU" << "en_US" << "-1234.5";
    QTest::newRow("unknown key: English source texts") << "ru_RU" << "xx_XX" << "-1234.5";
}

// Numbers follow the program's language, whatever the system's: in the
// spin boxes of an open window and of a new one, in the dialogs, and in
// the texts written with the default locale.
void tst_Application::languageDecidesNumbers()
{
    QFETCH(QString, before);
    QFETCH(QString, language);
    QFETCH(QString, shown);

    Application::setLanguage(before);
    QWidget window;
    auto *open = new QDoubleSpinBox(&window);
    // The range has to come before the value: a spin box starts with 0 to 99.99 and would clamp
    // -1234.5 to 0.
    open->setRange(-10000, 10000);
    open->setDecimals(1);
    open->setValue(-1234.5);

    Application::setLanguage(language);
    // No events are processed in between: the open box must show the new decimal sign as soon as
    // setLanguage() returns.
    QCOMPARE(open->text(), shown);
    QInputDialog dialog;
    dialog.setDoubleDecimals(1);
    dialog.setDoubleRange(-10000, 10000);
    dialog.setDoubleValue(-1234.5);
    // The input dialog makes its spin box when the double properties are set, so the search has to
    // come after those calls.
    QCOMPARE(dialog.findChild<QDoubleSpinBox *>()->text(), shown);
    QCOMPARE(localeNumber(QLocale(), -1234.5), shown);
    Application::setLanguage("en_US");
}

void tst_Application::loadCss_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("styleSheet");

    // An entry is "name=content", a name ending in a slash is a sub-folder, and a lone "-" means
    // that the "css" folder itself is not made. The first row lists b.css before a.css to show
    // that the result follows the names and not the order of creation.
    QTest::newRow("files in name order")
            << QStringList({ "b.css=QLabel{}", "a.css=QWidget{}" }) << true << "QWidget{}QLabel{}";
    QTest::newRow("empty folder") << QStringList() << true << "";
    QTest::newRow("other files and sub-folders skipped")
            << QStringList({ "notes.txt=x", "dir.css/", "c.css=QFrame{}" }) << true << "QFrame{}";
    QTest::newRow("no folder") << QStringList({ "-" }) << false << "kept";
}

void tst_Application::loadCss()
{
    QFETCH(QStringList, files);
    QFETCH(bool, found);
    QFETCH(QString, styleSheet);

    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    AppSettings settings;
    if (files != QStringList({ "-" }))
        QDir().mkpath(dir.filePath("css"));
    for (const QString &entry : files) {
        if (entry.endsWith('/')) {
            QDir().mkpath(dir.filePath("css/" + entry));
        } else if (entry != "-") {
            // "b.css=QLabel{}" is cut at the first equals sign into the file name "b.css" and the
            // content "QLabel{}".
            QFile file(dir.filePath("css/" + entry.section('=', 0, 0)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry.section('=', 1).toUtf8());
        }
    }

    auto *app = static_cast<Application *>(QCoreApplication::instance());
    // A marker that tells the two empty cases apart: an empty folder replaces it with an empty
    // sheet, while a missing folder leaves it as it is.
    app->setStyleSheet("kept");
    QCOMPARE(app->loadCss(), found);
    QCOMPARE(app->styleSheet(), styleSheet);
    app->setStyleSheet(QString());
    // The temporary folder is left before its destructor removes it.
    QDir::setCurrent(previous);
}

// Written out because the tests need an Application as the program object, which the standard Qt
// Test macros would not create; loadCss() casts the instance to it.
int main(int argc, char *argv[])
{
    Application app(argc, argv);
    tst_Application test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
