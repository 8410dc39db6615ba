#pragma once

#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/CallWatchdog.h"
#include "data/DataModule.h"

#include <chrono>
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
