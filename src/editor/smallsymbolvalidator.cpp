/*
 * Turns small letters into capitals at two points that share one conversion routine. The event
 * filter swaps a typed letter before the field sees the key; validate converts and judges the
 * whole text the field would then hold, pasted text included. The constructor installs the event
 * filter but does not set the validator on the field.
 */
#include "editor/smallsymbolvalidator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

SmallSymbolValidator::SmallSymbolValidator(QLineEdit *lineEdit)
    : QValidator(lineEdit)
    , m_lineEdit(lineEdit)
{
    lineEdit->installEventFilter(this);
}

SmallSymbolValidator::~SmallSymbolValidator() = default;

bool SmallSymbolValidator::toPackedAsciiText(QString &text)
{
    bool carried = true;
    // The loop goes on past a character that cannot be carried, so the letters after it still
    // become capitals: "a{b" turns into "A{B" and gives false.
    for (QChar &ch : text) {
        const char16_t code = ch.unicode();
        if (code >= u'a' && code <= u'z')
            ch = QChar(char16_t(code - u'a' + u'A'));
        else if (code < 0x20 || code > 0x5F)
            carried = false;
    }
    return carried;
}

QValidator::State SmallSymbolValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    QPalette palette = m_lineEdit->palette();
    const bool carried = toPackedAsciiText(input);
    palette.setColor(QPalette::Window, carried ? Qt::white : Qt::magenta);
    m_lineEdit->setPalette(palette);
    return carried ? Acceptable : Invalid;
}

// A key with Ctrl, Alt or Meta is a shortcut, whatever its text.
bool SmallSymbolValidator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_lineEdit || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QString capitals = key->text();
    toPackedAsciiText(capitals);
    if (capitals == key->text())
        return false;
    // The replacement passes through this filter too, but its text is already in capitals, so the
    // comparison above lets it through and the sending does not repeat.
    QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), capitals, key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(m_lineEdit, &typed);
    event->setAccepted(typed.isAccepted());
    return true;
}
