#pragma once

class IBDatabase;
class IBTransaction;

/// A savepoint of the shared transaction, set when made: what runs after it can be undone
/// alone, leaving the rest of the transaction as it was. Released when the object goes unless
/// rolled back first.
class Savepoint {
public:
    Savepoint(IBDatabase& database, IBTransaction& transaction);
    ~Savepoint(); ///< releases it; errors ignored
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    /// Undoes what ran since the savepoint was set, and releases it.
    void rollback();

private:
    void run(const char* sql);

    IBDatabase& m_database;
    IBTransaction& m_transaction;
    bool m_active = false;
};
