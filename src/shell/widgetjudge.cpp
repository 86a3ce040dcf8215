/*
 * Decides whether input given to a window earlier still means the same to the control that is to
 * take it. viewOf() records how the window's widgets look and where the focus is. Later judge()
 * sets that record against the live widgets, judgeEntry() does so for text about to be typed, and
 * judgeFocusMove() for a move of the focus. controlOf() finds the control an event is meant for,
 * and composedControl() reduces inner parts to the control the user knows, so that these steps
 * speak of the same widget. A default Verdict is the result when nothing speaks against the input.
 */
#include "shell/widgetjudge.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBox>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Follows the focus proxies to the last one: a widget with a proxy hands the focus on, so the
// policy at the end of the chain is the one that counts for Tab.
QWidget *focusTarget(const QWidget *widget)
{
    const QWidget *target = widget;
    while (target->focusProxy())
        target = target->focusProxy();
    return const_cast<QWidget *>(target);
}

// A page shown in turn with others: one of a stacked widget or a tool box,
// or one put where no layout holds it (a page waiting beside the stack, a
// scroll area's contents).
bool isPage(const QWidget *widget)
{
    // The parent is used untested, so the widget must not be a window. pageOf() and isHidden()
    // stop at a window before they ask.
    const QWidget *parent = widget->parentWidget();
    return qobject_cast<const QStackedWidget *>(parent) || qobject_cast<const QToolBox *>(parent)
            || !parent->layout();
}

// Makes a caption fit for a message: "&Save as..." becomes "Save as" and "Name:" becomes "Name". A
// caption of dots alone, as on a "..." button, becomes empty, which sends nameOf() on to its next
// source.
QString plainText(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0x2026)) || text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

// sameView() relies on this for whole snapshots, while judge() compares only looks after tests of
// its own. A field added to Look but not here would go unnoticed by sameView().
bool WidgetJudge::Look::operator==(const Look &other) const
{
    return enabled == other.enabled && hidden == other.hidden && onScreen == other.onScreen
            && tabStop == other.tabStop && steps == other.steps
            && pointed == other.pointed && looks == other.looks && text == other.text;
}

std::shared_ptr<const InputJudge::View> WidgetJudge::viewOf(QWindow *window, const QEvent *event) const
{
    // Without a widget for the window the snapshot is returned empty, not null, so judge() finds
    // no record in it and goes by the live state.
    auto snapshot = std::make_shared<Snapshot>();
    QWidget *top = widgetOf(window);
    if (!top)
        return snapshot;
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    // findChildren() does not return the widget it is called on.
    widgets.prepend(top);
    const std::optional<QPoint> global = event ? pointOf(event) : std::nullopt;
    for (const QWidget *widget : std::as_const(widgets)) {
        // Without an event there is no pointer position, so the widgets that look different by
        // pointer are left out; otherwise a mere scroll would make two such views differ in
        // sameView(). A widget that is not visible is recorded without the position, and
        // Look::pointed tells so.
        if (event || !looksByPointer(widget))
            snapshot->looks.insert(widget, lookOf(widget, widget->isVisible() ? global : std::nullopt));
    }
    if (top->focusWidget())
        snapshot->focus = composedControl(top->focusWidget());
    return snapshot;
}

bool WidgetJudge::sameView(const View &one, const View &other) const
{
    // The cast is unchecked: both views must come from viewOf() of this class.
    const auto &a = static_cast<const Snapshot &>(one);
    const auto &b = static_cast<const Snapshot &>(other);
    return a.focus == b.focus && a.looks == b.looks;
}

bool WidgetJudge::showed(const View &view, const QObject *control) const
{
    const auto &seen = static_cast<const Snapshot &>(view).looks;
    const auto then = seen.constFind(control);
    // A control without a record counts as not shown. Views taken without an event have no record
    // of scroll areas, tab bars and menus.
    return then != seen.cend() && then->onScreen;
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
        // A key carries no position and goes to the focus. Without a focus widget the result is
        // null, for which judge() gives CouldNotTake.
        return top->focusWidget() ? composedControl(top->focusWidget()) : nullptr;
    default:
        return nullptr;
    }
}

const QObject *WidgetJudge::focusOf(const View &view) const
{
    return static_cast<const Snapshot &>(view).focus;
}

