#include "shell/exitguard.h"

#include "core/eventpump.h"
#include "core/quitrequest.h"

#include <unistd.h>

#include <utility>

namespace {

// What both the X library and Qt's X11 platform pass to exit().
const int LibraryExitStatus = 1;

// Destroyed by exit() on the thread that armed it, before any static object.
class ExitWatch
{
public:
    ~ExitWatch()
    {
        if (!m_ending)
            return;
        const ExitGuard::Ending ending = std::exchange(m_ending, nullptr);
        EventPump::stopForGood();
        QuitRequest::request();
        ending();
        _exit(LibraryExitStatus);
    }

    ExitGuard::Ending m_ending;
};

thread_local ExitWatch t_watch;

} // namespace

ExitGuard::ExitGuard(Ending ending)
{
    t_watch.m_ending = std::move(ending);
}

ExitGuard::~ExitGuard()
{
    t_watch.m_ending = nullptr;
}
