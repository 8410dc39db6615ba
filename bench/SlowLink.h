#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

/// A loopback TCP relay to a server port, on a thread of its own, standing for the slow link of a
/// desk at a second site: it holds what it relays for a delay in each direction, and counts the
/// round trips the client makes: every client send that follows data from the server (or is the
/// first of its connection) starts one, since the client had to wait for that answer.
class SlowLink {
public:
    explicit SlowLink(std::uint16_t targetPort);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    std::uint16_t port() const noexcept { return m_port; }
    /// The delay added to every transfer in each direction (half the round trip added).
    void setOneWayDelay(std::chrono::milliseconds delay) { m_delayMs = delay.count(); }
    /// Round trips counted since the last reset.
    long roundTrips() const noexcept { return m_roundTrips; }
    void resetRoundTrips() noexcept { m_roundTrips = 0; }
    /// Waits until nothing has crossed for `quiet` (a send that asks no answer, such as a
    /// statement freed, may follow a call that has returned), then returns the round trips.
    long settledRoundTrips(std::chrono::milliseconds quiet = std::chrono::milliseconds(30));

private:
    void run();
    void trace(const char* bytes, long n) const;

    std::uint16_t m_target;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_delayMs{0};
    std::atomic<long> m_roundTrips{0};
    /// Nanoseconds on the steady clock of the last byte read or written.
    std::atomic<std::int64_t> m_lastTraffic{0};
    /// AGENDA_SLOWLINK_TRACE set: each round trip's first bytes go to standard error.
    const bool m_trace = qEnvironmentVariableIsSet("AGENDA_SLOWLINK_TRACE");
    std::thread m_thread;
};
