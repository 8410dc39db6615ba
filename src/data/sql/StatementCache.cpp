/*
 * Holds prepared statements between uses and hands them over by moving ownership: take removes the
 * statement from the deque and give puts it back at the end. A statement is therefore never shared
 * by two users, and the same text may be kept more than once.
 */
#include "data/sql/StatementCache.h"

#include "data/sql/FbStatement.h"

#include <algorithm>

StatementCache::StatementCache() = default;

// Defined here, where FbStatement is a complete type, as the unique_ptr members need it to delete
// their statements.
StatementCache::~StatementCache() = default;

std::unique_ptr<FbStatement> StatementCache::take(const IBTransaction* transaction,
                                                  const QString& sql) {
    // A statement of an attachment gone since is no longer prepared: never handed out.
    std::erase_if(m_statements,
                  [](const std::unique_ptr<FbStatement>& s) { return !s->isPrepared(); });
    // Searched from the newest. The text must match exactly, case and spaces included.
    for (auto it = m_statements.rbegin(); it != m_statements.rend(); ++it)
        if (&(*it)->transaction() == transaction && (*it)->sql() == sql) {
            std::unique_ptr<FbStatement> found = std::move(*it);
            // A reverse iterator's base is one past its element, so the next one's base is the
            // element itself.
            m_statements.erase(std::next(it).base());
            return found;
        }
    return nullptr;
}

void StatementCache::give(std::unique_ptr<FbStatement> statement) {
    if (!statement || !statement->isPrepared())
        return;
    statement->closeCursor();
    m_statements.push_back(std::move(statement));
    // The 33rd statement pushes out the front one.
    if (m_statements.size() > Capacity)
        m_statements.pop_front();
}

void StatementCache::drop(const IBTransaction* transaction) noexcept {
    m_statements.erase(std::remove_if(m_statements.begin(), m_statements.end(),
                                      [&](const std::unique_ptr<FbStatement>& s) {
                                          return &s->transaction() == transaction;
                                      }),
                       m_statements.end());
}

void StatementCache::clear() noexcept {
    m_statements.clear();
    m_refreshNeeded.clear();
}

std::optional<bool> StatementCache::refreshNeeded(const QString& select) const {
    const auto it = m_refreshNeeded.constFind(select);
    // No entry means the question was not answered yet, which differs from a stored false.
    if (it == m_refreshNeeded.constEnd())
        return std::nullopt;
    return *it;
}

void StatementCache::setRefreshNeeded(const QString& select, bool needed) {
    m_refreshNeeded.insert(select, needed);
}
