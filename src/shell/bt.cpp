/*
 * Turns the stack of the calling thread into text in two ways that share one line parser,
 * splitFrameLine(). The ordinary way, BackTrace::here(), lets backtrace_symbols() build the lines,
 * copies their pieces into Frame strings and leaves printable() to join them. The crash way,
 * writeCrashTrace(), builds a line of the same shape for one address at a time in a static buffer
 * and writes its pieces straight to the descriptor. It relies on prepareCrashTrace() having run
 * earlier, since without the buffer made there the symbols come out still mangled.
 */
#include "shell/bt.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Upper limit for both ways of tracing. In a deeper stack the outermost calls are the ones left
// out.
const int MaxFrames = 256;

// A piece of a frame line; an unset piece has no begin.
struct Span
{
    const char *begin = nullptr;
    const char *end = nullptr;

    // Set and empty are different states: "prog(+0x10)" gives a symbol that is set but has no
    // characters.
    bool isSet() const { return begin != nullptr; }
    std::string text() const { return isSet() ? std::string(begin, end) : std::string(); }
};

// The pieces point into the scanned line and own nothing, so they are valid only while that buffer
// lives and keeps its content.
struct FrameSpans
{
    Span path;
    Span file;
    Span symbol;
    Span address;
};

// One pass over "path/file(symbol+offset) [address]". A character out of
// its place ends the scan; the pieces found up to there are kept.
FrameSpans splitFrameLine(const char *line, const char *end)
{
    const char *pathEnd = nullptr;
    const char *fileStart = line;
    const char *fileEnd = nullptr;
    const char *symbolStart = nullptr;
    const char *symbolEnd = nullptr;
    const char *addressStart = nullptr;
    const char *addressEnd = nullptr;

    // "/lib/libx.so(run+0x12) [0x7f00]" gives path "/lib", file "libx.so", symbol "run" and
    // address "0x7f00". Each further slash before the parenthesis moves the split, so the last one
    // divides path from file.
    for (const char *c = line; c != end; ++c) {
        bool stop = false;
        switch (*c) {
        case '/':
            stop = symbolStart || addressStart;
            if (!stop) {
                pathEnd = c;
                fileStart = c + 1;
            }
            break;
        case '(':
            stop = addressStart != nullptr;
            if (!stop) {
                fileEnd = c;
                symbolStart = c + 1;
            }
            break;
        case '+':
            stop = addressStart || !symbolStart;
            if (!stop)
                symbolEnd = c;
            break;
        case ')':
            stop = addressStart || !symbolStart;
            break;
        // After an opening parenthesis the address counts only if a '+' has closed the symbol. A
        // bare "[0x7f00]" with no parenthesis is accepted too.
        case '[':
            stop = symbolStart && !symbolEnd;
            if (!stop)
                addressStart = c + 1;
            break;
        case ']':
            stop = !addressStart || (symbolStart && !symbolEnd);
            if (!stop)
                addressEnd = c;
            break;
        default:
            break;
        }
        if (stop)
            break;
    }

    // A piece is filled in only when its closing character was reached. A line cut off inside the
    // symbol therefore still yields its path and file.
    FrameSpans spans;
    if (pathEnd)
        spans.path = { line, pathEnd };
    if (fileEnd)
        spans.file = { fileStart, fileEnd };
    if (symbolEnd)
        spans.symbol = { symbolStart, symbolEnd };
    if (addressEnd)
        spans.address = { addressStart, addressEnd };
    return spans;
}

// What the crash trace needs inside the signal handler, made at start-up.
char *s_demangled = nullptr;
// Size of the malloc'ed block in s_demangled. The demangler may replace the block and update this
// value, so the two must change together.
size_t s_demangledLength = 0;
char s_line[8192];

// Goes on after a partial write: if 60 of 100 bytes were taken, the next call sends the other 40.
// An interrupted call is repeated; another error, or a result of zero, drops the rest without a
// report.
void writeBytes(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeBytes(fd, text, std::strlen(text));
}

void writeSpan(int fd, const Span &span)
{
    if (span.isSet())
        writeBytes(fd, span.begin, size_t(span.end - span.begin));
}

