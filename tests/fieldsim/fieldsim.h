#ifndef FIELDSIM_FIELDSIM_H
#define FIELDSIM_FIELDSIM_H

#include "linklock.h"
#include "requestreader.h"
#include "simdevice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QThread;

// A multidrop HART line with simulated field devices behind a pseudo-terminal.
// start() opens the pty and serves requests on a thread of its own until
// stop(); every other member may be called from any thread at any time.
class FieldSim
{
public:
    FieldSim();
    ~FieldSim();
    FieldSim(const FieldSim &) = delete;
    FieldSim &operator=(const FieldSim &) = delete;

    // JSON text (starting with '{' or '[') or the name of a devices file.
    bool start(const QString &devicesJsonOrPath, const QString &linkPath = QString());
    bool start(const QJsonObject &config, const QString &linkPath = QString());
    void stop();
    bool isRunning() const;
    QString slavePath() const;
    QString errorString() const;

    void setQuiet(bool quiet);
    void setPacing(bool pacing);

    bool setDevice(int pollingAddress, const QJsonObject &device);
    bool updateDevice(int pollingAddress, const QJsonObject &changes);
    bool removeDevice(int pollingAddress);
    QJsonObject device(int pollingAddress) const;

    // The next 'count' replies of the device (-1: of any device) take these
    // behaviour keys on top of all others; "command" limits it to one command.
    void injectFault(int pollingAddress, const QJsonObject &behaviour, int count = 1);
    void clearFaults();

    QList<QByteArray> requests() const;
    // The same requests, taken apart.
    QList<fieldsim::Request> requestFrames() const;
    void clearRequests();
    bool waitForRequests(int count, int timeoutMs) const;
    // The burst frames sent since start(), of every device in burst mode.
    int burstFrames() const;
    // Of those, the ones that a master's request met on the line.
    int collisions() const;
    // The frames the simulator sent, or held back, later than the line
    // allows, because its thread ran late on a loaded machine: a gap between
    // two characters that reached the late gap (see setLateGap()) where a
    // shorter one was meant, or a burst frame after a reply begun after the
    // link grant time (the device's "burst_late_ms" makes it so). A frame
    // counts the moment its lateness shows, while it is still being sent. A
    // master that gave up on such a frame, or took the line after the grant
    // or in such a gap, was right to. A late burst frame that a request came
    // before is held back (and counted each time); a request that meets a
    // burst frame on the line after it ran late counts in lateCollisions()
    // as well as in collisions().
    int lateFrames() const;
    int lateCollisions() const;
    // The gap between two characters of a frame at which a master may take
    // the frame for ended (default 35 ms): a gap the thread stretched to
    // this makes the frame late.
    void setLateGap(int ms);
    // Waits until the frame the simulator is sending, or waiting to send,
    // has been sent or given up; its lateness is known then. True at once
    // when there is none; false when it did not end in time.
    bool waitForFrameEnd(int timeoutMs) const;
    // A test aid: the line thread stops for this long before the next
    // character it puts on the line, as a thread that a loaded machine does
    // not schedule would.
    void stall(int ms);

private:
    struct Fault
    {
        int pollingAddress;
        int command;
        QJsonObject behaviour;
        int remaining;
    };

    struct ReplyPlan
    {
        QByteArray bytes;
        QList<int> chunks;
        QList<int> gaps;
        qint64 startMs = 0;
        bool paced = true;
        // A burst frame: a request sent meanwhile meets it on the line.
        bool burst = false;
        // Of a burst frame after a reply: the end of its link grant time,
        // the latest moment it may begin and keep its turn. -1 on a free
        // line, where the frame has no turn to keep.
        qint64 turnEndsMs = -1;
    };

    // What the line thread knows of the frame it is sending.
    struct FrameProgress
    {
        // When the last bytes went out; -1 before the first.
        qint64 lastBytesMs = -1;
        bool late = false;
        // A request met the frame on the line.
        bool met = false;
    };

    bool load(const QJsonValue &config);
    bool openPty(const QString &linkPath);
    bool publishSlave(const QString &linkPath);
    void closePty();
    void serve();
    void dropUnreadReplies();
    bool inputPending() const;
    bool hearRequestMeetingBurst();
    bool handle(const fieldsim::Request &request, ReplyPlan &plan);
    int deviceIndex(const fieldsim::Request &request) const;
    int deviceIndex(int pollingAddress) const;
    int faultIndex(int pollingAddress, int command) const;
    ReplyPlan plan(const fieldsim::Request &request, const fieldsim::SimDevice &device,
                   const QJsonObject &behaviour, const fieldsim::Answer &answer) const;
    bool send(const ReplyPlan &plan);
    bool sendFrame(const ReplyPlan &plan);
    bool sendChunk(const ReplyPlan &plan, const QByteArray &chunk, double gapBeforeMs, FrameProgress &frame);
    bool putOnLine(const ReplyPlan &plan, const QByteArray &bytes, double plannedGapMs, FrameProgress &frame);
    bool beginFrame(const ReplyPlan &plan, qint64 firstByteMs, bool requestFirst, FrameProgress &frame);
    void judgeGap(qint64 gapMs, double plannedGapMs, FrameProgress &frame);
    void markLate(FrameProgress &frame, const QString &how);
    void meetBurst(FrameProgress &frame);
    void holdBurst(const ReplyPlan &plan);
    qint64 nextBurstMs();
    bool planBurst(bool afterReply, ReplyPlan &plan, int &pollingAddress);
    void sendBurst(bool afterReply);
    int burstGapMs(const fieldsim::SimDevice &device);
    void writeToLine(const QByteArray &bytes);
    bool waitUntil(qint64 ms);
    void wakeLine() const;
    void takeWakes();
    qint64 now() const { return m_clock.elapsed(); }
    void log(const QString &line) const;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_requestArrived;
    mutable QWaitCondition m_frameEnded;
    QList<fieldsim::SimDevice> m_devices;
    QList<Fault> m_faults;
    QList<QByteArray> m_requests;
    // Of each device in burst mode (by polling address): when its next burst
    // frame may begin. Used by the line thread only, under m_mutex.
    QHash<int, qint64> m_burstDue;
    // When the last character sent has left the line. Line thread only.
    qint64 m_lineFreeMs = 0;
    QRandomGenerator m_burstRandom{1};
    int m_burstFrames = 0;
    int m_collisions = 0;
    int m_lateFrames = 0;
    int m_lateCollisions = 0;
    // A frame is being sent, or waits for its time; and the frames that
    // have ended so far.
    bool m_sending = false;
    quint64 m_framesEnded = 0;
    // What the line thread has heard of the requests.
    fieldsim::RequestReader m_reader;

    std::atomic<bool> m_quiet{false};
    std::atomic<bool> m_pacing{true};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_lateGapMs{35};
    std::atomic<int> m_stallMs{0};
    std::unique_ptr<QThread> m_thread;
    QElapsedTimer m_clock;
    int m_masterFd = -1;
    int m_slaveFd = -1;
    int m_wakeFds[2] = {-1, -1};
    int m_watchFd = -1;
    QString m_slavePath;
    QString m_linkPath;
    LinkLock m_linkLock;
    QString m_errorString;
};

#endif
