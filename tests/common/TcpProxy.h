#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

/// A loopback TCP relay to a server port, run on a thread of its own, that a test can cut to
/// lose the connection as a broken network would, or freeze to make the server go silent as a
/// pulled cable or a dead switch does.
class TcpProxy {
public:
    explicit TcpProxy(std::uint16_t targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    std::uint16_t port() const noexcept { return m_port; }
    /// Closes every relayed connection and refuses new ones.
    void cut();
    /// Stops forwarding in both directions and closes nothing: what either side sends waits
    /// unread, so neither learns that the other is gone. Returns once the relay has stopped.
    void freeze() { setFrozen(true); }
    /// Forwards again what waited and what follows.
    void thaw() { setFrozen(false); }
    /// Holds each piece read for this long before passing it on, as a slow link does (the
    /// pieces still follow one another without waiting for each other).
    void setDelay(std::chrono::milliseconds delay) { m_delayMs = static_cast<int>(delay.count()); }
    /// Every byte relayed so far, both ways, in the order read.
    std::string relayed() const;

private:
    void run();
    void setFrozen(bool frozen);

    std::uint16_t m_target;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_frozen{false};
    std::atomic<int> m_delayMs{0};
    mutable std::mutex m_bytesMutex;
    std::string m_relayed;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_seenFrozen = false; ///< what the relay thread last acted on
    std::thread m_thread;
};
