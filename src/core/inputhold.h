#ifndef INPUTHOLD_H
#define INPUTHOLD_H

#include "core/inputjudge.h"

#include <QElapsedTimer>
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
// once the operation has ended, in the order given, as long as it still acts
// on what the user saw when they gave it: one entry typed across an
// operation lands whole after it, or not at all, and nothing of it runs
// inside it. EventPump states the rule and marks the operations; this is its
// mechanism, and it owns what goes with it: the count of running operations
// and the busy pointer shown while one runs.
//
// The input is taken where the window system hands it to the window (an
// event filter on the application, for the window and its pop-ups) and given
// back to the window in the same form, one event at a time with the window's
// other pending events between them, so that a click that shows another
// page lets that page lay itself out before the next click reaches it. A
// key goes through the shortcuts when it is given back. The next event's
// turn is set before an event is given back: one that opens a loop of its
// own (a menu, a drag) finds the rest of what waits, and what the user gives
// it, coming after it, and the window never waits on itself.
//
// What the user gave acts on what they saw, or not at all (InputJudge,
// setJudge()). A press or a wheel turn is given back only if the control it
// meets then stood, when the user gave it and as the operation that ran
// then started, as it stands now, and could have taken it then (shown,
// enabled, holding something a wheel would step); the control of the
// operation that ran as it was given counts as greyed. The operation's start
// counts because input that the window system kept during an exchange comes
// after what the operation changed once the exchange was done, before the
// window showed it. A key that starts what waits is judged by the focus it
// meets in the same way, and a key that would click the focused button as a
// click on it; the keys after a press follow it. Input that fails is
// dropped, with all that waits behind it; keys typed on into the entry that
// lost its start are dropped too, until the user clicks or pauses for a
// second. Escape given during an operation drops what waits. notice() tells
// each time.
//
// A box or dialog put to the user (boxOpened() to boxClosed()) during an
// operation, or while input given during one waits, is answered only on
// purpose: it opens once the typing that went on as it was asked for has
// paused for a second, and in its first moment - until the user, having
// paused, gives it something once it has been seen for a second and a
// half - what the user gives it goes to the window, where it was given (a
// click to the place of the window beneath), and waits there with the rest.
//
// A close of the window asked while input is kept (closeAsked()) is settled
// before what the user gives after it: that waits until closeSettled(), and
// goes if the window closes.
//
// Windows of their own - a box or dialog, a device test, a search - are
// modal: their input is theirs and, but for a box's first moment, never
// kept. While a modal window stands, nothing is given back to the window it
// blocks: the rest waits until it has gone. A press whose release the modal
// window took is given back with a release of its own, so that it is a
// whole click.
//
// What is kept costs a small record an event; the pointer's moves in a row
// fold into their last, so it grows with the user's presses, releases, keys
// and wheel turns (each turn one record), not with the time the operation
// takes. A press, a wheel turn and a key that starts what waits also keep a
// view of the window, a record for each of its widgets (a thousand or so,
// about a millisecond to take, with a few editors kept), and each
// operation takes one as it starts. Not kept, and so not held: an input method's committed text, drag
// and drop between windows, and touch, which this program's window does not
// take. GUI thread only.
class InputHold : public QObject
{
    Q_OBJECT

public:
    enum class Notice { None, InputWaits, InputNotTaken, InputDiscarded };
    Q_ENUM(Notice)

    static InputHold *instance();

    // The window whose input waits; its pop-ups go with it.
    void setWindow(QWindow *window);
    // How the window tells what an input event acts on (not owned).
    void setJudge(const InputJudge *judge);
    void operationStarted();
    void operationEnded();
    bool operationRuns() const;
    void boxOpened();
    void boxClosed();
    void closeAsked();
    void closeSettled(bool closed);
    // Input given before the close was asked still waits to be given back.
    bool holdsInputBeforeClose() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void notice(InputHold::Notice notice);

private:
    using Maker = std::function<std::unique_ptr<QEvent>()>;

    struct Held
    {
        QPointer<QWindow> window;
        QEvent::Type type;
        Maker make;
        // For a press: its release, should the window not have had it.
        Maker release;
        // What the window showed as a press, a wheel turn or a key that
        // starts what waits was given, and as the operation that ran then
        // started; judged when given back.
        std::shared_ptr<const InputJudge::View> view;
        std::shared_ptr<const InputJudge::View> operationView;
        // The control of the operation that ran as it was given.
        QPointer<QObject> operationControl;
        bool afterClose = false;
    };

    explicit InputHold(QObject *parent);
    bool isHeldWindow(QObject *watched) const;
    bool isBox(QObject *watched) const;
    static bool isUserInput(const QEvent *event);
    static bool isPress(const QEvent *event);
    static bool isPointerPress(const QEvent *event);
    static bool isEscape(const QEvent *event);
    static bool activatesButton(const QEvent *event);
    static Maker makerOf(const QEvent *event);
    static Maker releaseMakerOf(const QEvent *event);
    static std::unique_ptr<QEvent> seenBy(QWindow *window, const QEvent *event);
    bool holdsAll() const;
    bool filterLive(QWindow *window, QEvent *event);
    void noteBoxShown(QObject *watched);
    bool filterBox(QEvent *event);
    bool dropsTypingOn(const QEvent *event);
    qint64 pauseBefore(const QEvent *event) const;
    bool typingGoesOn() const;
    void notePress(const QEvent *event);
    void noteDelivered(QWindow *window, const QEvent *event);
    void hold(QWindow *window, const QEvent *event);
    bool holdsPress() const;
    void drop();
    void discard();
    void giveBackNext();
    bool actsAsSeen(const Held &held) const;
    void completeClick(const Held &press);
    void giveBack(const Held &held);

    QPointer<QWindow> m_window;
    const InputJudge *m_judge = nullptr;
    std::deque<Held> m_held;
    // The events being given back pass the filter.
    const QEvent *m_givingBack = nullptr;
    QTimer m_giveBackTimer;
    int m_operations = 0;
    // The user was told that input waits for the running operation.
    bool m_waitNoticed = false;
    // The button that the last press or release to reach the window in
    // this pass of the event loop met, and so the control of an operation
    // it starts.
    QPointer<QObject> m_lastButton;
    QPointer<QObject> m_operationControl;
    // What the window showed as the running operation started: the user
    // may not have seen what it changed since, still unpainted as the
    // window system kept their input.
    std::shared_ptr<const InputJudge::View> m_operationView;
    // An entry lost its start: keys typed on into it go too.
    bool m_dropsTyping = false;
    // The user's last press, key or wheel turn, by the window system's
    // clock and by ours.
    ulong m_lastPressTime = 0;
    QElapsedTimer m_sinceLastPress;
    // Boxes that stand or wait to open, and since when the first of them
    // has been seen in its first moment.
    int m_boxes = 0;
    bool m_boxGuarded = false;
    bool m_boxSeen = false;
    QElapsedTimer m_boxShown;
    bool m_closeAsked = false;
};

#endif // INPUTHOLD_H
