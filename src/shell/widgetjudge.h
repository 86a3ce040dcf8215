#ifndef WIDGETJUDGE_H
#define WIDGETJUDGE_H

#include "core/inputjudge.h"

#include <QHash>
#include <QPoint>
#include <QVariant>

#include <optional>

class QLineEdit;
class QWidget;

// What an input event given to one of the program's windows acts on, as
// the user sees it (InputJudge): the control a press meets under the
// pointer, the first control out from the pointer that a wheel steps, the
// control that has the window's focus for a key; and what each control of
// the window shows - a button's text, a list's choice, a field's text, the
// item of a view or the tab under the pointer - whether it is shown and
// enabled, whether Tab stops at it, and whether it could take the event:
// for a wheel holding something to step. A control made since the view was
// taken (a page the user's own click made anew) counts as seen; a pop-up
// that opened since does not. A control behind another page (a device's
// editor not in front, a tab not chosen) is not hidden: the user's own
// click may have brought it to the front.
class WidgetJudge : public InputJudge
{
public:
    std::shared_ptr<const View> viewOf(QWindow *window, const QEvent *event) const override;
    bool sameView(const View &one, const View &other) const override;
    QObject *controlOf(QWindow *window, const QEvent *event) const override;
    const QObject *focusOf(const View &view) const override;
    bool showed(const View &view, const QObject *control) const override;
    Verdict judge(const View *view, QWindow *window, QObject *control, const QEvent *event) const override;
    bool edits(const QObject *control, const QEvent *event) const override;
    Verdict judgeEntry(const View &view, const View *operationView, QObject *control) const override;
    Verdict judgeFocusMove(const View &view, const QObject *from, const QObject *to,
                           const QEvent *key) const override;
    void putFocusBack(QObject *control) const override;
    QList<QObject *> fieldsChangedBeside(const View &view, const QObject *control) const override;
    bool starts(const QObject *control) const override;
    QString nameOf(const QObject *control) const override;

private:
    struct Look
    {
        bool enabled = false;
        bool hidden = false;
        // On the screen, its page in front.
        bool onScreen = false;
        bool tabStop = false;
        // Holding something a wheel would step.
        bool steps = false;
        // Shown then, with the place of the pointer: what lies under it
        // counts.
        bool pointed = false;
        QVariant looks;
        // A text field's text.
        QString text;

        bool operator==(const Look &other) const;
    };

    class Snapshot : public View
    {
    public:
        QHash<const QObject *, Look> looks;
        const QObject *focus = nullptr;
    };

    static QWidget *widgetOf(QWindow *window);
    static QWidget *receiverOf(QWindow *window);
    static QWidget *pressedControl(QWidget *top, const QPoint &global);
    static QWidget *wheelControl(QWidget *top, const QPoint &global);
    static QWidget *composedControl(QWidget *widget);
    static const QWidget *pageOf(const QWidget *control);
    static bool stepsOnWheel(const QWidget *widget, bool *canStep);
    static bool couldTake(const Look &look, const QEvent *event);
    static bool looksByPointer(const QWidget *control);
    static bool isHidden(const QWidget *widget);
    static bool isTabStop(const QWidget *widget);
    static QLineEdit *textEditOf(const QWidget *control);
    static bool takesWhateverText(const QWidget *control, const QEvent *event);
    static bool steps(const QWidget *control, const QEvent *key);
    static bool selectsWhole(const QWidget *control, const QLineEdit *edit);
    static void selectWhole(QWidget *control, QLineEdit *edit);
    static std::optional<Verdict> passedTabStop(const Snapshot &seen, const QWidget *from, const QWidget *to,
                                                bool forward);
    static Look lookOf(const QWidget *control, const std::optional<QPoint> &global);
    // Where the event points; none for a key, which acts where the
    // control stands (a view's current item, a tab bar's current tab).
    static std::optional<QPoint> pointOf(const QEvent *event);
    static QVariant looksOf(const QWidget *control, const std::optional<QPoint> &global);
    static Verdict verdict(Verdict::Kind kind, const QWidget *control, const Look *then = nullptr);
    static QString nameOf(const QWidget *control, const Look *then);
    static QString labelOf(const QWidget *control);
};

#endif // WIDGETJUDGE_H