// Digits are produced from the last to the first, so they fill the array from its end: 205 stores
// 5, 0, 2 and is written from the 2. The do loop makes zero come out as "0".
void writeDecimal(int fd, unsigned int value)
{
    char digits[16];
    char *p = digits + sizeof digits;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value);
    writeBytes(fd, p, size_t(digits + sizeof digits - p));
}

// Builds a text in a fixed buffer, dropping what does not fit.
class LineBuilder
{
public:
    LineBuilder(char *buffer, size_t size) : m_begin(buffer), m_p(buffer), m_end(buffer + size) {}

    void append(const char *text)
    {
        while (*text && m_p != m_end)
            *m_p++ = *text++;
    }
    void append(char c)
    {
        if (m_p != m_end)
            *m_p++ = c;
    }
    void appendHex(uintptr_t value)
    {
        // Two digits for each byte of the value are enough for the largest address.
        char digits[2 * sizeof value];
        char *p = digits + sizeof digits;
        do {
            *--p = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value);
        append("0x");
        while (p != digits + sizeof digits)
            append(*p++);
    }
    const char *begin() const { return m_begin; }
    const char *end() const { return m_p; }

private:
    char *m_begin;
    char *m_p;
    char *m_end;
};

// The line that backtrace_symbols() would give for the address, built
// without allocating.
void buildSymbolLine(void *address, LineBuilder &line)
{
    Dl_info info;
    link_map *map = nullptr;
    // An address outside the loaded modules, or in one without a name, gets only the bracketed
    // address. splitFrameLine() then finds no path, file or symbol.
    if (!dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP)
        || !info.dli_fname || !info.dli_fname[0]) {
        line.append('[');
        line.appendHex(uintptr_t(address));
        line.append(']');
        return;
    }
    // Without a symbol the offset is taken from the module's load bias.
    const uintptr_t base = info.dli_sname ? uintptr_t(info.dli_saddr) : (map ? map->l_addr : 0);
    line.append(info.dli_fname);
    line.append('(');
    if (info.dli_sname)
        line.append(info.dli_sname);
    // With a symbol at 0x401136, address 0x401156 gives "+0x20". Without a symbol, a module loaded
    // at 0x555555554000 turns 0x555555555139 into "(+0x1139)". With neither a symbol nor a load
    // bias the parentheses stay empty.
    if (info.dli_sname || base) {
        const uintptr_t at = uintptr_t(address);
        line.append(at >= base ? '+' : '-');
        line.appendHex(at >= base ? at - base : base - at);
    }
    line.append(") [");
    line.appendHex(uintptr_t(address));
    line.append(']');
}

void writeCrashFrame(int fd, void *address)
{
    // The builder writes no terminator, and one byte of the buffer is held back from it. Each
    // frame overwrites the line of the previous one.
    LineBuilder line(s_line, sizeof s_line - 1);
    buildSymbolLine(address, line);
    const FrameSpans spans = splitFrameLine(line.begin(), line.end());

    const char *demangled = nullptr;
    if (spans.symbol.isSet() && spans.symbol.begin != spans.symbol.end && s_demangled) {
        // The line buffer is ours: end the symbol in place for the demangler.
        const char saved = *spans.symbol.end;
        *const_cast<char *>(spans.symbol.end) = '\0';
        // The demangler needs a terminated string, but the symbol is followed by '+' and the
        // offset. That character is put back afterwards, so the line is whole again when its spans
        // are written below.
        int status = -1;
        char *result = abi::__cxa_demangle(spans.symbol.begin, s_demangled, &s_demangledLength,
                                           &status);
        *const_cast<char *>(spans.symbol.end) = saved;
        if (result) {
            // The returned block may not be the one passed in, so it has to be kept for the next
            // frame. On failure the result is null and the old block stays in use.
            s_demangled = result;
            if (status == 0)
                demangled = result;
        }
    }

    writeSpan(fd, spans.path);
    writeText(fd, "/");
    writeSpan(fd, spans.file);
    writeText(fd, ": ");
    if (demangled && *demangled)
        writeText(fd, demangled);
    else
        writeSpan(fd, spans.symbol);
    writeText(fd, " [");
    writeSpan(fd, spans.address);
    writeText(fd, "]\n");
}

} // namespace

