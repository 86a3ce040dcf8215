#include "core/inputhold.h"

#include "core/eventpump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace {

// How often the window looks whether the modal window that blocks it has
// gone, while input waits to be given back.
constexpr int ModalRetryMs = 50;
// A pause this long ends the typing that a box waits for, or that goes on
// into an entry whose start was lost.
constexpr qint64 TypingPauseMs = 1000;
// A box waits no longer for the typing to pause.
constexpr int MaxTypingWaitMs = 30000;
// Less than a user takes to see a box that opened, read it and answer it,
// and more than a pause in typing that the box fell into.
constexpr qint64 BoxFirstMomentMs = 1500;

QPointer<InputHold> s_instance;

bool isGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

InputHold *InputHold::instance()
{
    if (!s_instance)
        s_instance = new InputHold(QCoreApplication::instance());
    return s_instance;
}

InputHold::InputHold(QObject *parent)
    : QObject(parent)
{
    m_giveBackTimer.setSingleShot(true);
    connect(&m_giveBackTimer, &QTimer::timeout, this, &InputHold::giveBackNext);
    if (parent)
        parent->installEventFilter(this);
    // What the last input started has started by the time the loop sleeps.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_lastButton = nullptr; });
}

void InputHold::setWindow(QWindow *window)
{
    m_window = window;
}

void InputHold::setJudge(const InputJudge *judge)
{
    m_judge = judge;
}

void InputHold::operationStarted()
{
    if (m_operations++ > 0)
        return;
    m_operationControl = m_lastButton;
    if (m_judge && m_window)
        m_operationView = m_judge->viewOf(m_window, nullptr);
    if (isGuiApplication())
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void InputHold::operationEnded()
{
    if (m_operations == 0 || --m_operations > 0)
        return;
    if (isGuiApplication())
        QGuiApplication::restoreOverrideCursor();
    m_operationControl = nullptr;
    m_operationView.reset();
    if (m_waitNoticed) {
        m_waitNoticed = false;
        emit notice(Notice::None);
    }
    if (!m_held.empty())
        m_giveBackTimer.start(0);
}

bool InputHold::operationRuns() const
{
    return m_operations > 0;
}

// A box that opens during an operation, or while input given during one
// waits, waits itself while the user types on, so that it takes nothing of
// that typing; the longest wait gives way to a key held down. Nothing kept
// is given back while a box stands or waits to.
void InputHold::boxOpened()
{
    if (m_boxes++ > 0 || (m_operations == 0 && m_held.empty()))
        return;
    EventPump::wait(MaxTypingWaitMs, [this] { return !typingGoesOn(); });
    m_boxGuarded = true;
    m_boxSeen = false;
    m_boxShown.start();
}

void InputHold::boxClosed()
{
    if (m_boxes > 0 && --m_boxes == 0)
        m_boxGuarded = false;
}

bool InputHold::typingGoesOn() const
{
    return m_sinceLastPress.isValid() && m_sinceLastPress.elapsed() < TypingPauseMs;
}

void InputHold::closeAsked()
{
    m_closeAsked = true;
}

void InputHold::closeSettled(bool closed)
{
    if (!m_closeAsked)
        return;
    m_closeAsked = false;
    if (closed) {
        m_held.clear();
        return;
    }
    for (Held &held : m_held)
        held.afterClose = false;
    if (!m_held.empty() && m_operations == 0)
        m_giveBackTimer.start(0);
}

bool InputHold::holdsInputBeforeClose() const
{
    return !m_held.empty() && !m_held.front().afterClose;
}

// Input that comes while kept input waits to be given back queues behind
// it. A key's shortcut is looked for when the key is given back: the
// shortcut's own question to the window is answered "taken" meanwhile.
bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose)
        noteBoxShown(watched);
    if (event == m_givingBack || !isUserInput(event))
        return false;
    if (!isHeldWindow(watched)) {
        if (m_boxGuarded && isBox(watched))
            return filterBox(event);
        if (watched->isWindowType() && isPress(event))
            notePress(event);
        return false;
    }
    auto *window = static_cast<QWindow *>(watched);
    if (dropsTypingOn(event)) {
        event->accept();
        return true;
    }
    if (!holdsAll())
        return filterLive(window, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (isPress(event))
        notePress(event);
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
    return m_operations > 0 || !m_held.empty() || m_closeAsked;
}