// Asks first whether the control could take the event, when it was given and now, and only then
// whether it still looks the same. A button seen as "Start" that now reads "Stop" has different
// looks, so a press on it gives Changed, and the verdict names it "Start", as the user saw it.
WidgetJudge::Verdict WidgetJudge::judge(const View *view, QWindow *window, QObject *control,
                                        const QEvent *event) const
{
    auto *widget = qobject_cast<QWidget *>(control);
    if (!widget)
        return { Verdict::CouldNotTake };
    // With no view there is nothing to compare, and the present state decides alone.
    if (!view)
        return couldTake(lookOf(widget, std::nullopt), event) ? Verdict() : verdict(Verdict::CouldNotTake, widget);
    const auto &seen = static_cast<const Snapshot *>(view)->looks;
    const auto then = seen.constFind(widget);
    // No record: the control was made since, or was left out of the view. It passes if it stands
    // in the window the event was given to and could take the event now.
    if (then == seen.cend()) {
        const bool made = widget->window() == widgetOf(window) && couldTake(lookOf(widget, std::nullopt), event);
        return made ? Verdict() : verdict(Verdict::CouldNotTake, widget);
    }
    // Compares like with like: the position is used only if the record was made with it. Otherwise
    // a list's current item would be set against the item under the pointer.
    const Look now = lookOf(widget, then->pointed ? pointOf(event) : std::nullopt);
    if (then->hidden || !couldTake(*then, event) || !couldTake(now, event))
        return verdict(Verdict::CouldNotTake, widget, &*then);
    // A field that takes typing may hold another text by now and still pass here; its text is
    // looked at in judgeEntry().
    if (takesWhateverText(widget, event) || now.looks == then->looks)
        return {};
    return verdict(Verdict::Changed, widget, &*then);
}

