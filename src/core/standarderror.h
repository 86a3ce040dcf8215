#ifndef STANDARDERROR_H
#define STANDARDERROR_H

#include <QByteArray>

#include <cstddef>

// Standard error as the program writes to it: the trace lines, the line that
// says the program is ending, the signal handler's own line. Whatever reads
// it - a terminal, `tee`, `head`, a reader that went away or one that stopped
// reading - never holds the program: a write waits for room at most
// RoomWaitMs, a line that finds none is dropped, and once one was dropped the
// next ones do not wait until a line goes through again, which first says
// how many were lost. A reader gone fails every write at once (the program
// ignores SIGPIPE).
//
// open() prepares it once at start-up; writeLine() may be called from any
// thread, before open() too; writeInSignalHandler() only from inside a
// signal handler.
class StandardError
{
public:
    static constexpr int RoomWaitMs = 200;

    // Puts /dev/null on each of standard input, output and error that is
    // closed, so that no file opened later takes its number and gets the
    // trace, and opens a description of standard error of the program's
    // own that never blocks, where standard error is a pipe or a terminal.
    // Call once, before any thread starts and before any file is opened.
    static void open();
    // Writes line and a newline.
    static void writeLine(const QByteArray &line);
    // The same without a lock and without allocating, for a handler that
    // may have interrupted writeLine(); it keeps no count of lost lines.
    static void writeInSignalHandler(const char *text, size_t length);
    // Standard error is a terminal, whose own echo (the "^C" of the key)
    // may stand at the start of the line.
    static bool isTerminal();
};

#endif // STANDARDERROR_H
