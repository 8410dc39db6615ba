#include "CallWatchdog.h"

#include "FbClient.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace CallWatchdog {
namespace {

std::atomic<bool> g_closedAny{false}; ///< a silent server's connection was closed

struct Watched {
    std::uint64_t id;
    isc_db_handle database;
    Clock::time_point cancelAt;
    Clock::time_point closeAt;
    bool cancelled = false;
};

class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog watchdog;
        return watchdog;
    }

    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::uint64_t begin(isc_db_handle database) {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        const auto now = Clock::now();
        const auto limit = m_hurried ? std::min(EndingLimit, m_limit) : m_limit;
        m_calls.push_back({++m_lastId, database, now + limit - cancelLead(limit), now + limit});
        m_lastBusy = now;
        // While calls come and go the thread looks at them every tick on its own: waking it
        // for each would cost a thread switch per fetched row. Only a thread asleep after a
        // quiet spell is woken.
        if (m_sleeping)
            m_wake.notify_all();
        return m_lastId;
    }

    /// Returns whether the call had a cancel sent.
    bool end(std::uint64_t id) {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                                     [id](const Watched& w) { return w.id == id; });
        if (it == m_calls.end())
            return false;
        const bool cancelled = it->cancelled;
        m_calls.erase(it);
        return cancelled;
    }

    /// When a call begun at `start` stops being waited for.
    Clock::time_point deadline(Clock::time_point start) {
        std::lock_guard lock(m_mutex);
        auto at = start + m_limit;
        if (m_hurried)
            at = std::min(at, std::max(start, m_hurriedAt) + std::min(EndingLimit, m_limit));
        return at;
    }

    void hurry() {
        {
            std::lock_guard lock(m_mutex);
            m_hurried = true;
            m_hurriedAt = Clock::now();
            const auto now = Clock::now();
            const auto limit = std::min(EndingLimit, m_limit);
            for (Watched& w : m_calls) {
                w.cancelAt = std::min(w.cancelAt, now + limit - cancelLead(limit));
                w.closeAt = std::min(w.closeAt, now + limit);
            }
        }
        m_wake.notify_all();
    }

    bool hurried() {
        std::lock_guard lock(m_mutex);
        return m_hurried;
    }

    void setLimit(std::chrono::milliseconds limit) {
        std::lock_guard lock(m_mutex);
        m_limit = limit.count() > 0 ? limit : SilenceLimit;
        m_hurried = false;
    }

private:
    Watchdog() = default;

    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            bool acted = false;
            for (Watched& w : m_calls) {
                // Sent under the lock: the call cannot leave meanwhile and another call of the
                // connection take its place, so the cancel reaches the call it was meant for or,
                // when that call was answered first, finds nothing to cancel (the engine keeps
                // no cancel for a call still to come).
                if (now >= w.closeAt) {
                    const isc_db_handle database = w.database;
                    g_closedAny = true;
                    cancel(database, fb_cancel_abort);
                    // Every call on that connection ends with it.
                    std::erase_if(m_calls,
                                  [database](const Watched& o) { return o.database == database; });
                    acted = true;
                    break;
                }
                if (!w.cancelled && now >= w.cancelAt) {
                    w.cancelled = true;
                    cancel(w.database, fb_cancel_raise);
                    acted = true;
                    break;
                }
                next = std::min(next, w.cancelled ? w.closeAt : w.cancelAt);
            }
            if (acted)
                continue;
            if (m_calls.empty() && now - m_lastBusy >= std::chrono::seconds{1}) {
                m_sleeping = true;
                m_wake.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
                m_sleeping = false;
            } else {
                m_wake.wait_until(lock, std::min(next, now + tick()));
            }
        }
    }

    static void cancel(isc_db_handle database, unsigned short kind) noexcept {
        try {
            ISC_STATUS_ARRAY status{};
            FbClient::api().cancel_operation(status, &database, kind);
        } catch (...) {
        }
    }

    /// How often the thread looks at the calls in progress: a call is cancelled at most this
    /// late.
    std::chrono::milliseconds tick() const {
        return std::min(std::chrono::milliseconds{250},
                        std::max(m_limit / 8, std::chrono::milliseconds{1}));
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Watched> m_calls;
    std::uint64_t m_lastId = 0;
    std::chrono::milliseconds m_limit = SilenceLimit;
    bool m_hurried = false;
    Clock::time_point m_hurriedAt;
    bool m_sleeping = false;      ///< waiting for a call after a quiet spell
    Clock::time_point m_lastBusy; ///< when the last call began
    bool m_stopping = false;
    std::thread m_thread;
};

std::atomic<int> g_abandoned{0}; ///< runBounded() calls given up and not yet finished

} // namespace

Call::Call(isc_db_handle database) : m_database(database) {
    if (database)
        m_id = Watchdog::instance().begin(database);
}

Call::~Call() {
    if (!m_id || !Watchdog::instance().end(m_id))
        return;
    // A cancel that reaches the server while it is still finishing the call's answer is kept
    // by the engine for the next request of the connection, whatever that is (a cursor's close
    // that then fails unseen, leaving the cursor open). One small request of no consequence,
    // watched like any call, takes it instead.
    try {
        isc_db_handle database = m_database;
        const Call absorbing(database);
        ISC_STATUS_ARRAY status{};
        const char items[] = {isc_info_end};
        char result[8]{};
        FbClient::api().database_info(status, &database, sizeof items, items, sizeof result,
                                      result);
    } catch (...) {
    }
}

bool runBounded(const std::function<void()>& call, std::function<void()> late) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        std::exception_ptr failure;
        std::function<void()> call, late;
    };
    auto shared = std::make_shared<Shared>();
    shared->call = call;
    shared->late = std::move(late);
    const auto start = Clock::now();
    std::thread([shared] {
        std::exception_ptr failure;
        try {
            shared->call();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock lock(shared->mutex);
        shared->done = true;
        shared->failure = failure;
        if (shared->abandoned) {
            lock.unlock();
            --g_abandoned;
            if (shared->late) {
                try {
                    shared->late();
                } catch (...) {
                }
            }
            return;
        }
        shared->finished.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // Looked at again now and then: an end request shortens the wait meanwhile.
    while (!shared->done) {
        const auto now = Clock::now();
        const auto until = Watchdog::instance().deadline(start);
        if (now >= until) {
            shared->abandoned = true;
            ++g_abandoned;
            return false;
        }
        shared->finished.wait_until(lock, std::min(until, now + std::chrono::milliseconds{100}));
    }
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    return true;
}

bool abandonedCallsOut() noexcept { return g_abandoned > 0; }

bool closedAny() noexcept { return g_closedAny; }

bool ending() noexcept {
    try {
        return Watchdog::instance().hurried();
    } catch (...) {
        return false;
    }
}

void hurry() noexcept {
    try {
        Watchdog::instance().hurry();
    } catch (...) {
    }
}

void setLimitForTests(std::chrono::milliseconds limit) { Watchdog::instance().setLimit(limit); }

} // namespace CallWatchdog
