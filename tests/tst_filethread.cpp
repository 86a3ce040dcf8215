#include "core/debugqt.h"
#include "core/systemerror.h"
#include "measure/filethread.h"
#include "tracelines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The archive writer: the file it makes, the lines it writes, continuing a
// file, a new file per date and per writer, a file that cannot be made, a
// deleted, unwritable or full file, and that no queued line is lost or
// written twice.
class tst_FileThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void archiveText();
    void lineFields_data();
    void lineFields();
    void fileLocation_data();
    void fileLocation();
    void continuation_data();
    void continuation();
    void restartRightAfterFlushContinues();
    void restartOnChosenFileWithQueuedLines();
    void generatedFileBelongsToOneWriter();
    void chosenFileOfAnotherWriterIsRefused_data();
    void chosenFileOfAnotherWriterIsRefused();
    void generatedNameLeavesHeldFilesAlone_data();
    void generatedNameLeavesHeldFilesAlone();
    void fileStaysHeldWhileItsLinesWait();
    void backlogNamesEveryFile();
    void batches();
    void lineReachesTheFileWithoutAFullBatch();
    void noLineLostWhileWriting();
    void newFilePerDate_data();
    void newFilePerDate();
    void failedNewDayFileIsTriedAgain();
    void deletedFileIsRecreated();
    void failedAppendKeepsItsLines();
    void partialRoomTakesWholeLines();
    void failedCutBackStopsTheFile();
    void fullFileSystem();
    void refusedParameters_data();
    void refusedParameters();
    void fileMadeWhenItCanBe_data();
    void fileMadeWhenItCanBe();
    void destructorWritesWhatIsQueued();
    void unwrittenLinesReportedAtTheEnd();
    void nonRegularChosenFileIsRefused_data();
    void nonRegularChosenFileIsRefused();
    void specialFileIsNeverOpened();

private:
    QVariantMap parameters() const;
    static QStringList fileLines(const QString &fileName);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// A writer whose clock the test sets.
class ClockedFileThread : public FileThread
{
public:
    QDateTime now;

protected:
    QDateTime currentDateTime() const override { return now; }
};

// A writer on a disk the test fills and a file layer that can fail to cut a
// file back: room is the bytes the disk still takes (-1: no limit); a cut
// gives the room back. While stalled, a write waits in the middle of its
// pass (writing tells it has come that far).
class FailingFileThread : public FileThread
{
public:
    ~FailingFileThread() override { closeArchive(); }

    std::atomic<qint64> room { -1 };
    std::atomic<bool> cutFails { false };
    std::atomic<bool> stalled { false };
    std::atomic<bool> writing { false };

protected:
    int writeToFile(int fd, const QByteArray &bytes, qint64 &written) override
    {
        writing = true;
        while (stalled)
            QThread::msleep(5);
        writing = false;
        const qint64 left = room;
        if (left < 0)
            return FileThread::writeToFile(fd, bytes, written);
        const int error = FileThread::writeToFile(fd, bytes.left(left), written);
        room -= written;
        return error != 0 || written < bytes.size() ? ENOSPC : 0;
    }

    int cutFile(int fd, qint64 size) override
    {
        if (cutFails)
            return EIO;
        struct stat info;
        const qint64 before = ::fstat(fd, &info) == 0 ? qint64(info.st_size) : size;
        const int error = FileThread::cutFile(fd, size);
        if (error == 0 && room >= 0)
            room += before - size;
        return error;
    }
};

// A writer on a file system that does not lock files.
class UnlockedFileThread : public FileThread
{
public:
    ~UnlockedFileThread() override { closeArchive(); }

protected:
    int lockFile(int) override { return ENOLCK; }
};

// The writer's signals as the test's thread receives them. The writer
// emits from its own thread: a spy it called directly would be filled
// while the test reads it, or after the test has destroyed it.
class ReceivedSignals : public QObject
{
    Q_OBJECT

public:
    explicit ReceivedSignals(FileThread *writer)
    {
        connect(writer, &FileThread::writeLines, this, &ReceivedSignals::writeLines);
        connect(writer, &FileThread::error, this, &ReceivedSignals::error);
        connect(writer, &FileThread::notice, this, &ReceivedSignals::notice);
    }

signals:
    void writeLines(QString fileName, int count);
    void error(QString text);
    void notice(QString text);
};

namespace {

const QDateTime Start(QDate(2024, 5, 14), QTime(9, 30, 0));
const char Header[] =
    "Boiler1 ; FEED WATER ; General ; /dev/ttyUSB0 ; 0 ; 5sec ; 14.05.2024 09:30:00 ; @ ; -1 ;";

// The data line of the n-th poll of a run that polls every second from
// Start on; the poll itself is poll(Start.addSecs(n), n, 2.0f, "00 00").
QString dataLine(int n)
{
    return QStringLiteral("%1;%2;%3;2.00;00 00;")
        .arg(n)
        .arg(Start.addSecs(n).toString("yyyy-MM-dd hh:mm:ss"))
        .arg(double(n), 0, 'f', 2);
}

QStringList dataLines(int first, int last)
{
    QStringList lines;
    for (int n = first; n <= last; ++n)
        lines << dataLine(n);
    return lines;
}

QVariantMap poll(const QDateTime &time, float pv, float current, const QString &status)
{
    QVariantMap result;
    result.insert("PV", pv);
    result.insert("output_current", current);
    if (time.isValid())
        result.insert("DateTime", time);
    result.insert("statusCode", status);
    result.insert("statusText", QString());
    return result;
}

QVariantMap nthPoll(int n)
{
    return poll(Start.addSecs(n), float(n), 2.0f, "00 00");
}

// Queues the n-th polls from first to last.
bool queuePolls(FileThread &writer, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        if (!writer.appendHARTDataToWrite(nthPoll(n)))
            return false;
    }
    return true;
}

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char HoldArchiveOption[] = "--hold-archive";

// Another copy of the program archiving into a chosen file: this test
// program run as holdArchive(). It holds the file until it is released.
class OtherProgram
{
public:
    ~OtherProgram() { release(); }

    // True once the other program archives into the file.
    bool hold(const QString &fileName)
    {
        m_process.start(QCoreApplication::applicationFilePath(), { HoldArchiveOption, fileName });
        return m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "held";
    }

    // Its archive ends: its line is in the file.
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

// The parameters of a writer of the device name into the chosen file.
QVariantMap chosenFile(const QString &name, const QString &fileName)
{
    QVariantMap map;
    map.insert("name", name);
    map.insert("full_name", name + " ; ; General ; /dev/ttyUSB0 ; 0");
    map.insert("archive_type", "5sec");
    map.insert("date", Start);
    map.insert("file_name", fileName);
    map.insert("write_line_count", 1000);
    return map;
}

} // namespace

