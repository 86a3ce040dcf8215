/*
 * Checks how device test templates, which are JSON files, are found, judged, loaded and copied.
 * Table-driven tests write a small template into a temporary folder, load it for a fixture device
 * and compare the result code, the refusal text or the loaded values. Further tests cover the
 * order in which folders are searched, the exact step sequences of the built-in templates, and a
 * save-as that must not damage existing files. The tests share a fixture and a temporary folder,
 * both rebuilt before every test row, so no row sees devices or files of another.
 */
#include "core/debugqt.h"
#include "devicetest.h"
#include "service/testtemplateloader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Loader = TestTemplateLoader;

// Qt Test finds the tests through the meta-object: the private slots run in declaration order, and
// a slot whose name ends in _data fills the table for the slot of the same name without that
// ending. Renaming one of a pair without the other leaves QFETCH with no data.
class tst_TestTemplateLoader : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, whereas init() and cleanup() surround each test function
    // and, for a table-driven test, each of its rows.
    void initTestCase();
    void init();
    void cleanup();

    void acceptance_data();
    void acceptance();
    void bounds_data();
    void bounds();
    void folderOrder();
    void builtInTemplates_data();
    void builtInTemplates();
    void saveAsOntoItself();
    void saveAsReplacesDestination();
    void saveAsFailureKeepsDestination();

private:
    // Returns the path of the written file, or an empty string if it could not be opened or fully
    // written. An empty folder argument means the temporary folder itself.
    QString writeFile(const QString &name, const QByteArray &content,
                      const QString &folder = QString());

    // Owns the devices the tests add. Device pointers held by a test come from here, so they are
    // valid until cleanup() resets it.
    std::unique_ptr<DeviceFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// A template for "General" whose one step is the given JSON object.
QByteArray withStep(const QByteArray &step)
{
    // The step text is pasted in unchecked, so a row can pass any JSON value. The tail closes the
    // commands array, the device object and the document, in that order.
    return R"({"name": "n", "template": "General", "description": "d", "device": {"commands": [)"
        + step + "]}}";
}

} // namespace

void tst_TestTemplateLoader::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_TestTemplateLoader::init()
{
    m_fixture = std::make_unique<DeviceFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function, so no test writes into a
    // folder that does not exist.
    QVERIFY(m_dir->isValid());
}

void tst_TestTemplateLoader::cleanup()
{
    // Released in the reverse order of init(), which deletes the temporary folder and its contents
    // while the fixture still exists.
    m_dir.reset();
    m_fixture.reset();
}

QString tst_TestTemplateLoader::writeFile(const QString &name, const QByteArray &content,
                                          const QString &folder)
{
    const QString dir = folder.isEmpty() ? m_dir->path() : folder;
    // Creates the folder with any missing parents, which lets folderOrder() name subfolders it has
    // not made. A folder that already exists is no error.
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    // The data may still be in the file's buffer here. It reaches the disk when the local QFile
    // closes on return, before a caller can pass the path on.
    return file.fileName();
}