// The demangler allocates the result with malloc, hence the free() after copying; free() accepts
// the null of a failed call.
std::string demangle(const char *name)
{
    if (!name || !*name)
        return std::string();
    int status = -1;
    char *demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result;
    if (status >= 0 && demangled)
        result = demangled;
    std::free(demangled);
    return result;
}

Frame::Frame(const std::string &line)
{
    parse(line);
}

void Frame::parse(const std::string &line)
{
    const FrameSpans spans = splitFrameLine(line.data(), line.data() + line.size());
    _path = spans.path.text();
    _file = spans.file.text();
    _signature_raw = spans.symbol.text();
    // Holds the address from the brackets, such as "0x7f00". The distance after '+' is not stored.
    _offset = spans.address.text();
    _signature = demangle(_signature_raw.c_str());
}

std::string Frame::printable() const
{
    // The slash is written even when the path is empty, as writeCrashFrame() also does; the two
    // formats have to stay alike.
    return _path + "/" + _file + ": " + (_signature.empty() ? _signature_raw : _signature) + " ["
            + _offset + "]";
}

void BackTrace::here(unsigned int)
{
    void *addresses[MaxFrames];
    const int count = backtrace(addresses, MaxFrames);
    char **lines = backtrace_symbols(addresses, count);
    if (!lines) {
        std::fwrite("malloc failed on retrieveing backtrace\n", 1, 39, stderr);
        return;
    }
    // Counts the addresses obtained, not the frames stored, so it can exceed _frames.size() if the
    // loop below ends early.
    _frames_count = count;
    _frames.clear();
    try {
        for (int i = 0; i < count; ++i)
            _frames.emplace_back(lines[i]);
    } catch (const std::bad_alloc &) {
        std::fwrite("There is not enough memory to retrieve backtrace\n", 1, 49, stderr);
    } catch (...) {
        std::fprintf(stderr, "Unknown exception in %s\n", "here");
    }
    // The pointers and their strings are one malloc'ed block, so a single free() releases them
    // all. The handlers above let control reach this line after an exception, with the frames
    // stored so far kept.
    std::free(lines);
}

std::string BackTrace::printable() const
{
    std::string text = "BT: obtained " + std::to_string(_frames_count) + " stack frames.\n";
    for (const Frame &frame : _frames)
        text += frame.printable() + "\n";
    return text;
}

void BackTrace::prepareCrashTrace()
{
    // The first backtrace() loads the unwinder; do it now, not in the handler.
    void *addresses[2];
    backtrace(addresses, 2);
    // A repeated call keeps the existing block. It must come from malloc, because the demangler
    // may reallocate or free it.
    if (!s_demangled) {
        s_demangledLength = 16384;
        s_demangled = static_cast<char *>(std::malloc(s_demangledLength));
        if (!s_demangled)
            s_demangledLength = 0;
    }
}

// Each frame is written before the next one is looked up, so the lines already out remain if a
// later frame fails.
void BackTrace::writeCrashTrace(int fd)
{
    void *addresses[MaxFrames];
    const int count = backtrace(addresses, MaxFrames);
    writeText(fd, "BT: obtained ");
    writeDecimal(fd, unsigned(count));
    writeText(fd, " stack frames.\n");
    for (int i = 0; i < count; ++i)
        writeCrashFrame(fd, addresses[i]);
}

// Goes through here() and std::string, so it allocates, unlike writeCrashTrace(). An empty line
// follows the trace.
extern "C" void backtrace_fd(int fd)
{
    BackTrace trace;
    trace.here(2);
    const std::string text = trace.printable() + "\n";
    writeBytes(fd, text.data(), text.size());
}

extern "C" void backtrace_file(FILE *stream)
{
    BackTrace trace;
    trace.here(2);
    std::fputs((trace.printable() + "\n").c_str(), stream);
}
