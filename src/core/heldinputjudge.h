#ifndef HELDINPUTJUDGE_H
#define HELDINPUTJUDGE_H

#include "core/heldevent.h"
#include "core/inputjudge.h"

#include <QList>
#include <QPointer>

#include <memory>

class QEvent;
class QObject;
class QWindow;

// Judges each event of the user's that InputHold kept as it is given back:
// the event acts on what the user saw when they gave it, or not at all.
// Each press, key and wheel turn keeps a view of the window as it was
// given (viewFor(); one that shows what the last one showed is shared),
// and the operation that ran then, a view as it started. The control the
// event meets now must have stood, in both views, as it stands now, and
// could have taken the event then and now (InputJudge tells, for the
// window's widgets); a click or a key that clicks, on the control of the
// operation that ran, counts as one on a greyed control. A button acts with
// the fields of its page: it takes a click only while they show what the
// user saw, or what the user's own entries made of it.
//
// A click or wheel turn meets the control that was under the pointer as it
// was given, or one the window did not show then that the user's own input
// showed since: a control shown elsewhere then that moved or grew under
// the pointer since, or one an operation put on screen meanwhile (a page
// it shows as it ends), did not take it.
//
// What the user's own input, given back since the last operation started,
// acted on is theirs: keys that follow a click into a list or a tree act
// on what the click made. A text field is judged by its text once an entry
// starts, at its first key: the entry lands whole where it acts on the
// text as the user saw it or replaces all of it; the rest of the entry
// follows its start. A key that leads what waits (nothing of the user's
// waited before it) must meet the focus the user saw. A key that moved the
// focus must have moved it where it would have gone in the window the user
// saw (after()); where not, the focus goes back.
//
// Right after an operation ended, until windowSeen(), the user has not
// seen what it changed: an entry they start then in a field (live()) is
// judged against the window as the operation started, as one given during
// it would be, and a click, wheel turn or key that meets a control the
// operation showed is not taken. GUI thread only.
class HeldInputJudge
{
public:
    void setJudge(const InputJudge *judge);
    // Nothing of what the window showed counts any more.
    void forget();
    // The button an event given to the window now meets, if any.
    QObject *buttonOf(QWindow *window, const QEvent *event) const;
    // The control a click or wheel turn given to the window now meets.
    QObject *pointedBy(QWindow *window, const QEvent *event) const;

    void operationStarted(QWindow *window);
    void operationEnded();
    // Input starts to wait: what operations showed before is no matter.
    void holdingStarts();
    // Before held input is given back, the window settled after the
    // operation that ended: what it put on screen is noted.
    void settle(QWindow *window);
    // The user pressed something long enough after the operation's end:
    // they have seen the window as it stands.
    void windowSeen();
    // An event the user gives the window now, while nothing waits.
    InputJudge::Verdict live(QWindow *window, const QEvent *event);
    std::shared_ptr<const InputJudge::View> operationView() const;
    std::shared_ptr<const InputJudge::View> viewFor(QWindow *window, const QEvent *event);

    // The control the held event meets now, given back.
    QObject *controlOf(const HeldEvent &held, const QEvent *event) const;
    InputJudge::Verdict before(const HeldEvent &held, const QEvent *event, QObject *control) const;
    // The event is given back to the control.
    void given(QObject *control, const QEvent *event);
    // A key given back moved the focus from the control as the user would
    // have seen it move.
    InputJudge::Verdict after(const HeldEvent &held, const QEvent *event, QObject *from) const;
    void putFocusBack(QObject *control) const;

private:
    static bool isPointerPress(const QEvent *event);
    static bool activatesButton(const QEvent *event);
    InputJudge::Verdict againstViews(const HeldEvent &held, const QEvent *event, QObject *control) const;
    InputJudge::Verdict keyBefore(const HeldEvent &held, const QEvent *event, QObject *control) const;
    InputJudge::Verdict pointerBefore(const HeldEvent &held, const QObject *control) const;
    InputJudge::Verdict fieldsBeside(const InputJudge::View &view, const QObject *control) const;

    // The window as an operation started, and as it stood once it had ended.
    struct Shown
    {
        std::shared_ptr<const InputJudge::View> before;
        std::shared_ptr<const InputJudge::View> after;
    };

    bool shownByOperation(const QObject *control) const;
    bool showedBy(const Shown &shown, const QObject *control) const;

    const InputJudge *m_judge = nullptr;
    std::shared_ptr<const InputJudge::View> m_operationView;
    // The window the user saw last before the running operation, and after
    // one has ended, until they have seen what it changed.
    std::shared_ptr<const InputJudge::View> m_seenBefore;
    std::shared_ptr<const InputJudge::View> m_unseenView;
    std::shared_ptr<const InputJudge::View> m_lastView;
    // The window the user saw before the operation that ended, until
    // settle().
    std::shared_ptr<const InputJudge::View> m_endedFrom;
    // The operations that ended while held input waited, and the last one.
    QList<Shown> m_operationsShown;
    Shown m_lastShown;
    // What the user's input given back or given right after the last
    // operation acted on, and the fields its entries typed into.
    QList<QPointer<QObject>> m_touched;
    QList<QPointer<QObject>> m_entries;
};

#endif // HELDINPUTJUDGE_H
