/*
 * Queues input behind an asked close until settle() returns or drops it.
 */
#include "core/pendingclose.h"

void PendingClose::ask()
{
    m_asked = true;
}

bool PendingClose::isAsked() const
{
    return m_asked;
}

void PendingClose::keep(HeldEvent held)
{
    m_after.push_back(std::move(held));
}

void PendingClose::discard()
{
    m_after.clear();
}

std::deque<HeldEvent> PendingClose::settle(bool closed)
{
    m_asked = false;
    std::deque<HeldEvent> after;
    // The swap empties m_after whichever way the close went, ready for another.
    after.swap(m_after);
    if (closed)
        after.clear();
    return after;
}