void tst_FileThread::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_FileThread::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_FileThread::cleanup()
{
    m_dir.reset();
}

// The measurement page's parameters for the device Boiler1, polled every
// 5 s from 14 May 2024 09:30:00, archived under the test's folder.
QVariantMap tst_FileThread::parameters() const
{
    QVariantMap map;
    map.insert("name", "Boiler1");
    map.insert("full_name", "Boiler1 ; FEED WATER ; General ; /dev/ttyUSB0 ; 0");
    map.insert("archive_type", "5sec");
    map.insert("date", Start);
    map.insert("archive_path", m_dir->path());
    return map;
}

QStringList tst_FileThread::fileLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void tst_FileThread::archiveText()
{
    FileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy written(&received, &ReceivedSignals::writeLines);
    QVERIFY2(writer.setParameters(parameters()), qPrintable(writer.errorString()));
    const QString fileName = m_dir->path() + "/2024/05/14/Boiler1_09_30_00.csv";
    QCOMPARE(writer.fileName(), fileName);

    QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(1), 21.47f, 7.44f, "00 00")));
    QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(6), 21.49f, 7.45f, "00 00")));
    QVariantMap failed;
    failed.insert("DateTime", Start.addSecs(11));
    failed.insert("statusCode", QString());
    failed.insert("errorText", "\n*** no answer");
    QVERIFY(writer.appendHARTDataToWrite(failed));
    QVariantMap full = poll(Start.addSecs(16), 21.5f, 12.34f, "00 40");
    full.insert("SV", 19.8f);
    full.insert("TV", 0.0f);
    full.insert("QV", 1.25f);
    QVERIFY(writer.appendHARTDataToWrite(full));
    writer.flushData();

    const QStringList expected {
        QLatin1String(Header),
        "1;2024-05-14 09:30:01;21.47;7.44;00 00;",
        "2;2024-05-14 09:30:06;21.49;7.45;00 00;",
        "3;2024-05-14 09:30:11;;;;",
        "4;2024-05-14 09:30:16;21.50;12.34;00 40;19.80;0.00;1.25;",
    };
    QTRY_COMPARE(fileLines(fileName), expected);
    QTRY_VERIFY(!written.isEmpty());
    QCOMPARE(written.last().at(0).toString(), fileName);
    QCOMPARE(written.last().at(1).toInt(), 4);
}

void tst_FileThread::lineFields_data()
{
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<QString>("line");

    QVariantMap rounded = poll(Start, 21.475f, 4.0f, "00 00");
    QTest::newRow("rounding") << rounded << "1;2024-05-14 09:30:00;21.48;4.00;00 00;";
    QTest::newRow("negative") << poll(Start, -0.5f, 3.9f, "00 00")
                              << "1;2024-05-14 09:30:00;-0.50;3.90;00 00;";
    QVariantMap bare;
    bare.insert("DateTime", Start);
    QTest::newRow("no values, no status") << bare << "1;2024-05-14 09:30:00;;;";
    // A failed poll's line never shows a value, whatever its map holds.
    QVariantMap failed = poll(Start, 0.0f, 7.45f, "00 40");
    failed.insert("SV", 1.0f);
    failed.insert("errorText", "*** failed");
    QTest::newRow("failed poll") << failed << "1;2024-05-14 09:30:00;;;00 40;";
    QTest::newRow("no time stamp") << poll(QDateTime(), 1.0f, 2.0f, "00 00")
                                   << "1;2024-05-14 09:45:07;1.00;2.00;00 00;";
    QVariantMap tvOnly = poll(Start, 1.0f, 2.0f, "00 00");
    tvOnly.insert("TV", 3.0f);
    QTest::newRow("TV alone") << tvOnly << "1;2024-05-14 09:30:00;1.00;2.00;00 00;3.00;";
    // A value that is not a number is no measurement; its field stays.
    QVariantMap notANumber = poll(Start, qQNaN(), 2.0f, "00 00");
    notANumber.insert("SV", qInf());
    notANumber.insert("TV", 3.0f);
    QTest::newRow("not a finite number") << notANumber << "1;2024-05-14 09:30:00;;2.00;00 00;;3.00;";
}

void tst_FileThread::lineFields()
{
    QFETCH(QVariantMap, result);
    QFETCH(QString, line);

    ClockedFileThread writer;
    writer.now = QDateTime(QDate(2024, 5, 14), QTime(9, 45, 7));
    QVERIFY(writer.setParameters(parameters()));
    QVERIFY(writer.appendHARTDataToWrite(result));
    writer.flushData();
    QTRY_COMPARE(fileLines(writer.fileName()).size(), 2);
    QCOMPARE(fileLines(writer.fileName()).last(), line);
}

void tst_FileThread::fileLocation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("archivePath");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("default folder") << "Boiler1" << QString()
                                    << "archives/2024/05/14/Boiler1_09_30_00.csv";
    QTest::newRow("relative folder") << "Boiler1" << "data/arch"
                                     << "data/arch/2024/05/14/Boiler1_09_30_00.csv";
    QTest::newRow("separators and dots in the name")
        << "../../up/x\\y" << QString() << "archives/2024/05/14/____up_x_y_09_30_00.csv";
}

// Relative folders are taken from the working directory; the device name
// stays one file name in the dated folder.
void tst_FileThread::fileLocation()
{
    QFETCH(QString, name);
    QFETCH(QString, archivePath);
    QFETCH(QString, fileName);

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVariantMap map = parameters();
    map.insert("name", name);
    map.insert("archive_path", archivePath);
    FileThread writer;
    const bool ok = writer.setParameters(map);
    QDir::setCurrent(previous);

    QVERIFY2(ok, qPrintable(writer.errorString()));
    QCOMPARE(writer.fileName(), m_dir->path() + QLatin1Char('/') + fileName);
    QCOMPARE(fileLines(writer.fileName()), QStringList { QLatin1String(Header) });
}

