#include "core/heldinputjudge.h"

#include "core/userpace.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

bool contains(const QList<QPointer<QObject>> &list, const QObject *object)
{
    return object && std::find(list.cbegin(), list.cend(), object) != list.cend();
}

void add(QList<QPointer<QObject>> &list, QObject *object)
{
    if (object && !contains(list, object))
        list.append(object);
}

} // namespace

void HeldInputJudge::setJudge(const InputJudge *judge)
{
    m_judge = judge;
}

void HeldInputJudge::forget()
{
    const InputJudge *judge = m_judge;
    *this = HeldInputJudge();
    m_judge = judge;
}

QObject *HeldInputJudge::buttonOf(QWindow *window, const QEvent *event) const
{
    if (!m_judge)
        return nullptr;
    QObject *control = m_judge->controlOf(window, event);
    return m_judge->starts(control) ? control : nullptr;
}

QObject *HeldInputJudge::pointedBy(QWindow *window, const QEvent *event) const
{
    return m_judge && isPointerPress(event) ? m_judge->controlOf(window, event) : nullptr;
}

// What the user's input given back acted on before is no longer theirs
// alone: the operation may change it.
// An operation that starts before the user has seen what the one before
// changed leaves it unseen: the window the user saw is the one before both.
void HeldInputJudge::operationStarted(QWindow *window)
{
    settle(window);
    if (m_judge && window)
        m_operationView = m_judge->viewOf(window, nullptr);
    m_seenBefore = m_unseenView ? m_unseenView : m_operationView;
    m_unseenView.reset();
    m_touched.clear();
    m_entries.clear();
}

void HeldInputJudge::operationEnded()
{
    m_unseenView = m_seenBefore;
    m_endedFrom = m_seenBefore;
    m_operationView.reset();
    m_seenBefore.reset();
}

void HeldInputJudge::holdingStarts()
{
    m_endedFrom.reset();
    m_operationsShown.clear();
}

void HeldInputJudge::settle(QWindow *window)
{
    if (m_judge && window && m_endedFrom) {
        m_lastShown = { m_endedFrom, m_judge->viewOf(window, nullptr) };
        m_operationsShown.append(m_lastShown);
    }
    m_endedFrom.reset();
}

void HeldInputJudge::windowSeen()
{
    m_unseenView.reset();
}

// A press given right after the operation, before the user could see what
// it changed, is judged as one given during it: against the window as the
// operation started - a control it showed, enabled or changed did not take
// it, and an entry into a field it filled is judged at its first key -
// but for what the user's own input showed or acted on since.
InputJudge::Verdict HeldInputJudge::live(QWindow *window, const QEvent *event)
{
    if (!m_judge || !m_unseenView || !UserPace::isPress(event))
        return {};
    settle(window);
    QObject *control = m_judge->controlOf(window, event);
    if (!control)
        return {};
    if (showedBy(m_lastShown, control))
        return { InputJudge::Verdict::Changed, m_judge->nameOf(control) };
    if (!m_judge->showed(*m_unseenView, control))
        return {};
    InputJudge::Verdict verdict;
    if (m_judge->edits(control, event)) {
        if (!contains(m_entries, control))
            verdict = m_judge->judgeEntry(*m_unseenView, nullptr, control);
    } else if (!contains(m_touched, control)) {
        verdict = m_judge->judge(m_unseenView.get(), window, control, event);
    }
    if (verdict.stands() && (isPointerPress(event) || activatesButton(event)))
        verdict = fieldsBeside(*m_unseenView, control);
    if (verdict.stands())
        given(control, event);
    return verdict;
}

std::shared_ptr<const InputJudge::View> HeldInputJudge::operationView() const
{
    return m_operationView;
}

std::shared_ptr<const InputJudge::View> HeldInputJudge::viewFor(QWindow *window, const QEvent *event)
{
    if (!m_judge)
        return nullptr;
    std::shared_ptr<const InputJudge::View> view = m_judge->viewOf(window, event);
    if (m_lastView && m_judge->sameView(*view, *m_lastView))
        return m_lastView;
    m_lastView = view;
    return view;
}

QObject *HeldInputJudge::controlOf(const HeldEvent &held, const QEvent *event) const
{
    return m_judge && held.view ? m_judge->controlOf(held.window(), event) : nullptr;
}

