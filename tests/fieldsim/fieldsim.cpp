#include "fieldsim.h"

#include "hartcodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

using namespace fieldsim;

namespace {

// 1200 baud, 11 bits a character (start, 8 data, odd parity, stop).
constexpr double CharacterMs = 11.0 * 1000.0 / 1200.0;

// The program may run for days; keep only the recent requests.
constexpr int KeptRequests = 10000;

// The pause between burst frames when the device gives none.
constexpr int DefaultBurstGapMs = 75;

// A device in burst mode begins its burst frame within the link grant time
// after a reply, 8 characters; a master may take the line after it.
constexpr double LinkGrantMs = 8 * CharacterMs;

// A lock file whose process has gone - one killed with its port open - is
// stale: the serial port layer removes it as it opens the port.
bool isStaleLock(const QString &lockPath)
{
    QFile lock(lockPath);
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    bool isNumber = false;
    const qint64 pid = lock.readLine().trimmed().toLongLong(&isNumber);
    return isNumber && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A serial port's lock file (the uucp "LCK.." convention) for the slave
// name, in any of the folders where the serial port layer keeps them, held
// by a process that still runs.
bool hasSerialLock(const char *slavePath)
{
    QString name = QString::fromLocal8Bit(slavePath);
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    static const char *const folders[] = { "/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                                           "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev" };
    for (const char *folder : folders) {
        const QString lockPath = QLatin1String(folder) + QLatin1String("/LCK..") + name;
        if (QFileInfo::exists(lockPath) && !isStaleLock(lockPath))
            return true;
    }
    return false;
}

// A new pseudo-terminal's master and its slave's name, or -1 with errno set.
int openMaster(char *name, size_t size)
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, size) != 0)) {
        const int savedErrno = errno;
        ::close(fd);
        errno = savedErrno;
        return -1;
    }
    return fd;
}

// A pseudo-terminal whose slave name carries no lock file, as far as one is
// found. A pseudo-terminal's number is free again as soon as its last handle
// is closed, which a client closing its port does a moment before it removes
// its lock file; a line that came back that way would be refused as "in
// use", so it is kept aside until another one is found.
int openUnlockedMaster(char *name, size_t size)
{
    QList<int> locked;
    int fd = openMaster(name, size);
    while (fd >= 0 && hasSerialLock(name) && locked.size() < 32) {
        locked.append(fd);
        fd = openMaster(name, size);
    }
    const int savedErrno = errno;
    for (int other : std::as_const(locked))
        ::close(other);
    errno = savedErrno;
    return fd;
}

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool flag(const QJsonObject &behaviour, const char *key)
{
    return behaviour.value(QLatin1String(key)).toBool();
}

QList<int> intList(const QJsonValue &value)
{
    QList<int> list;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array)
            list.append(qMax(0, toInt(item, 0)));
    } else if (!value.isUndefined()) {
        list.append(qMax(0, toInt(value, 0)));
    }
    return list;
}

} // namespace

FieldSim::FieldSim() = default;

FieldSim::~FieldSim()
{
    stop();
}

bool FieldSim::start(const QString &devicesJsonOrPath, const QString &linkPath)
{
    QByteArray json = devicesJsonOrPath.toUtf8();
    const QByteArray trimmed = json.trimmed();
    if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) {
        QFile file(devicesJsonOrPath);
        if (!file.open(QIODevice::ReadOnly)) {
            m_errorString = QStringLiteral("cannot read %1: %2").arg(devicesJsonOrPath, file.errorString());
            return false;
        }
        json = file.readAll();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull()) {
        m_errorString = QStringLiteral("devices JSON, offset %1: %2").arg(error.offset).arg(error.errorString());
        return false;
    }
    if (document.isArray())
        return load(document.array()) && openPty(linkPath);
    return load(document.object()) && openPty(linkPath);
}

bool FieldSim::start(const QJsonObject &config, const QString &linkPath)
{
    return load(config) && openPty(linkPath);
}

