/*
 * Checks the JSON format of QSettings on real files in a temporary folder. Some tests go through a
 * QSettings object and look at its keys, values and status(); others call the read or write
 * function directly, where the raw map or a device that takes no data matters. writeFile()
 * supplies numbered input files. The tests that write through QSettings call sync() or let the
 * object go before they look at the file, because setValue() alone changes only memory.
 */
#include "core/debugqt.h"
#include "core/qjsonsettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

// The "json" settings format: reading, writing, and failures reported
// through QSettings::status().
class tst_QJsonSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatRegistersOnce();
    void read_data();
    void read();
    void parseErrorTrace();
    void nullReadsAsNoValue();
    void writeSortsKeysCompactly();
    void roundTrip();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void shortWriteFails();
    void fullDiskKeepsOldFile();

private:
    QString writeFile(const QByteArray &content);
    QTemporaryDir m_dir;
    int m_files = 0;
};

void tst_QJsonSettings::initTestCase()
{
    // parseErrorTrace() counts the msg signals of this same instance, so emitting is switched on
    // before the first test runs.
    DebugQt::instance(DebugQt::StartupFlags, nullptr)->set_emitting(true);
    QVERIFY(m_dir.isValid());
}

// Returns an empty name when the file cannot be written in full. The counter gives each call a new
// name, which matters because QSettings objects of one process share what they hold for the same
// file name.
QString tst_QJsonSettings::writeFile(const QByteArray &content)
{
    const QString name = m_dir.filePath(QStringLiteral("f%1.json").arg(++m_files));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return name;
}

void tst_QJsonSettings::formatRegistersOnce()
{
    const QSettings::Format first = QJsonSettings::format();
    QVERIFY(first != QSettings::InvalidFormat);
    // QSettings::registerFormat() hands out a new number on each call and has few to give, so a
    // repeated call must return the format of the first.
    QCOMPARE(QJsonSettings::format(), first);
}

void tst_QJsonSettings::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("status");

    // The keys column must be in sorted order, since read() sorts what it finds. The comparison is
    // by character code, so "SRV" stands before "srv" in the next row.
    QTest::newRow("two sections") << QByteArray(R"({"srv":{"ports":[]},"app":{"x":1}})")
                                  << QStringList { "app", "srv" } << int(QSettings::NoError);
    QTest::newRow("case-sensitive keys") << QByteArray(R"({"srv":{},"SRV":{}})")
                                         << QStringList { "SRV", "srv" } << int(QSettings::NoError);
    QTest::newRow("array reads as no keys") << QByteArray("[1,2,3]") << QStringList()
                                            << int(QSettings::NoError);
    QTest::newRow("empty file") << QByteArray() << QStringList() << int(QSettings::NoError);
    QTest::newRow("syntax error") << QByteArray("{\n\"a\": 1,\n}") << QStringList()
                                  << int(QSettings::FormatError);
}

void tst_QJsonSettings::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, keys);
    QFETCH(int, status);
    QSettings settings(writeFile(content), QJsonSettings::format());
    // The sections come back as keys, not as groups: a whole section is one value, a QVariantMap
    // under its top-level name.
    QStringList found = settings.childKeys();
    found.sort();
    QCOMPARE(found, keys);
    QCOMPARE(int(settings.status()), status);
    for (const QString &key : keys)
        QCOMPARE(settings.value(key).typeId(), int(QMetaType::QVariantMap));
}