// Only what acts on a control is judged: presses, wheel turns and keys.
InputJudge::Verdict HeldInputJudge::before(const HeldEvent &held, const QEvent *event, QObject *control) const
{
    if (!m_judge || !held.view || (!isPointerPress(event) && event->type() != QEvent::KeyPress))
        return {};
    const bool click = isPointerPress(event) || activatesButton(event);
    if (click && control && control == held.operationControl)
        return { InputJudge::Verdict::CouldNotTake, m_judge->nameOf(control) };
    InputJudge::Verdict verdict;
    if (event->type() == QEvent::KeyPress) {
        verdict = keyBefore(held, event, control);
    } else {
        verdict = pointerBefore(held, control);
        if (verdict.stands())
            verdict = againstViews(held, event, control);
    }
    for (const InputJudge::View *seen : { held.view.get(), held.operationView.get() }) {
        if (verdict.stands() && click && seen)
            verdict = fieldsBeside(*seen, control);
    }
    return verdict;
}

void HeldInputJudge::given(QObject *control, const QEvent *event)
{
    add(m_touched, control);
    if (m_judge && m_judge->edits(control, event))
        add(m_entries, control);
}

// A key that clicks a button is judged before it is given.
InputJudge::Verdict HeldInputJudge::after(const HeldEvent &held, const QEvent *event, QObject *from) const
{
    if (!m_judge || !held.view || event->type() != QEvent::KeyPress || activatesButton(event) || !held.window())
        return {};
    const QObject *to = m_judge->controlOf(held.window(), event);
    if (!to || to == from)
        return {};
    InputJudge::Verdict verdict = m_judge->judgeFocusMove(*held.view, from, to, event);
    if (verdict.stands() && held.operationView)
        verdict = m_judge->judgeFocusMove(*held.operationView, from, to, event);
    return verdict;
}

void HeldInputJudge::putFocusBack(QObject *control) const
{
    if (m_judge)
        m_judge->putFocusBack(control);
}

bool HeldInputJudge::isPointerPress(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::Wheel;
}

// The keys that click a button that has the focus.
bool HeldInputJudge::activatesButton(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

InputJudge::Verdict HeldInputJudge::againstViews(const HeldEvent &held, const QEvent *event,
                                                 QObject *control) const
{
    InputJudge::Verdict verdict = m_judge->judge(held.view.get(), held.window(), control, event);
    if (verdict.stands() && held.operationView)
        verdict = m_judge->judge(held.operationView.get(), held.window(), control, event);
    return verdict;
}

// A click or wheel turn that meets another control than the user pointed
// at: one shown elsewhere then (named as the one they pointed at), or one
// an operation showed since.
InputJudge::Verdict HeldInputJudge::pointerBefore(const HeldEvent &held, const QObject *control) const
{
    if (!control || control == held.pointed)
        return {};
    if (m_judge->showed(*held.view, control))
        return { InputJudge::Verdict::Changed, m_judge->nameOf(held.pointed ? held.pointed.data() : control) };
    if (shownByOperation(control))
        return { InputJudge::Verdict::Changed, m_judge->nameOf(control) };
    return {};
}

bool HeldInputJudge::shownByOperation(const QObject *control) const
{
    return std::any_of(m_operationsShown.cbegin(), m_operationsShown.cend(),
                       [&](const Shown &shown) { return showedBy(shown, control); });
}

bool HeldInputJudge::showedBy(const Shown &shown, const QObject *control) const
{
    return shown.after && m_judge->showed(*shown.after, control) && !m_judge->showed(*shown.before, control);
}

// A button acts with the fields beside it: one that the user's own entries
// did not change since the view, and that shows another text, is not what
// they saw it act with.
InputJudge::Verdict HeldInputJudge::fieldsBeside(const InputJudge::View &view, const QObject *control) const
{
    if (!control || !m_judge->starts(control))
        return {};
    const QList<QObject *> changed = m_judge->fieldsChangedBeside(view, control);
    for (QObject *field : changed) {
        if (!contains(m_entries, field))
            return { InputJudge::Verdict::Changed, m_judge->nameOf(field) };
    }
    return {};
}

// A key with nothing focused meets only the window's shortcuts.
InputJudge::Verdict HeldInputJudge::keyBefore(const HeldEvent &held, const QEvent *event, QObject *control) const
{
    if (!control)
        return {};
    if (held.leads && m_judge->focusOf(*held.view) != control)
        return { InputJudge::Verdict::FocusMoved, m_judge->nameOf(control) };
    if (m_judge->edits(control, event)) {
        if (contains(m_entries, control))
            return m_judge->judge(nullptr, held.window(), control, event);
        return m_judge->judgeEntry(*held.view, held.operationView.get(), control);
    }
    if (contains(m_touched, control) && !activatesButton(event))
        return m_judge->judge(nullptr, held.window(), control, event);
    return againstViews(held, event, control);
}
