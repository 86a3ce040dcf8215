// Tests of the HART field-device simulator over its real pseudo-terminal.
// Every expected frame below was worked out by hand from the HART frame
// rules (delimiter, address, command, byte count, status, data, XOR
// checksum); none of them comes from the simulator's own code.

#include "fieldsim.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace {

// A device with a hand-checkable identity: manufacturer E0, type 91,
// ID 12 34 56 (long address A0 91 12 34 56 from the primary master),
// polling address 2, PV 25.0 degC in a 0..100 range (8 mA), SV 2.5 degC.
const char *const TestDevices = R"({
    "pacing": false,
    "devices": [ {
        "name": "tt",
        "polling_address": 2,
        "manufacturer_code": "0xE0",
        "device_type_code": "0x91",
        "device_id": "12 34 56",
        "specific_cmd_version": 3,
        "software_version": 4,
        "tag": "TAG 1",
        "long_tag": "abc",
        "date": "2014-06-15",
        "final_assembly_number": 300,
        "device_variables": [
            { "code": 0, "unit": 32, "value": 25.0, "class": 64 },
            { "code": 1, "unit": 32, "value": 2.5 }
        ]
    } ]
})";

const int TestAddress = 2;

const char *const Cmd0Request = "ff ff ff ff ff 02 82 00 00 80";
const char *const Cmd0Reply =
        "ff ff ff ff ff 06 82 00 18 00 00 fe e0 91 05 07 03 04 08 00 12 34 56 05 02 00 00 00 00"
        " e0 00 e0 01 68";
const char *const Cmd1Request = "ff ff ff ff ff 82 a0 91 12 34 56 01 00 c2";
const char *const Cmd1Reply = "ff ff ff ff ff 86 a0 91 12 34 56 01 07 00 00 20 41 c8 00 00 68";

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A plain POSIX master on the slave side of the line, as a test client.
class LineClient
{
public:
    explicit LineClient(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios tio;
        if (m_fd >= 0 && tcgetattr(m_fd, &tio) == 0) {
            cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD | PARENB | PARODD;
            cfsetispeed(&tio, B1200);
            cfsetospeed(&tio, B1200);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~LineClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isOpen() const { return m_fd >= 0; }

    int bytesWaiting() const
    {
        int count = -1;
        ::ioctl(m_fd, FIONREAD, &count);
        return count;
    }

    bool write(const QByteArray &bytes)
    {
        m_sent.start();
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Bytes as they arrive, each read with its time after the last write,
    // until nothing comes for gapMs (or nothing at all for firstMs).
    QList<QPair<qint64, QByteArray>> readChunks(int firstMs = 1000, int gapMs = 60)
    {
        QList<QPair<qint64, QByteArray>> chunks;
        for (;;) {
            pollfd fd = {m_fd, POLLIN, 0};
            if (::poll(&fd, 1, chunks.isEmpty() ? firstMs : gapMs) <= 0)
                return chunks;
            char buffer[256];
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            if (size <= 0)
                return chunks;
            chunks.append({m_sent.elapsed(), QByteArray(buffer, int(size))});
        }
    }

    QByteArray read(int firstMs = 1000, int gapMs = 60)
    {
        QByteArray bytes;
        for (const auto &chunk : readChunks(firstMs, gapMs))
            bytes += chunk.second;
        return bytes;
    }

    QByteArray exchange(const QByteArray &request, int firstMs = 1000)
    {
        return write(request) ? read(firstMs) : QByteArray();
    }

private:
    int m_fd;
    QElapsedTimer m_sent;
};

// The data bytes of a reply, after checking its frame by the HART rules;
// empty with a failed check.
QByteArray replyData(const QByteArray &frame, quint8 command)
{
    int at = 0;
    while (at < frame.size() && quint8(frame.at(at)) == 0xFF)
        ++at;
    if (at < 2 || at >= frame.size())
        return QByteArray();
    const int addressSize = quint8(frame.at(at)) == 0x86 ? 5 : quint8(frame.at(at)) == 0x06 ? 1 : -1;
    const int countAt = at + 1 + addressSize + 1;
    if (addressSize < 0 || countAt >= frame.size() || quint8(frame.at(countAt - 1)) != command)
        return QByteArray();
    const int checksumAt = countAt + 1 + quint8(frame.at(countAt));
    if (checksumAt != frame.size() - 1)
        return QByteArray();
    quint8 sum = 0;
    for (int i = at; i < checksumAt; ++i)
        sum ^= quint8(frame.at(i));
    if (sum != quint8(frame.at(checksumAt)) || frame.at(countAt + 1) != 0)
        return QByteArray();
    return frame.mid(countAt + 3, checksumAt - countAt - 3);
}

// One simulator on a link: a FieldSim of this process, or the fieldsim
// program in a process of its own.
class LinkedSim
{
public:
    explicit LinkedSim(bool program) : m_program(program) { m_sim.setQuiet(true); }
    ~LinkedSim() { stop(); }

    // False when it did not serve; errorString() then says why, as the
    // program writes it on standard error.
    bool start(const QString &link)
    {
        m_error.clear();
        if (!m_program) {
            if (!m_sim.start(QString::fromLatin1(TestDevices), link))
                m_error = m_sim.errorString();
            m_slavePath = m_sim.slavePath();
            return m_error.isEmpty();
        }
        m_process.start(FIELDSIM_PROGRAM, {"--link", link, "--quiet", "--no-pacing", FIELDSIM_DEVICES});
        // The program prints its slave's path once it serves.
        if (m_process.waitForReadyRead(5000)) {
            m_slavePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
            return true;
        }
        m_process.waitForFinished(5000);
        m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }

    void stop()
    {
        if (!m_program) {
            m_sim.stop();
        } else if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            m_process.waitForFinished(5000);
        }
    }

    // As a crash leaves it: no clean-up of the link.
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }

    qint64 pid() const { return m_program ? m_process.processId() : QCoreApplication::applicationPid(); }
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }
    int exitCode() const { return m_process.exitCode(); }

private:
    bool m_program;
    FieldSim m_sim;
    QProcess m_process;
    QString m_slavePath;
    QString m_error;
};

