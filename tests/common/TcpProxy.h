#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

/// A loopback TCP relay to a server port, run on a thread of its own, that a test can cut to
/// lose the connection as a broken network would.
class TcpProxy {
public:
    explicit TcpProxy(std::uint16_t targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    std::uint16_t port() const noexcept { return m_port; }
    /// Closes every relayed connection and refuses new ones.
    void cut();

private:
    void run();

    std::uint16_t m_target;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};
