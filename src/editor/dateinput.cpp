#include "editor/dateinput.h"

#include "core/utils.h"
#include "device/device.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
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
}

DateInput::~DateInput() = default;

// A date set from outside ends any typing.
void DateInput::clearDate()
{
    forgetTyping();
    setDate(noDate());
}

bool DateInput::hasDate() const
{
    return !isEmpty() && !typingUnfinished();
}

void DateInput::showDate(const QDate &date)
{
    forgetTyping();
    if (date.isValid() && date >= Device::firstDeviceDate() && date <= Device::lastDeviceDate())
        setDate(date);
    else
        clearDate();
}

bool DateInput::isEmpty() const
{
    return date() == noDate();
}

// No section can be stepped while the field is empty, and a step below the
// first date stops there instead of emptying the field. A step ends a new
// date: the field holds what it shows.
void DateInput::stepBy(int steps)
{
    m_sectionFilled = false;
    m_newDate = false;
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
        forgetTyping();
        setDate(m_beforeTyping);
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
    const bool unfinished = typingUnfinished();
    forgetTyping();
    if (!unfinished)
        return;
    setDate(m_beforeTyping);
    refuse();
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