qint64 cpuTimeMs()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace

class tst_FieldSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void robustParsing();
    void writesChangeState();
    void moreStatusAvailable();
    void selfTestKeepsDeviceBusy();
    void faults_data();
    void faults();
    void cannedReplies();
    void registers();
    void factoryIdentity();
    void severalDevicesOnOneLine();
    void delayChunksAndNoise();
    void pacing();
    void burstMode();
    void burstFollowsEachTransaction();
    void lateBurstLetsTheRequestGo_data();
    void lateBurstLetsTheRequestGo();
    void stalledFrameIsLateAtOnce_data();
    void stalledFrameIsLateAtOnce();
    void requestMeetsBurstFrame_data();
    void requestMeetsBurstFrame();
    void requestBeforeStalledFrameGoesFirst();
    void clientMayCloseAndReopen();
    void lockedLineIsNotReused();
    void program();
    void oneSimulatorOnALink_data();
    void oneSimulatorOnALink();

private:
    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<LineClient> m_line;
};

void tst_FieldSim::init()
{
    m_sim.reset(new FieldSim);
    m_sim->setQuiet(true);
    QVERIFY2(m_sim->start(QString::fromLatin1(TestDevices)), qPrintable(m_sim->errorString()));
    m_line.reset(new LineClient(m_sim->slavePath()));
    QVERIFY(m_line->isOpen());
}

void tst_FieldSim::cleanup()
{
    m_line.reset();
    m_sim.reset();
}

void tst_FieldSim::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");   // empty: the device keeps silent

    QTest::newRow("0 by polling address") << hex(Cmd0Request) << hex(Cmd0Reply);
    QTest::newRow("0 from the secondary master") << hex("ff ff ff ff ff 02 02 00 00 00")
            << hex("ff ff ff ff ff 06 02 00 18 00 00 fe e0 91 05 07 03 04 08 00 12 34 56 05 02 00 00 00 00"
                   " e0 00 e0 01 e8");
    QTest::newRow("0 after noise, 2 preambles") << hex("00 12 ff ff 02 82 00 00 80") << hex(Cmd0Reply);
    QTest::newRow("0 with 20 preambles")
            << QByteArray(15, char(0xFF)) + hex(Cmd0Request) << hex(Cmd0Reply);
    QTest::newRow("0 with 1 preamble") << hex("ff 02 82 00 00 80") << QByteArray();
    QTest::newRow("0 with a wrong checksum") << hex("ff ff ff ff ff 02 82 00 00 81") << QByteArray();
    QTest::newRow("0 to an empty polling address") << hex("ff ff ff ff ff 02 83 00 00 81") << QByteArray();
    QTest::newRow("1 by long address") << hex(Cmd1Request) << hex(Cmd1Reply);
    QTest::newRow("1 to another long address")
            << hex("ff ff ff ff ff 82 a0 91 12 34 57 01 00 c3") << QByteArray();
    QTest::newRow("2 loop current and percent")
            << hex("ff ff ff ff ff 82 a0 91 12 34 56 02 00 c1")
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 02 0a 00 00 41 00 00 00 41 c8 00 00 07");
    QTest::newRow("3 current and dynamic variables")
            << hex("ff ff ff ff ff 82 a0 91 12 34 56 03 00 c0")
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 03 10 00 00 41 00 00 00 20 41 c8 00 00 20 40 20 00 00 7c");
    QTest::newRow("13 tag, descriptor, date")
            << hex("ff ff ff ff ff 82 a0 91 12 34 56 0d 00 ce")
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 0d 17 00 00 50 11 e0 c6 08 20 82 08 20 82 08 20 82 08 20"
                   " 82 08 20 0f 06 72 e9");
    QTest::newRow("16 final assembly number")
            << hex("ff ff ff ff ff 82 a0 91 12 34 56 10 00 d3")
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 10 05 00 00 00 01 2c ff");
    QTest::newRow("48 additional status")
            << hex("ff ff ff ff ff 82 a0 91 12 34 56 30 00 f3")
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 30 0b 00 00 00 00 00 00 00 00 00 00 00 fc");
    QTest::newRow("11 broadcast, own tag")
            << hex("ff ff ff ff ff 82 80 00 00 00 00 0b 06 50 11 e0 c6 08 20 40")
            << hex("ff ff ff ff ff 86 80 00 00 00 00 0b 18 00 00 fe e0 91 05 07 03 04 08 00 12 34 56 05 02"
                   " 00 00 00 00 e0 00 e0 01 e1");
    QTest::newRow("11 broadcast, other tag")
            << hex("ff ff ff ff ff 82 80 00 00 00 00 0b 06 50 11 e0 c7 08 20 41") << QByteArray();
    QTest::newRow("21 broadcast, own long tag")
            << hex("ff ff ff ff ff 82 80 00 00 00 00 15 20 61 62 63 00 00 00 00 00 00 00 00 00 00 00 00"
                   " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 57")
            << hex("ff ff ff ff ff 86 80 00 00 00 00 15 18 00 00 fe e0 91 05 07 03 04 08 00 12 34 56 05 02"
                   " 00 00 00 00 e0 00 e0 01 ff");
    QTest::newRow("73 broadcast")
            << hex("ff ff ff ff ff 82 80 00 00 00 00 49 00 4b")
            << hex("ff ff ff ff ff 86 80 00 00 00 00 49 18 00 00 fe e0 91 05 07 03 04 08 00 12 34 56 05 02"
                   " 00 00 00 00 e0 00 e0 01 a3");
    QTest::newRow("1 broadcast is not answered")
            << hex("ff ff ff ff ff 82 80 00 00 00 00 01 00 03") << QByteArray();
    QTest::newRow("200 not implemented")
            << hex("ff ff ff ff ff 82 a0 91 12 34 56 c8 00 0b")
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 c8 02 40 00 4d");
}

