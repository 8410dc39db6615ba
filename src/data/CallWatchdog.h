#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ibase.h>

/// Keeps a call into the client library from waiting for ever on a server that went silent: a
/// pulled cable or a dead switch leaves the connection open and nothing ever comes back, and
/// the client library waits for the answer without a time limit. A thread of its own watches
/// every call in progress. A call that has waited `SilenceLimit` less `cancelLead(limit)` is
/// cancelled first (fb_cancel_raise): a server that still answers ends it with its own
/// message and the connection stays. A call still waiting at `SilenceLimit` has its
/// connection closed on the client's side (fb_cancel_abort): the call ends with the
/// lost-connection error, and every later call on that connection fails at once.
///
/// Keep-alive packets would not do: a relay or router that stops forwarding still answers
/// them on its side, and the client library never gives up waiting for an answer.
namespace CallWatchdog {

using Clock = std::chrono::steady_clock;

/// The longest a call waits for the server.
inline constexpr std::chrono::milliseconds SilenceLimit{30000};
/// The longest a call waits once the program has been asked to end (an end signal): the
/// program ends within a few seconds, committing when the server still answers.
inline constexpr std::chrono::milliseconds EndingLimit{3000};

/// How long before the limit a waiting call is cancelled.
constexpr std::chrono::milliseconds cancelLead(std::chrono::milliseconds limit) {
    return limit / 2 < std::chrono::milliseconds{5000} ? limit / 2
                                                       : std::chrono::milliseconds{5000};
}

/// Marks one call into the client library on a connection for as long as it lasts. A call
/// on no connection yet (the attach itself) is not watched.
class Call {
public:
    explicit Call(isc_db_handle database);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    isc_db_handle m_database;
    std::uint64_t m_id = 0;
};

/// Runs a call that nothing can cancel (the attach, which has no connection yet; a request to
/// the services manager) on a thread of its own, and waits for it as long as for a watched
/// call: `SilenceLimit`, or `EndingLimit` once the program is asked to end. Returns false when
/// it stopped waiting: the call is then left to finish on its own, and `late` runs on its
/// thread if it ever does (to let go of what it got). What the call throws is thrown here.
bool runBounded(const std::function<void()>& call, std::function<void()> late = {});

/// Whether a call that runBounded() stopped waiting for is still out. The client library's own
/// end would wait for it, so a program ending then leaves with _exit().
bool abandonedCallsOut() noexcept;

/// The program has been asked to end: every call in progress, and every later one, waits at
/// most `EndingLimit` from now.
void hurry() noexcept;

/// Whether the watchdog has closed a connection of a silent server since the program began.
bool closedAny() noexcept;

/// Whether hurry() was called: the program is ending.
bool ending() noexcept;

/// For tests: another limit (zero puts back `SilenceLimit`), and hurry() undone.
void setLimitForTests(std::chrono::milliseconds limit);

} // namespace CallWatchdog
