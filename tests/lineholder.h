#ifndef LINEHOLDER_H
#define LINEHOLDER_H

#include "tree/port.h"

#include <QSemaphore>

#include <chrono>
#include <thread>

// Another thread's transaction on a port: once made, the holder's thread has
// the port's line, keeps it for the given time and lets it go. The holder
// waits for its thread as it goes.
class LineHolder
{
public:
    LineHolder(Port *port, int ms)
        : m_thread([this, port, ms] {
              port->m_transactionLock.acquire();
              m_holding.release();
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              port->m_transactionLock.release();
          })
    {
        m_holding.acquire();
    }

    ~LineHolder() { m_thread.join(); }

    LineHolder(const LineHolder &) = delete;
    LineHolder &operator=(const LineHolder &) = delete;

private:
    QSemaphore m_holding;
    std::thread m_thread;
};

#endif // LINEHOLDER_H
