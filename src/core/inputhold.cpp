#include "core/inputhold.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// How often the window looks whether the modal window that blocks it has
// gone, while input waits to be given back.
constexpr int ModalRetryMs = 50;

QPointer<InputHold> s_instance;

bool isGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

InputHold::Notice noticeOf(InputJudge::Verdict::Kind kind, bool named)
{
    if (!named)
        return InputHold::Notice::InputNotTaken;
    switch (kind) {
    case InputJudge::Verdict::Changed:
        return InputHold::Notice::ControlChanged;
    case InputJudge::Verdict::CouldNotTake:
        return InputHold::Notice::ControlCouldNotTake;
    case InputJudge::Verdict::FocusMoved:
        return InputHold::Notice::FocusMoved;
    case InputJudge::Verdict::Stands:
        break;
    }
    return InputHold::Notice::InputNotTaken;
}

} // namespace

InputHold *InputHold::instance()
{
    if (!s_instance)
        s_instance = new InputHold(QCoreApplication::instance());
    return s_instance;
}

// Typing given to a guarded box comes back to the window, where the user
// was typing.
InputHold::InputHold(QObject *parent)
    : QObject(parent)
    , m_boxGuard(m_pace, [this](const QEvent *event) { hold(m_window, event); })
{
    m_giveBackTimer.setSingleShot(true);
    connect(&m_giveBackTimer, &QTimer::timeout, this, &InputHold::giveBackNext);
    connect(&m_boxGuard, &BoxGuard::ready, this, &InputHold::boxReady);
    if (parent)
        parent->installEventFilter(this);
    // What the last input started has started by the time the loop sleeps.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_lastButton = nullptr; });
}

// A new window starts no sequence of the user's, and nothing seen of
// another window counts for it.
void InputHold::setWindow(QWindow *window)
{
    m_window = window;
    m_dropping = false;
    m_judging.forget();
}

void InputHold::setJudge(const InputJudge *judge)
{
    m_judging.setJudge(judge);
}

void InputHold::operationStarted()
{
    if (m_operations++ > 0)
        return;
    ++m_started;
    m_operationControl = m_lastButton;
    if (m_operationEnd.clock.isValid() && m_operationEnd.clock.elapsed() >= UserPace::SeeMs)
        m_judging.windowSeen();
    m_judging.operationStarted(m_window);
    if (isGuiApplication())
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    updateWaitNotice();
}

void InputHold::operationEnded()
{
    if (m_operations == 0 || --m_operations > 0)
        return;
    if (isGuiApplication())
        QGuiApplication::restoreOverrideCursor();
    m_operationControl = nullptr;
    m_judging.operationEnded();
    m_operationEnd = m_pace.now();
    // What the operation shows as it ends is on screen once the code that
    // ended it has returned.
    QTimer::singleShot(0, this, [this] { m_judging.settle(m_window); });
    if (!m_held.empty())
        m_giveBackTimer.start(0);
}

bool InputHold::operationRuns() const
{
    return m_operations > 0;
}

bool InputHold::boxOpened(bool message)
{
    if (m_boxes++ > 0 || !message || (m_operations == 0 && m_held.empty()))
        return false;
    m_boxGuard.waitForPause();
    m_boxGuard.guard(m_lastPressInWindow && m_pace.goesOn());
    return true;
}

void InputHold::boxClosed()
{
    if (m_boxes == 0 || --m_boxes > 0)
        return;
    m_boxGuard.end();
    if (!m_held.empty() && m_operations == 0)
        m_giveBackTimer.start(0);
}

void InputHold::closeAsked()
{
    m_close.ask();
}

void InputHold::closeSettled(bool closed)
{
    if (!m_close.isAsked())
        return;
    std::deque<HeldEvent> after = m_close.settle(closed);
    if (closed)
        m_held.clear();
    for (HeldEvent &held : after)
        m_held.push_back(std::move(held));
    updateWaitNotice();
    if (!m_held.empty() && m_operations == 0)
        m_giveBackTimer.start(0);
}

bool InputHold::holdsInputBeforeClose() const
{
    return !m_held.empty();
}