void tst_TestTemplateLoader::acceptance_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");

    // The enumerators are copied into plain ints because the result column is declared as int, and
    // a row's streamed values must match the column types exactly.
    const int accepted = Loader::Accepted;
    const int missing = Loader::MissingKey;
    const int refused = Loader::Refused;

    QTest::newRow("accepted") << withStep(R"({"number": 6, "parameters": {"polling_address": [1, 0]}, "read_cmd": 7})")
                              << accepted << "";
    // Unknown keys, both inside the device object and beside it, do not stop a template from
    // loading.
    QTest::newRow("extra keys") << QByteArray(R"({"name": "n", "template": "General", "description": "d", "device": {"tag": "T", "x": 1}, "other": 2})")
                                << accepted << "";
    // A device value of the wrong type is accepted as long as the key is present. acceptance()
    // still expects file_name in the loaded map, so the loader fills that in even when the
    // template gives no usable device object.
    QTest::newRow("device not an object") << QByteArray(R"({"name": "n", "template": "General", "description": "d", "device": "text"})")
                                          << accepted << "";
    QTest::newRow("no device") << QByteArray(R"({"name": "n", "template": "General", "description": "d"})")
                               << missing << "the key \"device\" is missing";
    QTest::newRow("no description") << QByteArray(R"({"name": "n", "template": "General", "device": {}})")
                                    << missing << "the key \"description\" is missing";
    QTest::newRow("no name") << QByteArray(R"({"template": "General", "description": "d", "device": {}})")
                             << missing << "the key \"name\" is missing";
    QTest::newRow("no template") << QByteArray(R"({"name": "n", "description": "d", "device": {}})")
                                 << missing << "the key \"template\" is missing";
    // An empty file and a valid document that is not an object both count as MissingKey, with a
    // reason of their own; FormatError is for text that does not parse.
    QTest::newRow("empty file") << QByteArray() << missing << "the file is empty";
    QTest::newRow("array at top") << QByteArray("[1, 2]") << missing << "the file holds no JSON object";
    QTest::newRow("bad JSON") << QByteArray("{\n\"name\": \"n\",\n") << int(Loader::FormatError)
                              << "the file is not a JSON document (line 3: unterminated object)";
    // A template meant for another device type is not an error to report: the result says so and
    // the reason stays empty. The next row shows that the comparison is case-sensitive, as
    // "general" does not match "General".
    QTest::newRow("other template") << QByteArray(R"({"name": "n", "template": "Toron-C", "description": "d", "device": {}})")
                                    << int(Loader::OtherTemplate) << "";
    QTest::newRow("other letter case") << QByteArray(R"({"name": "n", "template": "general", "description": "d", "device": {}})")
                                       << int(Loader::OtherTemplate) << "";
    // Command numbers must fit 0..255. This row and the next sit just outside the two ends, at 256
    // and -1.
    QTest::newRow("command 256") << withStep(R"({"number": 256})") << refused
                                 << "step 1: the command number 256 is outside 0..255";
    QTest::newRow("command -1") << withStep(R"({"number": -1})") << refused
                                << "step 1: the command number -1 is outside 0..255";
    QTest::newRow("command as text") << withStep(R"({"number": "three"})") << refused
                                     << "step 1: the command number three is not a whole number";
    // Text is not converted, even when it holds only digits. The reason shows the value without
    // quotes, so it reads the same as it would for a number.
    QTest::newRow("command as a text of digits") << withStep(R"({"number": "3"})") << refused
                                                 << "step 1: the command number 3 is not a whole number";
    // A fraction must be refused and not rounded or cut: 252.6 would become 253 or 252, a command
    // the template never named. The read-back command is held to the same rule in the next row.
    QTest::newRow("command 252.6") << withStep(R"({"number": 252.6})") << refused
                                   << "step 1: the command number 252.6 is not a whole number";
    QTest::newRow("read-back 252.6")
        << withStep(R"({"number": 6, "parameters": {"polling_address": [1]}, "read_cmd": 252.6})") << refused
        << "step 1: the command number 252.6 is not a whole number";
    // A step without parameters is a read, and its number must be among the device's read
    // commands. Being within 0..255 is not enough, since some commands change the device even when
    // sent without values.
    QTest::newRow("read 43 zeroes the PV") << withStep(R"({"number": 43})") << refused
                                           << "step 1: command 43 is not one of the device's read commands";
    QTest::newRow("read 42 resets the device") << withStep(R"({"number": 42})") << refused
                                               << "step 1: command 42 is not one of the device's read commands";
    // An empty parameters object does not turn the step into a write, so 40 is still judged as a
    // read and refused.
    QTest::newRow("read 40 with empty values")
        << withStep(R"({"number": 40, "parameters": {}})") << refused
        << "step 1: command 40 is not one of the device's read commands";
    // The write itself is acceptable here; the step is refused for its read-back command, which
    // must also be a read command of the device.
    QTest::newRow("read-back 42")
        << withStep(R"({"number": 6, "parameters": {"polling_address": [1]}, "read_cmd": 42})") << refused
        << "step 1: command 42 is not one of the device's read commands";
    QTest::newRow("cycles 2.5") << withStep(R"({"number": 3, "cycles": 2.5})") << refused
                                << "step 1: \"cycles\" is not a whole number: 2.5";
    QTest::newRow("delay as text") << withStep(R"({"number": 3, "delay": "50"})") << refused
                                   << "step 1: \"delay\" is not a whole number: 50";
    // 253 has a reason of its own, which takes precedence over the one for commands that are not
    // reads. The next row shows the same for a read-back.
    QTest::newRow("command 253") << withStep(R"({"number": 253})") << refused
                                 << "step 1: command 253 is never sent from a test";
    QTest::newRow("read-back 253") << withStep(R"({"number": 6, "read_cmd": 253})") << refused
                                   << "step 1: command 253 is never sent from a test";
    // The read-back number is checked even though command 3 has no parameters and so writes
    // nothing.
    QTest::newRow("read-back 1000") << withStep(R"({"number": 3, "read_cmd": 1000})") << refused
                                    << "step 1: the command number 1000 is outside 0..255";
    QTest::newRow("identity key") << withStep(R"({"number": 6, "parameters": {"address": ["00"]}})") << refused
                                  << "step 1: command 6 does not write the parameter 'address'";
    // Every key must belong to the command. The valid polling_address does not rescue the step,
    // and the reason names the key that does not fit.
    QTest::newRow("key of another command") << withStep(R"({"number": 6, "parameters": {"polling_address": [1], "tag": ["X"]}})")
                                            << refused << "step 1: command 6 does not write the parameter 'tag'";
    QTest::newRow("values for a read") << withStep(R"({"number": 3, "parameters": {"PV": [1]}})") << refused
                                       << "step 1: command 3 does not write the parameter 'PV'";
    // Steps are counted from 1 by their place in the array. The 5 is not an object and is passed
    // over without a refusal, yet it still takes a place, so 999 is reported as step 3 and not
    // step 2.
    QTest::newRow("second step") << QByteArray(R"({"name": "n", "template": "General", "description": "d", "device": {"commands": [{"number": 0}, 5, {"number": 999}]}})")
                                 << refused << "step 3: the command number 999 is outside 0..255";
}

