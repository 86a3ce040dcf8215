/*
 * Feeds settings into the dialog, operates its widgets by object name without showing the dialog,
 * accepts it and compares the settings that come out. The path is always setSettings(), then
 * perhaps a change to a widget, then accept() and settings(); the tests of texts and widget states
 * stop before the accept. The language is state of the whole program, so the test that changes it
 * restores it. The font test is the one that opens a second, modal dialog and answers it from a
 * timer.
 */
#include "shell/application.h"
#include "shell/settingsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

// Editing a copy of the settings: the level buttons, the font, the master
// role, and everything else passed through untouched; the dialog's texts in
// the program's language.
class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void texts_data();
    void texts();
    void logFlags_data();
    void logFlags();
    void otherSettingsPassThrough();
    void fontDescription_data();
    void fontDescription();
    void styleSheetFlagDisablesFontButton();
    void fontDialog_data();
    void fontDialog();

private:
    template<typename T>
    static T *child(SettingsDialog &dialog, const char *name)
    {
        return dialog.findChild<T *>(name);
    }
};

void tst_SettingsDialog::initTestCase()
{
    Application::loadTranslations(QStringLiteral(":/lang"));
}

void tst_SettingsDialog::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");

    QTest::newRow("English") << "en_US" << "Settings" << "Primary Master" << "Secondary Master";
    // The title names the settings as the tool bar's command does.
    QTest::newRow("Russian") << "ru_RU" << "Настройки приложения" << "Первичный мастер"
                             << "Вторичный мастер";
}

// The title and the master roles follow the program's language.
void tst_SettingsDialog::texts()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);

    // The language is set before the dialog is built, so the dialog picks up its texts while it is
    // being created.
    Application::setLanguage(language);
    // The English source texts again.
    const auto restore = qScopeGuard([] { Application::setLanguage(QString()); });
    // The guard above also runs when a comparison fails and returns early, so a failing row cannot
    // pass its language on to the next test.
    SettingsDialog dialog;
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(child<QRadioButton>(dialog, "rbPrimaryMaster")->text(), primary);
    QCOMPARE(child<QRadioButton>(dialog, "rbSecondaryMaster")->text(), secondary);
}

// The stored list is rebuilt from the three buttons and not copied from the input. That explains
// the fixed order ERR, WARN, INFO, the single entry for a repeated word, and the loss of unknown
// words, "err" in lower case among them.
void tst_SettingsDialog::logFlags_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QStringList>("stored");

    QTest::newRow("stored in level order") << QStringList({ "INFO", "ERR" }) << "ERR INFO"
                                           << QStringList({ "ERR", "INFO" });
    QTest::newRow("all three") << QStringList({ "WARN", "INFO", "ERR" }) << "ERR WARN INFO"
                               << QStringList({ "ERR", "WARN", "INFO" });
    QTest::newRow("none") << QStringList() << "" << QStringList();
    QTest::newRow("other words dropped") << QStringList({ "err", "DEBUG", "WARN" }) << "WARN"
                                         << QStringList({ "WARN" });
    QTest::newRow("repeated word once") << QStringList({ "WARN", "WARN" }) << "WARN"
                                        << QStringList({ "WARN" });
}

void tst_SettingsDialog::logFlags()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, pressed);
    QFETCH(QStringList, stored);

    AppSettings settings;
    settings.log_flags = flags;
    SettingsDialog dialog;
    dialog.setSettings(settings);

    QStringList shown;
    for (const char *name : { "b_dbg_err", "b_dbg_warn", "b_dbg_info" }) {
        auto *button = child<QPushButton>(dialog, name);
        // The button's caption is the flag word itself, so the joined captions can be compared
        // with the expected words.
        if (button->isChecked())
            shown << button->text();
    }
    QCOMPARE(shown.join(' '), pressed);

    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.settings().log_flags, stored);
}