void tst_FieldSim::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    QCOMPARE(m_line->exchange(request, reply.isEmpty() ? 200 : 1000).toHex(' '), reply.toHex(' '));
    QVERIFY(m_sim->waitForRequests(reply.isEmpty() ? 0 : 1, 100));
}

void tst_FieldSim::robustParsing()
{
    // A frame with a corrupted byte count swallows the real request behind
    // it until the line has been quiet; then the request is found again.
    QVERIFY(m_line->write(hex("ff ff 02 82 00 30") + hex(Cmd0Request)));
    QCOMPARE(m_line->read(1000).toHex(' '), hex(Cmd0Reply).toHex(' '));

    // A request cut short is dropped, the next one served.
    QVERIFY(m_line->write(hex("ff ff ff ff ff 02 82 00")));
    QTest::qWait(400);
    QCOMPARE(m_line->exchange(hex(Cmd0Request)).toHex(' '), hex(Cmd0Reply).toHex(' '));
    QCOMPARE(m_sim->requests().size(), 2);
    QCOMPARE(m_sim->requests().last(), hex(Cmd0Request));
}

void tst_FieldSim::writesChangeState()
{
    // 18: tag "NEW TAG", blank descriptor, 1 January 2020; echoed, with the
    // configuration-changed bit in the device status.
    const QByteArray write18 = hex("ff ff ff ff ff 82 a0 91 12 34 56 12 15 38 55 e0 50 11 e0 82 08 20 82 08 20"
                                   " 82 08 20 82 08 20 01 01 78 90");
    QCOMPARE(m_line->exchange(write18).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 12 17 00 40 38 55 e0 50 11 e0 82 08 20 82 08 20 82 08 20"
                 " 82 08 20 01 01 78 d6").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 0d 00 ce")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 0d 17 00 40 38 55 e0 50 11 e0 82 08 20 82 08 20 82 08 20"
                 " 82 08 20 01 01 78 c9").toHex(' '));
    QCOMPARE(m_sim->device(TestAddress).value("tag").toString(), QString("NEW TAG"));
    QCOMPARE(m_sim->device(TestAddress).value("date").toString(), QString("2020-01-01"));

    // The change counter in bytes 14-15 of the identity went up by one.
    QCOMPARE(m_line->exchange(hex(Cmd0Request)).toHex(' '),
             hex("ff ff ff ff ff 06 82 00 18 00 40 fe e0 91 05 07 03 04 08 00 12 34 56 05 02 00 01 00 00"
                 " e0 00 e0 01 29").toHex(' '));

    // 38 with a stale counter is refused (code 9); with the right one it
    // clears the configuration-changed bit.
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 26 02 00 05 e2")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 26 02 09 40 aa").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 26 02 00 01 e6")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 26 04 00 00 00 01 e4").toHex(' '));

    // 6 moves the device: polling address 5, loop current mode 1.
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 06 02 05 01 c3")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 06 04 00 40 05 01 81").toHex(' '));
    QVERIFY(m_sim->device(TestAddress).isEmpty());
    QCOMPARE(m_sim->device(5).value("polling_address").toInt(), 5);
    QVERIFY(m_line->exchange(hex(Cmd0Request), 200).isEmpty());
}

void tst_FieldSim::moreStatusAvailable()
{
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"more_status_available", true},
                                                         {"additional_status", "01 00 00 00 00 00 00 00 00"}}));
    QCOMPARE(m_line->exchange(hex(Cmd1Request)).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 01 07 00 10 20 41 c8 00 00 78").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 30 00 f3")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 30 0b 00 10 01 00 00 00 00 00 00 00 00 ed").toHex(' '));
    // Writing back exactly the bytes read acknowledges the status.
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 30 09 01 00 00 00 00 00 00 00 00 fb")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 30 0b 00 00 01 00 00 00 00 00 00 00 00 fd").toHex(' '));
    QCOMPARE(m_line->exchange(hex(Cmd1Request)).toHex(' '), hex(Cmd1Reply).toHex(' '));
}

void tst_FieldSim::selfTestKeepsDeviceBusy()
{
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"self_test_busy", 2}}));
    const QByteArray read48 = hex("ff ff ff ff ff 82 a0 91 12 34 56 30 00 f3");
    // Before the self test the device answers at once.
    QCOMPARE(m_line->exchange(read48).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 30 0b 00 00 00 00 00 00 00 00 00 00 00 fc").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 29 00 ea")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 29 02 00 00 ec").toHex(' '));
    // Two replies say busy (response code 32) without data, then it is done.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(m_line->exchange(read48).toHex(' '), hex("ff ff ff ff ff 86 a0 91 12 34 56 30 02 20 00 d5").toHex(' '));
    QCOMPARE(m_line->exchange(read48).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 30 0b 00 00 00 00 00 00 00 00 00 00 00 fc").toHex(' '));
}

