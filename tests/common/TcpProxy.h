#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <condition_variable>
#include <cstddef>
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

    /// The two ways bytes go through the relay.
    enum class Direction { ToServer = 0, ToClient = 1 };
    /// Forwards no larger pieces than this.
    static constexpr std::size_t NoLimit = SIZE_MAX;
    /// Forwards in `direction` only the pieces read of at most `largest` bytes: the first larger
    /// one is held, and everything after it in that direction, as a link that drops every packet
    /// too large for its path holds a TCP stream at the first such packet (a VPN behind a router
    /// that drops what would need fragmenting, path-MTU discovery being blocked). 0 holds every
    /// piece: an answer that never comes while the sockets stay open. What was held goes on, in
    /// order, once its first piece fits the limit (NoLimit: everything goes again).
    void limitPieces(Direction direction, std::size_t largest);
    /// Holds what the server sends on the connections relayed now, from now on, while new
    /// connections pass as before: the answer to one desk's call is lost on the way, while the
    /// server still answers another connection. Returns once the relay holds them.
    void holdAnswers();
    /// How many answers the relay has passed on so far: the server's first piece after the
    /// client last sent on that connection, over every connection relayed.
    std::size_t answers() const noexcept { return m_answers; }
    /// Lets `count` more answers through (counted as answers() counts them), then freezes on its
    /// own at the first piece of the next one, as freeze() does: the server goes silent in the
    /// middle of a command without the test having to catch the moment.
    void freezeAfter(std::size_t count);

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
    std::atomic<std::size_t> m_largest[2] = {NoLimit, NoLimit}; ///< per Direction
    mutable std::mutex m_bytesMutex;
    std::string m_relayed;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_seenFrozen = false; ///< what the relay thread last acted on
    std::atomic<int> m_holdsAsked{0};
    std::atomic<std::size_t> m_answers{0};
    std::atomic<std::size_t> m_freezeAt{SIZE_MAX}; ///< answers() at which the relay freezes
    int m_holdsMade = 0; ///< of those asked, the ones the relay thread acted on
    std::thread m_thread;
};