void tst_FileThread::continuation_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    const QString line = "%1;2024-05-14 09:30:01;1.00;2.00;00 00;";
    QTest::newRow("new file") << QByteArray() << QStringList { Header, line.arg(1) };
    QTest::newRow("empty file") << QByteArray("") << QStringList { Header, line.arg(1) };
    QTest::newRow("header and two lines")
        << QByteArray("old header\n1;a;\n2;b;\n")
        << QStringList { "old header", "1;a;", "2;b;", line.arg(3) };
    QTest::newRow("last line without its break")
        << QByteArray("old header\n1;a;") << QStringList { "old header", "1;a;", line.arg(2) };
    QTest::newRow("header alone") << QByteArray("old header\n") << QStringList { "old header", line.arg(1) };
    QTest::newRow("a line cut off after its number")
        << QByteArray("old header\n7;b;\n8;2024-05") << QStringList { "old header", "7;b;", "8;2024-05", line.arg(9) };
    // The end of a long file is read in pieces: the last number is found
    // across them.
    QByteArray longFile("old header\n");
    for (int n = 1; n <= 3000; ++n)
        longFile += QByteArray::number(n) + ";2024-05-14 09:30:00;1.00;2.00;00 00;\n";
    longFile += "not a data line\n";
    QStringList longLines { "old header" };
    for (int n = 1; n <= 3000; ++n)
        longLines << QString::number(n) + ";2024-05-14 09:30:00;1.00;2.00;00 00;";
    longLines << "not a data line" << line.arg(3001);
    QTest::newRow("long file") << longFile << longLines;
}

// A fixed file with content is continued: no new header, and the next
// number follows the last number in the file.
void tst_FileThread::continuation()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);

    const QString fileName = m_dir->filePath("fixed.csv");
    if (!content.isNull()) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVariantMap map = parameters();
    map.insert("file_name", fileName);
    FileThread writer;
    QVERIFY2(writer.setParameters(map), qPrintable(writer.errorString()));
    QCOMPARE(writer.fileName(), fileName);
    QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(1), 1.0f, 2.0f, "00 00")));
    writer.flushData();
    QTRY_COMPARE(fileLines(fileName), lines);
}

// Stop (flush) and start again on the same file at once: the lines of the
// flush are counted before the next number is given.
void tst_FileThread::restartRightAfterFlushContinues()
{
    QVariantMap map = parameters();
    map.insert("file_name", m_dir->filePath("fixed.csv"));
    map.insert("write_line_count", 1000);
    FileThread writer;
    QVERIFY(writer.setParameters(map));
    for (int i = 0; i < 5; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), 1.0f, 2.0f, "00 00")));
    writer.flushData();
    QVERIFY(writer.setParameters(map));
    QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(9), 1.0f, 2.0f, "00 00")));
    writer.flushData();

    QTRY_COMPARE(fileLines(writer.fileName()).size(), 7);
    QVERIFY(fileLines(writer.fileName()).last().startsWith("6;"));
}

// Stop and Start on the same chosen file while lines still wait for a full
// disk: the new lines go on after the last one queued, and once there is
// room every number is in the file once, in order.
void tst_FileThread::restartOnChosenFileWithQueuedLines()
{
    QVariantMap map = parameters();
    map.insert("file_name", m_dir->filePath("fixed.csv"));
    map.insert("write_line_count", 1000);
    FailingFileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer.setParameters(map));
    QVERIFY(queuePolls(writer, 1, 3));
    writer.flushData();
    QTRY_COMPARE(fileLines(writer.fileName()).size(), 4);

    writer.room = 0;
    QVERIFY(queuePolls(writer, 4, 8));
    writer.flushData();
    QTRY_VERIFY(!errors.isEmpty());
    QVERIFY(writer.setParameters(map));
    QVERIFY(queuePolls(writer, 9, 10));
    writer.room = -1;
    writer.flushData();

    QTRY_COMPARE(fileLines(writer.fileName()).size(), 11);
    QCOMPARE(fileLines(writer.fileName()), QStringList { QLatin1String(Header) } + dataLines(1, 10));
}

// Two devices of one name (on two ports) polled from the same second and
// across midnight: each has files of its own, each file its own header and
// numbers; the name that a file of an earlier run has is not continued.
void tst_FileThread::generatedFileBelongsToOneWriter()
{
    QVariantMap first = parameters();
    first.insert("name", "General_{0}");
    first.insert("date", QDateTime(QDate(2024, 5, 14), QTime(23, 59, 58)));
    QVariantMap second = first;
    second.insert("full_name", "General_{0} ; ; General ; /dev/ttyUSB1 ; 0");
    ClockedFileThread writers[2];
    QVERIFY(writers[0].setParameters(first));
    QVERIFY(writers[1].setParameters(second));
    const QString day = m_dir->path() + "/2024/05/14/General_{0}_23_59_58";
    QCOMPARE(writers[0].fileName(), day + ".csv");
    QCOMPARE(writers[1].fileName(), day + "_2.csv");

    for (ClockedFileThread &writer : writers) {
        writer.now = QDateTime(QDate(2024, 5, 14), QTime(23, 59, 59));
        QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(), 1.0f, 2.0f, "00 00")));
    }
    for (int tick = 0; tick < 2; ++tick) {
        for (ClockedFileThread &writer : writers) {
            writer.now = QDateTime(QDate(2024, 5, 15), QTime(0, 0, tick));
            QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(), float(tick), 2.0f, "00 00")));
        }
    }
    const QString night = m_dir->path() + "/2024/05/15/General_{0}_00_00_00";
    QCOMPARE(writers[0].fileName(), night + ".csv");
    QCOMPARE(writers[1].fileName(), night + "_2.csv");
    for (ClockedFileThread &writer : writers)
        writer.flushData();
    for (const QString &port : { "ttyUSB0", "ttyUSB1" }) {
        const QString file = port == QLatin1String("ttyUSB0") ? night + ".csv" : night + "_2.csv";
        QTRY_COMPARE(fileLines(file).size(), 3);
        const QStringList lines = fileLines(file);
        QVERIFY2(lines.at(0).contains(port), qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).startsWith("1;2024-05-15 00:00:00;"));
        QVERIFY(lines.at(2).startsWith("2;2024-05-15 00:00:01;"));
    }

    // A file of an earlier run with the name: a new file beside it.
    QFile earlier(night + "_3.csv");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("other header\n1;x;\n");
    earlier.close();
    QVariantMap third = first;
    third.insert("date", QDateTime(QDate(2024, 5, 15), QTime(0, 0, 0)));
    FileThread writer;
    QVERIFY(writer.setParameters(third));
    QCOMPARE(writer.fileName(), night + "_4.csv");
    QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(QDate(2024, 5, 15), QTime(0, 0, 5)), 1.0f, 2.0f, "00 00")));
    writer.flushData();
    QTRY_COMPARE(fileLines(night + "_4.csv").size(), 2);
    QVERIFY(fileLines(night + "_4.csv").at(1).startsWith("1;"));
    QCOMPARE(fileLines(night + "_3.csv"), QStringList({ "other header", "1;x;" }));
}

