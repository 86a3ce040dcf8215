#include "editor/smallsymbolvalidator.h"

#include <QLineEdit>
#include <QPalette>

SmallSymbolValidator::SmallSymbolValidator(QLineEdit *lineEdit)
    : QValidator(lineEdit)
    , m_lineEdit(lineEdit)
{
}

SmallSymbolValidator::~SmallSymbolValidator() = default;

bool SmallSymbolValidator::toPackedAsciiText(QString &text)
{
    bool carried = true;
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