bool FieldSim::load(const QJsonValue &config)
{
    if (isRunning()) {
        m_errorString = QStringLiteral("the simulator is already running");
        return false;
    }
    const QJsonArray list = config.isArray() ? config.toArray()
                                             : config.toObject().value(QLatin1String("devices")).toArray();
    QList<SimDevice> devices;
    for (const QJsonValue &value : list) {
        if (!value.isObject()) {
            m_errorString = QStringLiteral("every entry of \"devices\" must be an object");
            return false;
        }
        devices.append(SimDevice(value.toObject()));
    }
    QMutexLocker locker(&m_mutex);
    m_devices = devices;
    m_faults.clear();
    m_requests.clear();
    m_burstFrames = 0;
    m_collisions = 0;
    m_lateFrames = 0;
    m_lateCollisions = 0;
    if (config.isObject() && config.toObject().contains(QLatin1String("pacing")))
        m_pacing = config.toObject().value(QLatin1String("pacing")).toBool(true);
    return true;
}

bool FieldSim::openPty(const QString &linkPath)
{
    // A link that a running simulator serves stays its own; its lock file
    // lives beside it.
    if (!linkPath.isEmpty()) {
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        if (!m_linkLock.acquire(linkPath)) {
            m_errorString = m_linkLock.errorString();
            return false;
        }
    }

    char name[128];
    m_masterFd = openUnlockedMaster(name, sizeof name);
    if (m_masterFd < 0) {
        m_errorString = systemError(QStringLiteral("cannot open a pseudo-terminal"));
        closePty();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);

    // Our own handle on the slave keeps the line alive while no client has it
    // open, so the master never sees a hang-up.
    m_slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio;
    if (m_slaveFd < 0 || tcgetattr(m_slaveFd, &tio) != 0) {
        m_errorString = systemError(QStringLiteral("cannot open %1").arg(m_slavePath));
        closePty();
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD | PARENB | PARODD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B1200);
    cfsetospeed(&tio, B1200);
    if (tcsetattr(m_slaveFd, TCSANOW, &tio) != 0
            || fcntl(m_masterFd, F_SETFL, fcntl(m_masterFd, F_GETFL) | O_NONBLOCK) != 0
            || pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_errorString = systemError(QStringLiteral("cannot set up %1").arg(m_slavePath));
        closePty();
        return false;
    }
    // Without the watch the line works all the same, only replies nobody
    // read may reach the next client.
    m_watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watchFd >= 0 && inotify_add_watch(m_watchFd, name, IN_OPEN | IN_CLOSE) < 0) {
        log(systemError(QStringLiteral("cannot watch %1").arg(m_slavePath)));
        ::close(m_watchFd);
        m_watchFd = -1;
    }

    if (!linkPath.isEmpty() && !publishSlave(linkPath)) {
        closePty();
        return false;
    }

    m_stopping = false;
    m_clock.start();
    m_thread.reset(QThread::create([this] { serve(); }));
    m_thread->start();
    log(QStringLiteral("serving %1 device(s) on %2%3").arg(m_devices.size()).arg(m_slavePath,
            m_linkPath.isEmpty() ? QString() : QStringLiteral(" (link %1)").arg(m_linkPath)));
    return true;
}

