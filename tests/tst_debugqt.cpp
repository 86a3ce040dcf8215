/*
 * Feeds messages to the one shared DebugQt object and checks which come out and how they look. A
 * flag word holds both the levels let through, in its low bits, and the pieces of the line, in its
 * high bits. Some tests call formatLine() directly on a hand-built message; others go through the
 * logging macros or qWarning() and catch the msg signal with a spy. Since the flags belong to the
 * shared object, each test that changes them puts StartupFlags back at its end.
 */
#include "core/debugqt.h"

#include <QSignalSpy>
#include <QtTest>

// The handler's line layout for a header-carrying message and the filtering
// by level and class.
class tst_DebugQt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatLine_data();
    void formatLine();
    void classOverride();
    void unprefixedPassesUnchanged();
    void callSiteHeader();
    void disabledLevelFormatsNothing();
    void emitsWrittenLines();

private:
    // Builds a message with the header formatLine() parses: prefix, level, source file, function,
    // line number, class, two more fields, then the text. The order must match what the handler
    // expects.
    static QString message(int level, const QString &text = QStringLiteral("hello "));
    DebugQt *m_debug = nullptr;
};

QString tst_DebugQt::message(int level, const QString &text)
{
    return QStringLiteral("__DEBUGQT_PREFIX__ %1 ../src/x fn 12 Cls * 0 %2").arg(level).arg(text);
}

void tst_DebugQt::initTestCase()
{
    m_debug = DebugQt::instance(DebugQt::StartupFlags, nullptr);
    // A later call returns the same object and ignores its flags argument: the 0 passed here
    // doesn't replace StartupFlags.
    QCOMPARE(DebugQt::instance(0, nullptr), m_debug);
    QCOMPARE(m_debug->flags(), DebugQt::StartupFlags);
}

void tst_DebugQt::formatLine_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");

    // 0x4 lets level 4 through and 0x10000 adds the text; without 0x10000 only the header pieces
    // are written.
    QTest::newRow("text alone") << quint32(0x4 | 0x10000) << 4 << "hello ";
    // Any header piece is followed by ": ", so "info: " and the separator give "info: : hello ".
    QTest::newRow("level word") << quint32(0x4 | 0x800000 | 0x10000) << 4 << "info: : hello ";
    QTest::newRow("class and function") << quint32(0x4 | 0x400000 | 0x8000000) << 4 << "Cls::fn() : ";
    QTest::newRow("function alone") << quint32(0x4 | 0x400000) << 4 << "fn() : ";
    // The class is written only together with the function, and alone it doesn't bring the
    // separator either.
    QTest::newRow("class bit alone adds nothing") << quint32(0x4 | 0x8000000 | 0x10000) << 4 << "hello ";
    QTest::newRow("source position") << quint32(0x1 | 0x200000) << 1 << "../src/x[12] : ";
    QTest::newRow("no piece: empty line") << quint32(0x4) << 4 << "";
    QTest::newRow("fallback drops info") << DebugQt::FallbackFlags << 4 << "";
    // Level 3 has bits 1 and 2 set. Sharing bit 1 with the flags is enough to pass, and the word
    // comes from the lowest bit, "err".
    QTest::newRow("level 3 takes the first word") << quint32(0x1 | 0x800000) << 3 << "err: : ";
    // Level 0 shares no bit with any flags, so it is dropped even with levels 1, 2 and 4 on.
    QTest::newRow("unknown level number") << quint32(0x7 | 0x10000) << 0 << "";
    QTest::newRow("user level 2") << quint32(0x40 | 0x800000) << 64 << "usr2: : ";
}

void tst_DebugQt::formatLine()
{
    QFETCH(quint32, flags);
    QFETCH(int, level);
    QFETCH(QString, line);
    m_debug->set_flags(flags);
    QCOMPARE(m_debug->formatLine(message(level)), line);
    m_debug->set_flags(DebugQt::StartupFlags);
}

void tst_DebugQt::classOverride()
{
    m_debug->set_flags(DebugQt::LayoutFlags);
    // Flags set for a class replace the general ones for its messages, both levels and layout:
    // level 2 now passes as bare text and level 4 is dropped. After delclass() the general flags
    // decide again.
    m_debug->addclass(QStringLiteral("Cls"), 0x2 | 0x10000);
    QCOMPARE(m_debug->formatLine(message(2)), QStringLiteral("hello "));
    QCOMPARE(m_debug->formatLine(message(4)), QString());
    m_debug->delclass(QStringLiteral("Cls"));
    QCOMPARE(m_debug->formatLine(message(2)), QString());
    m_debug->set_flags(DebugQt::StartupFlags);
}

void tst_DebugQt::unprefixedPassesUnchanged()
{
    // Flags of 0 let no level through, yet text without the prefix has no level to test and comes
    // back as it was.
    m_debug->set_flags(0);
    QCOMPARE(m_debug->formatLine(QStringLiteral("plain words")), QStringLiteral("plain words"));
    m_debug->set_flags(DebugQt::StartupFlags);
}

void tst_DebugQt::callSiteHeader()
{
    m_debug->set_flags(0x4 | 0x10000 | 0x400000 | 0x8000000 | 0x200000);
    m_debug->set_emitting(true);
    QSignalSpy spy(m_debug, &DebugQt::msg);
    DQ_INFO << "value" << 7 << QStringLiteral("quoted");
    QCOMPARE(spy.count(), 1);
    const QString line = spy.at(0).at(0).toString();
    // The path in front of the file name depends on how the build names its sources, so only the
    // name, without its extension, is required.
    QVERIFY2(line.startsWith(QLatin1String("../src/tests/tst_debugqt[")) ||
                 line.contains(QLatin1String("tst_debugqt[")),
             qPrintable(line));
    // Streamed values are parted by spaces, and a QString is quoted while a plain literal is not.
    QVERIFY2(line.contains(QLatin1String("] tst_DebugQt::callSiteHeader() : value 7 \"quoted\"")),
             qPrintable(line));
    m_debug->set_flags(DebugQt::StartupFlags);
}

void tst_DebugQt::disabledLevelFormatsNothing()
{
    m_debug->set_flags(0x1 | 0x10000);
    int formatted = 0;
    // Counts its own calls, to show that a macro whose level is off doesn't even evaluate what is
    // streamed into it.
    auto expensive = [&formatted] {
        ++formatted;
        return 1;
    };
    DQ_SINFO << expensive();
    QCOMPARE(formatted, 0);
    DQ_SERR << expensive();
    QCOMPARE(formatted, 1);
    m_debug->set_flags(DebugQt::StartupFlags);
}

void tst_DebugQt::emitsWrittenLines()
{
    m_debug->set_flags(DebugQt::StartupFlags);
    m_debug->set_emitting(true);
    QSignalSpy spy(m_debug, &DebugQt::msg);
    qWarning("an unprefixed warning");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("an unprefixed warning"));
    // An empty line is not emitted, so the count stays at 1.
    qWarning("%s", "");
    QCOMPARE(spy.count(), 1);
    // The same macro passes under StartupFlags and is dropped under LayoutFlags, so the count goes
    // from 1 to 2 and stays there.
    DQ_SINFO << "dropped?";
    QCOMPARE(spy.count(), 2);
    m_debug->set_flags(DebugQt::LayoutFlags);
    DQ_SINFO << "dropped";
    QCOMPARE(spy.count(), 2);
    m_debug->set_flags(DebugQt::StartupFlags);
}

QTEST_GUILESS_MAIN(tst_DebugQt)
#include "tst_debugqt.moc"
