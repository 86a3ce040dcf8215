#ifndef EXITGUARD_H
#define EXITGUARD_H

#include <functional>

// An exit() that a library calls on the GUI thread while the window stands.
// Qt's X11 platform and the X library do so from inside the event loop when
// the connection to the display breaks (the X server ended, a remote session
// dropped). main() then never returns, and what the window's destructor
// does at an end by a signal - letting go of what the program fixed on the
// devices, naming the archive lines that could not be written - would never
// happen.
//
// While an ExitGuard lives, such an exit() first runs the guard's ending,
// as exit() destroys the thread's thread_local objects, before any object
// with static storage goes: the window's events stop for good (EventPump),
// so that nothing touches the display again; the program's end is asked
// (QuitRequest) as a signal asks it; the ending runs; and the process ends
// at once with status 1, as the library asked, without the static
// destructors, which would pull objects from under the threads that still
// run.
//
// exit() destroys the thread_local objects in the reverse order of their
// making: every one that the GUI thread made after the guard - most are
// made on their first use, once the window runs - is gone when the ending
// runs. What the ending uses on the GUI thread therefore keeps no state in
// a thread_local with a destructor; QThreadStorage serves instead (the
// turns a thread holds and keeps, the watch on its event loop's sleep, the
// devices whose write-back it runs). Qt keeps its animation timers in such
// a thread_local of its own, which is gone too: the ending shows nothing,
// as no window event runs any more, and starts no animation.
//
// Create it on the GUI thread once the window stands; it covers that thread
// alone.
class ExitGuard
{
public:
    using Ending = std::function<void()>;

    explicit ExitGuard(Ending ending);
    ~ExitGuard();
    ExitGuard(const ExitGuard &) = delete;
    ExitGuard &operator=(const ExitGuard &) = delete;
};

#endif // EXITGUARD_H
