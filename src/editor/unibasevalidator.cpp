#include "editor/unibasevalidator.h"

#include "editor/unibaseinput.h"

#include <QLocale>

namespace {

// The forms of the field, each whole or begun: hexadecimal ("0x1F" or
// "1Fh"), binary ("101b"), a whole number and a fraction.
QRegularExpression forms(QChar decimalPoint)
{
    return QRegularExpression(QStringLiteral("(0[xX][0-9a-fA-F]+)|([0-9a-fA-F]+[hH])|((0|1)+[bB])|"
                                             "([+-]?[0-9]+)|([+-]?[0-9]+[\\.,%1][0-9]+)|")
                                      .arg(QRegularExpression::escape(QString(decimalPoint))));
}

} // namespace

UniBaseValidator::UniBaseValidator(QChar decimalPoint, QObject *parent)
    : QRegularExpressionValidator(forms(decimalPoint), parent)
{
}

UniBaseValidator::~UniBaseValidator() = default;

// The field reads its text with the system's locale.
QValidator::State UniBaseValidator::validate(QString &input, int &pos) const
{
    const State state = QRegularExpressionValidator::validate(input, pos);
    if (state == Invalid || UniBaseInput::parseText(input, QLocale::system()).kind == UniBaseInput::Parsed::Invalid)
        return Invalid;
    return state;
}
