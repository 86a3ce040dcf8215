#include "editor/dateinput.h"

#include <QKeyEvent>

namespace {

const QDate NoDate(1899, 12, 31);

} // namespace

DateInput::DateInput(QWidget *parent)
    : QDateEdit(parent)
{
    setMinimumDate(NoDate);
    // The spin box shows its special text only when it is not empty: a
    // space reads as an empty field.
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

DateInput::~DateInput() = default;

void DateInput::clearDate()
{
    setDate(NoDate);
}

bool DateInput::hasDate() const
{
    return date() != NoDate;
}

// No section can be stepped while the field is empty.
void DateInput::stepBy(int steps)
{
    if (!hasDate()) {
        startFromToday();
        return;
    }
    QDateEdit::stepBy(steps);
}

// The empty field sits at the minimum, where stepping down would be
// refused before stepBy() is asked.
QAbstractSpinBox::StepEnabled DateInput::stepEnabled() const
{
    if (!hasDate())
        return StepUpEnabled | StepDownEnabled;
    return QDateEdit::stepEnabled();
}

// The digit is typed into the day of today's date, so that the whole date
// can be typed in order.
void DateInput::keyPressEvent(QKeyEvent *event)
{
    if (!hasDate() && !event->text().isEmpty() && event->text().at(0).isDigit()) {
        startFromToday();
        setSelectedSection(DaySection);
    }
    QDateEdit::keyPressEvent(event);
}

void DateInput::startFromToday()
{
    setDate(QDate::currentDate());
}
