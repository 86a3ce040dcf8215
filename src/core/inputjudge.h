#ifndef INPUTJUDGE_H
#define INPUTJUDGE_H

#include <memory>

class QEvent;
class QObject;
class QWindow;

// Tells the hold of the window's input (InputHold) what an input event acts
// on, for the window whose widgets only the widget library knows: a press
// the control under the pointer, a wheel turn the control there that a
// wheel steps, a key the control that has the window's focus. A view is
// what the window showed as an input was given; the input, given back
// later, still acts on what the user saw when the control it then meets
// stood in the view as it stands now, and could have taken the input then.
class InputJudge
{
public:
    class View
    {
    public:
        virtual ~View();
    };

    virtual ~InputJudge();

    // What the window shows now, for the event given to it now; without an
    // event, what it shows wherever the pointer may be (the controls whose
    // look depends on the pointer's place are left out).
    virtual std::shared_ptr<const View> viewOf(QWindow *window, const QEvent *event) const = 0;
    // The control the event acts on, given to the window now; none where
    // nothing there takes such input.
    virtual QObject *controlOf(QWindow *window, const QEvent *event) const = 0;
    virtual bool standsAsSeen(const View &view, QWindow *window, QObject *control, const QEvent *event) const = 0;
    // A click on the control starts what it stands for (a button).
    virtual bool starts(const QObject *control) const = 0;
};

#endif // INPUTJUDGE_H