void tst_FieldSim::faults_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("response code") << QJsonObject{{"response_code", 5}}
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 01 02 05 00 c1");
    QTest::newRow("device status") << QJsonObject{{"device_status", 0x80}}
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 01 07 00 80 20 41 c8 00 00 e8");
    QTest::newRow("wrong checksum") << QJsonObject{{"bad_checksum", true}}
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 01 07 00 00 20 41 c8 00 00 97");
    QTest::newRow("wrong address") << QJsonObject{{"wrong_address", true}}
            << hex("ff ff ff ff ff 86 a0 91 12 34 57 01 07 00 00 20 41 c8 00 00 69");
    QTest::newRow("wrong command") << QJsonObject{{"wrong_command", true}}
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 02 07 00 00 20 41 c8 00 00 6b");
    QTest::newRow("burst bit") << QJsonObject{{"burst_bit", true}}
            << hex("ff ff ff ff ff 86 e0 91 12 34 56 01 07 00 00 20 41 c8 00 00 28");
    QTest::newRow("two preambles") << QJsonObject{{"preambles", 2}}
            << hex("ff ff 86 a0 91 12 34 56 01 07 00 00 20 41 c8 00 00 68");
    QTest::newRow("noise") << QJsonObject{{"noise", "00 12"}}
            << hex("00 12 ff ff ff ff ff 86 a0 91 12 34 56 01 07 00 00 20 41 c8 00 00 68");
    QTest::newRow("no reply") << QJsonObject{{"no_reply", true}} << QByteArray();
    QTest::newRow("only for command 1") << QJsonObject{{"command", 1}, {"response_code", 5}}
            << hex("ff ff ff ff ff 86 a0 91 12 34 56 01 02 05 00 c1");
    QTest::newRow("for another command") << QJsonObject{{"command", 3}, {"response_code", 5}}
            << hex(Cmd1Reply);
}

void tst_FieldSim::faults()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, reply);

    m_sim->injectFault(TestAddress, fault);
    QCOMPARE(m_line->exchange(hex(Cmd1Request), reply.isEmpty() ? 200 : 1000).toHex(' '), reply.toHex(' '));
    // A fault for the next reply is used up by it.
    QCOMPARE(m_line->exchange(hex(Cmd1Request)).toHex(' '), hex(Cmd1Reply).toHex(' '));
}

void tst_FieldSim::cannedReplies()
{
    const QJsonObject commands{
        {"130", QJsonObject{{"data", "01 02 03"}}},
        {"170", QJsonObject{{"data", "80 00"},
                            {"match", QJsonArray{QJsonObject{{"request", "00000000"}, {"data", "00 00"}}}}}},
    };
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"commands", commands}}));

    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 82 00 41")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 82 05 00 00 01 02 03 40").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 aa 04 44 7a 00 00 53")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 aa 04 00 00 80 00 e9").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 aa 04 00 00 00 00 6d")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 aa 04 00 00 00 00 69").toHex(' '));
}

// A long frame of the primary master to the test device, its checksum
// worked out here.
QByteArray longRequest(quint8 command, const QByteArray &data)
{
    QByteArray frame = hex("82 a0 91 12 34 56") + char(command) + char(data.size()) + data;
    quint8 sum = 0;
    for (char byte : frame)
        sum ^= quint8(byte);
    return hex("ff ff ff ff ff") + frame + char(sum);
}

// Device-specific writes store into registers that the reads answer; a
// short request stores nothing, and a device may work out registers itself.
void tst_FieldSim::registers()
{
    const QJsonObject commands{
        {"150", QJsonObject{{"reply", QJsonArray{"a", "b"}}}},
        {"151", QJsonObject{{"store", QJsonArray{"a", "b"}}}},
        {"152", QJsonObject{{"store", QJsonArray{"a"}}, {"set", QJsonObject{{"b", "3f800000"}}}}},
    };
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"commands", commands},
                                                         {"registers", QJsonObject{{"a", "01"}, {"b", "42c80000"}}}}));
    const auto read = [this] { return replyData(m_line->exchange(longRequest(150, {})), 150).toHex(' '); };
    QCOMPARE(read(), QByteArray("01 42 c8 00 00"));

    QCOMPARE(replyData(m_line->exchange(longRequest(151, hex("02 40 00 00 00 ff"))), 151).toHex(' '),
             QByteArray("02 40 00 00 00"));
    QCOMPARE(read(), QByteArray("02 40 00 00 00"));
    QCOMPARE(m_sim->device(TestAddress).value("modify_count").toInt(), 1);

    // Too few data bytes: response code 5 and nothing stored.
    const QByteArray refused = m_line->exchange(longRequest(151, hex("07")));
    QCOMPARE(refused.toHex(' '), hex("ff ff ff ff ff 86 a0 91 12 34 56 97 02 05 40 17").toHex(' '));
    QCOMPARE(read(), QByteArray("02 40 00 00 00"));

    QCOMPARE(replyData(m_line->exchange(longRequest(152, hex("03"))), 152).toHex(' '), QByteArray("03"));
    QCOMPARE(read(), QByteArray("03 3f 80 00 00"));
    QCOMPARE(m_sim->device(TestAddress).value("registers").toObject().value("a").toString(), QStringLiteral("03"));
}