void tst_SettingsDialog::otherSettingsPassThrough()
{
    AppSettings settings;
    settings.language = "en_US";
    settings.testsPath = "/opt/tests";
    settings.geometry = "geometry";
    settings.splitter = "splitter";
    settings.currentItemName = "Port_0/Device1";
    settings.serverData = QVariantMap { { "ports", QVariantList() } };
    settings.log_file_enabled = true;
    settings.setLogViewLinesLimit(77);
    settings.bPrimaryMaster = true;

    SettingsDialog dialog;
    dialog.setSettings(settings);
    QVERIFY(child<QRadioButton>(dialog, "rbPrimaryMaster")->isChecked());
    // Radio buttons of one group exclude each other, so checking the secondary role clears the
    // primary one.
    child<QRadioButton>(dialog, "rbSecondaryMaster")->setChecked(true);
    dialog.accept();

    const AppSettings result = dialog.settings();
    QVERIFY(!result.bPrimaryMaster);
    QCOMPARE(result.language, settings.language);
    QCOMPARE(result.testsPath, settings.testsPath);
    QCOMPARE(result.geometry, settings.geometry);
    QCOMPARE(result.splitter, settings.splitter);
    QCOMPARE(result.currentItemName, settings.currentItemName);
    QCOMPARE(result.serverData, settings.serverData);
    QVERIFY(result.log_file_enabled);
    QCOMPARE(result.logViewLinesLimit, 77);
}

void tst_SettingsDialog::fontDescription_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");

    QFont boldItalic("Sans", 12);
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    QTest::newRow("bold italic") << boldItalic << "Sans 12pt bold italic";
    // The places for "bold" and "italic" keep their separating blanks when the words are missing,
    // hence the two trailing blanks.
    QTest::newRow("normal keeps the blanks") << QFont("Serif", 9) << "Serif 9pt  ";
    QFont pixels("Mono");
    pixels.setPixelSize(14);
    // A QFont sized in pixels reports a point size of -1, and the description shows that number as
    // it is.
    QTest::newRow("sized in pixels") << pixels << "Mono -1pt  ";
}

void tst_SettingsDialog::fontDescription()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);

    AppSettings settings;
    settings.font = font;
    SettingsDialog dialog;
    dialog.setSettings(settings);
    QCOMPARE(child<QLabel>(dialog, "lbFont")->text(), text);
}

void tst_SettingsDialog::styleSheetFlagDisablesFontButton()
{
    SettingsDialog dialog;
    // isHidden() is used because the dialog is never shown: isVisible() would be false for every
    // widget in it.
    QVERIFY(child<QGroupBox>(dialog, "grboxUnused")->isHidden());

    AppSettings settings;
    dialog.setSettings(settings);
    QVERIFY(child<QPushButton>(dialog, "btnFont")->isEnabled());

    settings.bApplyCss = true;
    SettingsDialog cssDialog;
    cssDialog.setSettings(settings);
    QVERIFY(!child<QPushButton>(cssDialog, "btnFont")->isEnabled());
    QVERIFY(child<QCheckBox>(cssDialog, "chkApplyCss")->isChecked());
}

void tst_SettingsDialog::fontDialog_data()
{
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expectedSize");

    QTest::newRow("accepted unchanged") << 0 << true << 10;
    QTest::newRow("changed and cancelled") << 16 << false << 10;
    QTest::newRow("changed and accepted") << 16 << true << 16;
}

void tst_SettingsDialog::fontDialog()
{
    QFETCH(int, newSize);
    QFETCH(bool, accepted);
    QFETCH(int, expectedSize);

    const QStringList families = QFontDatabase::families();
    if (families.isEmpty())
        QSKIP("no fonts installed");
    AppSettings settings;
    // An installed family is used so that the font dialog does not have to substitute another,
    // which would break the family check at the end.
    settings.font = QFont(families.first(), 10);
    SettingsDialog dialog;
    dialog.setSettings(settings);

    bool handled = false;
    // The click handler blocks in the modal font dialog, so the answer has to be queued
    // beforehand. The timer fires inside that dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto *fontDialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        // If no font dialog is active, "handled" stays false and the test fails at the check after
        // the call.
        if (!fontDialog)
            return;
        handled = true;
        // A new size of 0 means the font is left as the dialog opened with it.
        if (newSize) {
            QFont font = fontDialog->currentFont();
            font.setPointSize(newSize);
            fontDialog->setCurrentFont(font);
        }
        if (accepted)
            fontDialog->accept();
        else
            fontDialog->reject();
    });
    // The slot is called by name, as a click would lead to it. The call is direct within one
    // thread and returns only after the font dialog has closed.
    QMetaObject::invokeMethod(&dialog, "on_btnFont_clicked");
    QVERIFY(handled);

    dialog.accept();
    // A cancelled font dialog must leave the size at 10 although 16 had been chosen in it.
    QCOMPARE(dialog.settings().font.pointSize(), expectedSize);
    QCOMPARE(dialog.settings().font.family(), families.first());
}

// Widgets need a full QApplication, which this macro creates, unlike the guiless one.
QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
