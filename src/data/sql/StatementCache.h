#pragma once

#include <QHash>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

class FbStatement;
class IBTransaction;

/// What a connection keeps between record sets. A record set that closes to have its select
/// rewritten prepares its insert, update, delete and refresh statements again at the next open,
/// with the same texts: the statements it let go wait here, still prepared, for the next one
/// that asks for the same text in the same transaction. It also keeps, per select text, whether
/// a posted row must be read back, which takes a look at the columns' definitions.
class StatementCache {
public:
    /// Statements kept at most; the oldest go first.
    static constexpr std::size_t Capacity = 32;

    StatementCache();
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    /// A kept statement prepared from exactly `sql` in `transaction`, or null.
    std::unique_ptr<FbStatement> take(const IBTransaction* transaction, const QString& sql);
    /// Keeps a prepared statement with no open cursor for a later `take`.
    void give(std::unique_ptr<FbStatement> statement);
    /// Frees every statement of a transaction that ends.
    void drop(const IBTransaction* transaction) noexcept;
    /// Frees everything, before the connection detaches.
    void clear() noexcept;

    std::optional<bool> refreshNeeded(const QString& select) const;
    void setRefreshNeeded(const QString& select, bool needed);

private:
    std::deque<std::unique_ptr<FbStatement>> m_statements; ///< oldest first
    QHash<QString, bool> m_refreshNeeded;
};