// Input that comes while kept input waits to be given back queues behind
// it. A key's shortcut is looked for when the key is given back: the
// shortcut's own question to the window is answered "taken" meanwhile.
bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (event == m_givingBack || (event->type() != QEvent::Expose && !isUserInput(event)))
        return false;
    if (!isHeldWindow(watched)) {
        const bool taken = m_boxGuard.filter(watched, event);
        if (watched->isWindowType())
            notePress(event, false);
        return taken;
    }
    if (event->type() == QEvent::Expose)
        return false;
    auto *window = static_cast<QWindow *>(watched);
    const qint64 pause = notePress(event, true);
    if (dropsSequenceOn(event, pause)) {
        event->accept();
        return true;
    }
    if (!holdsAll()) {
        const InputJudge::Verdict verdict = m_judging.live(window, event);
        if (!verdict.stands()) {
            dropSequence(verdict);
            event->accept();
            return true;
        }
        noteDelivered(window, event);
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (m_operations > 0 && isEscape(event)) {
        if (event->type() == QEvent::KeyPress)
            discard();
        return true;
    }
    hold(window, event);
    return true;
}

// Input waits while an operation runs, while input given before waits to
// be given back, and once a close is asked until it is settled.
bool InputHold::holdsAll() const
{
    return m_operations > 0 || !m_held.empty() || m_close.isAsked();
}

// The user's pause before a press, or before the key a shortcut's question
// comes for; a press is noted on their pace. A press given long enough
// after the last operation's end shows they have seen what it changed.
qint64 InputHold::notePress(const QEvent *event, bool inWindow)
{
    const bool press = UserPace::isPress(event);
    if (!press && event->type() != QEvent::ShortcutOverride)
        return 0;
    const qint64 pause = m_pace.pauseBefore(event);
    if (press) {
        m_pace.notePress(event);
        m_lastPressInWindow = inWindow;
        if (m_pace.since(m_operationEnd, event) >= UserPace::SeeMs)
            m_judging.windowSeen();
    }
    return pause;
}

// What the user goes on giving after input that was not taken goes too,
// with the releases of the presses, until a press a pause after both
// their last press and the drop: they have seen it then.
bool InputHold::dropsSequenceOn(const QEvent *event, qint64 pause)
{
    if (!m_dropping)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
        return true;
    case QEvent::ShortcutOverride:
        break;
    default:
        if (!UserPace::isPress(event))
            return false;
    }
    if (qMin(pause, m_pace.since(m_dropped, event)) < UserPace::PauseMs)
        return true;
    m_dropping = false;
    return false;
}

// A press or release that reaches the window: a button it meets is the
// control of an operation that it starts.
void InputHold::noteDelivered(QWindow *window, const QEvent *event)
{
    if (UserPace::isPress(event) || event->type() == QEvent::MouseButtonRelease
        || event->type() == QEvent::KeyRelease) {
        m_lastButton = m_judging.buttonOf(window, event);
    }
}

// The window itself, or a pop-up of it (a list's drop-down, a menu); a
// modal window is one of its own, and so is all that belongs to it.
bool InputHold::isHeldWindow(QObject *watched) const
{
    if (!m_window || !watched->isWindowType())
        return false;
    for (auto *window = static_cast<QWindow *>(watched); window; window = window->transientParent()) {
        if (window == m_window)
            return true;
        if (window->modality() != Qt::NonModal)
            return false;
    }
    return false;
}

bool InputHold::isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
        return true;
    default:
        return false;
    }
}

// Escape pressed or let go, alone.
bool InputHold::isEscape(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

// Each press keeps what the window shows as it is given. A press that a
// double click follows reaches the window as the double click alone. Of
// the pointer's moves in a row only the last counts, as the window system
// itself folds them.
void InputHold::hold(QWindow *window, const QEvent *event)
{
    if (!window)
        return;
    if (m_held.empty() && !m_close.isAsked())
        m_judging.holdingStarts();
    const QEvent::Type type = event->type();
    const QEvent::Type last = m_held.empty() || m_held.back().window() != window ? QEvent::None
                                                                                : m_held.back().type();
    if ((type == QEvent::MouseButtonDblClick && last == QEvent::MouseButtonPress)
        || (type == QEvent::MouseMove && last == QEvent::MouseMove)) {
        m_held.pop_back();
    }
    HeldEvent held(window, event);
    held.operationControl = m_operationControl;
    held.operationView = m_judging.operationView();
    if (held.isPress()) {
        held.leads = !holdsPress();
        held.view = m_judging.viewFor(window, event);
        held.pointed = m_judging.pointedBy(window, event);
    }
    if (m_close.isAsked())
        m_close.keep(std::move(held));
    else
        m_held.push_back(std::move(held));
    updateWaitNotice();
}

bool InputHold::holdsPress() const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [](const HeldEvent &held) { return held.isPress(); });
}