void tst_FileThread::chosenFileOfAnotherWriterIsRefused_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("otherProgram");
    QTest::addColumn<bool>("withoutLocks");

    QTest::newRow("another page, same name") << "same name" << false << false;
    QTest::newRow("another page, hard link") << "hard link" << false << false;
    QTest::newRow("another page, symbolic link") << "symbolic link" << false << false;
    QTest::newRow("another page, path through ..") << "path through .." << false << false;
    QTest::newRow("another page, folder mounted elsewhere") << "bind mount" << false << false;
    QTest::newRow("another program, same name") << "same name" << true << false;
    QTest::newRow("another program, hard link") << "hard link" << true << false;
    QTest::newRow("file system without locks, another page, hard link") << "hard link" << false << true;
}

// A chosen file that another writer holds, by whatever name it is reached,
// is refused at the start, naming the file as it was chosen, and nothing
// goes into it; once the other writer has let it go, the file is continued
// after the other's lines. A file system that cannot lock files still
// keeps two writers of this program apart.
void tst_FileThread::chosenFileOfAnotherWriterIsRefused()
{
    QFETCH(QString, alias);
    QFETCH(bool, otherProgram);
    QFETCH(bool, withoutLocks);

    const QString folder = m_dir->filePath("held");
    QVERIFY(QDir().mkpath(folder));
    const QString held = folder + "/archive.csv";
    const auto makeWriter = [withoutLocks]() -> std::unique_ptr<FileThread> {
        if (withoutLocks)
            return std::make_unique<UnlockedFileThread>();
        return std::make_unique<FileThread>();
    };
    OtherProgram other;
    std::unique_ptr<FileThread> holder = makeWriter();
    if (otherProgram) {
        QVERIFY(other.hold(held));
    } else {
        QVERIFY(holder->setParameters(chosenFile("Boiler1", held)));
        QVERIFY(queuePolls(*holder, 1, 1));
        holder->flushData();
    }
    QTRY_COMPARE(fileLines(held).size(), 2);

    QString name = held;
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute("umount", { m_dir->filePath("elsewhere") });
    });
    if (alias == "hard link") {
        name = m_dir->filePath("link.csv");
        QCOMPARE(::link(QFile::encodeName(held).constData(), QFile::encodeName(name).constData()), 0);
    } else if (alias == "symbolic link") {
        name = m_dir->filePath("symlink.csv");
        QVERIFY(QFile::link(held, name));
    } else if (alias == "path through ..") {
        name = folder + "/../held/archive.csv";
    } else if (alias == "bind mount") {
        const QString elsewhere = m_dir->filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        if (geteuid() != 0 || QProcess::execute("mount", { "--bind", folder, elsewhere }) != 0)
            QSKIP("a folder can be mounted elsewhere by root only");
        mounted = true;
        name = elsewhere + "/archive.csv";
    }

    std::unique_ptr<FileThread> writer = makeWriter();
    QVERIFY(!writer->setParameters(chosenFile("Boiler2", name)));
    const QString refusal = otherProgram
            ? QStringLiteral("The file %1 is being written by another program.").arg(name)
            : QStringLiteral("The file %1 is being written by the archive of the device Boiler1.").arg(name);
    QCOMPARE(writer->errorString(), refusal);
    QVERIFY(!writer->appendHARTDataToWrite(nthPoll(2)));
    QCOMPARE(fileLines(held).size(), 2);

    if (otherProgram)
        other.release();
    else
        holder->finish();
    QTRY_VERIFY(writer->setParameters(chosenFile("Boiler2", name)));
    QVERIFY(queuePolls(*writer, 2, 2));
    writer->flushData();
    QTRY_COMPARE(fileLines(held).size(), 3);
    QVERIFY2(fileLines(held).last().startsWith("2;"), qPrintable(fileLines(held).last()));
}

void tst_FileThread::generatedNameLeavesHeldFilesAlone_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("sample");
    QTest::addColumn<QString>("held");

    QTest::newRow("at the start") << Start << Start.addSecs(1) << "2024/05/14/Boiler1_09_30_00.csv";
    QTest::newRow("at midnight") << QDateTime(QDate(2024, 5, 14), QTime(23, 59, 58))
                                 << QDateTime(QDate(2024, 5, 15), QTime(0, 0, 0)) << "2024/05/15/Boiler1_00_00_00.csv";
}

// The name a generated file would have is that of a file another program
// writes: the archive takes the next free name and leaves that file as the
// other program wrote it.
void tst_FileThread::generatedNameLeavesHeldFilesAlone()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, sample);
    QFETCH(QString, held);

    const QString heldFile = m_dir->filePath(held);
    QVERIFY(QDir().mkpath(QFileInfo(heldFile).path()));
    OtherProgram other;
    QVERIFY(other.hold(heldFile));
    QVariantMap map = parameters();
    map.insert("date", start);
    FileThread writer;
    QVERIFY(writer.setParameters(map));
    QVERIFY(writer.appendHARTDataToWrite(poll(sample, 1.0f, 2.0f, "00 00")));
    writer.flushData();
    const QString own = heldFile.chopped(4) + "_2.csv";
    QCOMPARE(writer.fileName(), own);
    QTRY_COMPARE(fileLines(own).size(), 2);
    other.release();
    QCOMPARE(fileLines(heldFile).size(), 2);
    QVERIFY2(fileLines(heldFile).first().startsWith("Other ; "), qPrintable(fileLines(heldFile).first()));
}

// Lines that wait for room keep their file held after polling has stopped;
// once they are in it, the file is free, and the next writer goes on after
// them.
void tst_FileThread::fileStaysHeldWhileItsLinesWait()
{
    const QString fileName = m_dir->filePath("waiting.csv");
    FailingFileThread first;
    QVERIFY(first.setParameters(chosenFile("Boiler1", fileName)));
    first.room = 0;
    QVERIFY(queuePolls(first, 1, 3));
    first.finish();
    QTRY_VERIFY(!first.backlog().isEmpty());

    FileThread second;
    QVERIFY(!second.setParameters(chosenFile("Boiler2", fileName)));
    QCOMPARE(second.errorString(),
             QStringLiteral("The file %1 is being written by the archive of the device Boiler1.").arg(fileName));
    first.room = -1;
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(fileName).size(), 4, 5000);
    QTRY_VERIFY(second.setParameters(chosenFile("Boiler2", fileName)));
    QVERIFY(queuePolls(second, 4, 4));
    second.flushData();
    QTRY_COMPARE(fileLines(fileName).size(), 5);
    QVERIFY2(fileLines(fileName).last().startsWith("4;"), qPrintable(fileLines(fileName).last()));
}