void tst_TestTemplateLoader::acceptance()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QString, reason);

    Device *device = m_fixture->addTestDevice(QStringLiteral("General"));
    const QString path = writeFile(QStringLiteral("test.tpl"), content);
    QVERIFY(!path.isEmpty());

    Loader::Entry entry;
    QString refusal;
    // Compared before the reason, so a failure shows the differing outcome first. For accepted
    // rows the reason must be empty, which is also what their third column says.
    QCOMPARE(int(Loader::load(device, path, entry, refusal)), result);
    QCOMPARE(refusal, reason);
    // The entry is examined only after an accepted load; for other results this test expects
    // nothing of its contents.
    if (result != Loader::Accepted)
        return;
    QCOMPARE(entry.description, QStringLiteral("d"));
    QCOMPARE(entry.device.value("file_name").toString(), path);
}

void tst_TestTemplateLoader::bounds_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Whole numbers in any JSON spelling are accepted: 3.0 and 3e0 are command 3. QVariant
    // compares an int with a double by value, so these rows fix the number and not the type it is
    // stored in.
    QTest::newRow("command 3.0 is 3") << QByteArray(R"({"number": 3.0})") << "number" << QVariant(3);
    QTest::newRow("command 3e0 is 3") << QByteArray(R"({"number": 3e0})") << "number" << QVariant(3);
    QTest::newRow("read-back 1.5e1 is 15")
        << QByteArray(R"({"number": 35, "parameters": {"range_min": [0]}, "read_cmd": 1.5e1})") << "read_cmd"
        << QVariant(15);
    // These steps have no command number at all and still load, so each row can test one key by
    // itself.
    QTest::newRow("cycles kept") << QByteArray(R"({"cycles": 7})") << "cycles" << QVariant(7);
    QTest::newRow("negative cycles kept") << QByteArray(R"({"cycles": -7})") << "cycles" << QVariant(-7);
    // Values beyond a limit are pulled back to it, not refused. Cycles are limited on both sides,
    // so the sign survives: 5000000 loads as MaxCycles and -1e12 as -MaxCycles.
    QTest::newRow("cycles too many") << QByteArray(R"({"cycles": 5000000})") << "cycles"
                                     << QVariant(Loader::MaxCycles);
    // -1e12 does not fit a 32-bit int, so the limit has to be applied before the value is
    // narrowed. The read delay of 1e15 further down tests the same.
    QTest::newRow("negative cycles too many") << QByteArray(R"({"cycles": -1e12})") << "cycles"
                                              << QVariant(-Loader::MaxCycles);
    QTest::newRow("delay kept") << QByteArray(R"({"delay": 50})") << "delay" << QVariant(50);
    // Delays have zero as their lower limit, unlike cycles: -50 loads as 0.
    QTest::newRow("negative delay") << QByteArray(R"({"delay": -50})") << "delay" << QVariant(0);
    QTest::newRow("delay too long") << QByteArray(R"({"delay": 3600000})") << "delay"
                                    << QVariant(Loader::MaxDelay);
    QTest::newRow("read delay too long") << QByteArray(R"({"read_delay": 1e15})") << "read_delay"
                                         << QVariant(Loader::MaxDelay);
}

