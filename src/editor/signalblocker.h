#ifndef SIGNALBLOCKER_H
#define SIGNALBLOCKER_H

class QObject;

// Blocks an object's signals for the guard's lifetime, so that a program can
// change a widget without the change counting as the user's. The object's
// earlier blocked state comes back at the end: a nested guard never unblocks
// signals that an outer guard still wants blocked.
class SignalBlocker
{
public:
    explicit SignalBlocker(QObject *obj);
    ~SignalBlocker();

    SignalBlocker(const SignalBlocker &) = delete;
    SignalBlocker &operator=(const SignalBlocker &) = delete;

private:
    QObject *obj;
    bool m_wasBlocked;
};

#endif // SIGNALBLOCKER_H