// The lines that wait for room are told per file with their count, those
// of a pass under way included; queued lines of a writer that writes as it
// should are no backlog.
void tst_FileThread::backlogNamesEveryFile()
{
    const QDate evening(2024, 5, 14);
    const QDate night(2024, 5, 15);
    QVariantMap map = parameters();
    map.insert("date", QDateTime(evening, QTime(23, 59, 57)));
    map.insert("write_line_count", 1000);
    FailingFileThread writer;
    QVERIFY(writer.setParameters(map));
    const QString eveningFile = writer.fileName();
    QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(evening, QTime(23, 59, 58)), 1.0f, 2.0f, "00 00")));
    QCOMPARE(writer.backlog(), QStringList());

    writer.room = 0;
    QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(evening, QTime(23, 59, 59)), 1.0f, 2.0f, "00 00")));
    for (int second = 0; second < 3; ++second)
        QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(night, QTime(0, 0, second)), 1.0f, 2.0f, "00 00")));
    const QString nightFile = writer.fileName();
    writer.flushData();
    const QStringList backlog { eveningFile + ": 2 lines", nightFile + ": 3 lines" };
    QTRY_COMPARE(writer.backlog(), backlog);

    writer.stalled = true;
    QTRY_VERIFY_WITH_TIMEOUT(writer.writing, 5000);
    QCOMPARE(writer.backlog(), backlog);
    writer.room = -1;
    writer.stalled = false;
    QTRY_COMPARE(writer.backlog(), QStringList());
    QTRY_COMPARE(fileLines(nightFile).size(), 4);
    QCOMPARE(fileLines(eveningFile).size(), 3);
}

// A full batch wakes the writer; a flush writes a partial one; a batch size
// of 0 keeps the previous one.
void tst_FileThread::batches()
{
    QVariantMap map = parameters();
    map.insert("write_line_count", 3);
    FileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy written(&received, &ReceivedSignals::writeLines);
    QVERIFY(writer.setParameters(map));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), 1.0f, 2.0f, "00 00")));
    QTRY_COMPARE(fileLines(writer.fileName()).size(), 4);
    QTRY_COMPARE(written.count(), 1);
    QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(4), 1.0f, 2.0f, "00 00")));
    writer.flushData();
    QTRY_COMPARE(fileLines(writer.fileName()).size(), 5);

    map.insert("write_line_count", 0);
    map.insert("date", Start.addSecs(60));
    QVERIFY(writer.setParameters(map));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(60 + i), 1.0f, 2.0f, "00 00")));
    QTRY_COMPARE(fileLines(writer.fileName()).size(), 4);
}

// A line waits for its batch at most about a second: with a long poll
// period a batch of 10 would hold it for minutes.
void tst_FileThread::lineReachesTheFileWithoutAFullBatch()
{
    FileThread writer;
    QVERIFY(writer.setParameters(parameters()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(1), 1.0f, 2.0f, "00 00")));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(writer.fileName()).size(), 2, 2000);
    QVERIFY2(timer.elapsed() >= FileThread::WriteDelayMs / 2, qPrintable(QString::number(timer.elapsed())));

    // Lines queued after a pass are held to the same bound.
    for (int i = 2; i <= 4; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), 1.0f, 2.0f, "00 00")));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(writer.fileName()).size(), 5, 2000);
}

// Lines that arrive while the writer is busy are written by its next pass,
// without a flush.
void tst_FileThread::noLineLostWhileWriting()
{
    QVariantMap map = parameters();
    map.insert("write_line_count", 1);
    FileThread writer;
    QVERIFY(writer.setParameters(map));
    const int count = 2000;
    for (int i = 0; i < count; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i % 3600), 1.0f, 2.0f, "00 00")));
    QTRY_COMPARE(fileLines(writer.fileName()).size(), count + 1);
    const QStringList lines = fileLines(writer.fileName());
    for (int i = 1; i <= count; ++i)
        QVERIFY(lines.at(i).startsWith(QString::number(i) + QLatin1Char(';')));
}

void tst_FileThread::newFilePerDate_data()
{
    QTest::addColumn<QDateTime>("later");
    QTest::addColumn<bool>("fixedFile");
    QTest::addColumn<QString>("newFile");
    QTest::addColumn<QString>("newHeaderDate");

    const QDateTime midnight(QDate(2024, 5, 15), QTime(0, 0, 1));
    QTest::newRow("after midnight") << midnight << false << "2024/05/15/Boiler1_00_00_01.csv"
                                    << "15.05.2024 00:00:01";
    QTest::newRow("clock set back") << QDateTime(QDate(2024, 5, 13), QTime(12, 0, 0)) << false
                                    << "2024/05/13/Boiler1_12_00_00.csv" << "13.05.2024 12:00:00";
    QTest::newRow("fixed file") << midnight << true << QString() << QString();
}

// The first sample of another date, stamped by the writer's clock, starts
// the file of that date; the lines queued before it go to the old file.
void tst_FileThread::newFilePerDate()
{
    QFETCH(QDateTime, later);
    QFETCH(bool, fixedFile);
    QFETCH(QString, newFile);
    QFETCH(QString, newHeaderDate);

    QVariantMap map = parameters();
    map.insert("date", QDateTime(QDate(2024, 5, 14), QTime(23, 59, 58)));
    if (fixedFile)
        map.insert("file_name", m_dir->filePath("fixed.csv"));
    ClockedFileThread writer;
    QSignalSpy changed(&writer, &FileThread::changeFile);
    QVERIFY(writer.setParameters(map));
    const QString oldFile = writer.fileName();
    writer.now = QDateTime(QDate(2024, 5, 14), QTime(23, 59, 59));
    QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(), 1.0f, 2.0f, "00 00")));
    writer.now = later;
    QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(), 3.0f, 4.0f, "00 00")));

    const QString first = "1;2024-05-14 23:59:59;1.00;2.00;00 00;";
    const QString second = "%1;" + later.toString("yyyy-MM-dd hh:mm:ss") + ";3.00;4.00;00 00;";
    if (fixedFile) {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(writer.fileName(), oldFile);
        writer.flushData();
        QTRY_COMPARE(fileLines(oldFile).size(), 3);
        QCOMPARE(fileLines(oldFile).at(2), second.arg(2));
        return;
    }
    QCOMPARE(changed.count(), 1);
    QCOMPARE(writer.fileName(), m_dir->path() + QLatin1Char('/') + newFile);
    QTRY_COMPARE(fileLines(oldFile).size(), 2);
    QCOMPARE(fileLines(oldFile).at(1), first);
    writer.flushData();
    QTRY_COMPARE(fileLines(writer.fileName()).size(), 2);
    QCOMPARE(fileLines(writer.fileName()).at(0),
             "Boiler1 ; FEED WATER ; General ; /dev/ttyUSB0 ; 0 ; 5sec ; " + newHeaderDate
                 + " ; @ ; -1 ;");
    QCOMPARE(fileLines(writer.fileName()).at(1), second.arg(1));
}

