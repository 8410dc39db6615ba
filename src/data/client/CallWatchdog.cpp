#include "data/client/CallWatchdog.h"

#include "data/text/Errors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace CallWatchdog {
namespace {

std::atomic<bool> g_closedAny{false}; ///< a silent server's connection was closed
std::atomic<int> g_probesOut{0};      ///< probes sent and not yet back

constexpr auto never = Clock::time_point::max();

struct Watched {
    std::uint64_t id;
    isc_db_handle database;
    Clock::time_point probeAt; ///< when the server is asked whether it answers; never: not asked
    Clock::time_point cancelAt;
    Clock::time_point closeAt;
    std::thread::id thread; ///< the thread that makes the call
    Clock::time_point began;
    bool cancelled = false;
    bool probing = false; ///< a probe is out for this call
};

/// What the watchdog knows of a connection.
struct Connection {
    bool local = false;
    std::function<Probe()> makeProbe;
    bool probeOut = false;
    std::uint64_t probeNumber = 0; ///< of the probe last sent
    Clock::time_point probeSentAt; ///< when the probe last sent was sent
};

/// The client's calls, handed over when the library is loaded (setClientCalls()).
std::atomic<const ClientCalls*> g_client{nullptr};

/// The error of a call the user cancelled.
[[noreturn]] void throwCancelled() {
    const ClientCalls* client = g_client.load(std::memory_order_acquire);
    if (!client)
        throw DataError(QStringLiteral("operation was cancelled"));
    throw client->cancelledError();
}

/// The shape of the watchdog and of the window-call worker: one object for the whole program,
/// with a thread of its own started at its first use, whose loop waits on `m_wake` under
/// `m_mutex` and returns once `m_stopping` is set. The owner's destructor stops the thread
/// before anything the loop uses goes.
template <class Owner> class ThreadSingleton {
public:
    static Owner& instance() {
        static Owner owner;
        return owner;
    }
    ThreadSingleton(const ThreadSingleton&) = delete;
    ThreadSingleton& operator=(const ThreadSingleton&) = delete;

protected:
    ThreadSingleton() = default;
    ~ThreadSingleton() = default;

    /// Starts the thread on `loop` unless it runs already; with `m_mutex` held.
    template <class Loop> void startLocked(Loop loop) {
        if (!m_thread.joinable())
            m_thread = std::thread(std::move(loop));
    }
    /// Asks the loop to end and waits for it.
    void stop() noexcept {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

class Watchdog : public ThreadSingleton<Watchdog> {
public:
    ~Watchdog() { stop(); }

    /// Returns the call's number, or 0 when the calling thread's window call was cancelled and
    /// the call is `refusable`: it is then not made.
    std::uint64_t begin(isc_db_handle database, bool refusable) {
        std::lock_guard lock(m_mutex);
        const auto thread = std::this_thread::get_id();
        const auto cancelledAt = m_cancelledThreads.find(thread);
        if (refusable && cancelledAt != m_cancelledThreads.end())
            return 0;
        startLocked([this] { run(); });
        const auto now = Clock::now();
        Watched w{++m_lastId, database, never, never, never, thread, now};
        arm(w, now);
        // What a cancelled call still sends (taking the cancel back) waits no longer than it.
        if (cancelledAt != m_cancelledThreads.end() && w.closeAt != never) {
            w.probeAt = never;
            w.closeAt = std::min(w.closeAt, std::max(now, cancelledAt->second + CancelGrace));
        }
        m_calls.push_back(w);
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

    /// Cuts every wait to `EndingLimit`; `asked`: the program was asked to end.
    void hurry(bool asked) {
        {
            std::lock_guard lock(m_mutex);
            m_endAsked = m_endAsked || asked;
            if (m_hurried)
                return;
            m_hurried = true;
            m_hurriedAt = Clock::now();
            const auto now = Clock::now();
            const auto limit = std::min(EndingLimit, m_limit);
            for (Watched& w : m_calls) {
                w.probeAt = never;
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

    bool endAsked() {
        std::lock_guard lock(m_mutex);
        return m_endAsked;
    }

    void cutOnLostLink() {
        std::lock_guard lock(m_mutex);
        m_cutOnLostLink = true;
    }

    void lostLink() {
        bool cut = false;
        {
            std::lock_guard lock(m_mutex);
            cut = m_cutOnLostLink;
        }
        if (cut)
            hurry(false);
    }

    void setLimit(std::chrono::milliseconds limit) {
        std::lock_guard lock(m_mutex);
        m_limit = limit.count() > 0 ? limit : SilenceLimit;
        m_hurried = false;
        m_endAsked = false;
    }

    void watchConnection(isc_db_handle database, bool local) {
        std::lock_guard lock(m_mutex);
        m_connections[database] = Connection{local, {}, false, 0, {}};
    }

    void setProbe(isc_db_handle database, std::function<Probe()> makeProbe) {
        std::lock_guard lock(m_mutex);
        const auto it = m_connections.find(database);
        if (it != m_connections.end())
            it->second.makeProbe = std::move(makeProbe);
    }

    void forgetConnection(isc_db_handle database) {
        std::lock_guard lock(m_mutex);
        m_connections.erase(database);
    }

    /// Cancels the calls `thread` is making, and refuses those it makes later until
    /// forgetCancel(): the server is asked to cancel at once, and a server's connection still
    /// waiting `CancelGrace` later is closed.
    void cancelThread(std::thread::id thread) {
        {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::now();
            m_cancelledThreads.emplace(thread, now);
            for (Watched& w : m_calls) {
                if (w.thread != thread)
                    continue;
                if (!w.cancelled)
                    w.cancelAt = now;
                // Whatever a probe out now says, the call is not waited for again.
                w.probeAt = never;
                w.probing = false;
                if (w.closeAt != never)
                    w.closeAt = std::min(w.closeAt, now + CancelGrace);
            }
        }
        m_wake.notify_all();
    }

    /// The thread's cancelled window call has ended: its later calls are made again.
    void forgetCancel(std::thread::id thread) {
        std::lock_guard lock(m_mutex);
        m_cancelledThreads.erase(thread);
    }

private:
    friend class ThreadSingleton<Watchdog>;
    Watchdog() = default;

    /// Sets a call's times from `from`: a call on a file of this computer waits as long as it
    /// takes (but for an end signal); one on a server is cancelled at the limit, its server
    /// asked first when the connection has a probe.
    void arm(Watched& w, Clock::time_point from) {
        const auto c = m_connections.find(w.database);
        const bool local = c != m_connections.end() && c->second.local;
        const auto limit = m_hurried ? std::min(EndingLimit, m_limit) : m_limit;
        w.probing = false;
        if (local && !m_hurried) {
            w.probeAt = w.cancelAt = w.closeAt = never;
            return;
        }
        w.cancelAt = from + limit - cancelLead(limit);
        w.closeAt = from + limit;
        const bool probed = !m_hurried && c != m_connections.end() && c->second.makeProbe;
        w.probeAt = probed ? w.cancelAt - probeBound(limit) : never;
    }

    /// Asks the call's server whether it answers, unless a probe is out already.
    void startProbe(Watched& w) {
        w.probing = true;
        const auto c = m_connections.find(w.database);
        if (c == m_connections.end() || !c->second.makeProbe)
            return;
        Connection& connection = c->second;
        if (connection.probeOut)
            return;
        Probe probe;
        try {
            probe = connection.makeProbe();
        } catch (...) {
        }
        if (!probe)
            return;
        connection.probeOut = true;
        connection.probeSentAt = Clock::now();
        const std::uint64_t number = ++connection.probeNumber;
        const isc_db_handle database = w.database;
        ++g_probesOut;
        try {
            std::thread([this, probe = std::move(probe), database, number] {
                ServerState state = ServerState::Silent;
                try {
                    state = probe();
                } catch (...) {
                }
                probeAnswered(database, number, state);
                --g_probesOut;
            }).detach();
        } catch (...) {
            connection.probeOut = false;
            --g_probesOut;
        }
    }

    /// A probe came back. A server busy with the connection's statement: each call of the
    /// connection that waited for the probe waits again as long as a call just begun. A server
    /// doing nothing for the connection: the answer of a call that was waiting when the probe
    /// was sent was lost on the way, and the connection is closed; a call begun since is asked
    /// about again.
    void probeAnswered(isc_db_handle database, std::uint64_t number, ServerState state) {
        {
            std::lock_guard lock(m_mutex);
            const auto c = m_connections.find(database);
            if (c == m_connections.end() || c->second.probeNumber != number)
                return;
            c->second.probeOut = false;
            if (state == ServerState::Silent || m_hurried)
                return;
            const auto now = Clock::now();
            if (state == ServerState::Idle) {
                const auto sent = c->second.probeSentAt;
                const bool lost =
                    std::any_of(m_calls.begin(), m_calls.end(), [&](const Watched& w) {
                        return w.database == database && w.probing && w.began < sent;
                    });
                if (lost) {
                    // Under the lock, as in run(): the cancel reaches the calls meant.
                    g_closedAny = true;
                    cancel(database, fb_cancel_abort);
                    std::erase_if(m_calls,
                                  [database](const Watched& o) { return o.database == database; });
                } else {
                    for (Watched& w : m_calls)
                        if (w.database == database && w.probing) {
                            w.probing = false;
                            w.probeAt = std::min(w.probeAt, now);
                        }
                }
            } else {
                for (Watched& w : m_calls)
                    if (w.database == database && w.probing && !w.cancelled)
                        arm(w, now);
            }
        }
        m_wake.notify_all();
    }

    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const auto now = Clock::now();
            auto next = never;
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
                if (!w.cancelled && !w.probing && now >= w.probeAt)
                    startProbe(w);
                if (!w.cancelled && !w.probing)
                    next = std::min(next, w.probeAt);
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
        // A connection is watched only once the library that made it has handed its calls.
        if (const ClientCalls* client = g_client.load(std::memory_order_acquire))
            client->cancel(database, kind);
    }

    /// How often the thread looks at the calls in progress: a call is cancelled at most this
    /// late.
    std::chrono::milliseconds tick() const {
        return std::min(std::chrono::milliseconds{250},
                        std::max(m_limit / 8, std::chrono::milliseconds{1}));
    }

    std::vector<Watched> m_calls;
    std::map<isc_db_handle, Connection> m_connections;
    /// Threads whose window call the user cancelled, and when.
    std::map<std::thread::id, Clock::time_point> m_cancelledThreads;
    std::uint64_t m_lastId = 0;
    std::chrono::milliseconds m_limit = SilenceLimit;
    bool m_hurried = false; ///< every wait is cut to EndingLimit from m_hurriedAt on
    Clock::time_point m_hurriedAt;
    bool m_endAsked = false;      ///< by hurry()
    bool m_cutOnLostLink = false; ///< a lost link cuts the waits too (cutWaitsOnLostLink())
    bool m_sleeping = false;      ///< waiting for a call after a quiet spell
    Clock::time_point m_lastBusy; ///< when the last call began
};

std::atomic<int> g_abandoned{0}; ///< runBounded() calls given up and not yet finished

/// The thread the window thread's calls run on, one at a time, while it waits (`m_wake`: a
/// call for it, or its end).
class WindowCalls : public ThreadSingleton<WindowCalls> {
public:
    ~WindowCalls() { stop(); }

    void setBox(WaitingBox box) {
        std::lock_guard lock(m_mutex);
        m_box = std::move(box);
        m_windowThread = std::this_thread::get_id();
    }

    bool out() const noexcept { return m_out; }

    bool handsOff() {
        std::lock_guard lock(m_mutex);
        return m_box && std::this_thread::get_id() == m_windowThread;
    }

    void cancel() {
        std::function<void()> giveUp;
        {
            std::lock_guard lock(m_mutex);
            if (!m_out)
                return;
            giveUp = m_giveUp;
            // Marked under the lock: a call that has ended leaves no mark for the next one.
            if (!giveUp && !m_done)
                Watchdog::instance().cancelThread(m_thread.get_id());
        }
        if (giveUp)
            giveUp();
    }

    /// On the window thread with a box installed and no call out: waits for `over` to say the
    /// wait is over, at first without doing anything else, then in the waiting box, whose
    /// Cancelar calls `giveUp`. Returns false, having waited for nothing, anywhere else.
    bool waitInBox(const std::function<bool()>& over, const std::function<void()>& giveUp) {
        WaitingBox box;
        {
            std::lock_guard lock(m_mutex);
            if (m_box && std::this_thread::get_id() == m_windowThread && !m_out)
                box = m_box;
            if (!box)
                return false;
            m_giveUp = giveUp;
        }
        const Out out(m_out);
        struct Clear {
            WindowCalls& calls;
            ~Clear() {
                std::lock_guard lock(calls.m_mutex);
                calls.m_giveUp = {};
            }
        } clear{*this};
        const auto shownAt = Clock::now() + BoxAfter;
        while (!over()) {
            if (Clock::now() >= shownAt) {
                try {
                    box(over, [this] { cancel(); });
                } catch (...) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{10});
        }
        return true;
    }

    void run(const std::function<void()>& call) {
        WaitingBox box;
        {
            std::lock_guard lock(m_mutex);
            if (m_box && std::this_thread::get_id() == m_windowThread)
                box = m_box;
        }
        if (!box) {
            call();
            return;
        }
        if (m_out)
            throw DataError(QStringLiteral("O programa ainda aguarda o servidor: tente de novo "
                                           "quando a espera terminar."));
        const Out out(m_out);
        std::unique_lock lock(m_mutex);
        startLocked([this] { work(); });
        m_call = &call;
        m_done = false;
        m_failure = nullptr;
        m_wake.notify_all();
        // A quick call is waited for as if it ran here: nothing else happens meanwhile.
        if (!m_finished.wait_for(lock, BoxAfter, [this] { return m_done; })) {
            lock.unlock();
            try {
                box([this] { return done(); }, [this] { cancel(); });
            } catch (...) {
            }
            lock.lock();
            m_finished.wait(lock, [this] { return m_done; });
        }
        const std::exception_ptr failure = std::exchange(m_failure, nullptr);
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    friend class ThreadSingleton<WindowCalls>;
    WindowCalls() = default;

    /// Marks a call of the window thread out while it lives.
    struct Out {
        std::atomic<bool>& out;
        explicit Out(std::atomic<bool>& o) : out(o) { out = true; }
        ~Out() { out = false; }
        Out(const Out&) = delete;
        Out& operator=(const Out&) = delete;
    };

    bool done() {
        std::lock_guard lock(m_mutex);
        return m_done;
    }

    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_call; });
            if (m_stopping)
                return;
            const std::function<void()>* call = std::exchange(m_call, nullptr);
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*call)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            Watchdog::instance().forgetCancel(std::this_thread::get_id());
            m_failure = failure;
            m_done = true;
            m_finished.notify_all();
        }
    }

    std::condition_variable m_finished; ///< the worker's call ended
    WaitingBox m_box;
    std::thread::id m_windowThread;
    std::atomic<bool> m_out{false}; ///< a call of the window thread is out
    std::function<void()> m_giveUp; ///< the cancel of a wait in waitInBox()
    const std::function<void()>* m_call = nullptr;
    bool m_done = false;
    std::exception_ptr m_failure;
};

} // namespace

Call::Call(isc_db_handle database) : m_database(database) {
    if (!database)
        return;
    m_id = Watchdog::instance().begin(database, true);
    if (!m_id)
        throwCancelled();
}

Call::Call(isc_db_handle database, Absorbing) : m_database(database) {
    if (database)
        m_id = Watchdog::instance().begin(database, false);
}

Call::~Call() {
    if (!m_id || !Watchdog::instance().end(m_id))
        return;
    // A cancel that reaches the server while it is still finishing the call's answer is kept
    // by the engine for the next request of the connection, whatever that is (a cursor's close
    // that then fails unseen, leaving the cursor open). One small request of no consequence,
    // watched like any call, takes it instead.
    try {
        const ClientCalls* client = g_client.load(std::memory_order_acquire);
        if (!client)
            return;
        const Call absorbing(m_database, Absorbing{});
        client->smallRequest(m_database);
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
            // Still out while `late` calls the library: nothing may end it meanwhile.
            if (shared->late) {
                try {
                    shared->late();
                } catch (...) {
                }
            }
            --g_abandoned;
            return;
        }
        shared->finished.notify_all();
    }).detach();
    std::atomic<bool> givenUp{false}; ///< by the user, in the waiting box
    // Whether the wait is over, the call given up when it is too long (an end request shortens
    // it meanwhile) or the user gave it up; with the shared mutex held.
    const auto overLocked = [&] {
        if (shared->done || shared->abandoned)
            return true;
        if (givenUp || Clock::now() >= Watchdog::instance().deadline(start)) {
            shared->abandoned = true;
            ++g_abandoned;
            return true;
        }
        return false;
    };
    WindowCalls::instance().waitInBox(
        [&] {
            std::lock_guard lock(shared->mutex);
            return overLocked();
        },
        [&givenUp] { givenUp = true; });
    std::unique_lock lock(shared->mutex);
    while (!overLocked())
        shared->finished.wait_for(lock, std::chrono::milliseconds{50});
    if (shared->abandoned) {
        lock.unlock();
        if (givenUp)
            throwCancelled();
        return false;
    }
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    return true;
}

