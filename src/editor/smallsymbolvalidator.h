#ifndef SMALLSYMBOLVALIDATOR_H
#define SMALLSYMBOLVALIDATOR_H

#include <QValidator>

class QLineEdit;

// Guards a text field that the device keeps in HART packed ASCII (tag,
// descriptor, message): only the characters that the packing carries, blank
// to underscore, get in, and Latin small letters become capitals, so that
// the field shows what the device will hold. The field's window turns
// magenta when a keystroke is refused and white again on the next one taken.
class SmallSymbolValidator : public QValidator
{
    Q_OBJECT

public:
    // The validator becomes a child of the field it guards.
    explicit SmallSymbolValidator(QLineEdit *lineEdit);
    ~SmallSymbolValidator() override;

    State validate(QString &input, int &pos) const override;

    // Upper-cases the Latin small letters of text; true when every character
    // then lies between blank and underscore.
    static bool toPackedAsciiText(QString &text);

private:
    QLineEdit *m_lineEdit;
};

#endif // SMALLSYMBOLVALIDATOR_H
