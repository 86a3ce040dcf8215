#include "core/heldevent.h"

#include "core/userpace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

HeldEvent::HeldEvent(QWindow *window, const QEvent *event)
    : m_window(window)
    , m_type(event->type())
    , m_press(UserPace::isPress(event))
    , m_make(makerOf(event))
{
}

HeldEvent HeldEvent::seenBy(QWindow *window, const QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        QWheelEvent seen(window->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                         wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                         wheel->phase(), wheel->inverted(), Qt::MouseEventNotSynthesized, wheel->pointingDevice());
        seen.setTimestamp(wheel->timestamp());
        return HeldEvent(window, &seen);
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
        || event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const QPointF local = window->mapFromGlobal(mouse->globalPosition());
        QMouseEvent seen(mouse->type(), local, local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                         mouse->modifiers(), mouse->pointingDevice());
        seen.setTimestamp(mouse->timestamp());
        return HeldEvent(window, &seen);
    }
    return HeldEvent(window, event);
}

std::optional<HeldEvent> HeldEvent::releaseOfPress() const
{
    if (m_type != QEvent::MouseButtonPress && m_type != QEvent::MouseButtonDblClick)
        return std::nullopt;
    const std::unique_ptr<QEvent> event = make();
    const auto *press = static_cast<const QMouseEvent *>(event.get());
    QMouseEvent release(QEvent::MouseButtonRelease, press->position(), press->scenePosition(),
                        press->globalPosition(), press->button(), press->buttons() & ~press->button(),
                        press->modifiers(), press->pointingDevice());
    release.setTimestamp(press->timestamp());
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
