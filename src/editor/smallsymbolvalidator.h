#ifndef SMALLSYMBOLVALIDATOR_H
#define SMALLSYMBOLVALIDATOR_H

#include <QValidator>

class QLineEdit;

// Guards a text field that the device keeps in HART packed ASCII (tag,
// descriptor, message): only the characters that the packing carries, blank
// to underscore, get in, and Latin small letters become capitals, so that
// the field shows what the device will hold. The field's window turns
// magenta when a keystroke is refused and white again on the next one taken.
//
// A small letter typed goes into the field as its capital: made a capital
// once in, it would have the field write its text anew, which empties the
// field's undo history, and an undo would take back only the keys typed
// since. A text pasted with small letters is still written anew: an undo
// goes back no further than the paste.
class SmallSymbolValidator : public QValidator
{
    Q_OBJECT

public:
    // The validator becomes a child of the field it guards.
    explicit SmallSymbolValidator(QLineEdit *lineEdit);
    ~SmallSymbolValidator() override;

    State validate(QString &input, int &pos) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Upper-cases the Latin small letters of text; true when every character
    // then lies between blank and underscore.
    static bool toPackedAsciiText(QString &text);

private:
    QLineEdit *m_lineEdit;
};

#endif // SMALLSYMBOLVALIDATOR_H
