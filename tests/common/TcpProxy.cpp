#include "TcpProxy.h"

#include "Loopback.h"

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <tuple>
#include <utility>
#include <deque>
#include <vector>

TcpProxy::TcpProxy(std::uint16_t targetPort) : m_target(targetPort) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_listener, 8) != 0 || pipe(m_wake) != 0)
        throw std::runtime_error("cannot start the proxy");
    socklen_t len = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, because run() uses the listener and the pipe from its first pass.
    m_thread = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy() {
    // The order matters: the cut makes run() leave its loop, the join waits for that, and only
    // then are the descriptors it polls closed.
    cut();
    if (m_thread.joinable())
        m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

void TcpProxy::cut() {
    // The exchange lets only the first call write the wake byte, so the destructor may follow an
    // earlier cut().
    if (!m_cut.exchange(true)) {
        const char c = 1;
        [[maybe_unused]] auto n = write(m_wake[1], &c, 1);
    }
}

void TcpProxy::setFrozen(bool frozen) {
    m_frozen = frozen;
    const char c = 2;
    [[maybe_unused]] auto n = write(m_wake[1], &c, 1);
    // Back only when the relay thread has seen it, so nothing sent after this is forwarded.
    std::unique_lock lock(m_mutex);
    // A cut ends the wait too, since a relay that has left its loop reports no new state.
    m_changed.wait(lock, [&] { return m_seenFrozen == frozen || m_cut; });
}

void TcpProxy::limitPieces(Direction direction, std::size_t largest) {
    m_largest[static_cast<int>(direction)] = largest;
    const char c = 3;
    [[maybe_unused]] auto n = write(m_wake[1], &c, 1);
}

void TcpProxy::holdAnswers() {
    const int asked = ++m_holdsAsked;
    const char c = 3;
    [[maybe_unused]] auto n = write(m_wake[1], &c, 1);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_holdsMade >= asked || m_cut; });
}

void TcpProxy::freezeAfter(std::size_t count) { m_freezeAt = m_answers + count; }

// Holds both directions in the order read, including delayed pieces that have not been sent on
// yet.
std::string TcpProxy::relayed() const {
    std::lock_guard lock(m_bytesMutex);
    return m_relayed;
}

void TcpProxy::run() {
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        int to;
        std::string bytes;
    };
    std::vector<std::pair<int, int>> links; // client, server
    std::deque<Piece> held;                 // in the order read, each due after the one before
    // Per link and Direction: what a piece too large holds back, in the order read.
    std::vector<std::array<std::deque<std::string>, 2>> stalled;
    std::vector<char> holding; // per link: what the server sends is held
    std::vector<char> asked;   // per link: the client sent since the server last answered
    std::vector<char> ended;   // per link: a side closed, so it is polled no more
    int holdsMade = 0;
    // Passes a piece on, now or after the delay; false when the link broke.
    const auto pass = [&](int to, std::string bytes) {
        const int delay = m_delayMs;
        if (delay > 0) {
            held.push_back({Clock::now() + std::chrono::milliseconds(delay), to, std::move(bytes)});
            return true;
        }
        // A link the other side closed meanwhile fails here, without a signal.
        return send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    };
    char buffer[65536];
    while (!m_cut) {
        if (const int asked = m_holdsAsked; asked != holdsMade) {
            std::fill(holding.begin(), holding.end(), 1);
            holdsMade = asked;
            std::lock_guard lock(m_mutex);
            m_holdsMade = asked;
        }
        // What a lifted limit lets go on, in order.
        for (size_t i = 0; i < links.size() && !m_frozen; ++i)
            for (int d = 0; d < 2; ++d) {
                auto& queue = stalled[i][static_cast<size_t>(d)];
                const int to = d == 0 ? links[i].second : links[i].first;
                while (!queue.empty() && !(d == 1 && holding[i]) &&
                       queue.front().size() <= m_largest[d]) {
                    pass(to, std::move(queue.front()));
                    queue.pop_front();
                }
            }
        // What is due goes on first; the poll then waits no longer than the next piece.
        while (!held.empty() && held.front().due <= Clock::now() && !m_frozen) {
            const Piece& p = held.front();
            // A peer gone (a server killed) must not end the test program with SIGPIPE.
            [[maybe_unused]] auto n = send(p.to, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL);
            held.pop_front();
        }
        int timeout = 1000;
        if (!held.empty() && !m_frozen)
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now())
                    .count());
        timeout = std::max(timeout, 0);
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        const bool frozen = m_frozen;
        if (!frozen)
            for (size_t i = 0; i < links.size(); ++i) {
                // A negative descriptor is left out of the poll: an ended link would report
                // its end at every poll.
                fds.push_back({ended[i] ? -1 : links[i].first, POLLIN, 0});
                fds.push_back({ended[i] ? -1 : links[i].second, POLLIN, 0});
            }
        {
            std::lock_guard lock(m_mutex);
            m_seenFrozen = frozen;
        }
        m_changed.notify_all();
        if (poll(fds.data(), fds.size(), timeout) <= 0)
            continue;
        if (fds[0].revents) {
            char c;
            [[maybe_unused]] auto n = read(m_wake[0], &c, 1);
            if (c == 1)
                break;
            continue; // frozen or thawed: the links are polled again, or not
        }
        // Only the links polled have their entries; one accepted below waits for the next poll.
        const size_t polled = (fds.size() - 2) / 2;
        if (fds[1].revents & POLLIN) {
            const int client = accept(m_listener, nullptr, nullptr);
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(m_target);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                links.emplace_back(client, server);
                stalled.emplace_back();
                holding.push_back(0);
                asked.push_back(0);
                ended.push_back(0);
            } else {
                close(client);
                close(server);
            }
        }
        for (size_t i = 0; i < polled; ++i) {
            auto [c, s] = links[i];
            for (auto [from, to, at, d] :
                 {std::tuple{c, s, 2 + 2 * i, 0}, std::tuple{s, c, 3 + 2 * i, 1}}) {
                if (!(fds[at].revents & (POLLIN | POLLHUP | POLLERR)) || m_frozen)
                    continue;
                const ssize_t n = read(from, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard lock(m_bytesMutex);
                    m_relayed.append(buffer, static_cast<size_t>(n));
                }
                auto& queue = stalled[i][static_cast<size_t>(d)];
                if (n > 0 && d == 0)
                    asked[i] = 1;
                if (n > 0 && d == 1 && asked[i]) {
                    asked[i] = 0;
                    // The answer the relay was told to stop at waits, with all that follows.
                    if (m_answers == m_freezeAt) {
                        m_frozen = true;
                        queue.emplace_back(buffer, static_cast<size_t>(n));
                        continue;
                    }
                    ++m_answers;
                }
                if (n > 0 && (!queue.empty() || (d == 1 && holding[i]) ||
                              static_cast<size_t>(n) > m_largest[d])) {
                    queue.emplace_back(buffer, static_cast<size_t>(n));
                    continue;
                }
                if (n <= 0 || !pass(to, std::string(buffer, static_cast<size_t>(n)))) {
                    shutdown(c, SHUT_RDWR);
                    shutdown(s, SHUT_RDWR);
                    ended[i] = 1;
                }
            }
        }
    }
    m_changed.notify_all();
    for (auto [c, s] : links) {
        shutdown(c, SHUT_RDWR);
        shutdown(s, SHUT_RDWR);
        close(c);
        close(s);
    }
}
