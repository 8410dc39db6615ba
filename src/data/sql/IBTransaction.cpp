/*
 * Drives one client-library transaction handle from start to commit, rollback or loss, and keeps
 * the bookkeeping of changes in step with it. The four explicit commits and rollbacks funnel
 * through endWork, which reports failure to the caller, while end and abandon call the client
 * directly and swallow errors. These paths, and a successful start, finish in workEnded, which
 * resets the per-work state.
 */
#include "data/sql/IBTransaction.h"

#include "data/client/CallWatchdog.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/IBDatabase.h"

#include <array>

namespace {

// The layout isc_start_multiple reads: one entry per database of the transaction.
struct TransactionEntry {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

constexpr char lockTimeout = IBTransaction::LockTimeoutSeconds;
// The last five bytes are the lock timeout's argument: its length, 4, then the number with the
// lowest byte first, so 5 is sent as 5, 0, 0, 0. A timeout above 127 would not fit the single char
// used here.
constexpr std::array<char, 11> transactionParameters = {isc_tpb_version3,
                                                        isc_tpb_write,
                                                        isc_tpb_read_committed,
                                                        isc_tpb_rec_version,
                                                        isc_tpb_wait,
                                                        isc_tpb_lock_timeout,
                                                        4,
                                                        lockTimeout,
                                                        0,
                                                        0,
                                                        0};

} // namespace

IBTransaction::~IBTransaction() {
    if (m_database && m_database->kept())
        m_database->kept()->transactionEnded(this);
    end();
}

isc_db_handle IBTransaction::watchedDatabase() const noexcept {
    return m_database ? *m_database->handle() : 0;
}

void IBTransaction::StartTransaction() {
    if (m_handle)
        throw DataError(QStringLiteral("Transaction is active"));
    if (!m_database || !m_database->Connected())
        throw DataError(QStringLiteral("Database not assigned"));
    std::array<char, transactionParameters.size() + 1> tpb{};
    std::copy(transactionParameters.begin(), transactionParameters.end(), tpb.begin());
    // The length passed leaves out the spare zero byte at the end of tpb, so the server parses
    // exactly the 11 parameter bytes.
    TransactionEntry entry{m_database->handle(), static_cast<int>(transactionParameters.size()),
                           tpb.data()};
    FbClient::runWatched(*m_database->handle(), [&](ISC_STATUS* status) {
        FbClient::api().start_multiple(status, &m_handle, 1, &entry);
    });
    workEnded();
}

// m_changesNoted is left alone, since it counts over the object's whole life. The work number goes
// from 0 to 1 at the first start and to 2 at the first retaining commit.
void IBTransaction::workEnded() noexcept {
    m_changedBy.clear();
    m_cannotCommit = false;
    ++m_workNumber;
}

namespace {
void requireActive(isc_tr_handle handle) {
    if (!handle)
        throw DataError(QStringLiteral("Transaction is not active"));
}
} // namespace

void IBTransaction::endWork(EndCall call, bool commit) {
    requireActive(m_handle);
    FbClient::runWatched(watchedDatabase(), [this, call, commit](ISC_STATUS* status) {
        call(status, &m_handle);
        // The status has to be read here, inside the call: a failure that throws out of runWatched
        // skips workEnded, so this flag and the names of who sent changes survive a failed commit.
        if (commit && FbClient::statusHolds(status, isc_trans_invalid))
            m_cannotCommit = true;
    });
    workEnded();
}

void IBTransaction::CommitRetaining() { endWork(FbClient::api().commit_retaining, true); }

void IBTransaction::RollbackRetaining() { endWork(FbClient::api().rollback_retaining, false); }

void IBTransaction::Commit() {
    endWork(FbClient::api().commit_transaction, true);
    // Reached only when the commit did not throw; after a failure the handle is kept, so that
    // Rollback can still be called.
    m_handle = 0;
}

void IBTransaction::Rollback() {
    endWork(FbClient::api().rollback_transaction, false);
    m_handle = 0;
}

void IBTransaction::end() noexcept {
    if (!m_handle)
        return;
    try {
        // One watchdog scope covers both the commit and the rollback that may follow it.
        CallWatchdog::Call call(watchedDatabase());
        ISC_STATUS_ARRAY status{};
        const FbApi& fb = FbClient::api();
        fb.commit_transaction(status, &m_handle);
        // A status vector starting with 1 and a nonzero code is an error. The failed commit leaves
        // the handle open, so the same handle is rolled back, with a second vector.
        if (status[0] == 1 && status[1] != 0) {
            ISC_STATUS_ARRAY again{};
            fb.rollback_transaction(again, &m_handle);
        }
    } catch (...) {
    }
    m_handle = 0;
    workEnded();
}

void IBTransaction::abandon() noexcept {
    if (m_database && m_database->kept())
        m_database->kept()->transactionEnded(this);
    if (m_handle) {
        try {
            CallWatchdog::Call call(watchedDatabase());
            ISC_STATUS_ARRAY status{};
            FbClient::api().rollback_transaction(status, &m_handle);
        } catch (...) {
        }
    }
    m_handle = 0;
    workEnded();
}

void IBTransaction::noteChange(const QString& who) {
    // Every call counts, but a name is listed once: two changes by one window add 2 here and one
    // entry to the list.
    ++m_changesNoted;
    if (!m_changedBy.contains(who))
        m_changedBy << who;
}
