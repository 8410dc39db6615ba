#pragma once

#include "ColumnMetadata.h"
#include "DatabaseOptions.h"
#include "FbClient.h"
#include "StatementCache.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <ibase.h>
#include <memory>
#include <optional>
#include <vector>

class IBDataSet;

/// The program's one connection to the database.
class IBDatabase {
public:
    IBDatabase() = default;
    IBDatabase(const IBDatabase&) = delete;
    IBDatabase& operator=(const IBDatabase&) = delete;
    ~IBDatabase(); ///< detaches, ignoring errors

    /// Attaches with a parameter block holding the user name, the password, the role when one is
    /// given and, for a server, the link's settings (encrypted, SRP login only). The buffers that
    /// held the password are overwritten before it returns.
    void attach(const QString& databaseName, const QString& userName, const QString& password,
                const QString& role = {});
    /// Detaches; errors are ignored.
    void detach() noexcept;
    bool Connected() const noexcept { return m_handle != 0; }
    /// Changes at each attach and detach: a statement prepared under another attachment than
    /// this one is no longer prepared (its handle went with the old attachment).
    std::uint64_t attachment() const noexcept { return m_attachment; }
    /// The client SQL dialect used for every statement: 3, or the database's own when that is
    /// lower. Asked of the server at its first use unless the column metadata read brought it
    /// (over a slow link each question costs a round trip). Throws DatabaseError.
    unsigned short SQLDialect() const;
    /// The dialect when it is known already, or 0.
    unsigned short knownDialect() const noexcept { return m_dialect; }
    /// Sets the dialect from the database's own, read with other things.
    void takeDialect(long databaseDialect) const noexcept;
    /// The server's number for this connection (MON$ATTACHMENT_ID), read at attach; 0 on a file
    /// of this computer, or when the server did not say.
    long attachmentId() const noexcept { return m_attachmentId; }
    isc_db_handle* handle() noexcept { return &m_handle; }
    const isc_db_handle* handle() const noexcept { return &m_handle; }
    /// Statements and answers kept between record sets while attached.
    StatementCache& statementCache() noexcept { return *m_statements; }
    /// The same, for an owner that may outlive the connection object.
    std::weak_ptr<StatementCache> statementCacheRef() const noexcept { return m_statements; }
    /// The tables' columns and the user's rights, read once while attached.
    ColumnMetadata& columnMetadata() noexcept { return m_columns; }
    /// Keeps a value drawn ahead from a generator (by the connection's first read) for the
    /// generator's next draw over this connection.
    void holdGeneratorValue(const QString& generator, std::int64_t value);
    /// The value held for the generator, handed out once: the draw after it goes to the server.
    /// Nothing when none is held; all are forgotten at detach.
    std::optional<std::int64_t> takeHeldGeneratorValue(const QString& generator);

    /// Whether a call failed since the attach because a link to a server was lost: the
    /// connection may be gone.
    bool linkMayBeLost() const noexcept;

    /// The record sets over this connection, in the order they were made.
    const std::vector<IBDataSet*>& dataSets() const noexcept { return m_dataSets; }
    void addDataSet(IBDataSet* dataSet);
    void removeDataSet(IBDataSet* dataSet) noexcept;

    /// What the database chose for itself (its settings table), as the data module read it at
    /// attach; nothing chosen for a connection that did not read it.
    const DatabaseOptions& options() const noexcept { return m_options; }
    void setOptions(const DatabaseOptions& options) { m_options = options; }

private:
    void readDialect() const;

    isc_db_handle m_handle = 0;
    long m_attachmentId = 0;
    std::uint64_t m_attachment = 0;
    DatabaseOptions m_options;
    mutable unsigned short m_dialect = 0; ///< 0 until known
    /// Held while attached to a file of this computer (see FbClient::LockFolderMark).
    std::unique_ptr<FbClient::LockFolderMark> m_mark;
    std::shared_ptr<StatementCache> m_statements = std::make_shared<StatementCache>();
    ColumnMetadata m_columns;
    QHash<QString, std::int64_t> m_heldGeneratorValues;
    unsigned m_linkLossesAtAttach = 0;
    std::vector<IBDataSet*> m_dataSets;
};
