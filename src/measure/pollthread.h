#ifndef POLLTHREAD_H
#define POLLTHREAD_H

#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>

class Device;

// What the two poll threads share: a timer on the creating (GUI) thread
// whose ticks wake the thread for one poll, the first poll at once, ticks
// that fall inside a poll lost rather than queued, and a stop that never
// hangs. Each subclass carries out one poll in poll() and must call
// stopThread() in its own destructor, while poll() is still its own.
class PollThread : public QThread
{
    Q_OBJECT

public:
    // Ends polling and joins the thread. A transaction under way finishes
    // first (bounded by the port's time-outs), and nothing is emitted after
    // the stop was asked for; a wait for a port that another thread holds is
    // given up. Releases the polled device.
    void stopThread();

    // Stops every poll thread of the program: the end that skips the
    // destructors (the display gone) leaves no poll to open a line again.
    static void stopEvery();

protected:
    explicit PollThread(QObject *parent = nullptr);
    ~PollThread() override;

    // Starts or re-targets polling, with mutex held by the caller: the
    // timer restarts, and the thread starts, or polls at once when it was
    // waiting. The subclass stores what its polls read under the same lock.
    void startLocked(Device *device, int periodMs);

    // One poll, on the poll thread.
    virtual void poll() = 0;

    // Polling stops or the program ends: a poll under way reports nothing.
    bool quitRequested() const;

    // The device's status of its last transaction as the result maps carry
    // it: the two status bytes as "00 40", and the status texts, one a line,
    // followed by the additional status text.
    static QString statusCodeText(Device *device);
    static QString statusText(Device *device);

    QMutex mutex;
    // Guarded by mutex.
    Device *m_device = nullptr;

private slots:
    void timerPeriod();

private:
    void run() override;
    void retarget(Device *device);

    QWaitCondition cond;
    std::atomic<bool> m_quit { false };
    // The device this thread has counted itself in at.
    Device *m_polled = nullptr;
    QTimer m_timer;
    int m_period = 0;
};

#endif // POLLTHREAD_H