// Command 253 takes a new identity behind the device's guard value (a
// made-up one here): a wrong guard or a short request changes nothing.
void tst_FieldSim::factoryIdentity()
{
    const QByteArray write253 = hex("ff ff ff ff ff 82 a0 91 12 34 56 fd 09 a5 5a 0f f0 e0 90 00 00 07 40");
    QCOMPARE(m_line->exchange(write253).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 fd 02 40 00 78").toHex(' '));

    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"factory_guard", "a5 5a 0f f0"}}));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 fd 09 a5 5a 0f f1 e0 90 00 00 07 41"))
                     .toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 fd 02 10 00 28").toHex(' '));
    QCOMPARE(m_line->exchange(hex("ff ff ff ff ff 82 a0 91 12 34 56 fd 04 a5 5a 0f f0 3a")).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 fd 02 05 00 3d").toHex(' '));
    QCOMPARE(m_sim->device(TestAddress).value("device_type_code").toString(), QString("0x91"));

    QCOMPARE(m_line->exchange(write253).toHex(' '),
             hex("ff ff ff ff ff 86 a0 91 12 34 56 fd 0b 00 40 a5 5a 0f f0 e0 90 00 00 07 06").toHex(' '));
    // The device now answers under its new long address only.
    QVERIFY(m_line->exchange(hex(Cmd1Request), 200).isEmpty());
    const QByteArray reply = m_line->exchange(hex("ff ff ff ff ff 82 a0 90 00 00 07 01 00 b4"));
    QCOMPARE(reply.mid(5, 7).toHex(' '), hex("86 a0 90 00 00 07 01").toHex(' '));
}

// Devices at different polling addresses share the line; each answers
// its own address, and an address without a device stays silent.
void tst_FieldSim::severalDevicesOnOneLine()
{
    QVERIFY(m_sim->setDevice(5, QJsonObject{{"device_id", "00 00 05"}}));
    const QByteArray reply5 = m_line->exchange(hex("ff ff ff ff ff 02 85 00 00 87"));
    QCOMPARE(reply5.mid(5, 2).toHex(' '), hex("06 85").toHex(' '));
    QCOMPARE(quint8(reply5.at(12)), quint8(0x3A));
    QCOMPARE(m_line->exchange(hex(Cmd0Request)).toHex(' '), hex(Cmd0Reply).toHex(' '));
    QVERIFY(m_line->exchange(hex("ff ff ff ff ff 02 83 00 00 81"), 200).isEmpty());
}

void tst_FieldSim::delayChunksAndNoise()
{
    m_sim->injectFault(TestAddress, QJsonObject{{"reply_delay_ms", 150}, {"noise", "00"},
                                                {"chunks", QJsonArray{6, 4}}, {"chunk_gap_ms", 80}});
    QVERIFY(m_line->write(hex(Cmd1Request)));
    const auto chunks = m_line->readChunks(1000, 300);

    // Group what arrived by the pauses between reads.
    QList<QByteArray> parts;
    qint64 last = -1000;
    for (const auto &chunk : chunks) {
        if (chunk.first - last > 40)
            parts.append(QByteArray());
        parts.last() += chunk.second;
        last = chunk.first;
    }
    QVERIFY(!chunks.isEmpty());
    QVERIFY2(chunks.first().first >= 140, qPrintable(QString::number(chunks.first().first)));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).size(), 6);
    QCOMPARE(parts.at(1).size(), 4);
    QCOMPARE(parts.join().toHex(' '), (hex("00") + hex(Cmd1Reply)).toHex(' '));
}

void tst_FieldSim::pacing()
{
    m_sim->setPacing(true);
    QVERIFY(m_line->write(hex(Cmd0Request)));
    const auto chunks = m_line->readChunks(1000, 150);
    QByteArray reply;
    for (const auto &chunk : chunks)
        reply += chunk.second;
    QCOMPARE(reply.toHex(' '), hex(Cmd0Reply).toHex(' '));

    // 11 bits at 1200 baud: 9.17 ms a byte. The 10-byte request crosses the
    // line first, then the 34 reply bytes follow one by one.
    const qint64 first = chunks.first().first;
    const qint64 lastByte = chunks.last().first;
    QVERIFY2(first >= 80, qPrintable(QString::number(first)));
    QVERIFY2(lastByte - first >= 280, qPrintable(QString::number(lastByte - first)));
    QVERIFY2(lastByte < 2000, qPrintable(QString::number(lastByte)));
    QVERIFY(chunks.size() > 10);
}

// A device in burst mode sends its command 1 answer unasked, again and
// again, and still answers a request in between.
void tst_FieldSim::burstMode()
{
    // The command 1 answer with delimiter 81 and E0 (20 with the primary
    // master's and the burst-mode bit) as the first address byte.
    const QByteArray burstFrame = hex("ff ff ff ff ff 81 e0 91 12 34 56 01 07 00 00 20 41 c8 00 00 2f");
    const auto listen = [this](int ms) {
        QElapsedTimer timer;
        timer.start();
        QByteArray bytes;
        while (timer.elapsed() < ms)
            bytes += m_line->read(50, 50);
        return bytes;
    };
    const auto wholeFrames = [&burstFrame](const QByteArray &bytes) {
        return bytes == burstFrame.repeated(bytes.size() / burstFrame.size());
    };
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", 1},
                                                         {"burst_gap_ms", QJsonArray{100, 150}}}));
    const QByteArray bursts = listen(1000);
    QVERIFY2(bursts.size() >= 2 * burstFrame.size(), qPrintable(bursts.toHex(' ')));
    QVERIFY2(wholeFrames(bursts), qPrintable(bursts.toHex(' ')));
    // No more frames than the shortest pause allows.
    QVERIFY2(bursts.size() <= 11 * burstFrame.size(), qPrintable(bursts.toHex(' ')));
    QVERIFY(m_sim->requests().isEmpty());

    // The answer to a request comes between burst frames, whole.
    QVERIFY(m_line->write(hex(Cmd1Request)));
    const QByteArray received = listen(600);
    QCOMPARE(m_sim->requests().size(), 1);
    const qsizetype at = received.indexOf(hex(Cmd1Reply));
    QVERIFY2(at >= 0, qPrintable(received.toHex(' ')));
    QVERIFY2(wholeFrames(received.left(at)), qPrintable(received.toHex(' ')));
    QVERIFY2(wholeFrames(received.mid(at + hex(Cmd1Reply).size())), qPrintable(received.toHex(' ')));

    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", -1}}));
    listen(300);
    QCOMPARE(listen(300), QByteArray());
}