// Tells whether a key press would change the text of a field that takes typing, as opposed to
// moving in it or selecting.
bool WidgetJudge::edits(const QObject *control, const QEvent *event) const
{
    auto *widget = qobject_cast<const QWidget *>(control);
    if (!widget || event->type() != QEvent::KeyPress || !textEditOf(widget))
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // These are tested before the plain characters, because a shortcut such as Ctrl+V carries a
    // modifier that the last test turns down.
    for (const QKeySequence::StandardKey edit : { QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                                                  QKeySequence::Redo, QKeySequence::DeleteEndOfWord,
                                                  QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
                                                  QKeySequence::DeleteCompleteLine }) {
        if (key->matches(edit))
            return true;
    }
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return true;
    const QString text = key->text();
    // Shift is allowed, as it makes capitals. Arrow keys bring no text, and Enter and Tab bring
    // control characters that are not printable, so none of them counts as an edit.
    return !text.isEmpty() && text.at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// A whole text typed over what the field holds does not depend on it; nor
// does a text typed into a field that showed none, which is made to
// replace what the field holds now.
WidgetJudge::Verdict WidgetJudge::judgeEntry(const View &view, const View *operationView, QObject *control) const
{
    auto *widget = qobject_cast<QWidget *>(control);
    QLineEdit *edit = widget ? textEditOf(widget) : nullptr;
    if (!edit || selectsWhole(widget, edit))
        return {};
    // Both start true and can only fall, so a field that neither view has a record of passes as
    // seen. With "" in the first view and "12" in the operation's view, a field now holding "12"
    // fails both tests and gives Changed. With "" in both it fails only the first, and the entry
    // replaces the "12".
    bool asSeen = true;
    bool emptyAsSeen = true;
    for (const View *seenView : { &view, operationView }) {
        if (!seenView)
            continue;
        const auto &seen = static_cast<const Snapshot *>(seenView)->looks;
        const auto then = seen.constFind(widget);
        if (then == seen.cend())
            continue;
        asSeen = asSeen && then->text == edit->text();
        emptyAsSeen = emptyAsSeen && then->text.isEmpty();
    }
    if (asSeen)
        return {};
    if (!emptyAsSeen)
        return verdict(Verdict::Changed, widget);
    // Changes the live field although the method only judges: the key that follows then overwrites
    // the text instead of being inserted into it.
    selectWhole(widget, edit);
    return {};
}

WidgetJudge::Verdict WidgetJudge::judgeFocusMove(const View &view, const QObject *from, const QObject *to,
                                                 const QEvent *key) const
{
    const auto *target = qobject_cast<const QWidget *>(to);
    const auto *origin = qobject_cast<const QWidget *>(from);
    if (!target)
        return {};
    const auto &seen = static_cast<const Snapshot &>(view);
    const auto then = seen.looks.constFind(target);
    // The user cannot have aimed at a target that was hidden or disabled in the view. A target
    // without a record is not turned down here.
    if (then != seen.looks.cend() && (then->hidden || !then->enabled))
        return verdict(Verdict::CouldNotTake, target, &*then);
    if (!origin || key->type() != QEvent::KeyPress)
        return {};
    const auto *press = static_cast<const QKeyEvent *>(key);
    // Shift+Tab may arrive as Backtab or as Tab with the Shift modifier; both go backward.
    const bool backward = press->key() == Qt::Key_Backtab
            || (press->key() == Qt::Key_Tab && press->modifiers().testFlag(Qt::ShiftModifier));
    if (press->key() != Qt::Key_Tab && press->key() != Qt::Key_Backtab)
        return {};
    return passedTabStop(seen, origin, target, !backward).value_or(Verdict());
}

void WidgetJudge::putFocusBack(QObject *control) const
{
    // The reason matters: given the focus by Tab, a line edit selects its text, and selectsWhole()
    // would then let the next entry pass unjudged.
    if (auto *widget = qobject_cast<QWidget *>(control))
        widget->setFocus(Qt::OtherFocusReason);
}

QList<QObject *> WidgetJudge::fieldsChangedBeside(const View &view, const QObject *control) const
{
    auto *widget = qobject_cast<const QWidget *>(control);
    if (!widget)
        return {};
    const auto &seen = static_cast<const Snapshot &>(view).looks;
    QList<QObject *> changed;
    const QList<QWidget *> widgets = pageOf(widget)->findChildren<QWidget *>();
    for (QWidget *field : widgets) {
        // A spin box and its inner line both lead to the same text; taking only widgets that stand
        // for themselves lists such a field once, as the spin box.
        const QLineEdit *edit = composedControl(field) == field ? textEditOf(field) : nullptr;
        const auto then = edit ? seen.constFind(field) : seen.cend();
        // Fields without a record are passed over, as no earlier text is known. The control itself
        // is also listed if it is a field whose text changed.
        if (then != seen.cend() && then->text != edit->text())
            changed.append(field);
    }
    return changed;
}

bool WidgetJudge::starts(const QObject *control) const
{
    // Check boxes and radio buttons are QAbstractButtons too and count here.
    return qobject_cast<const QAbstractButton *>(control) != nullptr;
}

QWidget *WidgetJudge::widgetOf(QWindow *window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        // The handle exists only once the native window was created, so a top-level widget that
        // was never shown is normally not found by its window.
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
    // childAt() gives null where no child lies under the point, and the window or pop-up itself is
    // taken.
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
        // canStep is not looked at here. The control is returned even if it is false, and
        // couldTake() turns the wheel down by the same value kept in Look::steps.
        if (stepsOnWheel(widget, &canStep))
            return widget;
    }
    return nullptr;
}

// The inner parts of a composed control - a spin box's or a list's line,
// a view's viewport - stand for the control.
QWidget *WidgetJudge::composedControl(QWidget *widget)
{
    // Climbs only while the parent is a composed control. From a spin box's line it goes to the
    // spin box and ends there if that stands in a plain form. From a list's viewport it goes to
    // the list and stops.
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

// The return value says whether the widget is of a kind that takes the wheel; *canStep says
// whether it has anything to step. A list box without entries gives true with *canStep false.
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
        // *canStep is left as it was, so the caller's starting value stands.
        return false;
    }
    return true;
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

// The page the control stands on, or its window.
const QWidget *WidgetJudge::pageOf(const QWidget *control)
{
    // Starts at the parent, so a control that is a page itself gets the page or window around it.
    for (const QWidget *part = control->parentWidget(); part && !part->isWindow(); part = part->parentWidget()) {
        if (isPage(part))
            return part;
    }
    return control->window();
}

// Hidden by itself or by a part of the page it stands on, not as a page
// behind another.
bool WidgetJudge::isHidden(const QWidget *widget)
{
    // A button in a group box that was hidden counts as hidden, since the group box is part of the
    // page. A button on the second page of a stack does not, although the stack hides that page:
    // the climb ends at the page. A page asked about directly does count when it is hidden.
    for (const QWidget *part = widget; part && !part->isWindow(); part = part->parentWidget()) {
        const bool page = isPage(part);
        if (part->isHidden() && (part == widget || !page))
            return true;
        if (page)
            return false;
    }
    return false;
}

