/*
 * Subscribes to the process-wide trace object for as long as an instance lives and stores the
 * lines it emits, so that a test can look up afterwards what was written.
 */
#ifndef TRACELINES_H
#define TRACELINES_H

#include "core/debugqt.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>

// Collects the trace lines written while it lives (errors and warnings, and
// info lines when asked for), from any thread.
class TraceLines : public QObject
{
public:
    explicit TraceLines(quint32 levels = DebugQt::Error | DebugQt::Warning)
    {
        DebugQt *trace = DebugQt::instance(DebugQt::LayoutFlags | levels);
        trace->set_flags(DebugQt::LayoutFlags | levels);
        trace->set_emitting(true);
        // The direct connection runs the lambda in the thread that writes the line, with no event
        // loop needed; that is why the list needs the mutex.
        connect(trace, &DebugQt::msg, this, [this](const QString &line) {
            QMutexLocker locker(&m_mutex);
            m_lines << line;
        }, Qt::DirectConnection);
    }

    ~TraceLines() override
    {
        DebugQt::instance()->set_flags(DebugQt::LayoutFlags | DebugQt::Error | DebugQt::Warning);
    }

    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }

    QStringList matching(const QString &text) const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines.filter(text);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

#endif // TRACELINES_H