// A new day's file that cannot be made (its folder blocked, as a full disk
// would) does not end the archive: the samples are numbered for it and
// wait, the writer tries again, and once the folder can be made the file
// gets its header and every line.
void tst_FileThread::failedNewDayFileIsTriedAgain()
{
    QVariantMap map = parameters();
    map.insert("date", QDateTime(QDate(2024, 5, 14), QTime(23, 59, 58)));
    ClockedFileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QSignalSpy written(&received, &ReceivedSignals::writeLines);
    QVERIFY(writer.setParameters(map));
    const QString oldFile = writer.fileName();
    const QString blocker = m_dir->path() + "/2024/05/15";
    QVERIFY(QDir().mkpath(m_dir->path() + "/2024/05"));
    QFile blockerFile(blocker);
    QVERIFY(blockerFile.open(QIODevice::WriteOnly));
    blockerFile.close();

    writer.now = QDateTime(QDate(2024, 5, 14), QTime(23, 59, 59));
    QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(), 1.0f, 2.0f, "00 00")));
    for (int second = 1; second <= 3; ++second) {
        writer.now = QDateTime(QDate(2024, 5, 15), QTime(0, 0, second));
        QVERIFY(writer.appendHARTDataToWrite(poll(QDateTime(), float(second), 2.0f, "00 00")));
    }
    const QString newFile = blocker + "/Boiler1_00_00_01.csv";
    QCOMPARE(writer.fileName(), newFile);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Can't create archive path %1: %2").arg(blocker, SystemError::text(ENOTDIR)));
    QTRY_COMPARE(fileLines(oldFile).size(), 2);
    // Tried again and failed: reported once.
    QTest::qWait(FileThread::WriteDelayMs + FileThread::RetryDelayMs + 500);
    QVERIFY(!QFile::exists(newFile));
    QCOMPARE(errors.count(), 1);

    QVERIFY(QFile::remove(blocker));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(newFile).size(), 4, 5000);
    QCOMPARE(fileLines(newFile),
             (QStringList { "Boiler1 ; FEED WATER ; General ; /dev/ttyUSB0 ; 0 ; 5sec ; 15.05.2024 00:00:01 ; @ ; -1 ;",
                            "1;2024-05-15 00:00:01;1.00;2.00;00 00;", "2;2024-05-15 00:00:02;2.00;2.00;00 00;",
                            "3;2024-05-15 00:00:03;3.00;2.00;00 00;" }));
    QTRY_VERIFY(!written.isEmpty() && written.last().first().toString() == newFile);
}

// The next pass makes a deleted file again with a new header; the lines go
// on with their numbers, so no number repeats in the file, and the user is
// told once.
void tst_FileThread::deletedFileIsRecreated()
{
    QVariantMap map = parameters();
    map.insert("write_line_count", 2);
    FileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy notices(&received, &ReceivedSignals::notice);
    QVERIFY(writer.setParameters(map));
    const QString fileName = writer.fileName();
    for (int i = 1; i <= 2; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), i, 0.0f, "00 00")));
    QTRY_COMPARE(fileLines(fileName).size(), 3);

    QVERIFY(QFile::remove(fileName));
    for (int i = 3; i <= 4; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), i, 0.0f, "00 00")));
    QTRY_COMPARE(fileLines(fileName).size(), 3);
    for (int i = 5; i <= 6; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), i, 0.0f, "00 00")));
    QTRY_COMPARE(fileLines(fileName).size(), 5);

    const QStringList lines = fileLines(fileName);
    QCOMPARE(lines.at(0), QLatin1String(Header));
    QVERIFY(lines.at(1).startsWith("3;2024-05-14 09:30:03;3.00"));
    QVERIFY(lines.at(2).startsWith("4;2024-05-14 09:30:04;4.00"));
    QVERIFY(lines.at(3).startsWith("5;2024-05-14 09:30:05;5.00"));
    QVERIFY(lines.at(4).startsWith("6;2024-05-14 09:30:06;6.00"));
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.first().first().toString(),
             QStringLiteral("File %1 was missing: it was started again from line 3.").arg(fileName));
}

// A batch that cannot be appended is reported and written by a later pass.
void tst_FileThread::failedAppendKeepsItsLines()
{
    QVariantMap map = parameters();
    map.insert("write_line_count", 2);
    FileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer.setParameters(map));
    const QString fileName = writer.fileName();

    // A folder in the place of the file: it exists, but cannot be appended to.
    QVERIFY(QFile::remove(fileName));
    QVERIFY(QDir().mkdir(fileName));
    for (int i = 1; i <= 2; ++i)
        QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(i), i, 0.0f, "00 00")));
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Can't open %1 for writing: %2").arg(fileName, SystemError::text(EISDIR)));
    QCOMPARE(writer.errorString(), errors.first().first().toString());

    QVERIFY(QDir().rmdir(fileName));
    writer.flushData();
    QTRY_COMPARE(fileLines(fileName).size(), 3);
    QVERIFY(fileLines(fileName).at(1).startsWith("1;"));
    QVERIFY(fileLines(fileName).at(2).startsWith("2;"));
}

// A disk with room for a few lines more: the whole lines that fit are
// written, in order, and nothing of the line that did not fit stays; the
// error names the reason. With room again the others follow.
void tst_FileThread::partialRoomTakesWholeLines()
{
    QVariantMap map = parameters();
    map.insert("write_line_count", 1000);
    FailingFileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer.setParameters(map));
    const QString fileName = writer.fileName();

    writer.room = (dataLines(1, 3).join('\n') + "\n" + dataLine(4).left(10)).toUtf8().size();
    QVERIFY(queuePolls(writer, 1, 8));
    writer.flushData();
    QTRY_VERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Can't write to %1: No space left on device").arg(fileName));
    QCOMPARE(fileLines(fileName), QStringList { QLatin1String(Header) } + dataLines(1, 3));
    QVERIFY(fileBytes(fileName).endsWith('\n'));

    writer.room = -1;
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(fileName).size(), 9, 5000);
    QCOMPARE(fileLines(fileName), QStringList { QLatin1String(Header) } + dataLines(1, 8));
}

