#ifndef USERPACE_H
#define USERPACE_H

#include <QElapsedTimer>
#include <QEvent>

class QKeyEvent;

// The user's pace: when they last pressed something - a key, a mouse
// button, a wheel turn, the menu key - by the window system's clock where
// the events carry it, by ours where not. A technician acts in sequences:
// an entry and the click that commits it, a chain of Tabs and the Space at
// its end, a word typed on. The presses of one sequence follow each other
// without a pause of a second; a pause ends it. Whoever sees the user's
// presses first notes them (InputHold); GUI thread only.
class UserPace
{
public:
    static constexpr qint64 PauseMs = 1000;

    // What the user does to have something done, rather than the pointer's
    // moves, the releases that follow a press and a modifier key, which
    // goes with the key after it.
    static bool isPress(const QEvent *event);
    static bool isModifier(const QKeyEvent *key);

    void notePress(const QEvent *event);
    // How long the user paused before the press, not yet noted.
    qint64 pauseBefore(const QEvent *event) const;
    bool pausedBefore(const QEvent *event) const;
    // The user's last press came less than a pause ago.
    bool goesOn() const;

private:
    ulong m_lastTime = 0;
    QElapsedTimer m_sinceLast;
};

#endif // USERPACE_H
