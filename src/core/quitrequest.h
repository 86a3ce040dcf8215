#ifndef QUITREQUEST_H
#define QUITREQUEST_H

// The program's end, asked for by SIGTERM, SIGHUP or SIGINT. The signal
// handler sets it; the work that can keep the GUI thread away from its event
// loop (device transactions, a channel waiting for its I/O thread, a wait
// between steps, loading a large tree) looks at it between its steps and
// stops, so that the event loop gets the control back and quits within a
// moment.
class QuitRequest
{
public:
    // While one lives, the calling thread does not see the request: the few
    // exchanges that must still reach a device as the program ends (taking
    // it out of its metrology mode, letting go of a loop current fixed on
    // it) are sent instead of refused.
    class Exemption
    {
    public:
        Exemption();
        ~Exemption();
        Exemption(const Exemption &) = delete;
        Exemption &operator=(const Exemption &) = delete;
    };

    // Safe to call inside a signal handler.
    static void request();
    static bool isRequested();
    // For tests that ask for the end and go on.
    static void reset();
};

#endif // QUITREQUEST_H