void tst_TestTemplateLoader::bounds()
{
    QFETCH(QByteArray, step);
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    Device *device = m_fixture->addTestDevice(QStringLiteral("General"));
    const QString path = writeFile(QStringLiteral("test.tpl"), withStep(step));
    Loader::Entry entry;
    QString reason;
    QCOMPARE(Loader::load(device, path, entry, reason), Loader::Accepted);
    // If the list or the map were absent, the chain would give an empty map, and the comparison
    // below would fail instead of crashing.
    const QVariantMap loaded = entry.device.value("commands").toList().value(0).toMap();
    QCOMPARE(loaded.value(key), value);
}

// The built-in folder, the tests folder, then the extra one; by name within
// a folder; nothing merged, hidden and foreign files left out.
void tst_TestTemplateLoader::folderOrder()
{
    const QString tests = m_dir->path() + QStringLiteral("/tests");
    const QString extra = m_dir->path() + QStringLiteral("/extra");
    const QByteArray same = R"({"name": "n", "template": "General", "description": "same", "device": {}})";
    // Written as b, a, b so that creation order differs from name order. All three hold the same
    // name and description, and b.tpl exists in both folders, so any merging of duplicates would
    // shorten the list.
    const QStringList files { writeFile("b.tpl", same, tests), writeFile("a.tpl", same, tests),
                              writeFile("b.tpl", same, extra) };
    writeFile(".hidden.tpl", same, tests);
    writeFile("notes.txt", same, tests);

    // With no extra folder set, the list has two entries; an empty path is not added.
    QCOMPARE(Loader::folders(tests, QString()), QStringList({ ":/tests", tests }));
    const QStringList folders = Loader::folders(tests, extra);
    QCOMPARE(folders, QStringList({ ":/tests", tests, extra }));

    QStringList listed;
    for (const QString &folder : folders) {
        for (const QString &path : Loader::templateFiles(folder)) {
            // Built-in templates live under the resource prefix ":/" and are left out, so the
            // expected list does not depend on which ones are shipped.
            if (!path.startsWith(QLatin1String(":/")))
                listed.append(path);
        }
    }
    // Expected are a.tpl and b.tpl from the tests folder, then b.tpl from the extra one: indexes
    // 1, 0 and 2 of the files in the order they were written.
    QCOMPARE(listed, QStringList({ files.at(1), files.at(0), files.at(2) }));
    QVERIFY(Loader::templateFiles(m_dir->path() + QStringLiteral("/missing")).isEmpty());

    Device *device = m_fixture->addTestDevice(QStringLiteral("General"));
    for (const QString &path : listed) {
        Loader::Entry entry;
        QString reason;
        QCOMPARE(Loader::load(device, path, entry, reason), Loader::Accepted);
        QCOMPARE(entry.description, QStringLiteral("same"));
    }
}