// The user is told that input waits once they give something during an
// operation, and until nothing they gave waits any more.
void InputHold::updateWaitNotice()
{
    const bool waits = holdsPress() && (m_operations > 0 || m_waitNoticed);
    if (waits == m_waitNoticed)
        return;
    m_waitNoticed = waits;
    emit notice(waits ? Notice::InputWaits : Notice::None, QString());
}

// Input that no longer acts on what the user saw goes, and with it the
// rest of its sequence: all that waits, which the user gave before they
// could see the drop, whatever their pauses meanwhile, and what they go on
// giving until they pause after it (dropsSequenceOn()).
void InputHold::dropSequence(const InputJudge::Verdict &verdict)
{
    m_held.clear();
    m_dropping = true;
    m_dropped = m_pace.now();
    m_waitNoticed = false;
    emit notice(noticeOf(verdict.kind, !verdict.control.isEmpty()), verdict.control);
    updateWaitNotice();
}

void InputHold::discard()
{
    m_held.clear();
    m_close.discard();
    m_waitNoticed = false;
    emit notice(Notice::InputDiscarded, QString());
}

// One event at a time: what it starts (a page shown, a field focused) is
// settled by the window's other pending events - the new page's layout
// among them - before the next one comes. The next one's turn is set before
// this one is given, so that a loop this one opens goes on giving. An
// operation that an event starts keeps the rest until it has ended, and a
// focus it moved is its own.
void InputHold::giveBackNext()
{
    if (m_operations > 0 || m_held.empty())
        return;
    if (m_boxes > 0 || (isGuiApplication() && QGuiApplication::modalWindow())) {
        m_giveBackTimer.start(ModalRetryMs);
        return;
    }
    QCoreApplication::sendPostedEvents();
    while (!m_held.empty() && !m_held.front().window())
        m_held.pop_front();
    if (m_operations > 0 || m_held.empty()) {
        updateWaitNotice();
        return;
    }
    m_judging.settle(m_window);
    HeldEvent held = std::move(m_held.front());
    m_held.pop_front();
    const std::unique_ptr<QEvent> event = held.make();
    QObject *control = m_judging.controlOf(held, event.get());
    const InputJudge::Verdict verdict = m_judging.before(held, event.get(), control);
    if (!verdict.stands()) {
        dropSequence(verdict);
        return;
    }
    completeClick(held);
    if (!m_held.empty())
        m_giveBackTimer.start(0);
    m_judging.given(control, event.get());
    const quint64 started = m_started;
    giveBack(held.window(), event.get());
    const InputJudge::Verdict moved = m_started == started ? m_judging.after(held, event.get(), control)
                                                            : InputJudge::Verdict();
    if (!moved.stands()) {
        m_judging.putFocusBack(control);
        dropSequence(moved);
    }
    updateWaitNotice();
}

// The release of a press that a modal window took meanwhile comes after
// it, so that the window has a whole click.
void InputHold::completeClick(const HeldEvent &press)
{
    std::optional<HeldEvent> release = press.releaseOfPress();
    if (!release)
        return;
    const std::unique_ptr<QEvent> event = release->make();
    const Qt::MouseButton button = static_cast<const QMouseEvent *>(event.get())->button();
    if (isGuiApplication() && (QGuiApplication::mouseButtons() & button))
        return;
    for (const HeldEvent &later : m_held) {
        if (later.window() == press.window() && later.type() == QEvent::MouseButtonRelease)
            return;
    }
    m_held.push_front(std::move(*release));
}

void InputHold::giveBack(QWindow *window, QEvent *event)
{
    noteDelivered(window, event);
    const QEvent *outer = m_givingBack;
    m_givingBack = event;
    QCoreApplication::sendEvent(window, event);
    m_givingBack = outer;
}