// The link names the slave; a stale one, of a simulator that died, is
// replaced. The caller holds the link's lock.
bool FieldSim::publishSlave(const QString &linkPath)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat info;
    if (lstat(link.constData(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        m_errorString = QStringLiteral("%1 exists and is no symbolic link").arg(linkPath);
        return false;
    }
    ::unlink(link.constData());
    if (::symlink(QFile::encodeName(m_slavePath).constData(), link.constData()) != 0) {
        m_errorString = systemError(QStringLiteral("cannot create the link %1").arg(linkPath));
        return false;
    }
    m_linkPath = linkPath;
    return true;
}

void FieldSim::stop()
{
    if (m_thread) {
        m_stopping = true;
        wakeLine();
        m_thread->wait();
        m_thread.reset();
    }
    closePty();
}

void FieldSim::closePty()
{
    if (!m_linkPath.isEmpty()) {
        // Only remove the link while it is still ours.
        if (QFileInfo(m_linkPath).symLinkTarget() == m_slavePath || !QFileInfo::exists(m_linkPath))
            ::unlink(QFile::encodeName(m_linkPath).constData());
        m_linkPath.clear();
    }
    m_linkLock.release();
    for (int *fd : {&m_masterFd, &m_slaveFd, &m_wakeFds[0], &m_wakeFds[1], &m_watchFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool FieldSim::isRunning() const
{
    return m_thread != nullptr;
}

QString FieldSim::slavePath() const
{
    return m_slavePath;
}

QString FieldSim::errorString() const
{
    return m_errorString;
}

void FieldSim::setQuiet(bool quiet)
{
    m_quiet = quiet;
}

void FieldSim::setPacing(bool pacing)
{
    m_pacing = pacing;
}

bool FieldSim::setDevice(int pollingAddress, const QJsonObject &device)
{
    QJsonObject state = device;
    state.insert(QLatin1String("polling_address"), pollingAddress);
    {
        QMutexLocker locker(&m_mutex);
        const int index = deviceIndex(pollingAddress);
        if (index < 0)
            m_devices.append(SimDevice(state));
        else
            m_devices[index].setState(state);
    }
    wakeLine();
    return true;
}

bool FieldSim::updateDevice(int pollingAddress, const QJsonObject &changes)
{
    {
        QMutexLocker locker(&m_mutex);
        const int index = deviceIndex(pollingAddress);
        if (index < 0)
            return false;
        m_devices[index].update(changes);
    }
    wakeLine();
    return true;
}

bool FieldSim::removeDevice(int pollingAddress)
{
    {
        QMutexLocker locker(&m_mutex);
        const int index = deviceIndex(pollingAddress);
        if (index < 0)
            return false;
        m_devices.removeAt(index);
    }
    wakeLine();
    return true;
}

QJsonObject FieldSim::device(int pollingAddress) const
{
    QMutexLocker locker(&m_mutex);
    const int index = deviceIndex(pollingAddress);
    return index < 0 ? QJsonObject() : m_devices.at(index).state();
}

void FieldSim::injectFault(int pollingAddress, const QJsonObject &behaviour, int count)
{
    QJsonObject keys = behaviour;
    const int command = toInt(keys.take(QLatin1String("command")), -1);
    QMutexLocker locker(&m_mutex);
    m_faults.append(Fault{pollingAddress, command, keys, qMax(count, 1)});
}

void FieldSim::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    m_faults.clear();
}

QList<QByteArray> FieldSim::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

QList<fieldsim::Request> FieldSim::requestFrames() const
{
    QList<fieldsim::Request> frames;
    for (const QByteArray &raw : requests()) {
        fieldsim::RequestReader reader;
        reader.feed(raw, 0);
        const QList<fieldsim::Request> parsed = reader.takeRequests();
        frames << (parsed.isEmpty() ? fieldsim::Request() : parsed.first());
    }
    return frames;
}

void FieldSim::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

bool FieldSim::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_mutex);
    while (m_requests.size() < count) {
        if (!m_requestArrived.wait(&m_mutex, deadline))
            break;
    }
    return m_requests.size() >= count;
}

int FieldSim::burstFrames() const
{
    QMutexLocker locker(&m_mutex);
    return m_burstFrames;
}

int FieldSim::collisions() const
{
    QMutexLocker locker(&m_mutex);
    return m_collisions;
}

int FieldSim::lateFrames() const
{
    QMutexLocker locker(&m_mutex);
    return m_lateFrames;
}

int FieldSim::lateCollisions() const
{
    QMutexLocker locker(&m_mutex);
    return m_lateCollisions;
}

void FieldSim::setLateGap(int ms)
{
    m_lateGapMs = ms;
}

bool FieldSim::waitForFrameEnd(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_mutex);
    const quint64 ended = m_framesEnded;
    while (m_sending && m_framesEnded == ended) {
        if (!m_frameEnded.wait(&m_mutex, deadline))
            break;
    }
    return !m_sending || m_framesEnded != ended;
}

void FieldSim::stall(int ms)
{
    m_stallMs = ms;
}

