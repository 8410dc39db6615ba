#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

/// Bounds every call into the client library for a services manager on a server, as the
/// program's statements are bounded (CallWatchdog): the client library waits for the server's
/// answer without a time limit, and a link that went silent (a pulled cable, a dead switch)
/// would hold a nightly backup for ever. The services have no cancel call of their own, so a
/// call still waiting at the limit has the connection's socket shut down on this side: the call
/// ends with the lost-connection error, and every later one at once.
class ServiceWatch {
public:
    /// Starts watching; the connection made after this (the services attach) is the one watched.
    explicit ServiceWatch(std::chrono::milliseconds limit);
    ~ServiceWatch();
    ServiceWatch(const ServiceWatch&) = delete;
    ServiceWatch& operator=(const ServiceWatch&) = delete;

    /// The attach is done: its sockets are the ones shut down from now on.
    void attached();
    /// Whether a call waited past the limit, so the connection was shut down.
    bool expired() const;
    std::chrono::milliseconds limit() const noexcept { return m_limit; }

    /// One call, watched for as long as it lasts.
    class Call {
    public:
        explicit Call(ServiceWatch* watch);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        ServiceWatch* m_watch;
    };

private:
    void run();
    static std::set<int> sockets();

    const std::chrono::milliseconds m_limit;
    std::set<int> m_before;  ///< the process's sockets before the attach
    std::set<int> m_watched; ///< the connection's, once attached
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    bool m_expired = false;
    bool m_stopping = false;
    std::thread m_thread;
};
