#include "core/inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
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
}

void InputHold::setWindow(QWindow *window)
{
    m_window = window;
}

void InputHold::operationStarted()
{
    if (m_operations++ > 0)
        return;
    if (isGuiApplication())
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void InputHold::operationEnded()
{
    if (m_operations == 0 || --m_operations > 0)
        return;
    if (isGuiApplication())
        QGuiApplication::restoreOverrideCursor();
    if (m_noticed) {
        m_noticed = false;
        emit inputWaiting(false);
    }
    if (!m_held.empty())
        m_giveBackTimer.start(0);
}

bool InputHold::operationRuns() const
{
    return m_operations > 0;
}

// Input that comes while kept input waits to be given back queues behind
// it. A key's shortcut is looked for when the key is given back: the
// shortcut's own question to the window is answered "taken" meanwhile.
bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (event == m_givingBack || !isUserInput(event) || (m_operations == 0 && m_held.empty())
        || !isHeldWindow(watched)) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    hold(static_cast<QWindow *>(watched), event);
    return true;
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

// What the user does to have something done, rather than the pointer's
// moves and the releases that follow a press.
bool InputHold::asksForSomething(const QEvent *event)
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

// A press that a double click follows reaches the window as the double
// click alone. Of the pointer's moves in a row only the last counts, as the
// window system itself folds them: what is kept grows with the user's
// presses and keys, not with the time the operation takes.
void InputHold::hold(QWindow *window, const QEvent *event)
{
    const QEvent::Type last = m_held.empty() || m_held.back().window != window ? QEvent::None
                                                                                 : m_held.back().type;
    if ((event->type() == QEvent::MouseButtonDblClick && last == QEvent::MouseButtonPress)
        || (event->type() == QEvent::MouseMove && last == QEvent::MouseMove)) {
        m_held.pop_back();
    }
    m_held.push_back({ window, event->type(), makerOf(event) });
    if (m_operations > 0 && !m_noticed && asksForSomething(event)) {
        m_noticed = true;
        emit inputWaiting(true);
    }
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

// One event at a time: what it starts (a page shown, a field focused) is
// settled by the window's other pending events - the new page's layout
// among them - before the next one comes.
// An operation that an event starts keeps the rest until it has ended.
void InputHold::giveBackNext()
{
    if (m_operations > 0 || m_held.empty())
        return;
    if (isGuiApplication() && QGuiApplication::modalWindow()) {
        m_giveBackTimer.start(ModalRetryMs);
        return;
    }
    const Held held = std::move(m_held.front());
    m_held.pop_front();
    if (held.window) {
        QCoreApplication::sendPostedEvents();
        const std::unique_ptr<QEvent> event = held.make();
        m_givingBack = event.get();
        QCoreApplication::sendEvent(held.window, event.get());
        m_givingBack = nullptr;
    }
    if (!m_held.empty() && m_operations == 0)
        m_giveBackTimer.start(0);
}