void FieldSim::serve()
{
    m_reader = RequestReader();
    m_lineFreeMs = 0;
    while (!m_stopping) {
        int timeout = -1;
        if (m_reader.hasPartial())
            timeout = int(qMax<qint64>(0, m_reader.partialDeadline() - now()));
        // A request heard during a burst frame is answered at once.
        if (m_reader.hasRequests())
            timeout = 0;
        const qint64 burst = nextBurstMs();
        if (burst >= 0) {
            const int untilBurst = int(qMax<qint64>(0, burst - now()));
            timeout = timeout < 0 ? untilBurst : qMin(timeout, untilBurst);
        }
        pollfd fds[3] = {{m_masterFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}, {m_watchFd, POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0) {
            if (errno == EINTR)
                continue;
            log(systemError(QStringLiteral("poll")));
            return;
        }
        if (m_stopping)
            return;
        if (fds[1].revents & POLLIN)
            takeWakes();
        if (fds[2].revents & POLLIN)
            dropUnreadReplies();
        if (fds[0].revents & POLLIN) {
            char buffer[512];
            const ssize_t size = ::read(m_masterFd, buffer, sizeof buffer);
            if (size > 0)
                m_reader.feed(QByteArray(buffer, int(size)), now());
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Should not happen while we hold the slave open; never spin on it.
            waitUntil(now() + 50);
        }
        m_reader.expire(now());
        const QStringList notes = m_reader.takeNotes();
        for (const QString &note : notes)
            log(note);
        const QList<Request> requests = m_reader.takeRequests();
        for (const Request &request : requests) {
            ReplyPlan reply;
            if (handle(request, reply)) {
                send(reply);
                sendBurst(true);
            }
        }
        // A request goes first; a burst frame waits for the line to be free.
        if (requests.isEmpty() && !m_reader.hasPartial() && !inputPending())
            sendBurst(false);
    }
}

// The earliest moment a device in burst mode may send its next burst frame;
// -1 when no device is in burst mode. A device that has just been put into
// burst mode begins after one pause.
qint64 FieldSim::nextBurstMs()
{
    QMutexLocker locker(&m_mutex);
    qint64 earliest = -1;
    QHash<int, qint64> due;
    for (const SimDevice &device : std::as_const(m_devices)) {
        if (toInt(device.state().value(QLatin1String("burst_command")), -1) < 0)
            continue;
        const int address = device.pollingAddress();
        const qint64 at = m_burstDue.contains(address) ? m_burstDue.value(address)
                                                       : now() + burstGapMs(device);
        due.insert(address, at);
        earliest = earliest < 0 ? at : qMin(earliest, at);
    }
    m_burstDue = due;
    return earliest;
}

// The burst frame of the device whose turn it is: on a free line, one whose
// pause has passed; right after a reply, the one that has waited longest,
// as a device in burst mode takes the line after each transaction.
bool FieldSim::planBurst(bool afterReply, ReplyPlan &plan, int &pollingAddress)
{
    QMutexLocker locker(&m_mutex);
    pollingAddress = -1;
    for (auto it = m_burstDue.cbegin(); it != m_burstDue.cend(); ++it) {
        if ((afterReply || it.value() <= now())
                && (pollingAddress < 0 || it.value() < m_burstDue.value(pollingAddress)))
            pollingAddress = it.key();
    }
    const int index = deviceIndex(pollingAddress);
    if (index < 0)
        return false;
    SimDevice &device = m_devices[index];
    const quint8 command = quint8(toInt(device.state().value(QLatin1String("burst_command")), 3));
    const QJsonObject behaviour = device.behaviour(command, QByteArray());
    const Answer answer = device.answer(command, QByteArray(), behaviour);
    plan.bytes = buildBurstFrame(device.responsePreambles(), device.longAddress(), command,
                                 answer.responseCode, answer.deviceStatus, answer.data);
    plan.paced = behaviour.value(QLatin1String("pacing")).toBool(m_pacing);
    plan.burst = true;
    plan.startMs = qMax(now(), m_lineFreeMs);
    if (afterReply) {
        plan.turnEndsMs = m_lineFreeMs + qint64(LinkGrantMs);
        plan.startMs += qMax(0, toInt(device.state().value(QLatin1String("burst_late_ms")), 0));
    }
    log(QStringLiteral("~> %1 (%2, burst of command %3)").arg(toHex(plan.bytes), device.name()).arg(command));
    return true;
}

void FieldSim::sendBurst(bool afterReply)
{
    ReplyPlan plan;
    int pollingAddress = -1;
    if (!planBurst(afterReply, plan, pollingAddress) || !send(plan))
        return;
    QMutexLocker locker(&m_mutex);
    ++m_burstFrames;
    const int index = deviceIndex(pollingAddress);
    if (index >= 0)
        m_burstDue.insert(pollingAddress, now() + burstGapMs(m_devices.at(index)));
}

// The pause after a burst frame: the device's "burst_gap_ms", one number or
// the bounds of a random pause.
int FieldSim::burstGapMs(const SimDevice &device)
{
    const QList<int> gap = intList(device.state().value(QLatin1String("burst_gap_ms")));
    if (gap.isEmpty())
        return DefaultBurstGapMs;
    if (gap.size() == 1 || gap.at(1) <= gap.at(0))
        return gap.first();
    return gap.at(0) + int(m_burstRandom.bounded(gap.at(1) - gap.at(0) + 1));
}

bool FieldSim::inputPending() const
{
    pollfd input = {m_masterFd, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
}

// Bytes a master sends while a burst frame is on its way, or in the burst
// frame's turn right after a reply, meet it on the line. The simulator does
// not garble them: the request is heard when it came, and answered after
// the burst frame. True when bytes came.
bool FieldSim::hearRequestMeetingBurst()
{
    char buffer[512];
    bool heard = false;
    ssize_t size;
    while ((size = ::read(m_masterFd, buffer, sizeof buffer)) > 0) {
        m_reader.feed(QByteArray(buffer, int(size)), now());
        heard = true;
    }
    return heard;
}

void FieldSim::dropUnreadReplies()
{
    // A client opened or closed the line. What it left unread was sent while
    // nobody listened; on a real line it is gone, so the next client must
    // not find it.
    char events[4096];
    while (::read(m_watchFd, events, sizeof events) > 0)
        continue;
    tcflush(m_slaveFd, TCIFLUSH);
}

bool FieldSim::handle(const Request &request, ReplyPlan &reply)
{
    QMutexLocker locker(&m_mutex);
    m_requests.append(request.raw);
    if (m_requests.size() > KeptRequests)
        m_requests.removeFirst();
    m_requestArrived.wakeAll();
    log(QStringLiteral("<- %1").arg(toHex(request.raw)));

    const int index = deviceIndex(request);
    if (index < 0) {
        log(QStringLiteral("   no device answers command %1 at %2").arg(request.command).arg(toHex(request.address)));
        return false;
    }
    SimDevice &device = m_devices[index];
    const QString name = device.name();
    QJsonObject behaviour = device.behaviour(request.command, request.data);
    const int fault = faultIndex(device.pollingAddress(), request.command);
    if (fault >= 0) {
        const QJsonObject &keys = m_faults.at(fault).behaviour;
        for (auto it = keys.begin(); it != keys.end(); ++it)
            behaviour.insert(it.key(), it.value());
    }
    const Answer answer = device.answer(request.command, request.data, behaviour);
    if (answer.silent) {
        log(QStringLiteral("   %1 keeps silent on command %2").arg(name).arg(request.command));
        return false;
    }
    if (fault >= 0 && --m_faults[fault].remaining == 0)
        m_faults.removeAt(fault);
    if (flag(behaviour, "no_reply")) {
        log(QStringLiteral("   %1 does not reply to command %2").arg(name).arg(request.command));
        return false;
    }
    reply = plan(request, device, behaviour, answer);
    log(QStringLiteral("-> %1 (%2, command %3)").arg(toHex(reply.bytes), name).arg(request.command));
    return true;
}

int FieldSim::deviceIndex(const Request &request) const
{
    if (!request.isLong())
        return deviceIndex(quint8(request.address.at(0)) & 0x3F);

    QByteArray address = request.address;
    address[0] = char(address.at(0) & 0x3F);
    if (address == QByteArray(5, '\0')) {
        for (int i = 0; i < m_devices.size(); ++i) {
            if (m_devices.at(i).answersBroadcast(request.command, request.data))
                return i;
        }
        return -1;
    }
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).longAddress() == address)
            return i;
    }
    return -1;
}

