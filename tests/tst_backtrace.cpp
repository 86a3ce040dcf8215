/*
 * Checks the stack trace classes in two ways. Fixed text lines go through Frame and demangle(),
 * which pins how a line splits into folder, file, symbol and address and how it is printed again.
 * A real capture by BackTrace then has to contain the capturing method and the test itself by
 * name, which works only if the test program exports its symbols.
 */
#include "shell/bt.h"

#include <QtTest>

#include <algorithm>

// Splitting and printing the lines of the system's symbolised stack, and a
// live capture through the program's exported symbols.
class tst_BackTrace : public QObject
{
    Q_OBJECT

private slots:
    void frame_data();
    void frame();
    void demangle_data();
    void demangle();
    void captureNamesItsOwnFrame();
};

void tst_BackTrace::frame_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("printable");

    // The raw symbol stays mangled and only the printed form is readable; the offset "+0x2a"
    // appears in neither.
    QTest::newRow("mangled symbol")
            << "/usr/lib/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x2a) [0x7f12345678]"
            << "/usr/lib" << "libQt6Core.so.6" << "_ZN7QObject5eventEP6QEvent" << "0x7f12345678"
            << "/usr/lib/libQt6Core.so.6: QObject::event(QEvent*) [0x7f12345678]";
    QTest::newRow("plain symbol")
            << "./tessel(main+0x1d) [0x55d0c0de]"
            << "." << "tessel" << "main" << "0x55d0c0de"
            << "./tessel: main [0x55d0c0de]";
    // Without a symbol the printed line keeps both separators, hence two spaces before the
    // bracket.
    QTest::newRow("no symbol")
            << "/lib/x86_64-linux-gnu/libc.so.6(+0x2724a) [0x7f0000001000]"
            << "/lib/x86_64-linux-gnu" << "libc.so.6" << "" << "0x7f0000001000"
            << "/lib/x86_64-linux-gnu/libc.so.6:  [0x7f0000001000]";
    // The folder is empty, yet printing still puts a slash before the file name.
    QTest::newRow("no folder")
            << "tessel(main+0x1) [0x10]"
            << "" << "tessel" << "main" << "0x10"
            << "/tessel: main [0x10]";
    QTest::newRow("address alone")
            << "[0x1234]"
            << "" << "" << "" << "0x1234"
            << "/:  [0x1234]";
    // Once the scan stops, symbol and address stay empty, but the folder and file found up to then
    // are kept.
    QTest::newRow("slash inside the symbol stops the scan")
            << "/opt/lib.so(odd/name+0x1) [0x2]"
            << "/opt" << "lib.so" << "" << ""
            << "/opt/lib.so:  []";
    QTest::newRow("symbol without offset stops at the address")
            << "/opt/lib.so(name) [0x2]"
            << "/opt" << "lib.so" << "" << ""
            << "/opt/lib.so:  []";
    QTest::newRow("empty line")
            << "" << "" << "" << "" << "" << "/:  []";
}

void tst_BackTrace::frame()
{
    QFETCH(QString, line);
    QFETCH(QString, path);
    QFETCH(QString, file);
    QFETCH(QString, symbol);
    QFETCH(QString, address);
    QFETCH(QString, printable);

    const Frame frame(line.toStdString());
    QCOMPARE(QString::fromStdString(frame.path()), path);
    QCOMPARE(QString::fromStdString(frame.file()), file);
    QCOMPARE(QString::fromStdString(frame.signatureRaw()), symbol);
    // offset() gives the address in the square brackets, not the "+0x..." after the symbol.
    QCOMPARE(QString::fromStdString(frame.offset()), address);
    QCOMPARE(QString::fromStdString(frame.printable()), printable);
}

void tst_BackTrace::demangle_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("demangled");

    QTest::newRow("member function") << QByteArray("_ZN9BackTrace4hereEj")
                                     << "BackTrace::here(unsigned int)";
    // A name that is not mangled gives an empty result; the frame rows above show that printing
    // then falls back to the raw name "main".
    QTest::newRow("plain name") << QByteArray("main") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("not a name") << QByteArray("_Z?") << "";
}

void tst_BackTrace::demangle()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, demangled);
    // The leading colons are needed, as the test slot of the same name hides the free function.
    QCOMPARE(QString::fromStdString(::demangle(name.constData())), demangled);
}

void tst_BackTrace::captureNamesItsOwnFrame()
{
    BackTrace trace;
    // A new object holds no frames until here() is called.
    QCOMPARE(trace.framesCount(), 0);
    trace.here(2);

    QVERIFY(trace.framesCount() > 2);
    QCOMPARE(int(trace.frames().size()), trace.framesCount());
    // The capture's own frame comes first (after a sanitizer's interceptor).
    const auto isHere = [](const Frame &frame) {
        // The text before and after the name matches the printed form "folder/file: symbol
        // [address]", so a longer name that merely contains this one does not count.
        return frame.printable().find(": BackTrace::here(unsigned int) [") != std::string::npos;
    };
    const auto here = std::find_if(trace.frames().begin(), trace.frames().end(), isHere);
    QVERIFY(here != trace.frames().end());
    QVERIFY(here - trace.frames().begin() <= 1);

    const QString text = QString::fromStdString(trace.printable());
    QVERIFY(text.startsWith(QString("BT: obtained %1 stack frames.\n").arg(trace.framesCount())));
    // One line break for the heading and one for each frame: 10 frames give 11.
    QCOMPARE(text.count('\n'), trace.framesCount() + 1);
    QVERIFY(text.contains("tst_BackTrace::captureNamesItsOwnFrame()"));
}

QTEST_GUILESS_MAIN(tst_BackTrace)
#include "tst_backtrace.moc"
