#include "core/quitrequest.h"

#include <atomic>

namespace {

// A lock-free atomic is the one kind of shared object a signal handler may set.
std::atomic<bool> s_requested { false };
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag must be lock-free");

// Exemptions alive on this thread; the signal handler never reads it.
thread_local int t_exemptions = 0;

} // namespace

QuitRequest::Exemption::Exemption()
{
    ++t_exemptions;
}

QuitRequest::Exemption::~Exemption()
{
    --t_exemptions;
}

void QuitRequest::request()
{
    s_requested.store(true, std::memory_order_relaxed);
}

bool QuitRequest::isRequested()
{
    return s_requested.load(std::memory_order_relaxed) && t_exemptions == 0;
}

void QuitRequest::reset()
{
    s_requested.store(false, std::memory_order_relaxed);
}