int FieldSim::deviceIndex(int pollingAddress) const
{
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).pollingAddress() == pollingAddress)
            return i;
    }
    return -1;
}

int FieldSim::faultIndex(int pollingAddress, int command) const
{
    for (int i = 0; i < m_faults.size(); ++i) {
        const Fault &fault = m_faults.at(i);
        if ((fault.pollingAddress < 0 || fault.pollingAddress == pollingAddress)
                && (fault.command < 0 || fault.command == command))
            return i;
    }
    return -1;
}

FieldSim::ReplyPlan FieldSim::plan(const Request &request, const SimDevice &device,
                                   const QJsonObject &behaviour, const Answer &answer) const
{
    QByteArray address = request.address;
    if (flag(behaviour, "burst_bit"))
        address[0] = char(address.at(0) | 0x40);
    if (flag(behaviour, "wrong_address"))
        address[address.size() - 1] = char(address.at(address.size() - 1) ^ 0x01);
    const quint8 command = quint8(request.command + (flag(behaviour, "wrong_command") ? 1 : 0));
    const int preambles = toInt(behaviour.value(QLatin1String("preambles")), device.responsePreambles());

    QByteArray frame = buildReplyFrame(preambles, address, command, answer.responseCode,
                                       answer.deviceStatus, answer.data);
    if (flag(behaviour, "bad_checksum"))
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0xFF);

    ReplyPlan reply;
    reply.bytes = toBytes(behaviour.value(QLatin1String("noise"))) + frame;
    reply.chunks = intList(behaviour.value(QLatin1String("chunks")));
    reply.gaps = intList(behaviour.value(QLatin1String("chunk_gap_ms")));
    reply.paced = behaviour.value(QLatin1String("pacing")).toBool(m_pacing);
    // A paced device hears the request only once it has crossed the line.
    qint64 heard = request.lastByteMs;
    if (reply.paced)
        heard = qMax(heard, request.firstByteMs + qint64(request.raw.size() * CharacterMs));
    reply.startMs = qMax(heard + qMax(0, toInt(behaviour.value(QLatin1String("reply_delay_ms")), 0)),
                         m_lineFreeMs);
    return reply;
}

