#ifndef DEBUGQT_H
#define DEBUGQT_H

#include <QByteArray>
#include <QDebug>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>

// The process-wide trace handler. Every trace message carries a header
// (marker, level, source, function, line, class) ahead of its text; the
// handler filters it by level and lays the line out by the flag word. The
// lines go to standard error through StandardError, which never holds the
// program, whoever reads them or stops reading.
class DebugQt : public QObject
{
    Q_OBJECT

public:
    enum Level : quint32 {
        Error = 0x1,
        Warning = 0x2,
        Info = 0x4,
        User1 = 0x20,
        User2 = 0x40
    };
    enum Piece : quint32 {
        Text = 0x10000,
        Date = 0x20000,
        Time = 0x40000,
        ProcessThread = 0x80000,
        Heap = 0x100000,
        SourcePosition = 0x200000,
        Function = 0x400000,
        LevelWord = 0x800000,
        ClassName = 0x8000000
    };
    static constexpr quint32 StartupFlags = 0x8ED0007;
    static constexpr quint32 FallbackFlags = 0x8ED0003;
    static constexpr quint32 LayoutFlags = 0x8ED0000;

    static DebugQt *instance(quint32 flags = FallbackFlags, QObject *parent = nullptr);
    ~DebugQt() override;

    quint32 flags() const;
    void set_flags(quint32 flags);
    bool emitting() const;
    void set_emitting(bool on);
    QMap<QString, quint32> &mapclasses();
    void addclass(const QString &className, quint32 flags);
    void delclass(const QString &className);
    void emit_msg(const QString &line);

    // Cheap test made before a call site formats anything.
    static bool enabled(quint32 level);
    // "../src/hartcomm/hartport" for ".../src/hartcomm/hartport.cpp".
    static QByteArray sourceName(const char *file);
    // Streams the message header of the call-site convention into d.
    static QDebug header(QDebug d, quint32 level, const char *file, const char *function,
                         int line, const char *className);

    static void msg_handler(QtMsgType type, const QMessageLogContext &context,
                            const QString &message);
    // The line the handler writes for a message, without the newline; empty
    // when the message is dropped. Public so its layout can be checked.
    QString formatLine(const QString &message) const;

signals:
    void msg(const QString &line);

private:
    DebugQt(quint32 flags, QObject *parent);

    std::atomic<quint32> m_flags;
    QMap<QString, quint32> m_mapclasses;
    std::atomic<bool> m_hasClasses { false };
    QtMessageHandler m_prevhandler = nullptr;
    std::atomic<bool> m_emitting { false };
    static DebugQt *m_instance;
};

// One-line trace call sites: DQ_INFO << "text" << value; inside a QObject
// member, DQ_SINFO outside any object, DQ_CINFO("Name") in a plain class.
// The header is only formatted when the level can pass.
#define DEBUGQT_TRACE(level, className)                                          \
    if (!DebugQt::enabled(level)) {                                              \
    } else                                                                       \
        DebugQt::header(qDebug(), level, __FILE__, __func__, __LINE__, className)

#define DQ_TRACE(level) DEBUGQT_TRACE(level, metaObject()->className())
#define DQ_ERR DQ_TRACE(DebugQt::Error)
#define DQ_WARN DQ_TRACE(DebugQt::Warning)
#define DQ_INFO DQ_TRACE(DebugQt::Info)
#define DQ_SERR DEBUGQT_TRACE(DebugQt::Error, "static")
#define DQ_SWARN DEBUGQT_TRACE(DebugQt::Warning, "static")
#define DQ_SINFO DEBUGQT_TRACE(DebugQt::Info, "static")
#define DQ_CERR(cls) DEBUGQT_TRACE(DebugQt::Error, cls)
#define DQ_CWARN(cls) DEBUGQT_TRACE(DebugQt::Warning, cls)
#define DQ_CINFO(cls) DEBUGQT_TRACE(DebugQt::Info, cls)

#endif // DEBUGQT_H
