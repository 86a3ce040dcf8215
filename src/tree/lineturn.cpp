#include "tree/lineturn.h"

#include "core/quitrequest.h"
#include "tree/port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QThreadStorage>

namespace {

// The ports whose lock this thread holds through a turn. Thread storage
// rather than a thread_local: the program's end that exit() runs on the GUI
// thread takes turns after that thread's thread_local objects are gone
// (ExitGuard).
QThreadStorage<QSet<const Port *>> s_heldPorts;

// The quit flag of the poll thread running on this thread, if any.
thread_local const std::atomic<bool> *t_quit = nullptr;

// How long a poll thread waits for a busy port before it looks at its quit
// flag again.
constexpr int QuitSliceMs = 50;

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void handleWindowEvents()
{
    EventPump::process(0);
}

} // namespace

LineTurn::LineTurn(Port *port, const Notice &notice)
    : m_port(port), m_notice(notice)
{
    if (!m_port)
        return;
    if (isTakenOver()) {
        m_held = true;
        m_takenOver = true;
        return;
    }
    if (isSecondTurn())
        return;
    s_heldPorts.localData().insert(m_port);
    m_transaction.emplace();
    if (!acquire()) {
        s_heldPorts.localData().remove(m_port);
        m_transaction.reset();
        m_abandoned = true;
        return;
    }
    m_held = true;
    if (onGuiThread()) {
        m_previousHandler = PortThread::setWaitHandler(&handleWindowEvents);
        m_handlerSet = true;
    }
}

LineTurn::~LineTurn()
{
    if (!m_held || m_takenOver)
        return;
    if (m_handlerSet)
        PortThread::setWaitHandler(m_previousHandler);
    s_heldPorts.localData().remove(m_port);
    m_port->m_transactionLock.release();
}

bool LineTurn::isHeld() const
{
    return m_held;
}

bool LineTurn::isAbandoned() const
{
    return m_abandoned;
}

void LineTurn::setQuitFlag(const std::atomic<bool> *quit)
{
    t_quit = quit;
}

bool LineTurn::isTakenOver() const
{
    return EventPump::hasStopped() && s_heldPorts.localData().contains(m_port);
}

bool LineTurn::isSecondTurn() const
{
    return s_heldPorts.localData().contains(m_port)
            || (onGuiThread() && EventPump::inTransaction() && !EventPump::hasStopped());
}

bool LineTurn::acquire()
{
    m_ticket = m_port->m_transactionLock.enter();
    if (const std::atomic<bool> *quit = t_quit)
        return waitWithQuitFlag(*quit);
    if (onGuiThread())
        return waitWithWindowEvents();
    return m_port->m_transactionLock.waitTurn(m_ticket, -1);
}

bool LineTurn::waitWithQuitFlag(const std::atomic<bool> &quit)
{
    TurnLock &lock = m_port->m_transactionLock;
    while (!quit.load()) {
        if (lock.waitTurn(m_ticket, QuitSliceMs))
            return true;
    }
    lock.leave(m_ticket);
    return false;
}

bool LineTurn::waitWithWindowEvents()
{
    TurnLock &lock = m_port->m_transactionLock;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    while (!lock.waitTurn(m_ticket, PortThread::WaitHandlerInterval) && !QuitRequest::isRequested()) {
        handleWindowEvents();
        if (!told && m_notice && waited.elapsed() >= NoticeAfterMs) {
            told = true;
            m_notice(true);
        }
    }
    if (told)
        m_notice(false);
    if (lock.waitTurn(m_ticket, 0))
        return true;
    lock.leave(m_ticket);
    return false;
}
