#ifndef DECIMALKEYFILTER_H
#define DECIMALKEYFILTER_H

#include <QObject>

class QAbstractSpinBox;
class QDoubleSpinBox;
class QKeyEvent;

// Typing a number the same way in every spin box of the program, whatever
// its locale. Technicians type with a numeric keypad, whose decimal key gives
// "." on most layouts, while the fields of the Russian program read numbers
// the Russian way, with a comma. The application installs one filter on itself; it sees
// every key press before the field does:
// - in a decimal spin box a typed "." or "," (the keypad's decimal key
//   included) goes in as the field's own decimal separator, so "0.4" reads
//   0,4 and never 4;
// - a spin box that holds whole numbers only refuses the key with a tool
//   tip instead of dropping it without a word.
// The editors' own number field (UniBaseInput) takes both separators itself.
class DecimalKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit DecimalKeyFilter(QObject *parent = nullptr);
    ~DecimalKeyFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isDecimalKey(const QKeyEvent *event);
    static bool retype(QDoubleSpinBox *field, QKeyEvent *event);
    static void refuseFraction(QAbstractSpinBox *field);
};

#endif // DECIMALKEYFILTER_H
