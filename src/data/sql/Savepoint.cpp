/*
 * Sets, releases and undoes one fixed-name savepoint by running plain SQL in the caller's
 * transaction. If setting it throws, the object never exists and nothing is released.
 */
#include "data/sql/Savepoint.h"

#include "data/client/FbClient.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"

#include <cstring>

namespace {
// One at a time: a record set sets it around a single statement and releases it at once.
const char* const setSql = "SAVEPOINT AGENDA_ONE_ROW";
const char* const rollbackSql = "ROLLBACK TO SAVEPOINT AGENDA_ONE_ROW";
const char* const releaseSql = "RELEASE SAVEPOINT AGENDA_ONE_ROW";
} // namespace

Savepoint::Savepoint(IBDatabase& database, IBTransaction& transaction)
    : m_database(database), m_transaction(transaction) {
    run(setSql);
    m_active = true;
}

Savepoint::~Savepoint() {
    if (!m_active)
        return;
    // An exception leaving a destructor would end the program.
    try {
        run(releaseSql);
    } catch (...) {
    }
}

void Savepoint::rollback() {
    if (!m_active)
        return;
    // Cleared before the statements run, so that if one throws the destructor does not try a
    // release as well.
    m_active = false;
    run(rollbackSql);
    // Rolling back to a savepoint undoes the work but keeps the savepoint itself, so it still has
    // to be released.
    run(releaseSql);
}

void Savepoint::run(const char* sql) {
    const unsigned short dialect = m_database.SQLDialect();
    FbClient::runWatched(*m_database.handle(), [&](ISC_STATUS* status) {
        FbClient::api().dsql_execute_immediate(status, m_database.handle(), m_transaction.handle(),
                                               static_cast<unsigned short>(std::strlen(sql)), sql,
                                               dialect, nullptr);
    });
}
