/*
 * Relays TCP connections between local clients and a server port, holding each piece of data for a
 * set delay. One thread runs a poll loop that owns all the links: it forwards what is due, drops
 * dead links, sleeps until the next transfer or event, then reads new data into the queues and
 * accepts clients. Callers on other threads share only atomics with it, and the destructor wakes
 * it through a pipe.
 */
#include "SlowLink.h"

#include "common/Loopback.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

/// Bytes read from one side, due at the other side at `due`.
struct Held {
    Clock::time_point due;
    std::vector<char> bytes;
};

/// One relayed connection: the client's socket, the server's, and what waits for each.
struct Link {
    int client = -1;
    int server = -1;
    std::deque<Held> toServer, toClient;
    bool serverSpoke = true; ///< the server sent data since the client's last send
    long answered = 0;       ///< bytes the server sent since the client's last send
    bool dead = false;
};

// A write may take only part of the bytes, so this repeats until all are sent. False means the
// connection can no longer be used.
bool writeAll(int fd, const std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

SlowLink::SlowLink(std::uint16_t targetPort) : m_target(targetPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    sockaddr_in a = loopback(0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 8) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("cannot start the relay");
    socklen_t len = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, since run() uses the sockets and the pipe set up above.
    m_thread = std::thread([this] { run(); });
}

SlowLink::~SlowLink() {
    // Set before the wake byte, which ends a poll that could otherwise sleep for up to a second.
    // The descriptors are closed only after the join, when run() has stopped using them.
    m_stop = true;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(m_wake[1], &c, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

long SlowLink::settledRoundTrips(std::chrono::milliseconds quiet) {
    const std::int64_t quietNs = std::chrono::nanoseconds(quiet).count();
    // Twice the one-way delay is added because data may still be held in each direction. With a
    // delay of 20 ms and quiet of 30 ms, nothing may cross for 70 ms.
    while (nowNs() - m_lastTraffic < quietNs + std::int64_t{m_delayMs} * 2'000'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_roundTrips;
}

void SlowLink::trace(const char* bytes, long n) const {
    // The first words of the send: with the wire unencrypted, the first is the operation.
    std::fprintf(stderr, "round trip %ld:", m_roundTrips.load());
    // Prints whole four-byte words, at most four of them: a send of 10 bytes shows two.
    for (long k = 0; k + 3 < n && k < 16; k += 4)
        std::fprintf(stderr, " %02x%02x%02x%02x", static_cast<unsigned char>(bytes[k]),
                     static_cast<unsigned char>(bytes[k + 1]),
                     static_cast<unsigned char>(bytes[k + 2]),
                     static_cast<unsigned char>(bytes[k + 3]));
    std::fprintf(stderr, " (%ld bytes)\n", n);
}

void SlowLink::run() {
    std::vector<Link> links;
    std::vector<char> buffer(65536);
    while (!m_stop) {
        // Forwards what is due, and finds how long until the next transfer is.
        const Clock::time_point now = Clock::now();
        // The longest sleep in milliseconds when nothing is queued.
        int timeout = 1000;
        for (Link& l : links) {
            for (auto [queue, to] :
                 {std::pair{&l.toServer, l.server}, std::pair{&l.toClient, l.client}}) {
                // Strictly first in, first out, to keep the byte order of the stream. After the
                // delay is lowered, newer data still waits behind older data with a later due
                // time.
                while (!queue->empty() && queue->front().due <= now) {
                    // Only marked here; the descriptors are closed after this loop, once no queue
                    // needs them.
                    if (!writeAll(to, queue->front().bytes))
                        l.dead = true;
                    queue->pop_front();
                    m_lastTraffic = nowNs();
                }
                if (!queue->empty()) {
                    // The cast drops the fraction, so one is added: 2.4 ms left gives 3. Without
                    // it poll would wake early and spin until the data is due.
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          queue->front().due - now)
                                          .count() +
                                      1;
                    timeout = std::min<int>(timeout, static_cast<int>(wait));
                }
            }
        }
        for (Link& l : links)
            if (l.dead) {
                ::close(l.client);
                ::close(l.server);
            }
        std::erase_if(links, [](const Link& l) { return l.dead; });

        // Slot 0 is the wake pipe and slot 1 the listener; link i has its client at 2 + 2i and its
        // server at 3 + 2i. The reading loop below relies on this order.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Link& l : links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        // On a timeout, go back to forward what has become due.
        if (::poll(fds.data(), fds.size(), timeout) <= 0)
            continue;
        if (fds[0].revents)
            break;
        const size_t polled = links.size();
        for (size_t i = 0; i < polled; ++i) {
            Link& l = links[i];
            for (const bool fromClient : {true, false}) {
                const pollfd& p = fds[2 + 2 * i + (fromClient ? 0 : 1)];
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n =
                    ::read(fromClient ? l.client : l.server, buffer.data(), buffer.size());
                // End of stream or an error on either side ends the whole link, which the next
                // pass removes.
                if (n <= 0) {
                    l.dead = true;
                    continue;
                }
                m_lastTraffic = nowNs();
                if (fromClient) {
                    // Sends in a row count once: send, send, answer, send makes two round trips.
                    // Counting happens on reading, so the delay does not affect it.
                    if (l.serverSpoke) {
                        if (m_trace)
                            std::fprintf(stderr, "  answered %ld bytes\n", l.answered);
                        ++m_roundTrips;
                        if (m_trace)
                            trace(buffer.data(), n);
                        // Reset after the trace has printed the size of the previous answer.
                        l.answered = 0;
                    }
                    l.serverSpoke = false;
                } else {
                    l.serverSpoke = true;
                    l.answered += n;
                }
                // Read anew for each piece, so a changed delay applies to data read from then on,
                // not to what is queued.
                const auto delay = std::chrono::milliseconds(m_delayMs.load());
                (fromClient ? l.toServer : l.toClient)
                    .push_back({Clock::now() + delay,
                                std::vector<char>(buffer.begin(), buffer.begin() + n)});
            }
        }
        // Accepting comes after the reads because a new link has no slots in this pass's fds; it
        // is polled from the next pass on.
        if (fds[1].revents & POLLIN) {
            Link l;
            l.client = ::accept(m_listener, nullptr, nullptr);
            l.server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(m_target);
            if (l.client >= 0 && l.server >= 0 &&
                ::connect(l.server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                links.push_back(std::move(l));
            } else {
                ::close(l.client);
                ::close(l.server);
            }
        }
    }
    for (Link& l : links) {
        ::close(l.client);
        ::close(l.server);
    }
}
