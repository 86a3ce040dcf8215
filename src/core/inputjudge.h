#ifndef INPUTJUDGE_H
#define INPUTJUDGE_H

#include <QList>
#include <QString>

#include <memory>

class QEvent;
class QObject;
class QWindow;

// Tells the hold of the window's input (InputHold) what an input event acts
// on, for the window whose widgets only the widget library knows: a press
// the control under the pointer, a wheel turn the control there that a
// wheel steps, a key the control that has the window's focus. A view is
// what the window showed as an input was given: each control, whether it
// was shown and enabled, what it showed, and which one had the focus. The
// input, given back later, still acts on what the user saw when the control
// it then meets stood in the view as it stands now, and could have taken
// the input then and now.
class InputJudge
{
public:
    class View
    {
    public:
        virtual ~View();
    };

    struct Verdict
    {
        enum Kind {
            Stands,
            // The control shows something else than it did.
            Changed,
            // The control was greyed or hidden, or holds nothing the input
            // would act on.
            CouldNotTake,
            // The focus is no longer where the user was typing.
            FocusMoved
        };
        Kind kind = Stands;
        // The name of the control the verdict is about, as the user saw it
        // (its label, title or text); empty where none can be told.
        QString control;

        bool stands() const { return kind == Stands; }
    };

    virtual ~InputJudge();

    // What the window shows now, for the event given to it now; without an
    // event, what it shows wherever the pointer may be (the controls whose
    // look depends on the pointer's place are left out).
    virtual std::shared_ptr<const View> viewOf(QWindow *window, const QEvent *event) const = 0;
    virtual bool sameView(const View &one, const View &other) const = 0;
    // The control the event acts on, given to the window now; none where
    // nothing there takes such input.
    virtual QObject *controlOf(QWindow *window, const QEvent *event) const = 0;
    // The control that had the focus in the view.
    virtual const QObject *focusOf(const View &view) const = 0;
    // The view showed the control.
    virtual bool showed(const View &view, const QObject *control) const = 0;

    // How the event, given now, meets its control against the view; without
    // a view, whether the control can take it now. A click that puts the
    // focus into a text field, and a key that moves within its text, take
    // the field whatever its text became.
    virtual Verdict judge(const View *view, QWindow *window, QObject *control, const QEvent *event) const = 0;
    // The key changes the text of the field it is given to.
    virtual bool edits(const QObject *control, const QEvent *event) const = 0;
    // The first key of an entry into a text field: it acts on the text as
    // the views showed it, or replaces all of it (the text selected whole,
    // or the field empty as the user saw it, whose text now is selected so
    // that the entry replaces it).
    virtual Verdict judgeEntry(const View &view, const View *operationView, QObject *control) const = 0;
    // A key moved the focus from one control to another: it went where it
    // would have gone in the window the view shows. A Tab that reaches a
    // control greyed or hidden then, or passes one that took the focus
    // then, did not.
    virtual Verdict judgeFocusMove(const View &view, const QObject *from, const QObject *to,
                                   const QEvent *key) const = 0;
    virtual void putFocusBack(QObject *control) const = 0;
    // The text fields of the page the control stands on - what a click on
    // it acts with - whose text is not the one the view showed.
    virtual QList<QObject *> fieldsChangedBeside(const View &view, const QObject *control) const = 0;

    // A click on the control starts what it stands for (a button).
    virtual bool starts(const QObject *control) const = 0;
    // The control's name as the window shows it now.
    virtual QString nameOf(const QObject *control) const = 0;
};

#endif // INPUTJUDGE_H
