#include "shell/decimalkeyfilter.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QSpinBox>
#include <QToolTip>

DecimalKeyFilter::DecimalKeyFilter(QObject *parent)
    : QObject(parent)
{
}

DecimalKeyFilter::~DecimalKeyFilter() = default;

bool DecimalKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *field = qobject_cast<QAbstractSpinBox *>(watched);
    if (!field || field->isReadOnly() || !isDecimalKey(key))
        return false;
    auto *decimal = qobject_cast<QDoubleSpinBox *>(field);
    if (decimal && decimal->decimals() > 0)
        return retype(decimal, key);
    if (!decimal && !qobject_cast<QSpinBox *>(field))
        return false;
    refuseFraction(field);
    return true;
}

// A point or a comma typed as such, from the main keys or the keypad;
// with Ctrl or Alt it is a shortcut.
bool DecimalKeyFilter::isDecimalKey(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return event->text() == QLatin1String(".") || event->text() == QLatin1String(",");
}

// The field gets the key of its own separator in place of the typed one.
bool DecimalKeyFilter::retype(QDoubleSpinBox *field, QKeyEvent *event)
{
    const QString point = field->locale().decimalPoint();
    if (event->text() == point)
        return false;
    const int key = point == QLatin1String(",") ? Qt::Key_Comma : Qt::Key_Period;
    QKeyEvent typed(QEvent::KeyPress, key, event->modifiers(), point, event->isAutoRepeat(), event->count());
    QCoreApplication::sendEvent(field, &typed);
    // The typed key went in, or was refused by the field, as its separator.
    event->accept();
    return true;
}

void DecimalKeyFilter::refuseFraction(QAbstractSpinBox *field)
{
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                       tr("Only a whole number can be entered here."), field);
}