// A device in burst mode takes the line after each transaction: its burst
// frame follows the reply at once. A request sent in that turn meets the
// burst frame on the line; the simulator counts the meeting and answers the
// request after the frame. A request in the pause after a burst frame is
// answered at once. Each transaction is followed by a burst frame.
void tst_FieldSim::burstFollowsEachTransaction()
{
    const QByteArray burstFrame = hex("ff ff ff ff ff 81 e0 91 12 34 56 01 07 00 00 20 41 c8 00 00 2f");
    const QByteArray reply = hex(Cmd1Reply);
    // Reads on until the bytes hold the frame.
    const auto readThrough = [this](QByteArray &bytes, const QByteArray &frame) {
        while (!bytes.contains(frame)) {
            const QByteArray more = m_line->read(1000, 0);
            if (more.isEmpty())
                return;
            bytes += more;
        }
    };
    m_sim->setPacing(true);
    // A pause of 500 ms after each burst frame: the line is free then.
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", 1}, {"burst_gap_ms", 500}}));
    QByteArray bytes;
    readThrough(bytes, burstFrame);
    QCOMPARE(bytes.toHex(' '), burstFrame.toHex(' '));
    // A burst frame is counted once its last byte has gone out, a moment
    // after the client may have read it.
    QTRY_COMPARE(m_sim->burstFrames(), 1);

    // In the pause: the reply, the burst frame right after it, and the
    // answer to the request sent at once after the reply, again followed
    // by the burst frame.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_line->write(hex(Cmd1Request)));
    bytes.clear();
    readThrough(bytes, reply);
    QVERIFY(m_line->write(hex(Cmd1Request)));
    const QByteArray expected = reply + burstFrame + reply + burstFrame;
    readThrough(bytes, expected);
    if (bytes != expected && m_sim->lateFrames() > 0)
        QSKIP("The simulator's thread ran late, past the burst frame's turn: the turn was not tried.");
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    // The request's 14 bytes and the four frames of 21 bytes take 0.9 s; a
    // burst frame after a pause would have added 0.5 s.
    QVERIFY2(timer.elapsed() < 1300 || m_sim->lateFrames() > 0, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_sim->requests().size(), 2);
    QTRY_COMPARE(m_sim->burstFrames(), 3);
    QCOMPARE(m_sim->collisions(), 1);
    // The request met a frame begun in its turn, unless the simulator ran late.
    if (m_sim->lateFrames() == 0)
        QCOMPARE(m_sim->lateCollisions(), 0);

    // In the pause after it, a request meets nothing.
    QVERIFY(m_line->write(hex(Cmd1Request)));
    bytes.clear();
    readThrough(bytes, reply + burstFrame);
    QCOMPARE(bytes.toHex(' '), (reply + burstFrame).toHex(' '));
    QCOMPARE(m_sim->requests().size(), 3);
    QCOMPARE(m_sim->collisions(), 1);

    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", -1}}));
}

void tst_FieldSim::lateBurstLetsTheRequestGo_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("requestAfterMs");

    // The grant time is 8 characters, 73 ms; the burst frame takes 193 ms.
    QTest::newRow("request before the late frame") << 300 << 0;
    QTest::newRow("request into the late frame") << 100 << 150;
}

// A burst frame that begins after its link grant time (here the device is
// made late; under load the simulator's thread can be) is no fault of a
// master that took the line: the simulator counts it as late, a request that
// came first goes first, and a request that meets the late frame counts in
// lateCollisions() as well. Either way the request is answered.
void tst_FieldSim::lateBurstLetsTheRequestGo()
{
    QFETCH(int, lateMs);
    QFETCH(int, requestAfterMs);

    const QByteArray reply = hex(Cmd1Reply);
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", 1}, {"burst_gap_ms", 2000},
                                                         {"burst_late_ms", lateMs}}));
    QCOMPARE(m_line->exchange(hex(Cmd1Request)), reply);
    QTest::qWait(requestAfterMs);
    QVERIFY(m_line->write(hex(Cmd1Request)));
    QByteArray bytes;
    for (QByteArray more = m_line->read(); !more.isEmpty(); more = m_line->read())
        bytes += more;
    QVERIFY2(bytes.contains(reply), qPrintable(bytes.toHex(' ')));
    QCOMPARE(m_sim->requests().size(), 2);
    QVERIFY(m_sim->lateFrames() >= 1);
    QCOMPARE(m_sim->collisions(), m_sim->lateCollisions());
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", -1}}));
}

void tst_FieldSim::stalledFrameIsLateAtOnce_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("late");

    // The late gap is 100 ms; a character takes 9.17 ms.
    QTest::newRow("stalled past the late gap") << 150 << QJsonObject() << 1;
    QTest::newRow("stalled for less than the late gap") << 30 << QJsonObject() << 0;
    QTest::newRow("a pause the device means")
            << 0 << QJsonObject{{"chunks", QJsonArray{3}}, {"chunk_gap_ms", 150}} << 0;
}

