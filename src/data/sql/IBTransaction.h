#pragma once

#include <QStringList>
#include <ibase.h>

class IBDatabase;

/// The shared transaction: started when the connection attaches and kept open for the whole
/// run; the windows only commit or roll back retaining it.
class IBTransaction {
public:
    /// Read committed (record versions), read-write, waiting on locks at most this long, so that
    /// each desk sees what other desks committed and a lock conflict ends in a message instead
    /// of freezing the program.
    static constexpr int LockTimeoutSeconds = 5;

    explicit IBTransaction(IBDatabase* database = nullptr) : m_database(database) {}
    IBTransaction(const IBTransaction&) = delete;
    IBTransaction& operator=(const IBTransaction&) = delete;
    ~IBTransaction(); ///< commits, else rolls back; errors ignored

    void setDefaultDatabase(IBDatabase* database) noexcept { m_database = database; }
    IBDatabase* DefaultDatabase() const noexcept { return m_database; }
    void StartTransaction();
    bool InTransaction() const noexcept { return m_handle != 0; }
    void CommitRetaining();
    void RollbackRetaining();
    void Commit();
    void Rollback();
    /// The end of the program: commit, else roll back, errors ignored.
    void end() noexcept;
    /// A transaction on a connection that was lost: rolled back as far as the server can
    /// still hear it, errors ignored, and forgotten.
    void abandon() noexcept;
    /// Tells that `who` (a window) sent an insert, update or delete: work that the next commit
    /// makes permanent, and a lost transaction loses.
    void noteChange(const QString& who);
    /// Who sent changes since the transaction started or was last committed or rolled back.
    const QStringList& changesSinceCommit() const noexcept { return m_changedBy; }
    /// Changes sent so far (each insert, update or delete noted): one that goes through moves
    /// it on.
    unsigned long changesNoted() const noexcept { return m_changesNoted; }
    /// Moves on each time the transaction's work ends (a commit or rollback, retaining or not,
    /// a new start, an abandon): what was sent under one number is committed or gone under the
    /// next.
    unsigned long workNumber() const noexcept { return m_workNumber; }
    /// Whether the engine said at a commit that this transaction can never commit ("transaction
    /// marked invalid and cannot be committed": a page it changed could not be written, as when
    /// the database file was made read-only under it). Only a rollback ends it then; a new
    /// start clears this.
    bool cannotCommit() const noexcept { return m_cannotCommit; }
    isc_tr_handle* handle() noexcept { return &m_handle; }

private:
    /// The connection a call of the transaction waits on, for the call watchdog.
    isc_db_handle watchedDatabase() const noexcept;

    /// A client library call that commits or rolls back, ending the work or carrying it on.
    using EndCall = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*);
    /// Runs `call` on the active transaction, watched; a commit's (`commit`) failure that
    /// leaves the transaction unable to commit is noted.
    void endWork(EndCall call, bool commit);
    /// The work ended: what was sent is committed or gone.
    void workEnded() noexcept;

    IBDatabase* m_database;
    isc_tr_handle m_handle = 0;
    QStringList m_changedBy;
    unsigned long m_changesNoted = 0;
    unsigned long m_workNumber = 0;
    bool m_cannotCommit = false;
};
