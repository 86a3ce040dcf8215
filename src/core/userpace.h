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
// presses first notes them (InputHold). What changes the window at a moment
// the user did not choose - an operation's end, input of theirs that was
// not taken - they have not seen right after it (since()): until then they
// act on the window as it stood before. GUI thread only.
class UserPace
{
public:
    static constexpr qint64 PauseMs = 1000;
    // The least time a user takes to see a change of the window and act on
    // it: what they give sooner was meant for the window before it.
    static constexpr qint64 SeeMs = 500;

    // What the user does to have something done, rather than the pointer's
    // moves, the releases that follow a press and a modifier key, which
    // goes with the key after it.
    static bool isPress(const QEvent *event);
    static bool isModifier(const QKeyEvent *key);

    void notePress(const QEvent *event);
    // How long the user paused before the press, not yet noted.
    qint64 pauseBefore(const QEvent *event) const;
    bool pausedBefore(const QEvent *event) const;

    // A moment the window changed under the user, by the window system's
    // clock as far as their last press tells it, and by ours.
    struct Moment
    {
        ulong time = 0;
        QElapsedTimer clock;
    };
    Moment now() const;
    // How long after the moment the user gave the event; long for a moment
    // that never came.
    qint64 since(const Moment &moment, const QEvent *event) const;
    // The user's last press came less than a pause ago.
    bool goesOn() const;

private:
    static ulong timeOf(const QEvent *event);

    ulong m_lastTime = 0;
    QElapsedTimer m_sinceLast;
};

#endif // USERPACE_H
