#ifndef XSERVER_H
#define XSERVER_H

#include <QByteArray>
#include <QString>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// An X server of the test's own (Xvfb) on a free display, started before the
// application object so that the test's windows live on it and the input
// that a test gives through it (xdotool) takes the window system's real
// path. Ended with the object.
class XServer
{
public:
    XServer() = default;
    ~XServer()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts the server and names its display in DISPLAY, with the X11
    // platform for the application; false where none can start.
    bool start()
    {
        int numberPipe[2];
        if (pipe(numberPipe) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(numberPipe[0]);
            const QByteArray fd = QByteArray::number(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        ::close(numberPipe[1]);
        const QByteArray number = m_pid > 0 ? readLine(numberPipe[0]) : QByteArray();
        ::close(numberPipe[0]);
        if (number.isEmpty())
            return false;
        m_display = QLatin1Char(':') + QString::fromLatin1(number);
        qputenv("DISPLAY", m_display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    QString display() const { return m_display; }

private:
    static QByteArray readLine(int fd)
    {
        QByteArray line;
        char c = 0;
        struct pollfd ready = { fd, POLLIN, 0 };
        while (poll(&ready, 1, 10000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
            line.append(c);
        return c == '\n' ? line.trimmed() : QByteArray();
    }

    pid_t m_pid = -1;
    QString m_display;
};

#endif // XSERVER_H
