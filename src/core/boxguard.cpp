#include "core/boxguard.h"

#include "core/eventpump.h"
#include "core/quitrequest.h"
#include "core/userpace.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Less than a user takes to see a box that opened, read it and answer it,
// and more than a pause in typing that the box fell into.
constexpr qint64 FirstMomentMs = 1500;
// The longest a box waits for the user to pause.
constexpr int MaxWaitForPauseMs = 30000;
// Long enough for input already sent to reach the program.
constexpr int SettleMs = 100;
// How often the guard looks whether the first moment is over.
constexpr int ReadyCheckMs = 50;

} // namespace

BoxGuard::BoxGuard(const UserPace &pace, SendBack sendBack, QObject *parent)
    : QObject(parent)
    , m_pace(pace)
    , m_sendBack(std::move(sendBack))
{
    m_readyCheck.setInterval(ReadyCheckMs);
    connect(&m_readyCheck, &QTimer::timeout, this, &BoxGuard::lookWhetherReady);
}

BoxGuard::~BoxGuard() = default;

// What the user gives meanwhile waits with the rest of their input. A
// pause seen as the program comes back from work of its own may be input
// not yet taken from the window system: what has come is taken first.
void BoxGuard::waitForPause() const
{
    const QDeadlineTimer deadline(MaxWaitForPauseMs);
    const auto paused = [this] { return !m_pace.goesOn(); };
    do {
        EventPump::wait(int(deadline.remainingTime()), paused);
        EventPump::wait(SettleMs);
    } while (!paused() && !deadline.hasExpired() && !QuitRequest::isRequested());
}

// The first moment counts from the box's showing; until the window system
// shows it, from now.
void BoxGuard::guard(bool typingGoesOn)
{
    m_guards = true;
    m_ready = false;
    m_shown = false;
    m_sinceShown.start();
    m_sendingBack = typingGoesOn;
    m_keptSpace.reset();
    m_pressed.clear();
    m_droppedButtons = {};
    m_readyCheck.start();
}

void BoxGuard::end()
{
    m_guards = false;
    m_readyCheck.stop();
    m_keptSpace.reset();
    m_pressed.clear();
    m_droppedButtons = {};
}

bool BoxGuard::guards() const
{
    return m_guards;
}

bool BoxGuard::filter(QObject *watched, QEvent *event)
{
    if (!m_guards || !isBox(watched))
        return false;
    if (UserPace::isPress(event))
        lookWhetherReady();
    switch (event->type()) {
    case QEvent::Expose:
        noteShown(watched);
        return false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return filterKey(static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return filterPointer(event);
    default:
        return false;
    }
}

// The box that stands, or a window of its own.
bool BoxGuard::isBox(QObject *watched)
{
    if (!watched->isWindowType() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QWindow *modal = QGuiApplication::modalWindow();
    for (auto *window = static_cast<QWindow *>(watched); window; window = window->transientParent()) {
        if (window == modal)
            return true;
    }
    return false;
}

bool BoxGuard::isTyping(const QKeyEvent *key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void BoxGuard::noteShown(QObject *watched)
{
    if (!m_shown && static_cast<QWindow *>(watched)->isExposed()) {
        m_shown = true;
        m_sinceShown.start();
    }
}

// Looked at as the user presses something too: the press after a pause
// meets the box ready for it.
void BoxGuard::lookWhetherReady()
{
    if (m_ready || m_sinceShown.elapsed() < FirstMomentMs || m_pace.goesOn())
        return;
    m_ready = true;
    m_readyCheck.stop();
    emit ready();
}

// Escape is an answer, never typing.
BoxGuard::Fate BoxGuard::fateOf(const QKeyEvent *key) const
{
    const bool paused = m_pace.pausedBefore(key);
    if (key->key() != Qt::Key_Escape) {
        if (m_sendingBack && !paused)
            return Fate::SentBack;
        if (isTyping(key))
            return key->key() == Qt::Key_Space && paused ? Fate::KeptAside : Fate::SentBack;
    }
    return m_ready ? Fate::Taken : Fate::Dropped;
}

// A shortcut's question comes before its key and gets the key's answer: a
// key that goes back or is dropped is taken, so that no shortcut of the
// box acts on it. A modifier goes with the keys around it and changes
// nothing of what the guard knows of them.
bool BoxGuard::filterKey(QKeyEvent *key)
{
    if (key->type() == QEvent::KeyRelease) {
        const Fate fate = m_pressed.take(key->key());
        if (fate == Fate::SentBack)
            m_sendBack(key);
        return fate != Fate::Taken;
    }
    const bool modifier = UserPace::isModifier(key);
    const Fate fate = modifier ? (m_sendingBack ? Fate::SentBack : Fate::Taken) : fateOf(key);
    if (key->type() == QEvent::ShortcutOverride) {
        if (fate == Fate::Taken)
            return false;
        key->accept();
        return true;
    }
    if (!modifier) {
        if (m_keptSpace && fate == Fate::SentBack && !m_pace.pausedBefore(key))
            m_sendBack(m_keptSpace.get());
        m_keptSpace.reset();
        m_sendingBack = fate == Fate::SentBack;
    }
    m_pressed.insert(key->key(), fate);
    switch (fate) {
    case Fate::Taken:
        return false;
    case Fate::SentBack:
        m_sendBack(key);
        break;
    case Fate::KeptAside:
        m_keptSpace.reset(key->clone());
        break;
    case Fate::Dropped:
        break;
    }
    return true;
}

bool BoxGuard::filterPointer(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (!m_droppedButtons.testFlag(button))
            return false;
        m_droppedButtons.setFlag(button, false);
        return true;
    }
    if (m_ready)
        return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_droppedButtons.setFlag(static_cast<QMouseEvent *>(event)->button());
    return true;
}
