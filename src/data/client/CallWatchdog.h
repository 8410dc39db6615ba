#pragma once

#include "data/text/Errors.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ibase.h>

/// Keeps a call into the client library from waiting for ever on a server that went silent: a
/// pulled cable or a dead switch leaves the connection open and nothing ever comes back, and
/// the client library waits for the answer without a time limit. A thread of its own watches
/// every call in progress. A call on a server that has waited `SilenceLimit` less
/// `cancelLead(limit)` less `probeBound(limit)` has the server asked, over a connection of its
/// own (the connection's probe), what it is doing for the call's connection. While it is still
/// executing the connection's statement, the server is busy: the call goes on waiting, and the
/// server is asked again as often. When it is doing nothing for the connection, its answer was
/// lost on the way (a link that passes small packets only, as behind a router that drops what
/// is too large for the path): the connection is closed on the client's side at once
/// (fb_cancel_abort), the call ends with the lost-connection error, and every later call on that
/// connection fails at once. When the probe is not answered within `probeBound(limit)`, or the
/// connection has no probe, the call is cancelled (fb_cancel_raise): a server that still
/// answers ends it with its own message and the connection stays. A call still waiting at
/// `SilenceLimit` has its connection closed the same way. A call on a file of this computer
/// (the embedded engine) is never silent: only the user cancels it (cancelWindowCall()), or an
/// end signal.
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

/// How long the probe of a server may take to answer before the server counts as silent.
constexpr std::chrono::milliseconds probeBound(std::chrono::milliseconds limit) {
    return limit / 4 < std::chrono::milliseconds{3000} ? limit / 4
                                                       : std::chrono::milliseconds{3000};
}

/// How long a call of the window thread is waited for before the waiting box is shown.
inline constexpr std::chrono::milliseconds BoxAfter{2000};
/// How long a call of a server's connection that the user cancelled is given to end before its
/// connection is closed on the client's side: the wait ends within 2 s whatever the link does.
inline constexpr std::chrono::milliseconds CancelGrace{1500};

/// What a probe learnt of the server's work for a connection.
enum class ServerState {
    Silent, ///< the server did not answer the probe (or not in time)
    Busy,   ///< it is executing a statement of the connection (or could not say)
    Idle,   ///< it is doing nothing for the connection, or knows it no more
};
/// Asks a server, on a connection of its own, what it is doing for a connection. Runs on a
/// thread of its own and may never return (a silent server).
using Probe = std::function<ServerState()>;

/// What the watchdog asks of the client library, handed to it by the client when the library
/// is loaded: the watchdog itself knows nothing of how the library is reached.
struct ClientCalls {
    /// Sends fb_cancel_operation of `kind` (fb_cancel_raise, fb_cancel_abort) on a connection;
    /// errors are ignored.
    void (*cancel)(isc_db_handle database, unsigned short kind) noexcept;
    /// One small request of no consequence on a connection (errors ignored): it takes a cancel
    /// the engine kept for the connection's next request.
    void (*smallRequest)(isc_db_handle database) noexcept;
    /// The error of a call that was cancelled ("operation was cancelled").
    DatabaseError (*cancelledError)();
};
/// Hands the watchdog the client's calls; `calls` lives as long as the program.
void setClientCalls(const ClientCalls* calls) noexcept;

/// A connection was made: on a file of this computer (`local`) or on a server.
void watchConnection(isc_db_handle database, bool local);
/// Makes, while the connection is there, the probe of its server: called on the watchdog's
/// thread, it returns a probe that owns what it needs. An empty one: the connection's calls
/// are cancelled as a silent server's when they wait that long.
void setProbe(isc_db_handle database, std::function<Probe()> makeProbe);
/// The connection was let go.
void forgetConnection(isc_db_handle database) noexcept;

/// Shows, on the window thread, that a call waits: a modal box that stays until `finished`
/// returns true, and whose cancel button calls `cancel`.
using WaitingBox =
    std::function<void(const std::function<bool()>& finished, const std::function<void()>& cancel)>;
/// Installs the waiting box; the calling thread is the window thread from now on. An empty box:
/// every call runs on the thread that makes it, as when none was installed.
void setWaitingBox(WaitingBox box);
/// Runs `call`, which waits on the database. On the window thread, with a waiting box
/// installed, it runs on a thread of its own while the window thread waits: at first without
/// doing anything else, then, after `BoxAfter`, in the waiting box's modal loop, so that the
/// windows repaint and an end signal is seen. What the call throws is thrown here. A call made
/// from the window thread while another is out (an event handled in the box's loop) is refused
/// with a DataError: the other holds the connection's statements.
void runWaiting(const std::function<void()>& call);
/// Whether runWaiting() called here now would run its call off this thread.
bool runsOffThread() noexcept;
/// Whether a call of the window thread is out now (the waiting box's loop is running or about
/// to): what would use the database from the window thread waits for it to end.
bool windowCallOut() noexcept;
/// Cancels the call of the window thread that is out (the user's choice in the waiting box):
/// the server is asked to cancel what it does, every later call the cancelled one would make
/// fails at once with the cancel's error, and a server's connection still waiting
/// `CancelGrace` later is closed on the client's side (it then counts as lost). An attach
/// waited for in the box (runBounded()) is given up at once.
void cancelWindowCall() noexcept;

/// Marks one call into the client library on a connection for as long as it lasts. A call
/// on no connection yet (the attach itself) is not watched. Throws the cancel's DatabaseError
/// on a thread whose window call the user cancelled.
class Call {
public:
    explicit Call(isc_db_handle database);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    struct Absorbing {};
    Call(isc_db_handle database, Absorbing);

    isc_db_handle m_database;
    std::uint64_t m_id = 0;
};

/// Runs a call that nothing can cancel (the attach, which has no connection yet; a request to
/// the services manager) on a thread of its own, and waits for it as long as for a watched
/// call: `SilenceLimit`, or `EndingLimit` once the program is asked to end. On the window
/// thread with a waiting box installed, the box is shown after `BoxAfter`, and its Cancelar
/// stops the wait at once: a DatabaseError "operation was cancelled" is then thrown. Returns
/// false when it stopped waiting at the limit. Either way the call is then left to finish on
/// its own, and `late` runs on its thread if it ever does (to let go of what it got). What the
/// call throws is thrown here.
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

/// For a program that ends once it has lost a server (the database command): from the first
/// lost link on (lostLink()), every call waits at most `EndingLimit`, as after hurry(), though
/// ending() stays false. What it still sends (its detaches, the removal of what it left
/// unfinished) then holds it a few seconds at most, not another whole wait each.
void cutWaitsOnLostLink() noexcept;
/// A link to a server was found lost or silent (FbClient::error() tells each one).
void lostLink() noexcept;
/// Whether the waits are cut to `EndingLimit` now: after hurry(), or after a lost link under
/// cutWaitsOnLostLink().
bool waitsCut() noexcept;

/// For tests: another limit (zero puts back `SilenceLimit`), and hurry() undone.
void setLimitForTests(std::chrono::milliseconds limit);

} // namespace CallWatchdog
