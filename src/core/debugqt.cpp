/*
 * Turns trace messages into filtered, laid-out lines on standard error. A call site asks
 * enabled(), then header() streams a space-separated header ahead of the text into a QDebug; Qt
 * hands the finished message to msg_handler(), and formatLine() parses that header back, filters
 * by level and builds the line. header() and formatLine() must therefore agree on field order and
 * spacing. The shared instance is created on first use and installs itself as Qt's message
 * handler.
 */
#include "core/debugqt.h"

#include "core/standarderror.h"

#include <malloc.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char Marker[] = "__DEBUGQT_PREFIX__";

QString levelWord(quint32 level)
{
    if (level & DebugQt::Error)
        return QStringLiteral("err: ");
    if (level & DebugQt::Warning)
        return QStringLiteral("warn: ");
    if (level & DebugQt::Info)
        return QStringLiteral("info: ");
    if (level & DebugQt::User1)
        return QStringLiteral("usr1: ");
    if (level & DebugQt::User2)
        return QStringLiteral("usr2: ");
    return QString();
}

QString dateTimePieces(quint32 flags)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    localtime_r(&tv.tv_sec, &local);
    char buf[64];
    QString pieces;
    if (flags & DebugQt::Date) {
        snprintf(buf, sizeof buf, "%02d.%02d.%02d ", local.tm_year + 1900 - 2000,
                 local.tm_mon + 1, local.tm_mday);
        pieces += QLatin1String(buf);
    }
    if (flags & DebugQt::Time) {
        snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06li ", local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<long>(tv.tv_usec));
        pieces += QLatin1String(buf);
    }
    return pieces;
}

QString processThreadPiece()
{
    char buf[48];
    snprintf(buf, sizeof buf, "%u/%u ", static_cast<unsigned>(getpid()),
             static_cast<unsigned>(gettid()));
    return QLatin1String(buf);
}

QString heapPiece()
{
    const struct mallinfo2 info = mallinfo2();
    char buf[48];
    snprintf(buf, sizeof buf, "%d/%d ", static_cast<int>(info.uordblks),
             static_cast<int>(info.fordblks));
    return QLatin1String(buf);
}

} // namespace

DebugQt *DebugQt::m_instance = nullptr;

DebugQt::DebugQt(quint32 flags, QObject *parent)
    : QObject(parent), m_flags(flags)
{
    // Set before the handler is installed, since msg_handler() calls instance(), which would
    // otherwise construct a second object.
    m_instance = this;
    m_prevhandler = qInstallMessageHandler(&DebugQt::msg_handler);
}

DebugQt::~DebugQt() = default;

DebugQt *DebugQt::instance(quint32 flags, QObject *parent)
{
    // The constructor stores m_instance itself; flags and parent count only on the call that
    // creates the object.
    if (!m_instance)
        new DebugQt(flags, parent);
    return m_instance;
}

quint32 DebugQt::flags() const
{
    return m_flags.load(std::memory_order_relaxed);
}

void DebugQt::set_flags(quint32 flags)
{
    m_flags.store(flags, std::memory_order_relaxed);
}

bool DebugQt::emitting() const
{
    return m_emitting;
}

void DebugQt::set_emitting(bool on)
{
    m_emitting = on;
}

QMap<QString, quint32> &DebugQt::mapclasses()
{
    // The caller can add entries through the returned reference unseen, so enabled() is told to
    // assume there are some.
    m_hasClasses = true;
    return m_mapclasses;
}

void DebugQt::addclass(const QString &className, quint32 flags)
{
    m_mapclasses.insert(className, flags);
    m_hasClasses = true;
}

void DebugQt::delclass(const QString &className)
{
    m_mapclasses.remove(className);
    m_hasClasses = !m_mapclasses.isEmpty();
}

void DebugQt::emit_msg(const QString &line)
{
    emit msg(line);
}

bool DebugQt::enabled(quint32 level)
{
    // Without an instance the message goes to Qt's default handler; let it.
    if (!m_instance)
        return true;
    // A class entry lets every level through here, because it may admit a level the global flags
    // refuse; formatLine() knows the class and decides.
    return (level & m_instance->flags()) || m_instance->m_hasClasses;
}

QByteArray DebugQt::sourceName(const char *file)
{
    QByteArray path(file);
    // The last "src/" counts: "/home/src/p/src/core/x.cpp" ends up as "../src/core/x".
    const int src = path.lastIndexOf("src/");
    if (src >= 0)
        path = "../" + path.mid(src);
    const int dot = path.lastIndexOf('.');
    // A dot in a directory name is no suffix, so "../src/a.b/x" stays whole.
    if (dot > path.lastIndexOf('/'))
        path.truncate(dot);
    return path;
}

QDebug DebugQt::header(QDebug d, quint32 level, const char *file, const char *function,
                       int line, const char *className)
{
    // QDebug puts a space between items, giving for example "__DEBUGQT_PREFIX__ 4 ../src/core/x
    // run 12 C * 0 text"; the returned copy shares the stream, so the call site's text joins the
    // same message.
    d << Marker << level << sourceName(file).constData() << function << line << className
      << "*" << 0;
    return d;
}

QString DebugQt::formatLine(const QString &message) const
{
    if (!message.startsWith(QLatin1String(Marker)))
        return message;

    const int end = message.indexOf(QLatin1String(" * "));
    if (end < 0)
        return QString();
    const QStringList header = message.left(end).split(QLatin1Char(' '));
    if (header.size() < 6)
        return QString();
    const quint32 level = header.at(1).toUInt();
    const QString &file = header.at(2);
    const QString &function = header.at(3);
    const QString &lineNo = header.at(4);
    const QString &className = header.at(5);

    // A class entry replaces the global flags whole, layout bits included: an entry of 0x4 passes
    // Info but selects no piece, so the line stays empty and is dropped.
    const quint32 flags = m_mapclasses.value(className, this->flags());
    if (!(level & flags))
        return QString();

    QString line;
    if (flags & LevelWord)
        line += levelWord(level);
    if (flags & (Date | Time))
        line += dateTimePieces(flags);
    if (flags & ProcessThread)
        line += processThreadPiece();
    if (flags & Heap)
        line += heapPiece();
    if (flags & SourcePosition)
        line += file + QLatin1Char('[') + lineNo + QLatin1String("] ");
    if (flags & Function) {
        if (flags & ClassName)
            line += className + QLatin1String("::");
        line += function + QLatin1String("() ");
    }
    if (!line.isEmpty())
        line += QLatin1String(": ");
    // Skips the five characters of " * 0 "; with no text after them, mid() gives an empty string.
    if (flags & Text)
        line += message.mid(end + 5);
    return line;
}

void DebugQt::msg_handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    DebugQt *self = instance(FallbackFlags, nullptr);
    const QString line = self->formatLine(message);
    if (line.isEmpty())
        return;
    QByteArray prefix;
    switch (type) {
    case QtDebugMsg:
        break;
    case QtWarningMsg:
        prefix = "Warning: ";
        break;
    case QtCriticalMsg:
        prefix = "Critical: ";
        break;
    case QtFatalMsg:
        // Written before abort(), which does not return, so msg is not emitted for a fatal
        // message.
        StandardError::writeLine("Fatal: " + line.toUtf8());
        abort();
    default:
        // Other types, QtInfoMsg among them, are neither written nor emitted.
        return;
    }
    StandardError::writeLine(prefix + line.toUtf8());
    if (self->m_emitting)
        self->emit_msg(line);
}
