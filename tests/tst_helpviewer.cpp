/*
 * Tests how the help viewer loads a text file and shows it in its read-out field. Most cases write
 * bytes to a temporary file, have the viewer load it and compare the field's plain text, so
 * decoding and line splitting are checked through the widget alone. Others cover a path that
 * cannot be opened, the help text built into the resources, and the close button, which depends on
 * the constructor's second argument. Each test builds its own viewer, so no text carries over
 * between tests.
 */
#include "shell/helpviewer.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTranslator>
#include <QtTest>

// Reading a CP-1251 text file line by line into the view.
class tst_HelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void content_data();
    void content();
    void secondFileReplacesFirst();
    void missingFile();
    void builtInHelp();
    void closeButton();

private:
    static QString showFile(HelpViewer &viewer, const QByteArray &bytes);
    static QPlainTextEdit *view(HelpViewer &viewer);
};

QPlainTextEdit *tst_HelpViewer::view(HelpViewer &viewer)
{
    return viewer.findChild<QPlainTextEdit *>("plainTextEdit");
}

// Closing the file flushes the bytes before the viewer opens it by name. The file is deleted on
// return, after the text has been fetched. If it cannot be opened, the returned message fails the
// caller's comparison.
QString tst_HelpViewer::showFile(HelpViewer &viewer, const QByteArray &bytes)
{
    QTemporaryFile file;
    if (!file.open())
        return QString("no temporary file");
    file.write(bytes);
    file.close();
    viewer.setContentFromFile(file.fileName());
    return view(viewer)->toPlainText();
}

void tst_HelpViewer::content_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The final line end adds no empty line: two terminated lines give "one\ntwo", the same as
    // when the last terminator is absent.
    QTest::newRow("Windows line ends") << QByteArray("one\r\ntwo\r\n") << "one\ntwo";
    QTest::newRow("Unix line ends") << QByteArray("one\ntwo\n") << "one\ntwo";
    QTest::newRow("last line without end") << QByteArray("one\r\ntwo") << "one\ntwo";
    QTest::newRow("empty lines kept") << QByteArray("one\r\n\r\n\r\ntwo\r\n")
                                      << "one\n\n\ntwo";
    // In CP-1251 0xD1 is "С" and 0xB9 is "№"; the space after \xb9 also ends the hex escape before
    // the digit 1.
    QTest::newRow("CP-1251") << QByteArray("\xd1\xef\xf0\xe0\xe2\xea\xe0 \xb9 1\r\n")
                             << "Справка № 1";
}

void tst_HelpViewer::content()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    HelpViewer viewer(nullptr, false);
    QCOMPARE(showFile(viewer, bytes), text);
    QCOMPARE(view(viewer)->textCursor().position(), 0);
}

void tst_HelpViewer::secondFileReplacesFirst()
{
    HelpViewer viewer(nullptr, false);
    showFile(viewer, "first\r\n");
    QCOMPARE(showFile(viewer, "second\r\n"), QString("second"));
}

void tst_HelpViewer::missingFile()
{
    HelpViewer viewer(nullptr, false);
    showFile(viewer, "old text\n");
    viewer.setContentFromFile("/nonexistent/tessel.txt");
    QCOMPARE(view(viewer)->toPlainText(), QString("Can't open help file"));
    QCOMPARE(view(viewer)->textCursor().position(), 0);

    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    // Delivers the language change events posted to the widgets, before the Russian texts are
    // compared.
    QCoreApplication::processEvents();
    viewer.setContentFromFile("/nonexistent/tessel.txt");
    QCOMPARE(view(viewer)->toPlainText(), QString("Невозможно открыть файл справки"));
    QCOMPARE(viewer.windowTitle(), QString("Справка"));
    QCoreApplication::removeTranslator(&russian);
}

void tst_HelpViewer::builtInHelp()
{
    HelpViewer viewer(nullptr, false);
    viewer.setContentFromFile(":/doc/tessel.txt");
    const QString text = view(viewer)->toPlainText();
    QVERIFY(text.startsWith("TESSEL"));
    QVERIFY(text.contains("Дерево портов и приборов", Qt::CaseInsensitive));
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QVERIFY(!text.contains('\r'));
}

void tst_HelpViewer::closeButton()
{
    HelpViewer page(nullptr, false);
    page.show();
    // isVisible() is false for any child of a hidden window, so the page must be shown first for
    // this to prove anything.
    QVERIFY(!page.findChild<QPushButton *>("closeButton")->isVisible());

    HelpViewer dialog(nullptr, true);
    dialog.show();
    auto *close = dialog.findChild<QPushButton *>("closeButton");
    QVERIFY(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(dialog.isHidden());
}

QTEST_MAIN(tst_HelpViewer)
#include "tst_helpviewer.moc"