// As the window's Tab goes: shown, enabled, and taking the focus by Tab.
bool WidgetJudge::isTabStop(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled()
            && (focusTarget(widget)->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The line the user types into, of a field that takes typing.
QLineEdit *WidgetJudge::textEditOf(const QWidget *control)
{
    // QAbstractSpinBox keeps its lineEdit() protected, so the line is looked up among its direct
    // children. The casts drop const only because selectWhole() needs to change the line.
    QLineEdit *edit = nullptr;
    if (auto *line = qobject_cast<const QLineEdit *>(control))
        edit = const_cast<QLineEdit *>(line);
    else if (auto *spin = qobject_cast<const QAbstractSpinBox *>(control); spin && !spin->isReadOnly())
        edit = spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    else if (auto *combo = qobject_cast<const QComboBox *>(control); combo && combo->isEditable())
        edit = combo->lineEdit();
    return edit && !edit->isReadOnly() ? edit : nullptr;
}

// A click into the text of a field only puts the focus there, and a key
// that moves within the text or selects it changes nothing: what the field
// holds is judged once an entry starts (judgeEntry()).
bool WidgetJudge::takesWhateverText(const QWidget *control, const QEvent *event)
{
    const QLineEdit *edit = textEditOf(control);
    if (!edit)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // The arrows of a spin box or a list lie outside its line, so a click on them is judged by
        // what the field showed.
        return mouse->button() == Qt::LeftButton && edit->rect().contains(edit->mapFromGlobal(global));
    }
    case QEvent::KeyPress:
        // Up on a spin box seen at 10 that now holds 12 would lead to 13 instead of 11, so
        // stepping keys do not pass here and judge() compares the looks.
        return !steps(control, event);
    default:
        return false;
    }
}

// The keys that step a spin box or a list from what it holds.
bool WidgetJudge::steps(const QWidget *control, const QEvent *key)
{
    // In a plain line edit the same keys step nothing, so they count as keys that take whatever
    // text there is.
    if (!qobject_cast<const QAbstractSpinBox *>(control) && !qobject_cast<const QComboBox *>(control))
        return false;
    switch (static_cast<const QKeyEvent *>(key)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// All the field's text is selected: a spin box selects its number without
// its prefix and suffix.
bool WidgetJudge::selectsWhole(const QWidget *control, const QLineEdit *edit)
{
    if (!edit->hasSelectedText())
        return false;
    // For a spin box showing "5 mm" with the suffix " mm", a selected "5" equals cleanText() and
    // counts as the whole, though the line holds more. The two classes are asked apart because
    // their common base has no cleanText().
    const QString selected = edit->selectedText().trimmed();
    if (auto *spin = qobject_cast<const QSpinBox *>(control))
        return selected == spin->cleanText();
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(control))
        return selected == spin->cleanText();
    return selected == edit->text().trimmed();
}

void WidgetJudge::selectWhole(QWidget *control, QLineEdit *edit)
{
    // The spin box's own selectAll() spares prefix and suffix, so the selection is one that
    // selectsWhole() recognises.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        spin->selectAll();
    else
        edit->selectAll();
}

// The Tab, in the window as the view shows it, would have stopped at a
// control on its way that took the focus then and does not now.
std::optional<WidgetJudge::Verdict> WidgetJudge::passedTabStop(const Snapshot &seen, const QWidget *from,
                                                                const QWidget *to, bool forward)
{
    // Walks the live focus chain between the two controls, both left out. With A, B and C in a row
    // and B disabled since the view, Tab now leads from A to C; the user expected B, so the
    // verdict is Changed and names B. The chain is a ring, and coming back to the start ends the
    // walk.
    for (const QWidget *widget = forward ? from->nextInFocusChain() : from->previousInFocusChain();
         widget && widget != from && widget != to;
         widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        // Inner parts of either control, and the containers around the target, are no stops on the
        // way between the two.
        if (from->isAncestorOf(widget) || widget->isAncestorOf(to) || to->isAncestorOf(widget))
            continue;
        const auto then = seen.looks.constFind(widget);
        if (then != seen.looks.cend() && then->tabStop && !isTabStop(widget))
            return verdict(Verdict::Changed, composedControl(const_cast<QWidget *>(widget)));
    }
    return std::nullopt;
}

// Used both for the record and for the live state in judge(), so that the two are always made by
// the same rules.
WidgetJudge::Look WidgetJudge::lookOf(const QWidget *control, const std::optional<QPoint> &global)
{
    Look look;
    look.enabled = control->isEnabled();
    look.hidden = isHidden(control);
    look.onScreen = control->isVisible();

    look.tabStop = isTabStop(control);
    stepsOnWheel(control, &look.steps);
    // Kept so that judge() later gives the position under the same condition.
    look.pointed = global.has_value();
    look.looks = looksOf(control, global);
    if (const QLineEdit *edit = textEditOf(control))
        look.text = edit->text();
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
    // Keys have no position, so what they meet is recorded by its current item or tab.
    default:
        return std::nullopt;
    }
}

