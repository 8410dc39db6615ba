#pragma once

#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/client/CallWatchdog.h"
#include "data/clinic/DataModule.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

/// A shorter wait for the server while a test runs, so that it takes seconds, not minutes.
struct ShortSilenceLimit {
    explicit ShortSilenceLimit(std::chrono::milliseconds limit) {
        CallWatchdog::setLimitForTests(limit);
    }
    ~ShortSilenceLimit() { CallWatchdog::setLimitForTests(std::chrono::milliseconds{0}); }
    ShortSilenceLimit(const ShortSilenceLimit&) = delete;
    ShortSilenceLimit& operator=(const ShortSilenceLimit&) = delete;
};

/// A desk that reaches the test server through a relay of its own.
struct RelayedDesk {
    explicit RelayedDesk(const TestDatabase& db)
        : proxy(static_cast<std::uint16_t>(TestServer::address().section('/', 1).toUInt())) {
        module = std::make_unique<TDataModule1>(settings(db));
    }
    /// Settings reaching the file through the relay.
    ConnectionSettings settings(const TestDatabase& db) const {
        ConnectionSettings s = TestServer::settingsFor(db.path());
        s.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(db.path());
        return s;
    }
    TcpProxy proxy;
    std::unique_ptr<TDataModule1> module;
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// A duration in seconds.
constexpr double seconds(std::chrono::nanoseconds d) {
    return std::chrono::duration<double>(d).count();
}

/// How many loops of a busy PSQL loop (`while (i < K) do i = i + 1`) the engine runs in a
/// second, from the time `run` takes to run 2,000,000 of them: the fastest of three, so that a
/// moment when the machine is busy with other work does not make the loops that follow last
/// shorter than wanted.
inline double busyLoopsPerSecond(const std::function<void(int loops)>& run) {
    const int probe = 2000000;
    double fastest = 0.001;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run(probe);
        fastest = std::max(fastest, probe / std::max(secondsSince(start), 0.001));
    }
    return fastest;
}

/// The loop count that takes about `wanted` seconds at `loopsPerSecond`, at most 2e9 (the
/// loop's integer).
inline int busyLoops(double loopsPerSecond, double wanted) {
    return static_cast<int>(std::min(2e9, loopsPerSecond * wanted));
}
