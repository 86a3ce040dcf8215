#ifndef PENDINGCLOSE_H
#define PENDINGCLOSE_H

#include "core/heldevent.h"

#include <deque>

// A close of the window asked while a device operation runs, or while
// input given during one waits, is settled before what the user gives
// after it. The window asks its question once the operation and the input
// given before the close are done (MainWindow::closeAfterOperations());
// meanwhile what the user gives after the close waits here, not with the
// input given before it. It goes if the window closes, and is given back
// after the rest if the user stays (InputHold::closeSettled()). GUI thread
// only.
class PendingClose
{
public:
    void ask();
    bool isAsked() const;
    void keep(HeldEvent held);
    // Escape drops what waits, the close still asked.
    void discard();
    // What waited, to be given back as the window stays; none as it closes.
    std::deque<HeldEvent> settle(bool closed);

private:
    bool m_asked = false;
    std::deque<HeldEvent> m_after;
};

#endif // PENDINGCLOSE_H
