#ifndef HELDEVENT_H
#define HELDEVENT_H

#include "core/inputjudge.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>
#include <memory>

// An input event of the user's, kept to be given to its window later: what
// the event says is kept as values, and the event made anew from them when
// it is given (a pointer event's point is the pointing device's own, which
// every later event of the device moves on). With it goes what the window
// showed as the user gave it, to judge by when it is given.
class HeldEvent
{
public:
    HeldEvent(QWindow *window, const QEvent *event);

    // The release that ends a press where it was given; none for other
    // events.
    std::optional<HeldEvent> releaseOfPress() const;

    std::unique_ptr<QEvent> make() const;
    QWindow *window() const { return m_window; }
    QEvent::Type type() const { return m_type; }
    bool isPress() const { return m_press; }

    // No press of the user's waited before it as it was given: the window
    // showed all the user had given.
    bool leads = false;
    // What the window showed as a press was given, and as the operation
    // that ran then started.
    std::shared_ptr<const InputJudge::View> view;
    std::shared_ptr<const InputJudge::View> operationView;
    // The control of the operation that ran as it was given.
    QPointer<QObject> operationControl;
    // The control under the pointer as a click or wheel turn was given.
    QPointer<QObject> pointed;

private:
    using Maker = std::function<std::unique_ptr<QEvent>()>;

    static Maker makerOf(const QEvent *event);

    QPointer<QWindow> m_window;
    QEvent::Type m_type;
    bool m_press;
    Maker m_make;
};

#endif // HELDEVENT_H