// A frame whose thread stalled between two characters until a master may
// take it for ended counts as late once the character after the stall is
// out, while the rest of the frame is still to come; a shorter stall, or a
// pause the device means, does not count. waitForFrameEnd() returns once
// the frame has been sent, which the stall leaves unchanged on the line.
void tst_FieldSim::stalledFrameIsLateAtOnce()
{
    QFETCH(int, stallMs);
    QFETCH(QJsonObject, fault);
    QFETCH(int, late);

    // The reply with 20 preambles, 49 bytes: 0.45 s at 1200 baud.
    QJsonObject behaviour = fault;
    behaviour.insert("preambles", 20);
    const QByteArray reply = QByteArray(15, char(0xFF)) + hex(Cmd0Reply);
    m_sim->setPacing(true);
    m_sim->setLateGap(100);
    m_sim->injectFault(TestAddress, behaviour);
    QElapsedTimer sent;
    sent.start();
    QVERIFY(m_line->write(hex(Cmd0Request)));
    QByteArray bytes = m_line->read(1000, 0);
    QVERIFY(!bytes.isEmpty());

    QElapsedTimer stalled;
    stalled.start();
    m_sim->stall(stallMs);
    // Read on past the stall, and past the pause after the first 3 bytes.
    while (bytes.size() <= 3 || stalled.elapsed() < stallMs) {
        const QByteArray more = m_line->read(1000, 0);
        QVERIFY2(!more.isEmpty(), qPrintable(bytes.toHex(' ')));
        bytes += more;
    }
    QCOMPARE(m_sim->lateFrames(), late);

    // The 10-byte request and the reply take 0.54 s on the line.
    QVERIFY(m_sim->waitForFrameEnd(3000));
    QVERIFY2(sent.elapsed() >= 530, qPrintable(QString::number(sent.elapsed())));
    bytes += m_line->read(1000, 60);
    QCOMPARE(bytes.toHex(' '), reply.toHex(' '));
    QCOMPARE(m_sim->lateFrames(), late);
}

void tst_FieldSim::requestMeetsBurstFrame_data()
{
    QTest::addColumn<bool>("requestFirst");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("lateCollisions");

    // The late gap is 100 ms; the burst frame takes 193 ms.
    QTest::newRow("into the frame on time") << true << 0 << 0 << 0;
    QTest::newRow("into a stall past the late gap") << false << 150 << 1 << 1;
    QTest::newRow("before a stall past the late gap") << true << 150 << 1 << 0;
}

// A request that meets a burst frame on the line after the frame stalled
// past the late gap is the simulator's fault: a master may have taken the
// line in that gap. One that met it on time is the master's, whatever the
// frame does afterwards. Either way the request is answered.
void tst_FieldSim::requestMeetsBurstFrame()
{
    QFETCH(bool, requestFirst);
    QFETCH(int, stallMs);
    QFETCH(int, late);
    QFETCH(int, lateCollisions);

    const QByteArray reply = hex(Cmd1Reply);
    m_sim->setPacing(true);
    m_sim->setLateGap(100);
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", 1}, {"burst_gap_ms", 300}}));
    QByteArray bytes = m_line->read(2000, 0);
    QVERIFY(!bytes.isEmpty());
    if (requestFirst) {
        QVERIFY(m_line->write(hex(Cmd1Request)));
        QTest::qWait(100);
        m_sim->stall(stallMs);
    } else {
        m_sim->stall(stallMs);
        QTest::qWait(120);
        QVERIFY(m_line->write(hex(Cmd1Request)));
    }
    while (!bytes.contains(reply)) {
        const QByteArray more = m_line->read(1000, 0);
        QVERIFY2(!more.isEmpty(), qPrintable(bytes.toHex(' ')));
        bytes += more;
    }
    QCOMPARE(m_sim->requests().size(), 1);
    QCOMPARE(m_sim->collisions(), 1);
    QCOMPARE(m_sim->lateFrames(), late);
    QCOMPARE(m_sim->lateCollisions(), lateCollisions);
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", -1}}));
}

// A request that comes while the thread stalls before a burst frame's first
// byte came before the frame: it goes first, and meets nothing.
void tst_FieldSim::requestBeforeStalledFrameGoesFirst()
{
    const QByteArray burstFrame = hex("ff ff ff ff ff 81 e0 91 12 34 56 01 07 00 00 20 41 c8 00 00 2f");
    const QByteArray reply = hex(Cmd1Reply);
    m_sim->setPacing(true);
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", 1}, {"burst_gap_ms", 300}}));
    QByteArray bytes;
    while (bytes.size() < burstFrame.size()) {
        const QByteArray more = m_line->read(2000, 0);
        QVERIFY2(!more.isEmpty(), qPrintable(bytes.toHex(' ')));
        bytes += more;
    }
    // The next frame is due 300 ms after this one; its first byte waits
    // until 700 ms.
    m_sim->stall(400);
    QTest::qWait(450);
    QVERIFY(m_line->write(hex(Cmd1Request)));
    bytes.clear();
    while (!bytes.contains(reply)) {
        const QByteArray more = m_line->read(1000, 0);
        QVERIFY2(!more.isEmpty(), qPrintable(bytes.toHex(' ')));
        bytes += more;
    }
    QVERIFY2(bytes.startsWith(reply), qPrintable(bytes.toHex(' ')));
    QCOMPARE(m_sim->collisions(), 0);
    QVERIFY(m_sim->updateDevice(TestAddress, QJsonObject{{"burst_command", -1}}));
}