// A write that stops in the middle of a line on a file that cannot be cut
// back (a failing disk or share): nothing more is appended after the torn
// line, whatever room there is, until the cut succeeds; then every line is
// in the file once and whole.
void tst_FileThread::failedCutBackStopsTheFile()
{
    QVariantMap map = parameters();
    map.insert("write_line_count", 1000);
    FailingFileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer.setParameters(map));
    const QString fileName = writer.fileName();
    QVERIFY(queuePolls(writer, 1, 2));
    writer.flushData();
    QTRY_COMPARE(fileLines(fileName).size(), 3);

    writer.room = dataLine(3).size() + 1 + dataLine(4).size() / 2;
    writer.cutFails = true;
    QVERIFY(queuePolls(writer, 3, 6));
    writer.flushData();
    QTRY_VERIFY(!errors.isEmpty());
    const QString error = errors.first().first().toString();
    QVERIFY2(error.startsWith(QStringLiteral("Can't write to %1: No space left on device. ").arg(fileName)),
             qPrintable(error));
    QVERIFY2(error.contains("cannot be taken back (Input/output error)"), qPrintable(error));
    const QByteArray torn = fileBytes(fileName);
    QVERIFY(!torn.endsWith('\n'));

    writer.room = -1;
    QTest::qWait(2 * FileThread::RetryDelayMs + 500);
    QCOMPARE(fileBytes(fileName), torn);

    writer.cutFails = false;
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(fileName).size(), 7, 5000);
    QCOMPARE(fileLines(fileName), QStringList { QLatin1String(Header) } + dataLines(1, 6));
}

// A disk that fills up while polling and gets space again: every line is
// in the file once, in order, and whole; a line cut off by the full disk
// never runs into the next one. Space for a few lines first takes the
// whole lines that fit. Needs a small file system of its own, so it runs
// as root only.
void tst_FileThread::fullFileSystem()
{
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    const QString mount = m_dir->filePath("small");
    QVERIFY(QDir().mkpath(mount));
    if (QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount }) != 0)
        QSKIP("no tmpfs can be mounted here");
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", { mount }); });

    QVariantMap map = parameters();
    map.insert("archive_path", mount);
    map.insert("write_line_count", 7);
    FileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer.setParameters(map));
    const QString fileName = writer.fileName();
    int queued = 0;
    const auto queue = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ++queued;
            QVERIFY(writer.appendHARTDataToWrite(poll(Start.addSecs(queued), 20.0f + queued % 10, 4.0f + queued % 16, "00 00")));
        }
    };
    queue(40);
    QTRY_COMPARE(fileLines(fileName).size(), 41);

    // The rest of the disk taken by another file, to the last byte.
    QFile filler(mount + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(512, 'x')) == 512) {
    }
    while (filler.write("x", 1) == 1) {
    }
    filler.close();
    queue(400);
    writer.flushData();
    QTRY_VERIFY(!errors.isEmpty());
    QCOMPARE(errors.last().first().toString(),
             QStringLiteral("Can't write to %1: No space left on device").arg(fileName));

    // Room for a few pages of lines: they are written before the rest.
    QVERIFY(QFile::resize(mount + "/filler", filler.size() - 8192));
    QTRY_VERIFY_WITH_TIMEOUT(fileLines(fileName).size() > 100, 5000);
    QCOMPARE(int(fileBytes(fileName).back()), int('\n'));
    QVERIFY(fileLines(fileName).size() < 441);

    QVERIFY(QFile::remove(mount + "/filler"));
    // The writer tries again of its own accord.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(fileName).size(), 441, 5000);
    queue(10);
    writer.flushData();
    QTRY_COMPARE(fileLines(fileName).size(), 451);
    const QStringList lines = fileLines(fileName);
    const QRegularExpression whole(R"(^(\d+);2024-05-14 \d\d:\d\d:\d\d;\d\d\.00;\d+\.00;00 00;$)");
    for (int i = 1; i <= 450; ++i) {
        const QRegularExpressionMatch match = whole.match(lines.at(i));
        QVERIFY2(match.hasMatch() && match.captured(1).toInt() == i, qPrintable(lines.at(i)));
    }
}

void tst_FileThread::refusedParameters_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty map") << QString() << QString();
    QTest::newRow("no name") << "name" << "Name is empty.";
    QTest::newRow("no date") << "date" << "Date is invalid.";
}

// Parameters without a name or a date set up no archive.
void tst_FileThread::refusedParameters()
{
    QFETCH(QString, key);
    QFETCH(QString, error);

    QVariantMap map;
    if (!key.isEmpty()) {
        map = parameters();
        map.insert(key, QVariant());
    }
    FileThread writer;
    QSignalSpy errors(&writer, &FileThread::error);
    QVERIFY(!writer.setParameters(map));
    QCOMPARE(writer.errorString(), error);
    QCOMPARE(errors.count(), 0);
    QVERIFY(!writer.appendHARTDataToWrite(poll(Start, 1.0f, 2.0f, "00 00")));
}

void tst_FileThread::fileMadeWhenItCanBe_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("file");

    const QString dated = "/2024/05/14/Boiler1_09_30_00.csv";
    QTest::newRow("path through a file")
        << "archive_path" << "plain/sub"
        << "Can't create archive path %1/plain/sub/2024/05/14: " + SystemError::text(ENOTDIR)
        << "plain/sub" + dated;
    QTest::newRow("read-only folder")
        << "archive_path" << "readonly/sub"
        << "Can't create archive path %1/readonly/sub/2024/05/14: Permission denied" << "readonly/sub" + dated;
}

