#ifndef INPUTHOLD_H
#define INPUTHOLD_H

#include "core/boxguard.h"
#include "core/heldevent.h"
#include "core/heldinputjudge.h"
#include "core/pendingclose.h"
#include "core/userpace.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class QWindow;

// Keeps what the user gives the window - a click, a key, a wheel turn, the
// pointer's moves - while a device operation runs, and gives it to the
// window once the operation has ended, in the order given, as long as it
// still acts on what the user saw when they gave it: one entry typed across
// an operation lands whole after it, or not at all, and nothing of it runs
// inside it. EventPump states the rule and marks the operations; this is its
// mechanism, and it owns what goes with it: the count of running operations,
// the control that started the running one and the busy pointer shown
// meanwhile.
//
// The input is taken where the window system hands it to the window (an
// event filter on the application, for the window and its pop-ups) and given
// back to the window in the same form, one event at a time with the window's
// other pending events between them, so that a click that shows another
// page lets that page lay itself out before the next click reaches it. A
// key goes through the shortcuts when it is given back: the shortcut's own
// question to the window is answered "taken" meanwhile. The next event's
// turn is set before an event is given back: one that opens a loop of its
// own (a menu, a drag) finds the rest of what waits, and what the user gives
// it, coming after it, and the window never waits on itself.
//
// Each event is judged as it is given back (HeldInputJudge). One that does
// not act on what the user saw is dropped, and with it the rest of its
// sequence (UserPace): all that waits - the user gave it before they could
// see the drop - and what they go on giving until they pause a second
// after it, so that no click commits an entry that was not taken. What
// follows the pause acts on the window as it then stands. Input the user
// gives right after an operation, before they could see what it changed
// (UserPace::SeeMs), is judged too: an entry as one given during it, a
// press that meets a control the operation showed is not taken. Escape
// given during an operation drops what waits, at once (the operation's
// exchanges let input reach the hold as it is given, EventPump). notice()
// says so each time, naming the control, and says that input waits for as
// long as something the user gave during an operation waits.
//
// A message box that opens during an operation, or while input given during
// one waits, opens once the user pauses and is answered only on purpose
// (BoxGuard): typing given to it
// comes back here, to the window, and waits with the rest. A close of the
// window asked meanwhile is settled before what the user gives after it
// (PendingClose).
//
// Windows of their own - a box or dialog, a device test, a search - are
// modal: their input is theirs and, but for a guarded box's, never kept.
// While a modal window stands, nothing is given back to the window it
// blocks: the rest waits until it has gone. A press whose release the modal
// window took is given back with a release of its own, so that it is a
// whole click.
//
// What is kept costs a small record an event; the pointer's moves in a row
// fold into their last, so it grows with the user's presses, releases, keys
// and wheel turns (each turn one record), not with the time the operation
// takes. Each press keeps a view of the window, a record for each of its
// widgets (a thousand or so, about a millisecond to take, with a few editors
// kept), shared with the press before while the window shows the same: the
// views grow with the window's changes, not with the keys. Not kept, and so
// not held: an input method's committed text, drag and drop between windows,
// and touch, which this program's window does not take. GUI thread only.
class InputHold : public QObject
{
    Q_OBJECT

public:
    enum class Notice {
        None,
        InputWaits,
        ControlChanged,
        ControlCouldNotTake,
        FocusMoved,
        InputNotTaken,
        InputDiscarded
    };
    Q_ENUM(Notice)

    static InputHold *instance();

    // The window whose input waits; its pop-ups go with it.
    void setWindow(QWindow *window);
    // How the window tells what an input event acts on (not owned).
    void setJudge(const InputJudge *judge);
    void operationStarted();
    void operationEnded();
    bool operationRuns() const;
    // A box or dialog opens; a message box that opens during an operation,
    // or while input given during one waits, is guarded: it waits for the
    // user to pause, true, and boxReady() ends its first moment.
    bool boxOpened(bool message);
    void boxClosed();
    void closeAsked();
    void closeSettled(bool closed);
    // Input given before the close was asked still waits to be given back.
    bool holdsInputBeforeClose() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The control is named where the notice is about one.
    void notice(InputHold::Notice notice, const QString &control);
    void boxReady();

private:
    explicit InputHold(QObject *parent);
    bool isHeldWindow(QObject *watched) const;
    static bool isUserInput(const QEvent *event);
    static bool isEscape(const QEvent *event);
    bool holdsAll() const;
    qint64 notePress(const QEvent *event, bool inWindow);
    bool dropsSequenceOn(const QEvent *event, qint64 pause);
    void noteDelivered(QWindow *window, const QEvent *event);
    void hold(QWindow *window, const QEvent *event);
    bool holdsPress() const;
    void updateWaitNotice();
    void dropSequence(const InputJudge::Verdict &verdict);
    void discard();
    void giveBackNext();
    void completeClick(const HeldEvent &press);
    void giveBack(QWindow *window, QEvent *event);

    QPointer<QWindow> m_window;
    HeldInputJudge m_judging;
    UserPace m_pace;
    BoxGuard m_boxGuard;
    PendingClose m_close;
    std::deque<HeldEvent> m_held;
    // The events being given back pass the filter.
    const QEvent *m_givingBack = nullptr;
    QTimer m_giveBackTimer;
    int m_operations = 0;
    // Operations started so far.
    quint64 m_started = 0;
    int m_boxes = 0;
    // The user is told that input waits.
    bool m_waitNoticed = false;
    // The user's last press went to the window, not to a box.
    bool m_lastPressInWindow = false;
    // A sequence lost its start: what the user goes on giving goes too.
    bool m_dropping = false;
    UserPace::Moment m_dropped;
    UserPace::Moment m_operationEnd;
    // The button that the last press or release to reach the window in
    // this pass of the event loop met, and so the control of an operation
    // it starts.
    QPointer<QObject> m_lastButton;
    QPointer<QObject> m_operationControl;
};

#endif // INPUTHOLD_H
