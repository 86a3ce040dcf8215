#ifndef WIDGETJUDGE_H
#define WIDGETJUDGE_H

#include "core/inputjudge.h"

#include <QHash>
#include <QPoint>
#include <QVariant>

#include <optional>

class QWidget;

// What an input event given to one of the program's windows acts on, as
// the user sees it (InputJudge): the control a press meets under the
// pointer, the first control out from the pointer that a wheel steps, the
// control that has the window's focus for a key; and what each control of
// the window shows - a button's text, a list's choice, a field's text, the
// item of a view or the tab under the pointer - and whether it could take
// the event: enabled, and for a wheel holding something to step. A control
// made since the view was taken (a page the user's own click made anew)
// counts as seen; a pop-up that opened since does not.
class WidgetJudge : public InputJudge
{
public:
    std::shared_ptr<const View> viewOf(QWindow *window, const QEvent *event) const override;
    QObject *controlOf(QWindow *window, const QEvent *event) const override;
    bool standsAsSeen(const View &view, QWindow *window, QObject *control, const QEvent *event) const override;
    bool starts(const QObject *control) const override;

private:
    struct Look
    {
        bool enabled = false;
        // Holding something a wheel would step.
        bool steps = false;
        // Shown then, with the place of the pointer: what lies under it
        // counts.
        bool pointed = false;
        QVariant looks;
    };

    class Snapshot : public View
    {
    public:
        QHash<const QObject *, Look> looks;
    };

    static QWidget *widgetOf(QWindow *window);
    static QWidget *receiverOf(QWindow *window);
    static QWidget *pressedControl(QWidget *top, const QPoint &global);
    static QWidget *wheelControl(QWidget *top, const QPoint &global);
    static QWidget *composedControl(QWidget *widget);
    static bool stepsOnWheel(const QWidget *widget, bool *canStep);
    static bool couldTake(const QWidget *control, const QEvent *event);
    static bool couldTake(const Look &look, const QEvent *event);
    static bool looksByPointer(const QWidget *control);
    static Look lookOf(const QWidget *control, const std::optional<QPoint> &global);
    // Where the event points; none for a key, which acts where the
    // control stands (a view's current item, a tab bar's current tab).
    static std::optional<QPoint> pointOf(const QEvent *event);
    static QVariant looksOf(const QWidget *control, const std::optional<QPoint> &global);
};

#endif // WIDGETJUDGE_H