// Others may wait for the end of the frame (see waitForFrameEnd()).
bool FieldSim::send(const ReplyPlan &reply)
{
    {
        QMutexLocker locker(&m_mutex);
        m_sending = true;
    }
    const bool sent = sendFrame(reply);
    QMutexLocker locker(&m_mutex);
    m_sending = false;
    ++m_framesEnded;
    m_frameEnded.wakeAll();
    return sent;
}

// False when nothing was sent: the simulator stops, or a burst frame waits
// for a request that came first.
bool FieldSim::sendFrame(const ReplyPlan &reply)
{
    if (!waitUntil(reply.startMs))
        return false;
    FrameProgress frame;
    int sent = 0;
    double gapBeforeMs = 0;
    for (int chunk = 0; sent < reply.bytes.size(); ++chunk) {
        const int size = chunk < reply.chunks.size() ? qMax(reply.chunks.at(chunk), 1) : int(reply.bytes.size());
        const QByteArray part = reply.bytes.mid(sent, size);
        if (!sendChunk(reply, part, gapBeforeMs, frame))
            return false;
        sent += int(part.size());
        if (sent < reply.bytes.size() && !reply.gaps.isEmpty()) {
            // When paced, the last byte of the chunk is still on the wire.
            const int gap = reply.gaps.at(qMin(chunk, int(reply.gaps.size()) - 1));
            gapBeforeMs = (reply.paced ? CharacterMs : 0) + gap;
            if (!waitUntil(now() + qint64(gapBeforeMs)))
                return false;
        }
    }
    m_lineFreeMs = now() + (reply.paced ? qint64(CharacterMs) : 0);
    return true;
}

// A chunk of a frame, at the line's pace or at once; gapBeforeMs is the
// pause meant before its first character.
bool FieldSim::sendChunk(const ReplyPlan &reply, const QByteArray &chunk, double gapBeforeMs,
                         FrameProgress &frame)
{
    if (!reply.paced)
        return putOnLine(reply, chunk, gapBeforeMs, frame);
    const qint64 begin = now();
    for (int i = 0; i < chunk.size(); ++i) {
        if (!waitUntil(begin + qint64(i * CharacterMs))
                || !putOnLine(reply, chunk.mid(i, 1), i == 0 ? gapBeforeMs : CharacterMs, frame))
            return false;
    }
    return true;
}

// A request that a burst frame's bytes follow meets the frame on the line.
bool FieldSim::putOnLine(const ReplyPlan &reply, const QByteArray &bytes, double plannedGapMs,
                         FrameProgress &frame)
{
    const int stall = m_stallMs.exchange(0);
    if (stall > 0 && !waitUntil(now() + stall))
        return false;
    const qint64 at = now();
    const bool heard = reply.burst && hearRequestMeetingBurst();
    if (frame.lastBytesMs < 0) {
        if (!beginFrame(reply, at, heard, frame))
            return false;
    } else {
        judgeGap(at - frame.lastBytesMs, plannedGapMs, frame);
        if (heard)
            meetBurst(frame);
    }
    writeToLine(bytes);
    frame.lastBytesMs = at;
    return true;
}

