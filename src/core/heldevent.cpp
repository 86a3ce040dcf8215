/*
 * Turns an input event into a recipe that can build it again at any later time. The constructor
 * reads the event once and stores a closure from makerOf(); make() runs that closure, and each
 * call hands the caller a new event to own. releaseOfPress() goes through the same path: it
 * rebuilds the press, derives a release from it and wraps that as another held event.
 */
#include "core/heldevent.h"

#include "core/userpace.h"

#include <QMouseEvent>
#include <QWheelEvent>

HeldEvent::HeldEvent(QWindow *window, const QEvent *event)
    : m_window(window)
    , m_type(event->type())
    , m_press(UserPace::isPress(event))
    , m_make(makerOf(event))
{
}

std::optional<HeldEvent> HeldEvent::releaseOfPress() const
{
    // Past this check the type is a press or double click, so makerOf() took its mouse branch and
    // the cast to QMouseEvent below holds.
    if (m_type != QEvent::MouseButtonPress && m_type != QEvent::MouseButtonDblClick)
        return std::nullopt;
    const std::unique_ptr<QEvent> event = make();
    const auto *press = static_cast<const QMouseEvent *>(event.get());
    // A release reports the buttons still down after it: a right press with left and right down
    // gives a release with left alone.
    QMouseEvent release(QEvent::MouseButtonRelease, press->position(), press->scenePosition(),
                        press->globalPosition(), press->button(), press->buttons() & ~press->button(),
                        press->modifiers(), press->pointingDevice());
    release.setTimestamp(press->timestamp());
    // The local release may go out of scope, as the constructor copies its values. The result has
    // no view, so HeldInputJudge::before() does not judge it.
    return HeldEvent(m_window, &release);
}

std::unique_ptr<QEvent> HeldEvent::make() const
{
    return m_make();
}


HeldEvent::Maker HeldEvent::makerOf(const QEvent *event)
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
            // The constructor takes no timestamp, so it is set afterwards.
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
            // The source has to be passed for the device, the parameter after it, to be given.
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
        // std::function needs a copyable closure, hence the shared pointer. Cloning again on each
        // call leaves the kept copy untouched by whoever handles the event.
        return [copy = std::shared_ptr<QEvent>(event->clone())] { return std::unique_ptr<QEvent>(copy->clone()); };
    }
}