bool abandonedCallsOut() noexcept { return g_abandoned > 0 || g_probesOut > 0; }

void setClientCalls(const ClientCalls* calls) noexcept {
    g_client.store(calls, std::memory_order_release);
}

void watchConnection(isc_db_handle database, bool local) {
    Watchdog::instance().watchConnection(database, local);
}

void setProbe(isc_db_handle database, std::function<Probe()> makeProbe) {
    Watchdog::instance().setProbe(database, std::move(makeProbe));
}

void forgetConnection(isc_db_handle database) noexcept {
    try {
        Watchdog::instance().forgetConnection(database);
    } catch (...) {
    }
}

void setWaitingBox(WaitingBox box) { WindowCalls::instance().setBox(std::move(box)); }

void runWaiting(const std::function<void()>& call) { WindowCalls::instance().run(call); }

bool runsOffThread() noexcept {
    try {
        return WindowCalls::instance().handsOff();
    } catch (...) {
        return false;
    }
}

bool windowCallOut() noexcept { return WindowCalls::instance().out(); }

void cancelWindowCall() noexcept {
    try {
        WindowCalls::instance().cancel();
    } catch (...) {
    }
}

bool closedAny() noexcept { return g_closedAny; }

bool ending() noexcept {
    try {
        return Watchdog::instance().endAsked();
    } catch (...) {
        return false;
    }
}

bool waitsCut() noexcept {
    try {
        return Watchdog::instance().hurried();
    } catch (...) {
        return false;
    }
}

void hurry() noexcept {
    try {
        Watchdog::instance().hurry(true);
    } catch (...) {
    }
}

void cutWaitsOnLostLink() noexcept {
    try {
        Watchdog::instance().cutOnLostLink();
    } catch (...) {
    }
}

void lostLink() noexcept {
    try {
        Watchdog::instance().lostLink();
    } catch (...) {
    }
}

void setLimitForTests(std::chrono::milliseconds limit) { Watchdog::instance().setLimit(limit); }

} // namespace CallWatchdog
