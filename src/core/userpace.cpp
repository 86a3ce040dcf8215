/*
 * Decides which input events count as presses and measures the time between them. notePress()
 * takes the event's timestamp and restarts a local timer together; the queries compare timestamps
 * first and fall back on the timer. Since noting overwrites both, a pause must be measured before
 * its press is noted.
 */
#include "core/userpace.h"

#include <QKeyEvent>

#include <limits>

bool UserPace::isPress(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a double click.
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
        return !isModifier(static_cast<const QKeyEvent *>(event));
    default:
        return false;
    }
}

bool UserPace::isModifier(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

void UserPace::notePress(const QEvent *event)
{
    m_lastTime = timeOf(event);
    m_sinceLast.start();
}

// The window system's clock where both times carry it and it went on (it
// wraps after some seven weeks), ours where not.
qint64 UserPace::pauseBefore(const QEvent *event) const
{
    const ulong time = timeOf(event);
    if (time && m_lastTime && time >= m_lastTime)
        return qint64(time - m_lastTime);
    // With no press noted yet the answer is a full pause, so the first press starts a sequence.
    return m_sinceLast.isValid() ? m_sinceLast.elapsed() : PauseMs;
}

bool UserPace::pausedBefore(const QEvent *event) const
{
    return pauseBefore(event) >= PauseMs;
}

bool UserPace::goesOn() const
{
    return m_sinceLast.isValid() && m_sinceLast.elapsed() < PauseMs;
}

UserPace::Moment UserPace::now() const
{
    Moment moment;
    // A last press stamped 5000 with 300 ms elapsed gives 5300; with no stamp the time stays 0 and
    // since() uses the clock.
    if (m_lastTime && m_sinceLast.isValid())
        moment.time = m_lastTime + ulong(m_sinceLast.elapsed());
    moment.clock.start();
    return moment;
}

qint64 UserPace::since(const Moment &moment, const QEvent *event) const
{
    if (!moment.clock.isValid())
        return std::numeric_limits<qint64>::max();
    const ulong time = timeOf(event);
    if (time && moment.time && time >= moment.time)
        return qint64(time - moment.time);
    return moment.clock.elapsed();
}

ulong UserPace::timeOf(const QEvent *event)
{
    // The cast is unchecked: callers must pass an input event, as the types isPress() accepts are.
    return static_cast<const QInputEvent *>(event)->timestamp();
}
