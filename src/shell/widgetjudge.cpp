#include "shell/widgetjudge.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWindow>

std::shared_ptr<const InputJudge::View> WidgetJudge::viewOf(QWindow *window, const QEvent *event) const
{
    auto snapshot = std::make_shared<Snapshot>();
    QWidget *top = widgetOf(window);
    if (!top)
        return snapshot;
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    const std::optional<QPoint> global = event ? pointOf(event) : std::nullopt;
    for (const QWidget *widget : std::as_const(widgets)) {
        if (event || !looksByPointer(widget))
            snapshot->looks.insert(widget, lookOf(widget, widget->isVisible() ? global : std::nullopt));
    }
    return snapshot;
}

QObject *WidgetJudge::controlOf(QWindow *window, const QEvent *event) const
{
    QWidget *top = receiverOf(window);
    if (!top)
        return nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return pressedControl(top, static_cast<const QMouseEvent *>(event)->globalPosition().toPoint());
    case QEvent::Wheel:
        return wheelControl(top, static_cast<const QWheelEvent *>(event)->globalPosition().toPoint());
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return top->focusWidget() ? composedControl(top->focusWidget()) : nullptr;
    default:
        return nullptr;
    }
}

bool WidgetJudge::standsAsSeen(const View &view, QWindow *window, QObject *control, const QEvent *event) const
{
    const auto &seen = static_cast<const Snapshot &>(view).looks;
    auto *widget = qobject_cast<QWidget *>(control);
    if (!widget)
        return false;
    const auto then = seen.constFind(widget);
    if (then == seen.cend())
        return widget->window() == widgetOf(window) && couldTake(widget, event);
    const Look now = lookOf(widget, then->pointed ? pointOf(event) : std::nullopt);
    return couldTake(*then, event) && couldTake(now, event) && now.looks == then->looks;
}

bool WidgetJudge::starts(const QObject *control) const
{
    return qobject_cast<const QAbstractButton *>(control) != nullptr;
}

QWidget *WidgetJudge::widgetOf(QWindow *window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// A pop-up that stands takes what is given to the windows beneath it.
QWidget *WidgetJudge::receiverOf(QWindow *window)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return widgetOf(window);
}

QWidget *WidgetJudge::pressedControl(QWidget *top, const QPoint &global)
{
    QWidget *under = top->childAt(top->mapFromGlobal(global));
    return composedControl(under ? under : top);
}

// The first control out from the pointer that a wheel steps takes the
// turn, even one with nothing to step, which does nothing with it.
QWidget *WidgetJudge::wheelControl(QWidget *top, const QPoint &global)
{
    QWidget *under = top->childAt(top->mapFromGlobal(global));
    for (QWidget *widget = under ? under : top; widget; widget = widget->parentWidget()) {
        bool canStep = false;
        if (stepsOnWheel(widget, &canStep))
            return widget;
    }
    return nullptr;
}

// The inner parts of a composed control - a spin box's or a list's line,
// a view's viewport - stand for the control.
QWidget *WidgetJudge::composedControl(QWidget *widget)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent)) {
            widget = parent;
            continue;
        }
        auto *view = qobject_cast<QAbstractItemView *>(parent);
        if (view && view->viewport() == widget)
            widget = parent;
        break;
    }
    return widget;
}

bool WidgetJudge::stepsOnWheel(const QWidget *widget, bool *canStep)
{
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        *canStep = combo->count() > 0;
    } else if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget)) {
        *canStep = !spin->isReadOnly();
    } else if (auto *slider = qobject_cast<const QAbstractSlider *>(widget)) {
        *canStep = slider->maximum() > slider->minimum();
    } else if (auto *tabs = qobject_cast<const QTabBar *>(widget)) {
        *canStep = tabs->count() > 1;
    } else if (auto *area = qobject_cast<const QAbstractScrollArea *>(widget)) {
        *canStep = area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
    } else {
        return false;
    }
    return true;
}

bool WidgetJudge::couldTake(const QWidget *control, const QEvent *event)
{
    return couldTake(lookOf(control, std::nullopt), event);
}

bool WidgetJudge::couldTake(const Look &look, const QEvent *event)
{
    return look.enabled && (event->type() != QEvent::Wheel || look.steps);
}

// Where the pointer is decides what a view, a tab bar or a menu shows to
// a click, and a scroll area's look is where it stands scrolled.
bool WidgetJudge::looksByPointer(const QWidget *control)
{
    return qobject_cast<const QAbstractScrollArea *>(control) || qobject_cast<const QTabBar *>(control)
            || qobject_cast<const QMenu *>(control);
}

WidgetJudge::Look WidgetJudge::lookOf(const QWidget *control, const std::optional<QPoint> &global)
{
    Look look;
    look.enabled = control->isEnabled();
    stepsOnWheel(control, &look.steps);
    look.pointed = global.has_value();
    look.looks = looksOf(control, global);
    return look;
}

std::optional<QPoint> WidgetJudge::pointOf(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<const QMouseEvent *>(event)->globalPosition().toPoint();
    case QEvent::Wheel:
        return static_cast<const QWheelEvent *>(event)->globalPosition().toPoint();
    default:
        return std::nullopt;
    }
}

// A field shown for reading only is the same field whatever it shows.
QVariant WidgetJudge::looksOf(const QWidget *control, const std::optional<QPoint> &global)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return QVariantList { button->text(), button->isChecked() };
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return QVariantList { combo->count(), combo->currentIndex(), combo->currentText() };
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(control))
        return spin->isReadOnly() ? QVariant() : spin->text();
    if (auto *line = qobject_cast<const QLineEdit *>(control))
        return line->isReadOnly() ? QVariant() : line->text();
    if (auto *slider = qobject_cast<const QAbstractSlider *>(control))
        return slider->value();
    if (auto *tabs = qobject_cast<const QTabBar *>(control)) {
        const int tab = global ? tabs->tabAt(tabs->mapFromGlobal(*global)) : tabs->currentIndex();
        return QVariantList { tabs->currentIndex(), tabs->tabText(tab) };
    }
    if (auto *menu = qobject_cast<const QMenu *>(control)) {
        const QAction *action = global ? menu->actionAt(menu->mapFromGlobal(*global)) : menu->activeAction();
        return action ? action->text() : QString();
    }
    if (auto *view = qobject_cast<const QAbstractItemView *>(control)) {
        const QModelIndex index = global ? view->indexAt(view->viewport()->mapFromGlobal(*global))
                                         : view->currentIndex();
        return QVariant::fromValue(QPersistentModelIndex(index));
    }
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(control))
        return QVariantList { area->verticalScrollBar()->value(), area->horizontalScrollBar()->value() };
    return {};
}
