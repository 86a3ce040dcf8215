#ifndef DATEINPUT_H
#define DATEINPUT_H

#include <QDateEdit>

class QFocusEvent;
class QKeyEvent;
class QMenu;

// A date field that can show no date and takes only the dates a HART device
// keeps (Device::firstDeviceDate() to Device::lastDeviceDate()), so that what
// it shows is what it holds and what a write sends.
//
// A date never read nor loaded, or one outside that range, is held as the
// field's minimum, the day before the first date a device keeps, and shows
// as an empty field; any other date shows in the short form of the field's
// locale with the year in four digits.
//
// From an empty field the user's first step (arrow key, wheel, up and down
// buttons) starts from today's date. Typing into the empty field, or over
// its whole text, is a new date: it starts from 1 January 2000 in the first
// section, so that a whole date typed in order is that date (the 1st fits
// every month, January every day, the leap year the 29th of February). A
// separator typed right after a section filled up and moved on is taken as
// that move (it would skip the next section). Erasing (Backspace, Delete,
// cut) is typing as well. Until typing has made a whole date (every section
// of a new date typed, no year of two digits) the field holds no date, so no
// write takes it, and leaving the field then gives it back as it was before
// the typing. A key that would make a date outside the range is refused.
// Both say so in a tool tip that names the range. Tab and Shift+Tab move
// between the sections of a whole date; from a text that makes no date they
// leave the field, as a click elsewhere does.
//
// The spin box writes its text anew as the user types (a new date starts
// from 1 January 2000, a filled section moves on), and each time the line
// loses the history of its edits: its own undo would take back only the
// last keys and leave a date nobody typed. Undo (Ctrl+Z, or Undo in the
// field's menu) is the field's own: it brings back the date the field was
// given (shown, cleared, or kept as it stands once written), ending any
// typing, and does nothing while the field stands as given.
class DateInput : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateInput(QWidget *parent = nullptr);
    ~DateInput() override;

    void clearDate();
    // The field shows a whole date, which it holds.
    bool hasDate() const;
    // The date, or no date for one that is invalid or outside the range.
    void showDate(const QDate &date);
    // The date shown is given anew, as a write leaves it: an undo brings it
    // back, and it is no longer the user's. Unfinished typing holds no
    // date and keeps what it had.
    void keepShownDate();
    // A date the user typed, erased or pasted stands in the field, even
    // when it is the date the field was given; a step, an undo and a date
    // given end it, and typing given up brings back what stood before it.
    bool holdsTypedDate() const;

    void stepBy(int steps) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void undo();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    void giveDate(const QDate &date);
    bool isUndoAvailable() const;
    void takeOverUndo(QMenu *menu);
    bool isEmpty() const;
    void startFromToday();
    void startTyping();
    void startNewDate();
    bool typesOverWholeText() const;
    void typeDigit(QKeyEvent *event);
    bool typingUnfinished() const;
    void finishTyping();
    void takeTypingBack();
    void forgetTyping();
    void refuse();

    // The date given from outside, which an undo brings back, and whether
    // a date the user typed stands in the field.
    QDate m_given;
    bool m_typedDate = false;
    // Typing in progress, what stood before it, and for a new date the
    // sections typed so far.
    bool m_typing = false;
    QDate m_beforeTyping;
    bool m_typedBeforeTyping = false;
    bool m_newDate = false;
    Sections m_typedSections;
    // The last digit filled its section and moved on to the next.
    bool m_sectionFilled = false;
};

#endif // DATEINPUT_H