// A request that came before a burst frame's first byte goes first, as a
// device hears the carrier and keeps its frame: on a free line, and after
// a reply once the link grant time has passed. Within the grant time the
// master has taken the device's turn: the frame goes, and the request
// meets it. False when the frame waits.
bool FieldSim::beginFrame(const ReplyPlan &reply, qint64 firstByteMs, bool requestFirst, FrameProgress &frame)
{
    const bool lateStart = reply.turnEndsMs >= 0 && firstByteMs > reply.turnEndsMs;
    if (requestFirst && (reply.turnEndsMs < 0 || lateStart)) {
        holdBurst(reply);
        return false;
    }
    if (lateStart)
        markLate(frame, QStringLiteral("the burst frame began %1 ms after its link grant time")
                                .arg(firstByteMs - reply.turnEndsMs));
    if (requestFirst)
        meetBurst(frame);
    return true;
}

// A gap that the thread stretched to the late gap, where a shorter one was
// meant, makes the frame late at once, before a request heard now meets
// it: a master may have taken the line in that gap.
void FieldSim::judgeGap(qint64 gapMs, double plannedGapMs, FrameProgress &frame)
{
    const int lateGap = m_lateGapMs;
    if (!frame.late && plannedGapMs < lateGap && gapMs >= lateGap)
        markLate(frame, QStringLiteral("a character went out %1 ms after the one before").arg(gapMs));
}

void FieldSim::markLate(FrameProgress &frame, const QString &how)
{
    frame.late = true;
    QMutexLocker locker(&m_mutex);
    ++m_lateFrames;
    log(QStringLiteral("   %1: the simulator ran late").arg(how));
}

// A request met the burst frame on the line: the master's fault, unless
// the frame had run late before.
void FieldSim::meetBurst(FrameProgress &frame)
{
    if (frame.met)
        return;
    frame.met = true;
    QMutexLocker locker(&m_mutex);
    ++m_collisions;
    m_lateCollisions += frame.late ? 1 : 0;
    log(frame.late ? QStringLiteral("   a request met the burst frame on the line after it ran late")
                   : QStringLiteral("   a request met the burst frame on the line"));
}

void FieldSim::holdBurst(const ReplyPlan &reply)
{
    if (reply.turnEndsMs < 0) {
        log(QStringLiteral("   a request came first; the burst frame waits"));
        return;
    }
    QMutexLocker locker(&m_mutex);
    ++m_lateFrames;
    log(QStringLiteral("   the link grant time passed %1 ms before the burst frame could begin (the simulator "
                       "ran late); a request came first, the frame waits")
                .arg(now() - reply.turnEndsMs));
}

void FieldSim::writeToLine(const QByteArray &bytes)
{
    // The master side is non-blocking: bytes that do not fit into a full
    // buffer are lost, as on a line nobody listens to.
    if (::write(m_masterFd, bytes.constData(), size_t(bytes.size())) < 0 && errno != EAGAIN)
        log(systemError(QStringLiteral("write")));
}

bool FieldSim::waitUntil(qint64 ms)
{
    while (!m_stopping) {
        const qint64 left = ms - now();
        if (left <= 0)
            return true;
        pollfd wake = {m_wakeFds[0], POLLIN, 0};
        if (::poll(&wake, 1, int(left)) > 0)
            takeWakes();
    }
    return false;
}

// A device changed: the line thread works out anew when a burst frame is
// due. The stop uses the same pipe.
void FieldSim::wakeLine() const
{
    const char wake = 1;
    if (m_wakeFds[1] >= 0 && ::write(m_wakeFds[1], &wake, 1) < 0 && errno != EAGAIN)
        log(systemError(QStringLiteral("cannot wake the line thread")));
}

void FieldSim::takeWakes()
{
    char wakes[64];
    while (::read(m_wakeFds[0], wakes, sizeof wakes) > 0)
        continue;
}

void FieldSim::log(const QString &line) const
{
    if (!m_quiet)
        std::fprintf(stderr, "fieldsim: %s\n", qPrintable(line));
}
