#ifndef DATEINPUT_H
#define DATEINPUT_H

#include <QDateEdit>

class QKeyEvent;

// A date field that can show no date. A date never read nor loaded is held
// as the field's minimum, the day before every date a HART device keeps
// (1900 to 2155), and shows as an empty field; any other date shows as
// usual. From an empty field the user's first step (arrow key, wheel, up
// and down buttons) or first digit starts from today's date.
class DateInput : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateInput(QWidget *parent = nullptr);
    ~DateInput() override;

    void clearDate();
    bool hasDate() const;

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    void startFromToday();
};

#endif // DATEINPUT_H