void tst_FieldSim::clientMayCloseAndReopen()
{
    QCOMPARE(m_line->exchange(hex(Cmd0Request)).toHex(' '), hex(Cmd0Reply).toHex(' '));
    m_line.reset();

    // With no client, the line thread must idle, not spin on a hang-up.
    const qint64 cpuBefore = cpuTimeMs();
    QTest::qWait(300);
    QVERIFY2(cpuTimeMs() - cpuBefore < 100, qPrintable(QString::number(cpuTimeMs() - cpuBefore)));

    // A reply its client did not read is dropped once the client has gone
    // (asynchronously, so wait for it), and the next client starts clean.
    {
        LineClient line(m_sim->slavePath());
        QVERIFY(line.write(hex(Cmd0Request)));
        QVERIFY(m_sim->waitForRequests(2, 1000));
        QTest::qWait(100);
    }
    m_line.reset(new LineClient(m_sim->slavePath()));
    QVERIFY(m_line->isOpen());
    QTRY_COMPARE(m_line->bytesWaiting(), 0);
    QCOMPARE(m_line->exchange(hex(Cmd1Request)).toHex(' '), hex(Cmd1Reply).toHex(' '));
}

// A port that is closing frees its pseudo-terminal a moment before it
// removes its lock file; the next simulator must not take that line.
void tst_FieldSim::lockedLineIsNotReused()
{
    const QString used = m_sim->slavePath();
    QString lockPath = used.mid(int(qstrlen("/dev/")));
    lockPath = QStringLiteral("/var/lock/LCK..") + lockPath.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The line may carry a stale lock of a process killed with it open.
    QFile lock(lockPath);
    QVERIFY2(lock.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(lock.errorString()));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    lock.close();
    const auto removeLock = qScopeGuard([&lock] { lock.remove(); });

    cleanup();
    FieldSim next;
    next.setQuiet(true);
    QVERIFY2(next.start(QString::fromLatin1(TestDevices)), qPrintable(next.errorString()));
    QVERIFY2(next.slavePath() != used, qPrintable(used));
}

void tst_FieldSim::program()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("x/ttyHART0");

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(FIELDSIM_PROGRAM, {"--link", link, "--quiet", "--no-pacing", FIELDSIM_DEVICES});
    QVERIFY(process.waitForReadyRead(5000));
    const QString slave = QString::fromLocal8Bit(process.readLine()).trimmed();
    QCOMPARE(QFileInfo(link).symLinkTarget(), slave);

    struct Expected { const char *request; quint8 manufacturer; quint8 type; };
    const Expected devices[] = {
        {"ff ff ff ff ff 02 80 00 00 82", 0x3A, 0x05},
        {"ff ff ff ff ff 02 81 00 00 83", 0xE0, 0x91},
        {"ff ff ff ff ff 02 82 00 00 80", 0xE0, 0x93},
        {"ff ff ff ff ff 02 83 00 00 81", 0xE0, 0x94},
    };
    {
        LineClient line(link);
        QVERIFY(line.isOpen());
        for (const Expected &device : devices) {
            const QByteArray identity = replyData(line.exchange(hex(device.request)), 0);
            QCOMPARE(identity.size(), 22);
            QCOMPARE(quint8(identity.at(1)), device.manufacturer);
            QCOMPARE(quint8(identity.at(2)), device.type);
        }
        // The stored graduation of the pH analyser (long address 20 94 00 40 01).
        const QByteArray graduation = replyData(
                line.exchange(hex("ff ff ff ff ff 82 a0 94 00 40 01 96 00 61")), 150);
        QCOMPARE(graduation.size(), 25);
    }

    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_FieldSim::oneSimulatorOnALink_data()
{
    QTest::addColumn<bool>("firstIsProgram");
    QTest::addColumn<bool>("firstIsKilled");
    QTest::addColumn<bool>("secondIsProgram");

    QTest::newRow("object, then object") << false << false << false;
    QTest::newRow("object, then program") << false << false << true;
    QTest::newRow("program, then object") << true << false << false;
    QTest::newRow("program, then program") << true << false << true;
    QTest::newRow("killed program, then object") << true << true << false;
    QTest::newRow("killed program, then program") << true << true << true;
}

// A second simulator on a link that a running one serves is refused and
// says by whom; the link is free again once the first has stopped, or has
// died without removing it.
void tst_FieldSim::oneSimulatorOnALink()
{
    QFETCH(bool, firstIsProgram);
    QFETCH(bool, firstIsKilled);
    QFETCH(bool, secondIsProgram);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("ttyHART0");
    const auto files = [&dir] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const auto answers = [&link] {
        LineClient line(link);
        return line.isOpen() && !replyData(line.exchange(hex(Cmd0Request)), 0).isEmpty();
    };

    LinkedSim first(firstIsProgram);
    QVERIFY2(first.start(link), qPrintable(first.errorString()));
    const QString firstSlave = first.slavePath();
    QCOMPARE(QFileInfo(link).symLinkTarget(), firstSlave);

    LinkedSim second(secondIsProgram);
    QVERIFY(!second.start(link));
    const QString refusal = QStringLiteral("%1 is served by another simulator (process %2); "
                                           "stop it or give another --link").arg(link).arg(first.pid());
    if (secondIsProgram) {
        QCOMPARE(second.errorString(), QStringLiteral("fieldsim: %1\n").arg(refusal));
        QCOMPARE(second.exitCode(), 1);
    } else {
        QCOMPARE(second.errorString(), refusal);
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), firstSlave);
    QVERIFY(answers());

    if (firstIsKilled) {
        first.kill();
        QVERIFY(QFileInfo(link).isSymLink());
    } else {
        first.stop();
        QCOMPARE(files(), QStringList());
    }

    QVERIFY2(second.start(link), qPrintable(second.errorString()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), second.slavePath());
    QVERIFY(answers());
    second.stop();
    QCOMPARE(files(), QStringList());
}

QTEST_GUILESS_MAIN(tst_FieldSim)
#include "tst_fieldsim.moc"
