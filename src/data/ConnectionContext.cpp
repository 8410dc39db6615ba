/*
 * Gives each database one context, made on first request and handed to it to keep.
 */
#include "ConnectionContext.h"

ConnectionContext& ConnectionContext::of(IBDatabase& database) {
    if (auto* context = dynamic_cast<ConnectionContext*>(database.kept()))
        return *context;
    auto made = std::make_unique<ConnectionContext>();
    // Taken before the move empties the pointer; the object itself stays put.
    ConnectionContext& context = *made;
    database.keep(std::move(made));
    return context;
}

void ConnectionContext::transactionEnded(const IBTransaction* transaction) noexcept {
    m_statements->drop(transaction);
}

void ConnectionContext::detaching() noexcept {
    m_statements->clear();
    m_columns.clear();
}