// The two built-in templates of the temperature transmitter: their steps as
// listed for them (a "w" marks a write step, "/n" its read-back command),
// offered to the transmitter and to no other device.
void tst_TestTemplateLoader::builtInTemplates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("deviceKeys");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("order");

    // The writes column equals the number of "w" marks in the order column, 34 here and 22 in the
    // next row, so a change to a template's write steps has to be made in both.
    QTest::newRow("write test")
        << "Toron_C.tpl" << QString::fromUtf8("Тест записи в прибор Toron-C")
        << QStringList { "commands", "file_name" } << 34
        << "0, 1, 3, 6w/7, 40w, 2, 3, 40w, 2, 3, 40w, 3, 40w, 3, 35w/15, 3, 17w/12, 6w/7, 3, 17w/12, "
           "6w/7, 18w/13, 34w/15, 35w/15, 3, 2, 35w/15, 3, 2, 35w/15, 3, 2, 35w/15, 3, 2, 130, 133w/132, "
           "3, 6w/7, 3, 151w/150, 152w/150, 6w/7, 151w/150, 3, 152w/150, 154w/153, 156w/155, 158w/157, "
           "6w/7, 3, 151w/150, 3, 152w/150, 6w/7, 3, 151w/150, 3, 152w/150, 161w/160, 3, 151w, 3";
    // The description is compared exactly, including the blank at its end. The two further device
    // keys come from the template, and the list must be in the order in which keys() returns them.
    QTest::newRow("4-12-20 mA test")
        << "Toron_C_4-20mA.tpl" << QString::fromUtf8("Тест прибора Toron-C на 4-12-20мА ")
        << QStringList { "commands", "file_name", "polling_address", "tag" } << 22
        << "6w/7, 40w, 0, 3, 40w, 3, 0, 1, 2, 35w/15, 3, 17w/12, 18w/13, 34w/15, 35w/15, 3, 2, 35w/15, "
           "3, 2, 35w/15, 3, 2, 35w/15, 3, 2, 130, 133w/132, 3, 151w/150, 152w/150, 154w/153, 156w/155, "
           "158w/157, 3, 151w/150, 3, 152w/150, 3, 161w/160, 3, 151w, 40w, 3, 2";
}

