#include "editor/dateinput.h"

#include "core/utils.h"
#include "device/device.h"

#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>

namespace {

// The field's minimum, held while it shows no date.
QDate noDate()
{
    return Device::firstDeviceDate().addDays(-1);
}

const QDate TypingStart(2000, 1, 1);

bool isTyped(const QKeyEvent *event)
{
    return !event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool isErasing(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->matches(QKeySequence::Cut);
}

} // namespace

DateInput::DateInput(QWidget *parent)
    : QDateEdit(parent)
{
    setDisplayFormat(fullYearDateFormat(locale()));
    setDateRange(noDate(), Device::lastDeviceDate());
    // The spin box shows its special text only when it is not empty: a
    // space reads as an empty field.
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
    // Edits of the line only: the spin box writes its text with the line's
    // signals blocked.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_typedDate = true; });
    lineEdit()->installEventFilter(this);
}

DateInput::~DateInput() = default;

void DateInput::clearDate()
{
    giveDate(noDate());
}

bool DateInput::hasDate() const
{
    return !isEmpty() && !typingUnfinished();
}

void DateInput::showDate(const QDate &date)
{
    if (date.isValid() && date >= Device::firstDeviceDate() && date <= Device::lastDeviceDate())
        giveDate(date);
    else
        clearDate();
}

void DateInput::keepShownDate()
{
    if (!typingUnfinished())
        giveDate(date());
}

// A date set from outside ends any typing, and an undo brings it back.
void DateInput::giveDate(const QDate &date)
{
    forgetTyping();
    m_typedDate = false;
    m_given = date;
    setDate(date);
}

bool DateInput::holdsTypedDate() const
{
    return m_typedDate;
}

bool DateInput::isUndoAvailable() const
{
    return m_typedDate || m_typing || date() != m_given;
}

// The field's binding hears of a typed date taken back even when the date
// is the one given: the field no longer holds the user's.
void DateInput::undo()
{
    if (!isUndoAvailable())
        return;
    const bool sameDate = date() == m_given;
    forgetTyping();
    m_typedDate = false;
    setDate(m_given);
    if (sameDate)
        emit dateChanged(m_given);
}

// The spin box opens the line's own menu, whose Undo goes through the
// line's history; it is made the field's undo before the menu shows.
bool DateInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::ChildPolished) {
        if (auto *menu = qobject_cast<QMenu *>(static_cast<QChildEvent *>(event)->child()))
            takeOverUndo(menu);
    }
    return QDateEdit::eventFilter(watched, event);
}

// The menu's Undo is the action that undoes the line, connected by name or
// by member, as the version of Qt has it.
void DateInput::takeOverUndo(QMenu *menu)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        const bool undoesLine = disconnect(action, SIGNAL(triggered()), lineEdit(), SLOT(undo()))
                || disconnect(action, &QAction::triggered, lineEdit(), &QLineEdit::undo);
        if (!undoesLine)
            continue;
        connect(action, &QAction::triggered, this, &DateInput::undo);
        action->setEnabled(isUndoAvailable());
    }
}

bool DateInput::isEmpty() const
{
    return date() == noDate();
}

// No section can be stepped while the field is empty, and a step below the
// first date stops there instead of emptying the field. A step ends a new
// date: the field holds what it shows, a date of its own.
void DateInput::stepBy(int steps)
{
    m_sectionFilled = false;
    m_newDate = false;
    m_typedDate = false;
    if (isEmpty()) {
        startFromToday();
        return;
    }
    QDateEdit::stepBy(steps);
    if (isEmpty())
        setDate(Device::firstDeviceDate());
}

// The empty field sits at the minimum, where stepping down would be
// refused before stepBy() is asked.
QAbstractSpinBox::StepEnabled DateInput::stepEnabled() const
{
    if (isEmpty())
        return StepUpEnabled | StepDownEnabled;
    return QDateEdit::stepEnabled();
}

void DateInput::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        setDisplayFormat(fullYearDateFormat(locale()));
    QDateEdit::changeEvent(event);
}

void DateInput::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        m_sectionFilled = false;
        undo();
        event->accept();
        return;
    }
    const bool typed = isTyped(event);
    if (typed && event->text().at(0).isDigit()) {
        typeDigit(event);
        return;
    }
    if (typed && !event->text().at(0).isLetter() && m_sectionFilled) {
        m_sectionFilled = false;
        event->accept();
        return;
    }
    m_sectionFilled = false;
    if (isErasing(event))
        startTyping();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        finishTyping();
    QDateEdit::keyPressEvent(event);
}

void DateInput::focusOutEvent(QFocusEvent *event)
{
    finishTyping();
    QDateEdit::focusOutEvent(event);
}

// A text without a whole date has no section for Tab to move to: the
// focus moves on. A separator moves between sections as it did.
bool DateInput::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (isEmpty() || typingUnfinished())) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool backward = key->key() == Qt::Key_Backtab
                || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((key->key() == Qt::Key_Tab || backward) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QWidget::focusNextPrevChild(!backward);
            return true;
        }
    }
    return QDateEdit::event(event);
}

void DateInput::startFromToday()
{
    setDate(QDate::currentDate());
}

void DateInput::startNewDate()
{
    m_newDate = true;
    m_typedSections = NoSection;
    setDate(TypingStart);
    setCurrentSection(sectionAt(0));
    setSelectedSection(sectionAt(0));
}

bool DateInput::typesOverWholeText() const
{
    const QLineEdit *edit = lineEdit();
    return !edit->text().isEmpty() && edit->selectedText() == edit->text();
}

void DateInput::startTyping()
{
    if (m_typing)
        return;
    m_typing = true;
    m_beforeTyping = date();
    m_typedBeforeTyping = m_typedDate;
}

void DateInput::typeDigit(QKeyEvent *event)
{
    startTyping();
    if (isEmpty() || typesOverWholeText())
        startNewDate();
    const QLineEdit *edit = lineEdit();
    const QString textBefore = edit->text();
    const int cursorBefore = edit->cursorPosition();
    const QString selectedBefore = edit->selectedText();
    const Section section = currentSection();

    QDateEdit::keyPressEvent(event);

    if (isEmpty()) {
        // The day before the first date a device keeps, the field's minimum.
        takeTypingBack();
        refuse();
        return;
    }
    if (edit->text() == textBefore && edit->cursorPosition() == cursorBefore
        && edit->selectedText() == selectedBefore) {
        refuse();
        return;
    }
    m_typedSections |= section;
    m_sectionFilled = currentSection() != section;
}

bool DateInput::typingUnfinished() const
{
    return m_typing
        && (!hasAcceptableInput() || (m_newDate && m_typedSections != displayedSections()));
}

// Unfinished typing gives the field back as it was before it.
void DateInput::finishTyping()
{
    if (!typingUnfinished()) {
        forgetTyping();
        return;
    }
    takeTypingBack();
    refuse();
}

void DateInput::takeTypingBack()
{
    forgetTyping();
    m_typedDate = m_typedBeforeTyping;
    setDate(m_beforeTyping);
}

void DateInput::forgetTyping()
{
    m_typing = false;
    m_newDate = false;
    m_sectionFilled = false;
}

void DateInput::refuse()
{
    const QString first = locale().toString(Device::firstDeviceDate(), displayFormat());
    const QString last = locale().toString(Device::lastDeviceDate(), displayFormat());
    QToolTip::showText(mapToGlobal(QPoint(0, height())),
                       tr("Only a whole date from %1 to %2 can be entered here.").arg(first, last), this);
}