// An archive whose file cannot be made when it starts (a missing or
// read-only folder, as on a full disk) is set up all the same: the error
// says why, the lines are numbered and wait, and once the obstacle has gone
// the writer makes the file with its header and every line.
void tst_FileThread::fileMadeWhenItCanBe()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QFETCH(QString, file);

    const QString root = m_dir->path();
    QFile plain(root + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(root).mkdir("readonly"));
    QVERIFY(QFile::setPermissions(root + "/readonly", QFile::ReadOwner | QFile::ExeOwner));
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(root + "/readonly", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (value.startsWith("readonly") && geteuid() == 0)
        QSKIP("root writes into read-only folders");

    QVariantMap map = parameters();
    map.insert(key, root + QLatin1Char('/') + value);
    FileThread writer;
    ReceivedSignals received(&writer);
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer.setParameters(map));
    QCOMPARE(writer.errorString(), error.arg(root));
    QCOMPARE(writer.fileName(), root + QLatin1Char('/') + file);
    QVERIFY(queuePolls(writer, 1, 3));
    writer.flushData();
    QTest::qWait(FileThread::RetryDelayMs + 500);
    QVERIFY(!QFileInfo(writer.fileName()).isFile());
    // Reported at the start, not again at every try.
    QCOMPARE(errors.count(), 0);

    QVERIFY(QFile::remove(root + "/plain"));
    QVERIFY(QFile::setPermissions(root + "/readonly", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(writer.fileName()).size(), 4, 5000);
    QCOMPARE(fileLines(writer.fileName()), QStringList { QLatin1String(Header) } + dataLines(1, 3));
}

// Shutting down writes every queued line, flushed or not.
void tst_FileThread::destructorWritesWhatIsQueued()
{
    auto writer = std::make_unique<FileThread>();
    QVERIFY(writer->setParameters(parameters()));
    const QString fileName = writer->fileName();
    for (int i = 1; i <= 3; ++i)
        QVERIFY(writer->appendHARTDataToWrite(poll(Start.addSecs(i), 1.0f, 2.0f, "00 00")));
    writer.reset();
    QCOMPARE(fileLines(fileName).size(), 4);

    // Also when the writer runs and sleeps between batches.
    QVariantMap map = parameters();
    map.insert("write_line_count", 2);
    map.insert("date", Start.addSecs(60));
    writer = std::make_unique<FileThread>();
    QVERIFY(writer->setParameters(map));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(writer->appendHARTDataToWrite(poll(Start.addSecs(60 + i), 1.0f, 2.0f, "00 00")));
    const QString second = writer->fileName();
    writer.reset();
    QCOMPARE(fileLines(second).size(), 4);
}

// Lines that cannot be written when the archive closes (the program ends
// on a full disk) are reported with their count and file; the whole ones
// that fit are in it.
void tst_FileThread::unwrittenLinesReportedAtTheEnd()
{
    TraceLines trace;
    QVariantMap map = parameters();
    map.insert("write_line_count", 1000);
    auto writer = std::make_unique<FailingFileThread>();
    QVERIFY(writer->setParameters(map));
    const QString fileName = writer->fileName();
    writer->room = (dataLines(1, 2).join('\n') + "\n").toUtf8().size();
    QVERIFY(queuePolls(*writer, 1, 7));
    const QStringList closing = writer->closeArchive();
    writer.reset();

    QCOMPARE(fileLines(fileName), QStringList { QLatin1String(Header) } + dataLines(1, 2));
    const QString report = QStringLiteral("The archive was closed with 5 lines not written to %1. "
                                          "Last error: Can't write to %1: No space left on device")
                                   .arg(fileName);
    QCOMPARE(closing, QStringList { report });
    const QStringList reports = trace.matching("The archive was closed with");
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(report), qPrintable(reports.first()));
}

void tst_FileThread::nonRegularChosenFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("folder") << "folder";
    QTest::newRow("symbolic link to a folder") << "link";
}

// A folder as the chosen file is refused at once, as the other files that
// are not regular ones: it could take no line, and they would wait for good.
void tst_FileThread::nonRegularChosenFileIsRefused()
{
    QFETCH(QString, kind);

    const QString folder = m_dir->filePath("folder");
    QVERIFY(QDir().mkpath(folder));
    QString name = folder;
    if (kind == "link") {
        name = m_dir->filePath("link.csv");
        QVERIFY(QFile::link(folder, name));
    }
    QVariantMap map = parameters();
    map.insert("file_name", name);
    FileThread writer;
    QVERIFY(!writer.setParameters(map));
    QCOMPARE(writer.errorString(), QStringLiteral("%1 is a folder: it cannot be an archive.").arg(name));
    QVERIFY(!writer.appendHARTDataToWrite(nthPoll(1)));
    QVERIFY(QDir(folder).isEmpty());
}

// A FIFO as the fixed file is refused at once; one that takes the place of
// the file while the archive runs is reported and never written into, and
// closing the archive waits for nothing. A stuck opening would be let go
// after 3 s, failing the test rather than hanging it.
void tst_FileThread::specialFileIsNeverOpened()
{
    const QString fifo = m_dir->filePath("archive.fifo");
    const QByteArray path = QFile::encodeName(fifo);
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    std::atomic<bool> done { false };
    std::thread release([&] {
        for (int waited = 0; !done && waited < 3000; waited += 10)
            QThread::msleep(10);
        const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        for (const int end : { writer, reader }) {
            if (end >= 0)
                ::close(end);
        }
    });
    const auto joined = qScopeGuard([&] {
        done = true;
        release.join();
    });
    const QString refusal = QStringLiteral("%1 is not a regular file: it cannot be an archive.");

    QElapsedTimer timer;
    timer.start();
    QVariantMap map = parameters();
    map.insert("file_name", fifo);
    FileThread refused;
    QVERIFY(!refused.setParameters(map));
    QCOMPARE(refused.errorString(), refusal.arg(fifo));
    QCOMPARE(FileThread::testArchiveFile(fifo), refusal.arg(fifo));

    const QString fileName = m_dir->filePath("replaced.csv");
    map.insert("file_name", fileName);
    map.insert("write_line_count", 1);
    auto writer = std::make_unique<FileThread>();
    ReceivedSignals received(writer.get());
    QSignalSpy errors(&received, &ReceivedSignals::error);
    QVERIFY(writer->setParameters(map));
    QVERIFY(QFile::remove(fileName));
    QCOMPARE(::mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    QVERIFY(queuePolls(*writer, 1, 2));
    QTRY_VERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().first().toString(), refusal.arg(fileName));
    QVERIFY(writer->hasPendingWork());
    writer.reset();
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
}

// Another copy of the program archiving into the file named after the
// option: it says "held" once the file is its archive, and writes and
// holds it until its standard input closes.
static int holdArchive(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FileThread writer;
    if (!writer.setParameters(chosenFile("Other", QString::fromLocal8Bit(argv[2])))) {
        std::printf("refused: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    writer.appendHARTDataToWrite(nthPoll(1));
    writer.flushData();
    std::printf("held\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], HoldArchiveOption) == 0)
        return holdArchive(argc, argv);
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_FileThread test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filethread.moc"
