#include "measure/pollthread.h"

#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "device/device.h"
#include "tree/lineturn.h"

#include <QList>

namespace {

// Every poll thread there is, for stopEvery(). Without a mutex: a poll
// thread is a page's member, made and ended with its page on the GUI thread,
// where stopEvery() runs as well; the threads that poll never touch the
// list.
QList<PollThread *> s_pollers;

} // namespace

PollThread::PollThread(QObject *parent)
    : QThread(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PollThread::timerPeriod);
    s_pollers.append(this);
}

PollThread::~PollThread()
{
    s_pollers.removeOne(this);
}

void PollThread::stopEvery()
{
    const QList<PollThread *> pollers = s_pollers;
    for (PollThread *poller : pollers)
        poller->stopThread();
}

// A poll that the end of polling or of the program broke off measured
// nothing and failed nothing on the line.
bool PollThread::quitRequested() const
{
    return m_quit || QuitRequest::isRequested();
}

void PollThread::startLocked(Device *device, int periodMs)
{
    DQ_INFO << "period" << periodMs;
    m_period = periodMs;
    m_timer.stop();
    retarget(device);
    m_quit = false;
    m_timer.start(m_period);
    if (isRunning())
        cond.wakeOne();
    else
        start(QThread::InheritPriority);
}

// A poller counts itself in at the device it polls and out at the one it
// leaves, so that another poller of the same device keeps it polled.
void PollThread::retarget(Device *device)
{
    m_device = device;
    if (m_polled == device)
        return;
    if (m_polled)
        m_polled->endPolling();
    device->beginPolling();
    m_polled = device;
}

void PollThread::timerPeriod()
{
    if (m_quit)
        return;
    QMutexLocker locker(&mutex);
    cond.wakeOne();
}

void PollThread::stopThread()
{
    if (!isRunning() && !m_polled)
        return;
    DQ_INFO << "stop";
    m_timer.stop();
    {
        QMutexLocker locker(&mutex);
        m_quit = true;
        cond.wakeOne();
    }
    wait();
    if (m_polled) {
        m_polled->endPolling();
        m_polled = nullptr;
    }
}

void PollThread::run()
{
    LineTurn::setQuitFlag(&m_quit);
    while (!m_quit) {
        poll();
        QMutexLocker locker(&mutex);
        if (!m_quit)
            cond.wait(&mutex);
    }
    LineTurn::setQuitFlag(nullptr);
}

QString PollThread::statusCodeText(Device *device)
{
    return byteBufferToString(device->statusBytes()).toUpper();
}

QString PollThread::statusText(Device *device)
{
    const QStringList texts = device->statusTexts();
    const QString additional = device->additionalStatusText();
    if (texts.isEmpty())
        return additional;
    return texts.join(QLatin1Char('\n')) + QLatin1Char('\n') + additional;
}