void tst_TestTemplateLoader::builtInTemplates()
{
    QFETCH(QString, file);
    QFETCH(QString, description);
    QFETCH(QStringList, deviceKeys);
    QFETCH(int, writes);
    QFETCH(QString, order);

    const QString path = Loader::builtInFolder() + QLatin1Char('/') + file;
    // The total is fixed at two, so adding a built-in template means changing this number as well
    // as adding a row.
    QCOMPARE(Loader::templateFiles(Loader::builtInFolder()).size(), 2);
    QVERIFY(Loader::templateFiles(Loader::builtInFolder()).contains(path));

    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), QStringLiteral("Toron-C"), -1);
    Loader::Entry entry;
    QString reason;
    QCOMPARE(Loader::load(device, path, entry, reason), Loader::Accepted);
    QCOMPARE(reason, QString());
    QCOMPARE(entry.description, description);
    QCOMPARE(entry.device.keys(), deviceKeys);

    QStringList steps;
    int written = 0;
    for (const QVariant &element : entry.device.value("commands").toList()) {
        const QVariantMap step = element.toMap();
        QVERIFY(!step.value("description").toString().isEmpty());
        QString text = QString::number(step.value("number").toInt());
        // The presence of the key marks a write. For example, number 6 with parameters and
        // read_cmd 7 becomes "6w/7", a write without read-back such as 151 becomes "151w", and a
        // read such as 3 stays "3".
        if (step.contains("parameters")) {
            ++written;
            text += QLatin1Char('w');
            if (step.contains("read_cmd"))
                text += QLatin1Char('/') + QString::number(step.value("read_cmd").toInt());
        }
        steps << text;
    }
    QCOMPARE(steps.join(QLatin1String(", ")), order);
    QCOMPARE(written, writes);

    // The raw text is searched as well, since the loaded entry does not show every part of the
    // file. The search is literal, so the single blank after the colon matters.
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(raw.readAll());
    QVERIFY(text.contains(QLatin1String("\"name\": \"Toron-C\"")));
    QVERIFY(!text.contains(QLatin1String("Toron-2")));

    // The same file must be turned down as OtherTemplate for other device types. Entry and reason
    // are reused because only the result is checked.
    for (const char *other : { "Sabre-C", "General", "Brisa-1C" }) {
        Device *foreign = m_fixture->port()->addDevice(QStringLiteral("other"), QLatin1String(other), -1);
        QCOMPARE(Loader::load(foreign, path, entry, reason), Loader::OtherTemplate);
    }
}

void tst_TestTemplateLoader::saveAsOntoItself()
{
    const QByteArray content = withStep(R"({"number": 3})");
    const QString path = writeFile(QStringLiteral("self.tpl"), content);
    const QString sub = m_dir->path() + QStringLiteral("/sub");
    // The subfolder has to exist, or the path through "sub/.." could not be resolved by the file
    // system.
    QVERIFY(QDir().mkpath(sub));
    QVERIFY(QFile::link(path, m_dir->path() + QStringLiteral("/link.tpl")));

    QString error;
    // Three spellings of one file: the same path, a detour through a subfolder, and a symbolic
    // link. A copy that compared path strings and then emptied the destination before reading
    // would wipe the source in the last two cases.
    for (const QString &destination : { path, sub + QStringLiteral("/../self.tpl"),
                                        m_dir->path() + QStringLiteral("/link.tpl") }) {
        QVERIFY2(Loader::copyTemplate(path, destination, error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

void tst_TestTemplateLoader::saveAsReplacesDestination()
{
    const QString source = Loader::builtInFolder() + QStringLiteral("/Toron_C.tpl");
    const QString destination = writeFile(QStringLiteral("copy.tpl"), "older and longer content");
    QString error;
    QVERIFY2(Loader::copyTemplate(source, destination, error), qPrintable(error));

    QFile original(source);
    QFile copy(destination);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
    // The destination must be the one file left in the folder, so a copy that works through a
    // temporary or backup file has to remove it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { "copy.tpl" });
}

void tst_TestTemplateLoader::saveAsFailureKeepsDestination()
{
    const QString source = writeFile(QStringLiteral("source.tpl"), "source");
    QString error;
    // The source does not exist while the destination does, so the copy must fail before it
    // touches the destination. The content check at the end relies on this.
    QVERIFY(!Loader::copyTemplate(m_dir->path() + QStringLiteral("/gone.tpl"), source, error));
    QVERIFY(!error.isEmpty());
    // The destination's folder is missing. The copy has to report failure; it is not expected to
    // create the folder.
    QVERIFY(!Loader::copyTemplate(source, m_dir->path() + QStringLiteral("/missing/copy.tpl"), error));
    QVERIFY(!error.isEmpty());

    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("source"));
}

// Provides a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included below because a Q_OBJECT class defined in a .cpp file needs its meta-object code
// compiled after the class definition.
QTEST_GUILESS_MAIN(tst_TestTemplateLoader)
#include "tst_testtemplateloader.moc"
