#include "core/quitrequest.h"

#include <atomic>

namespace {

// A lock-free atomic is the one kind of shared object a signal handler may set.
std::atomic<bool> s_requested { false };
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag must be lock-free");

} // namespace

void QuitRequest::request()
{
    s_requested.store(true, std::memory_order_relaxed);
}

bool QuitRequest::isRequested()
{
    return s_requested.load(std::memory_order_relaxed);
}

void QuitRequest::reset()
{
    s_requested.store(false, std::memory_order_relaxed);
}
