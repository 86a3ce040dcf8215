#include "core/debugqt.h"
#include "hartcodec.h"
#include "hartcomm/framescanner.h"
#include "hartcomm/hartcommand.h"
#include "hartcomm/replycollector.h"

#include <QRandomGenerator>
#include <QtTest>

// What the reception keeps of the bytes that come for a request, measured
// against the reply parser it feeds: whatever noise comes before the answer,
// the bytes kept give the parser the answer wherever the parser would have
// found it in all the bytes, and frames of other exchanges never pass for
// the answer.
class tst_ReplyCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptBytes_data();
    void keptBytes();
    void quietLineEndsPossibleFrames();
    void neverStricterThanTheParser();
};

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Command 1 to polling address 0 from the primary master, and its answer
// (PV 21.5 degC) with five preambles, from the simulator's own codec.
const QByteArray Request = hex("ff ff ff ff ff 02 80 01 00 83");
const QByteArray Answer = fieldsim::buildReplyFrame(5, hex("80"), 1, 0, 0,
                                                    char(32) + fieldsim::floatBytes(21.5f));

ReplyCollector collected(const QByteArray &bytes)
{
    ReplyCollector collector(FrameScanner::answerKey(Request));
    for (const char byte : bytes)
        collector.take(quint8(byte));
    return collector;
}

// The data of the reply the parser reads in the bytes, if it answers the
// request; a null array otherwise.
QByteArray parsedAnswer(const QByteArray &bytes)
{
    HartCommand request(nullptr, 5, quint8(0), 1, QByteArray(), true);
    HartCommand reply;
    if (!reply.fromByteArray(bytes, false) || !request.checkAnswer(reply) || !reply.checkStatus())
        return QByteArray();
    return reply.commandData();
}

} // namespace

void tst_ReplyCollector::initTestCase()
{
    // The parser traces every byte; thousands of cases need no trace.
    DebugQt::instance(DebugQt::LayoutFlags);
}

void tst_ReplyCollector::keptBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("droppedKeys");

    const QByteArray otherDevice = fieldsim::buildReplyFrame(2, hex("81"), 1, 0, 0, hex("2042c70000"));
    const QByteArray burst = fieldsim::buildBurstFrame(5, hex("2612010203"), 3, 0, 0, hex("41400000"));

    QTest::newRow("the answer alone") << QByteArray() << Answer << true << Answer << QByteArray();
    QTest::newRow("noise, then the answer")
            << QByteArray() << hex("00 12") + Answer << true << Answer << QByteArray();
    // Runs that look like the start of a frame, until their checksum is
    // wrong or the answer inside them ends first.
    for (const char *fragment : { "ff ff 01 80 01 04", "ff ff 02 80 01 04 05", "ff ff 02 a4 64 05",
                                  "ff ff 06 80", "ff ff 06 80 01 02 00 00 00" })
        QTest::addRow("%s, then the answer", fragment)
                << QByteArray() << hex(fragment) + Answer << true << Answer << QByteArray();
    QTest::newRow("another device's reply, then the answer")
            << QByteArray() << otherDevice + Answer << true << Answer << hex("06 81 01");
    QTest::newRow("a burst frame, then the answer")
            << QByteArray() << burst + Answer << true << Answer << hex("81 a6 12 01 02 03 03");
    // The reply ends with the answer's frame; what follows is the line's.
    QTest::newRow("the answer, then bytes after it")
            << QByteArray() << Answer + burst << true << Answer << QByteArray();
    // Nothing that became a whole answer: what came after the last frame of
    // another exchange is the caller's to judge.
    QTest::newRow("a burst frame, then the answer cut short")
            << QByteArray() << burst + Answer.left(9) << false << Answer.left(9)
            << hex("81 a6 12 01 02 03 03");
    QByteArray damaged = Answer;
    damaged[damaged.size() - 1] = char(~damaged.at(damaged.size() - 1));
    QTest::newRow("a damaged answer") << QByteArray() << damaged << false << damaged << QByteArray();
    QTest::newRow("another device's reply alone")
            << QByteArray() << otherDevice << false << QByteArray() << hex("06 81 01");

    // Frames on the line when the request went out: their rest ends them,
    // and the answer cannot have begun before the request.
    QTest::newRow("a burst frame going on when the request went out")
            << burst.left(12) << burst.mid(12) + Answer << true << Answer << hex("81 a6 12 01 02 03 03");
    QTest::newRow("a late reply going on when the request went out")
            << Answer.left(8) << Answer.mid(8) << false << QByteArray() << hex("06 80 01");
    QTest::newRow("the answer's preambles begun before the request")
            << hex("ff ff") << Answer << true << Answer << QByteArray();
    // A frame of another exchange still coming is no reply to judge.
    QTest::newRow("a burst frame still coming")
            << QByteArray() << burst.left(15) << false << QByteArray() << QByteArray();
    QTest::newRow("noise, then a burst frame still coming")
            << QByteArray() << hex("00 12") + burst.left(15) << false << hex("00 12") << QByteArray();
}