// Input that reaches the window at once: what it acts on is noted, as the
// control of an operation it starts.
bool InputHold::filterLive(QWindow *window, QEvent *event)
{
    if (isPress(event))
        notePress(event);
    noteDelivered(window, event);
    return false;
}

// Keys that follow an entry's lost start, typed on without a pause, are
// dropped; a click of the user's starts anew.
bool InputHold::dropsTypingOn(const QEvent *event)
{
    if (!m_dropsTyping || (!isPress(event) && event->type() != QEvent::ShortcutOverride))
        return false;
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (key && pauseBefore(event) < TypingPauseMs) {
        if (event->type() == QEvent::KeyPress)
            notePress(event);
        return true;
    }
    m_dropsTyping = false;
    return false;
}

// A box's first moment starts again when the user can see it: a busy
// line or window system can delay the showing.
void InputHold::noteBoxShown(QObject *watched)
{
    if (m_boxGuarded && !m_boxSeen && isBox(watched) && static_cast<QWindow *>(watched)->isExposed()) {
        m_boxSeen = true;
        m_boxShown.start();
    }
}

// A box in its first moment takes no input of a user who has not paused
// since it showed: what they give it goes to the window, where it was
// given, and waits there. A press once the box has been seen for a
// moment, after a pause, answers it.
bool InputHold::filterBox(QEvent *event)
{
    if (isPress(event)) {
        const bool answers = m_boxShown.elapsed() >= BoxFirstMomentMs && pauseBefore(event) >= TypingPauseMs;
        notePress(event);
        if (answers) {
            m_boxGuarded = false;
            return false;
        }
    }
    if (!m_window)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        hold(m_window, event);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        hold(m_window, seenBy(m_window, event).get());
        break;
    default:
        break;
    }
    return true;
}

// How long the user paused before this press, by the window system's
// clock where the events carry it.
qint64 InputHold::pauseBefore(const QEvent *event) const
{
    const ulong time = static_cast<const QInputEvent *>(event)->timestamp();
    if (time && m_lastPressTime)
        return qMax<qint64>(0, qint64(time) - qint64(m_lastPressTime));
    return m_sinceLastPress.isValid() ? m_sinceLastPress.elapsed() : TypingPauseMs;
}

void InputHold::notePress(const QEvent *event)
{
    m_lastPressTime = static_cast<const QInputEvent *>(event)->timestamp();
    m_sinceLastPress.start();
}

