#ifndef BOXGUARD_H
#define BOXGUARD_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QKeyEvent;
class UserPace;

// A message box - a question, or the failure that ends an operation - put
// to the user while a device operation runs, or while input the user gave
// during one waits, opens once the user pauses (waitForPause()) and is
// answered only on purpose: by Return, Escape or a click on one of its
// buttons, given after its first moment. The first
// moment lasts from when the box shows until it has been seen for a second
// and a half and the user has paused for a second (a box can open in the
// middle of a word). The box greys its buttons meanwhile, so that a second
// press is no puzzle, and gives them back at ready(); what the user gives
// it then answers nothing and is dropped, never passed to the window
// beneath it.
//
// Typing never answers it: letters, digits, signs and spaces given to it go
// back to the window where the user was typing (sendBack), with the keys
// that follow them without a pause - a Return that commits the entry among
// them - at any time while the box stands; InputHold gives them to the
// window once the box is answered, in order, so that the entry lands whole.
// So does typing that goes on from the window as the box opens. A space
// after a pause is an answer (it clicks the box's button) unless typing
// follows it: it is kept aside until the next key tells, and dropped when
// none follows. A press dropped takes its release along.
//
// InputHold says which box is guarded (guard() to end()) and hands it the
// events given to the box, before it notes the press on the user's pace.
// GUI thread only.
class BoxGuard : public QObject
{
    Q_OBJECT

public:
    using SendBack = std::function<void(const QEvent *)>;

    BoxGuard(const UserPace &pace, SendBack sendBack, QObject *parent = nullptr);
    ~BoxGuard() override;

    // Input that the window system hands to the window as the box turns
    // modal is lost: Qt drops the events of a window that a modal one
    // blocks before anyone sees them - a click into a field, the keys typed
    // after it. The box opens once the user pauses for a second, and so
    // between two of their sequences; after 30 s at most, for a key held
    // down or typing that never pauses must not keep a failure untold.
    void waitForPause() const;
    // The box about to open is guarded; typing that goes on into the
    // window goes on going there.
    void guard(bool typingGoesOn);
    void end();
    bool guards() const;
    // An event given to a window of the program's other than the one whose
    // input is held: true when the guard took it.
    bool filter(QObject *watched, QEvent *event);

signals:
    // The first moment is over: the box takes answers.
    void ready();

private:
    enum class Fate { Taken, SentBack, Dropped, KeptAside };

    static bool isBox(QObject *watched);
    static bool isTyping(const QKeyEvent *key);
    void noteShown(QObject *watched);
    void lookWhetherReady();
    Fate fateOf(const QKeyEvent *key) const;
    bool filterKey(QKeyEvent *key);
    bool filterPointer(QEvent *event);

    const UserPace &m_pace;
    SendBack m_sendBack;
    bool m_guards = false;
    bool m_ready = false;
    bool m_shown = false;
    QElapsedTimer m_sinceShown;
    QTimer m_readyCheck;
    // Keys go back while the user types on without a pause.
    bool m_sendingBack = false;
    std::unique_ptr<QKeyEvent> m_keptSpace;
    // What befell the last press of each key, for its release.
    QHash<int, Fate> m_pressed;
    Qt::MouseButtons m_droppedButtons;
};

#endif // BOXGUARD_H
