#include "ServiceWatch.h"

#include "data/client/CallWatchdog.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sys/socket.h>

namespace {

/// How long a call may still wait once the command is told to end.
constexpr std::chrono::seconds EndingLimit{2};

} // namespace

ServiceWatch::ServiceWatch(std::chrono::milliseconds limit)
    : m_limit(limit), m_before(sockets()), m_thread([this] { run(); }) {}

ServiceWatch::~ServiceWatch() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::set<int> ServiceWatch::sockets() {
    std::set<int> found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(name)).symLinkTarget().contains(QLatin1String("socket:")))
            found.insert(name.toInt());
    return found;
}

void ServiceWatch::attached() {
    std::set<int> made;
    for (int fd : sockets())
        if (!m_before.count(fd))
            made.insert(fd);
    std::lock_guard lock(m_mutex);
    m_watched = std::move(made);
}

bool ServiceWatch::expired() const {
    std::lock_guard lock(m_mutex);
    return m_expired;
}

ServiceWatch::Call::Call(ServiceWatch* watch) : m_watch(watch) {
    if (!m_watch)
        return;
    {
        std::lock_guard lock(m_watch->m_mutex);
        m_watch->m_deadline = std::chrono::steady_clock::now() + m_watch->m_limit;
    }
    m_watch->m_wake.notify_all();
}

ServiceWatch::Call::~Call() {
    if (!m_watch)
        return;
    std::lock_guard lock(m_watch->m_mutex);
    m_watch->m_deadline = std::chrono::steady_clock::time_point::max();
}

void ServiceWatch::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_deadline == std::chrono::steady_clock::time_point::max()) {
            m_wake.wait(lock);
            continue;
        }
        // An end signal, or a link already lost, cuts the wait to a few seconds; it is looked
        // for a few times a second.
        const auto now = std::chrono::steady_clock::now();
        if (CallWatchdog::waitsCut())
            m_deadline = std::min(m_deadline, now + EndingLimit);
        if (now < m_deadline) {
            m_wake.wait_until(lock, std::min(m_deadline, now + std::chrono::milliseconds{250}));
            continue;
        }
        // The call still waits: its connection is shut down (not closed, so that no other
        // file takes the descriptor's number while the client library still holds it).
        std::set<int> targets = m_watched;
        if (targets.empty()) {
            lock.unlock();
            for (int fd : sockets())
                if (!m_before.count(fd))
                    targets.insert(fd);
            lock.lock();
        }
        for (int fd : targets)
            ::shutdown(fd, SHUT_RDWR);
        m_expired = true;
        m_deadline = std::chrono::steady_clock::time_point::max();
    }
}
