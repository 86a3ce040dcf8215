#ifndef INPUTHOLD_H
#define INPUTHOLD_H

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QWindow;

// Keeps what the user gives the window - a click, a key, a wheel turn, the
// pointer's moves - while a device operation runs, and gives it to the window
// once the operation has ended, in the order given: one entry typed across
// an operation lands whole, after it, and nothing of it runs inside it.
// EventPump states the rule and marks the operations; this is its mechanism.
//
// The input is taken where the window system hands it to the window (an
// event filter on the application, for the window and its pop-ups) and given
// back to the window in the same form, one event at a time with the window's
// other pending events between them, so that a click that shows another
// page lets that page lay itself out before the next click reaches it. A
// key goes through the shortcuts when it is given back. Windows of their
// own - a box or dialog, a device test, a search - are modal: their input
// is theirs and never kept. While a modal window stands, nothing is given
// back to the window it blocks: the rest waits until it has gone. What is
// kept costs a small record an event; the pointer's moves in a row fold
// into their last, so it grows with the user's presses and keys only.
//
// While an operation runs the pointer shows the toolkit's busy cursor, and
// inputWaiting() tells when the user first gives input that waits and when
// the operation that kept it has ended. GUI thread only.
class InputHold : public QObject
{
    Q_OBJECT

public:
    static InputHold *instance();

    // The window whose input waits; its pop-ups go with it.
    void setWindow(QWindow *window);
    void operationStarted();
    void operationEnded();
    bool operationRuns() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void inputWaiting(bool waiting);

private:
    using Maker = std::function<std::unique_ptr<QEvent>()>;

    struct Held
    {
        QPointer<QWindow> window;
        QEvent::Type type;
        Maker make;
    };

    explicit InputHold(QObject *parent);
    bool isHeldWindow(QObject *watched) const;
    static bool isUserInput(const QEvent *event);
    static bool asksForSomething(const QEvent *event);
    static Maker makerOf(const QEvent *event);
    void hold(QWindow *window, const QEvent *event);
    void giveBackNext();

    QPointer<QWindow> m_window;
    std::deque<Held> m_held;
    // The event being given back passes the filter.
    const QEvent *m_givingBack = nullptr;
    QTimer m_giveBackTimer;
    int m_operations = 0;
    bool m_noticed = false;
};

#endif // INPUTHOLD_H