// A press or release that reaches the window: a button it meets is the
// control of an operation that it starts.
void InputHold::noteDelivered(QWindow *window, const QEvent *event)
{
    if (!m_judge || (!isPress(event) && event->type() != QEvent::MouseButtonRelease
                     && event->type() != QEvent::KeyRelease)) {
        return;
    }
    QObject *control = m_judge->controlOf(window, event);
    m_lastButton = m_judge->starts(control) ? control : nullptr;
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

// The box that stands, or a window of its own.
bool InputHold::isBox(QObject *watched) const
{
    if (!watched->isWindowType() || !isGuiApplication())
        return false;
    const QWindow *modal = QGuiApplication::modalWindow();
    for (auto *window = static_cast<QWindow *>(watched); window; window = window->transientParent()) {
        if (window == modal)
            return true;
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

// What the user does to have something done, rather than the pointer's
// moves and the releases that follow a press.
bool InputHold::isPress(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

bool InputHold::isPointerPress(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::Wheel;
}

// Escape pressed or let go, alone.
bool InputHold::isEscape(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

// The keys that click a button that has the focus.
bool InputHold::activatesButton(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

// What the window shows as a press, a wheel turn or a key that starts what
// waits is given is kept, to judge it by when it is given back. A press
// that a double click follows reaches the window as the double click alone.
// Of the pointer's moves in a row only the last counts, as the window
// system itself folds them.
void InputHold::hold(QWindow *window, const QEvent *event)
{
    const QEvent::Type type = event->type();
    const QEvent::Type last = m_held.empty() || m_held.back().window != window ? QEvent::None : m_held.back().type;
    if ((type == QEvent::MouseButtonDblClick && last == QEvent::MouseButtonPress)
        || (type == QEvent::MouseMove && last == QEvent::MouseMove)) {
        m_held.pop_back();
    }
    Held held { window, type, makerOf(event) };
    held.afterClose = m_closeAsked;
    held.operationControl = m_operationControl;
    held.operationView = m_operationView;
    const bool startsWhatWaits = type == QEvent::KeyPress && !holdsPress() && m_judge
            && m_judge->controlOf(window, event);
    if (m_judge && (isPointerPress(event) || startsWhatWaits))
        held.view = m_judge->viewOf(window, event);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        held.release = releaseMakerOf(event);
    m_held.push_back(std::move(held));
    if (m_operations > 0 && !m_waitNoticed && isPress(event)) {
        m_waitNoticed = true;
        emit notice(Notice::InputWaits);
    }
}

// Something that waits would change the focus before what comes next.
bool InputHold::holdsPress() const
{
    for (const Held &held : m_held) {
        if (held.type != QEvent::MouseMove && held.type != QEvent::Enter && held.type != QEvent::Leave
            && held.type != QEvent::MouseButtonRelease) {
            return true;
        }
    }
    return false;
}

// Input that no longer acts on what the user saw: it goes, and with it all
// that waits behind it; the keys typed on into its entry go too
// (dropsTypingOn()).
void InputHold::drop()
{
    m_held.clear();
    m_dropsTyping = true;
    emit notice(Notice::InputNotTaken);
}

void InputHold::discard()
{
    m_held.clear();
    m_waitNoticed = false;
    emit notice(Notice::InputDiscarded);
}

// A pointer event's point is the pointing device's own, which every later
// event of the device moves on: what an event held says is kept as values,
// and the event made anew from them when it is given back.
InputHold::Maker InputHold::makerOf(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        return [type = mouse->type(), position = mouse->position(), scenePosition = mouse->scenePosition(),
                globalPosition = mouse->globalPosition(), button = mouse->button(), buttons = mouse->buttons(),
                modifiers = mouse->modifiers(), device = mouse->pointingDevice(), time = mouse->timestamp()] {
            auto made = std::make_unique<QMouseEvent>(type, position, scenePosition, globalPosition, button, buttons,
                                                      modifiers, device);
            made->setTimestamp(time);
            return std::unique_ptr<QEvent>(std::move(made));
        };
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        return [position = wheel->position(), globalPosition = wheel->globalPosition(),
                pixelDelta = wheel->pixelDelta(), angleDelta = wheel->angleDelta(), buttons = wheel->buttons(),
                modifiers = wheel->modifiers(), phase = wheel->phase(), inverted = wheel->inverted(),
                device = wheel->pointingDevice(), time = wheel->timestamp()] {
            auto made = std::make_unique<QWheelEvent>(position, globalPosition, pixelDelta, angleDelta, buttons,
                                                      modifiers, phase, inverted, Qt::MouseEventNotSynthesized,
                                                      device);
            made->setTimestamp(time);
            return std::unique_ptr<QEvent>(std::move(made));
        };
    }
    case QEvent::Enter: {
        const auto *enter = static_cast<const QEnterEvent *>(event);
        return [position = enter->position(), scenePosition = enter->scenePosition(),
                globalPosition = enter->globalPosition(), device = enter->pointingDevice()] {
            return std::unique_ptr<QEvent>(
                    std::make_unique<QEnterEvent>(position, scenePosition, globalPosition, device));
        };
    }
    default:
        return [copy = std::shared_ptr<QEvent>(event->clone())] { return std::unique_ptr<QEvent>(copy->clone()); };
    }
}

// A pointer event given to a box, as the window beneath it has it at the
// same place of the screen.
std::unique_ptr<QEvent> InputHold::seenBy(QWindow *window, const QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        auto made = std::make_unique<QWheelEvent>(window->mapFromGlobal(wheel->globalPosition()),
                                                  wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                                  wheel->buttons(), wheel->modifiers(), wheel->phase(),
                                                  wheel->inverted(), Qt::MouseEventNotSynthesized,
                                                  wheel->pointingDevice());
        made->setTimestamp(wheel->timestamp());
        return made;
    }
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    const QPointF local = window->mapFromGlobal(mouse->globalPosition());
    auto made = std::make_unique<QMouseEvent>(mouse->type(), local, local, mouse->globalPosition(), mouse->button(),
                                              mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
    made->setTimestamp(mouse->timestamp());
    return made;
}

// The release that ends a press where it was given.
InputHold::Maker InputHold::releaseMakerOf(const QEvent *event)
{
    const auto *press = static_cast<const QMouseEvent *>(event);
    return [position = press->position(), scenePosition = press->scenePosition(),
            globalPosition = press->globalPosition(), button = press->button(),
            buttons = press->buttons() & ~press->button(), modifiers = press->modifiers(),
            device = press->pointingDevice(), time = press->timestamp()] {
        auto made = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, position, scenePosition,
                                                  globalPosition, button, buttons, modifiers, device);
        made->setTimestamp(time);
        return std::unique_ptr<QEvent>(std::move(made));
    };
}

// One event at a time: what it starts (a page shown, a field focused) is
// settled by the window's other pending events - the new page's layout
// among them - before the next one comes. The next one's turn is set before
// this one is given, so that a loop this one opens goes on giving. An
// operation that an event starts keeps the rest until it has ended; a close
// asked keeps what was given after it until it is settled.
void InputHold::giveBackNext()
{
    if (m_operations > 0 || m_held.empty() || m_held.front().afterClose)
        return;
    if (m_boxes > 0 || (isGuiApplication() && QGuiApplication::modalWindow())) {
        m_giveBackTimer.start(ModalRetryMs);
        return;
    }
    QCoreApplication::sendPostedEvents();
    while (!m_held.empty() && !m_held.front().window)
        m_held.pop_front();
    if (m_operations > 0 || m_held.empty() || m_held.front().afterClose)
        return;
    const Held held = std::move(m_held.front());
    m_held.pop_front();
    if (!actsAsSeen(held)) {
        drop();
        return;
    }
    completeClick(held);
    if (!m_held.empty())
        m_giveBackTimer.start(0);
    giveBack(held);
}

// The control the input meets now stood as it stands when the user gave
// it, and was not the control of the operation that ran then.
bool InputHold::actsAsSeen(const Held &held) const
{
    if (!m_judge)
        return true;
    const std::unique_ptr<QEvent> event = held.make();
    const bool click = isPointerPress(event.get()) || activatesButton(event.get());
    if (!click && !held.view)
        return true;
    QObject *control = m_judge->controlOf(held.window, event.get());
    if (click && control && control == held.operationControl)
        return false;
    if (!held.view)
        return true;
    return control && m_judge->standsAsSeen(*held.view, held.window, control, event.get())
            && (!held.operationView || m_judge->standsAsSeen(*held.operationView, held.window, control, event.get()));
}

// The release of a press that a modal window took meanwhile comes after
// it, so that the window has a whole click.
void InputHold::completeClick(const Held &press)
{
    if (!press.release)
        return;
    const std::unique_ptr<QEvent> event = press.make();
    const Qt::MouseButton button = static_cast<const QMouseEvent *>(event.get())->button();
    if (isGuiApplication() && (QGuiApplication::mouseButtons() & button))
        return;
    for (const Held &later : m_held) {
        if (later.window == press.window && later.type == QEvent::MouseButtonRelease)
            return;
    }
    Held release { press.window, QEvent::MouseButtonRelease, press.release };
    m_held.push_front(std::move(release));
}

void InputHold::giveBack(const Held &held)
{
    const std::unique_ptr<QEvent> event = held.make();
    noteDelivered(held.window, event.get());
    const QEvent *outer = m_givingBack;
    m_givingBack = event.get();
    QCoreApplication::sendEvent(held.window, event.get());
    m_givingBack = outer;
}