// A field shown for reading only is the same field whatever it shows.
QVariant WidgetJudge::looksOf(const QWidget *control, const std::optional<QPoint> &global)
{
    // The order inside this list and the tab bar's is relied on by nameOf(), which takes the
    // button's text from the first place and the tab's title from the second.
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
        // Beside the tabs there is no tab under the pointer; tabAt() gives -1 and the title is
        // empty.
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
        // A persistent index follows its item when rows are inserted or removed. If a row comes in
        // above, the recorded index moves down with its item, and the item now under the pointer
        // is another one, so the looks differ.
        return QVariant::fromValue(QPersistentModelIndex(index));
    }
    // Comes after the item view, which is a scroll area too and would otherwise be recorded by its
    // scroll position instead of its item.
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(control))
        return QVariantList { area->verticalScrollBar()->value(), area->horizontalScrollBar()->value() };
    return {};
}

QString WidgetJudge::nameOf(const QObject *control) const
{
    auto *widget = qobject_cast<const QWidget *>(control);
    return widget ? nameOf(widget, nullptr) : QString();
}

WidgetJudge::Verdict WidgetJudge::verdict(Verdict::Kind kind, const QWidget *control, const Look *then)
{
    return { kind, nameOf(control, then) };
}

// A button by its text and a tab by its title as the user saw them; a
// field by its label, the title of the group it stands in, or its tip; an
// item by its text.
QString WidgetJudge::nameOf(const QWidget *control, const Look *then)
{
    QString name;
    // Only looks kept as a list give entries here; a single value gives an empty list, and the
    // live text is used.
    const QVariantList seen = then ? then->looks.toList() : QVariantList();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        name = seen.isEmpty() ? button->text() : seen.constFirst().toString();
    else if (auto *tabs = qobject_cast<const QTabBar *>(control))
        name = seen.size() > 1 ? seen.at(1).toString() : tabs->tabText(tabs->currentIndex());
    else if (auto *view = qobject_cast<const QAbstractItemView *>(control))
        name = view->currentIndex().data().toString();
    // Tested after plainText(), so that a button reading "..." is named by its label or tip
    // instead.
    if (plainText(name).isEmpty())
        name = labelOf(control);
    if (plainText(name).isEmpty())
        name = control->toolTip();
    return plainText(name);
}

// The label whose buddy the field is, the label before it in its row, or
// the title of the group it stands in.
QString WidgetJudge::labelOf(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return {};
    // A buddy is searched first, as it is tied to the field wherever in the parent it stands.
    const QList<QLabel *> labels = parent->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->buddy() == control)
            return label->text();
    }
    if (auto *grid = qobject_cast<const QGridLayout *>(parent->layout())) {
        const int at = grid->indexOf(control);
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        if (at >= 0)
            grid->getItemPosition(at, &row, &column, &rows, &columns);
        // A field at row 2, column 1 is named by the label at row 2, column 0. Nothing is taken if
        // the field is not in the grid, stands in the first column, or has something other than a
        // label before it.
        if (QLayoutItem *before = at >= 0 && column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr) {
            if (auto *label = qobject_cast<const QLabel *>(before->widget()))
                return label->text();
        }
    }
    // The nearest group box wins, even if its title is empty; nameOf() then goes on to the tip.
    for (const QWidget *group = parent; group; group = group->parentWidget()) {
        if (auto *box = qobject_cast<const QGroupBox *>(group))
            return box->title();
    }
    return {};
}
