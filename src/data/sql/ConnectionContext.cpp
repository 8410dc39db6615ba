/*
 * Attaches one context object to a connection at first use, hands out statements through its
 * cache, and empties cache and metadata when the connection detaches.
 */
#include "data/sql/ConnectionContext.h"

#include "data/sql/FbStatement.h"

ConnectionContext& ConnectionContext::of(IBDatabase& database) {
    if (auto* context = dynamic_cast<ConnectionContext*>(database.kept()))
        return *context;
    // The plain reference is taken before the move: keep() receives the ownership, while the
    // object itself stays where it is.
    auto made = std::make_unique<ConnectionContext>();
    ConnectionContext& context = *made;
    database.keep(std::move(made));
    return context;
}

std::unique_ptr<FbStatement> ConnectionContext::keptOrPrepared(IBDatabase& database,
                                                               IBTransaction& transaction,
                                                               const QString& sql) {
    std::unique_ptr<FbStatement> kept = of(database).statements().take(&transaction, sql);
    if (!kept) {
        kept = std::make_unique<FbStatement>(database, transaction);
        kept->prepare(sql);
    }
    return kept;
}

void ConnectionContext::transactionEnded(const IBTransaction* transaction) noexcept {
    m_statements->drop(transaction);
}

// The options and the met keys stay; statements and column metadata go.
void ConnectionContext::detaching() noexcept {
    m_statements->clear();
    m_columns.clear();
}
