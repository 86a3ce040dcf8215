#ifndef BT_H
#define BT_H

#include <cstdio>
#include <string>
#include <vector>

// One line of the symbolised call stack, as backtrace_symbols() gives it:
// "path/file(symbol+offset) [address]".
class Frame
{
public:
    explicit Frame(const std::string &line);

    void parse(const std::string &line);
    // "path/file: signature [address]", the demangled signature when there is one.
    std::string printable() const;

    const std::string &path() const { return _path; }
    const std::string &file() const { return _file; }
    const std::string &offset() const { return _offset; }
    const std::string &signature() const { return _signature; }
    const std::string &signatureRaw() const { return _signature_raw; }

private:
    std::string _path;
    std::string _file;
    std::string _offset;
    std::string _signature;
    std::string _signature_raw;
};

// The call stack of the calling thread, innermost call first.
class BackTrace
{
public:
    void here(unsigned int skip);
    // "BT: obtained N stack frames.\n" and one line per frame.
    std::string printable() const;

    int framesCount() const { return _frames_count; }
    const std::vector<Frame> &frames() const { return _frames; }

    // The crash trace must run inside a signal handler: prepareCrashTrace()
    // does at start-up what may allocate or load libraries, and
    // writeCrashTrace() then writes the same text as printable() straight to
    // a file descriptor, with no allocation of its own and no stdio.
    static void prepareCrashTrace();
    static void writeCrashTrace(int fd);

private:
    std::vector<Frame> _frames;
    int _frames_count = 0;
};

// The demangled form of a compiler-mangled name; empty when it does not demangle.
std::string demangle(const char *name);

extern "C" {
void backtrace_fd(int fd);
void backtrace_file(FILE *stream);
}

#endif // BT_H