void tst_ReplyCollector::keptBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answered);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, droppedKeys);

    FrameScanner line;
    for (const char byte : before)
        line.take(quint8(byte));
    ReplyCollector collector(FrameScanner::answerKey(Request), line);
    QByteArray dropped;
    for (const char byte : bytes) {
        if (collector.take(quint8(byte)))
            dropped += collector.droppedKey();
    }
    QCOMPARE(collector.isAnswered(), answered);
    QCOMPARE(collector.reply().toHex(' '), reply.toHex(' '));
    QCOMPARE(collector.replyLength(), reply.size());
    QCOMPARE(dropped.toHex(' '), droppedKeys.toHex(' '));
}

// A frame pauses no longer than the byte time-out: once the line has been
// quiet longer, a run that began like a frame hides nothing that comes
// after, here a damaged answer to be judged.
void tst_ReplyCollector::quietLineEndsPossibleFrames()
{
    QByteArray damaged = Answer;
    damaged[damaged.size() - 1] = char(~damaged.at(damaged.size() - 1));
    FrameScanner line;
    for (const char byte : hex("ff ff 01 12 34"))
        line.take(quint8(byte));
    const auto replyTo = [&damaged](const FrameScanner &before) {
        ReplyCollector collector(FrameScanner::answerKey(Request), before);
        for (const char byte : damaged)
            collector.take(quint8(byte));
        return collector.reply();
    };
    // Without the pause it may be a burst frame still coming.
    QCOMPARE(replyTo(line), QByteArray());
    line.lineFellQuiet();
    QCOMPARE(replyTo(line).toHex(' '), damaged.toHex(' '));
}

// Random noise rich in preamble bytes and in the bytes a frame header is
// made of, then the answer with two to seven preambles, then a few bytes
// more. Wherever the parser reads the answer in all the bytes, it reads it
// in the bytes kept; and the answer is found behind every noise that does
// not itself begin with the answer's header (such noise may form a whole
// frame that only the device could tell from its answer).
void tst_ReplyCollector::neverStricterThanTheParser()
{
    const QByteArray headerBytes = hex("01 02 06 81 82 86 80 00 01 02 03 04 05 07 20");
    const QByteArray data = char(32) + fieldsim::floatBytes(21.5f);
    QRandomGenerator random(48);
    int parserMissed = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray noise;
        const int noiseLength = int(random.bounded(40));
        for (int i = 0; i < noiseLength; ++i) {
            const quint32 kind = random.bounded(4);
            noise += kind < 2 ? char(0xFF)
                              : kind == 2 ? headerBytes.at(int(random.bounded(int(headerBytes.size()))))
                                          : char(random.bounded(256));
        }
        if (noise.contains(hex("06 80 01")))
            continue;
        const int preambles = 2 + int(random.bounded(6));
        const QByteArray answer = fieldsim::buildReplyFrame(preambles, hex("80"), 1, 0, 0, data);
        QByteArray after;
        for (int i = int(random.bounded(4)); i > 0; --i)
            after += char(random.bounded(256));
        const QByteArray bytes = noise + answer + after;

        const ReplyCollector collector = collected(bytes);
        const QByteArray kept = parsedAnswer(collector.reply());
        const QByteArray whole = parsedAnswer(bytes);
        if (whole.isNull())
            ++parserMissed;
        QVERIFY2(collector.isAnswered() && kept == data && (whole.isNull() || whole == kept),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(bytes.toHex(' '))));
    }
    // The noise is hostile enough to hide the answer from the parser alone.
    QVERIFY2(parserMissed > 100, qPrintable(QString::number(parserMissed)));
}

QTEST_GUILESS_MAIN(tst_ReplyCollector)
#include "tst_replycollector.moc"
