#ifndef UNIBASEVALIDATOR_H
#define UNIBASEVALIDATOR_H

#include <QRegularExpressionValidator>

// What the numeric field (UniBaseInput) lets in: a text of one of its forms,
// or the start of one, that stands for a number or for none yet. Anything
// else is refused as it is typed or pasted, before it is in, so the field
// keeps its text and the history of the user's edits for undo; let in and
// taken out again it would have the field write its text anew, which empties
// that history.
class UniBaseValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    // A fraction takes the point, the comma and decimalPoint alike.
    UniBaseValidator(QChar decimalPoint, QObject *parent);
    ~UniBaseValidator() override;

    State validate(QString &input, int &pos) const override;
};

#endif // UNIBASEVALIDATOR_H