void tst_QJsonSettings::nullReadsAsNoValue()
{
    QFile file(writeFile(R"({"a":null,"srv":{"b":null,"c":[1,null]}})"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSettings::SettingsMap map;
    // The function is called directly to see the raw map: a null must leave its key present with
    // an invalid QVariant, at the top level, inside a section and inside a list alike.
    QVERIFY(QJsonSettings::jsonReadFunc(file, map));
    QVERIFY(map.contains(QStringLiteral("a")));
    QVERIFY(!map.value(QStringLiteral("a")).isValid());
    const QVariantMap srv = map.value(QStringLiteral("srv")).toMap();
    QVERIFY(srv.contains(QStringLiteral("b")));
    QVERIFY(!srv.value(QStringLiteral("b")).isValid());
    const QVariantList list = srv.value(QStringLiteral("c")).toList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toInt(), 1);
    QVERIFY(!list.at(1).isValid());
}

void tst_QJsonSettings::parseErrorTrace()
{
    QSignalSpy spy(DebugQt::instance(), &DebugQt::msg);
    QSettings settings(writeFile("{\n\"a\": 1,\n\"b\" 2}"), QJsonSettings::format());
    settings.childKeys();
    QCOMPARE(spy.count(), 1);
    const QString line = spy.at(0).at(0).toString();
    QVERIFY2(line.startsWith(QLatin1String("err: ")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("parse error at line:  3  [")), qPrintable(line));
}

void tst_QJsonSettings::writeSortsKeysCompactly()
{
    const QString name = m_dir.filePath(QStringLiteral("sorted.json"));
    {
        // The inner block ends the object's life, and its destructor writes the pending value to
        // the file that is read below.
        QSettings settings(name, QJsonSettings::format());
        settings.setValue(QStringLiteral("srv"),
                          QVariantMap { { "b", 2 }, { "a", QStringLiteral("x") } });
    }
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(R"({"srv":{"a":"x","b":2}})"));
}

void tst_QJsonSettings::roundTrip()
{
    const QString name = m_dir.filePath(QStringLiteral("round.json"));
    const QVariantMap srv { { "ports", QVariantList { QVariantMap { { "name", "Port_0" },
                                                                     { "parity", 79 } } } } };
    {
        QSettings settings(name, QJsonSettings::format());
        settings.setValue(QStringLiteral("srv"), srv);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QSettings settings(name, QJsonSettings::format());
    QCOMPARE(settings.value(QStringLiteral("srv")).toMap(), srv);
}

void tst_QJsonSettings::failedWriteIsReported_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("parent is a file") << QStringLiteral("plainfile");
    QTest::newRow("read-only folder") << QStringLiteral("readonly");
}

void tst_QJsonSettings::failedWriteIsReported()
{
    QFETCH(QString, folder);
    if (folder == QLatin1String("readonly") && geteuid() == 0)
        QSKIP("root writes into read-only folders");
    const QString path = m_dir.filePath(folder);
    // writeFile() runs before m_files is read in the same condition, so the number is that of the
    // file just written. Renamed, it stands where the path expects a folder.
    if (folder == QLatin1String("plainfile"))
        QVERIFY(!writeFile("x").isEmpty() && QFile::rename(m_dir.filePath(QStringLiteral("f%1.json").arg(m_files)), path));
    if (folder == QLatin1String("readonly")) {
        QVERIFY(QDir().mkpath(path));
        // Without the write bit no entry can be created, while read and execute still let the last
        // check look the name up.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    const QString name = path + QStringLiteral("/cfg.json");
    QSettings settings(name, QJsonSettings::format());
    settings.setValue(QStringLiteral("app"), QVariantMap { { "a", 1 } });
    settings.sync();
    QCOMPARE(settings.status(), QSettings::AccessError);
    QVERIFY(!QFile::exists(name));
}

void tst_QJsonSettings::shortWriteFails()
{
    // Writes to /dev/full fail for lack of space. Unbuffered makes write() itself see that
    // failure, where a buffer would take the few bytes and fail only at a later flush.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full");
    QVERIFY(!QJsonSettings::jsonWriteFunc(full, QSettings::SettingsMap { { "app", QVariantMap { { "a", 1 } } } }));
}

// A file size limit stands in for a full disk: the write fails part-way.
void tst_QJsonSettings::fullDiskKeepsOldFile()
{
    const QByteArray old(R"({"app":{"a":1}})");
    const QString name = writeFile(old);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write return an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 1000 bytes lie between the 15 of the old file and the more than 5000 of the new content.
    // Only the soft limit goes down, so it can be raised again below.
    limited.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QSettings::Status status;
    {
        QSettings settings(name, QJsonSettings::format());
        settings.setValue(QStringLiteral("app"), QVariantMap { { "a", QString(5000, QLatin1Char('x')) } });
        settings.sync();
        status = settings.status();
    }
    // The limit is lifted before the comparisons, because a failing QCOMPARE returns at once and
    // would leave it on for the rest of the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(status, QSettings::AccessError);
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
}

QTEST_GUILESS_MAIN(tst_QJsonSettings)
#include "tst_qjsonsettings.moc"
