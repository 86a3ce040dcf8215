#include "editor/pollinghint.h"

#include <QAbstractButton>
#include <QEvent>

PollingHint::PollingHint(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
{
    button->installEventFilter(this);
}

void PollingHint::setHeld(bool held)
{
    m_held = held;
    showToolTip();
}

// The button hears of a new language after its form has set its texts
// anew: the hint follows, over the form's new tip.
bool PollingHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && event->type() == QEvent::LanguageChange)
        showToolTip();
    return QObject::eventFilter(watched, event);
}

// A tip other than the hint shown is the button's own, set since by its
// form.
void PollingHint::showToolTip()
{
    if (m_shownHint.isEmpty() || m_button->toolTip() != m_shownHint)
        m_ownToolTip = m_button->toolTip();
    m_shownHint = m_held ? tr("Writing waits while the device is polled: press Stop on the Measurement page.")
                         : QString();
    m_button->setToolTip(m_held ? m_shownHint : m_ownToolTip);
}
