#pragma once

#include "data/sql/ColumnMetadata.h"
#include "data/sql/DatabaseOptions.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/StatementCache.h"

#include <QHash>
#include <memory>

/// What the program keeps with a connection, above it: the statements and answers kept between
/// record sets, the tables' columns and the user's rights, and the database's own choices. The
/// connection holds it for as long as it lives without knowing what it is, and tells it when a
/// transaction ends and when it detaches.
class ConnectionContext final : public ConnectionKept {
public:
    /// The context kept with `database`, made at its first use.
    static ConnectionContext& of(IBDatabase& database);

    /// Statements and answers kept between record sets while attached.
    StatementCache& statements() noexcept { return *m_statements; }
    /// The kept statement of this text for `transaction`, or a new one prepared; give it back to
    /// statements() once its cursor is closed, for the next read to skip the prepare.
    static std::unique_ptr<FbStatement>
    keptOrPrepared(IBDatabase& database, IBTransaction& transaction, const QString& sql);
    /// The same, for an owner that may outlive the connection object.
    std::weak_ptr<StatementCache> statementsRef() const noexcept { return m_statements; }
    /// The tables' columns and the user's rights, read once while attached.
    ColumnMetadata& columns() noexcept { return m_columns; }
    /// What the database chose for itself (its settings table), as the data module read it at
    /// attach; nothing chosen for a connection that did not read it.
    const DatabaseOptions& options() const noexcept { return m_options; }
    void setOptions(const DatabaseOptions& options) { m_options = options; }

    /// The keys the lookups into one table by one key column met in the rows fetched so far:
    /// how many, and how many were not known to the lookup when met.
    struct KeysMet {
        double keys = 0;
        double fresh = 0;
    };
    /// Those of `table`'s `keyColumn`, kept while the connection lives.
    KeysMet& keysMet(const QString& table, const QString& keyColumn) {
        return m_keysMet[table + u'.' + keyColumn];
    }

    void transactionEnded(const IBTransaction* transaction) noexcept override;
    void detaching() noexcept override;

private:
    std::shared_ptr<StatementCache> m_statements = std::make_shared<StatementCache>();
    ColumnMetadata m_columns;
    DatabaseOptions m_options;
    QHash<QString, KeysMet> m_keysMet;
};
