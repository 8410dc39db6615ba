#pragma once

#include "FbClient.h"
#include "StatementCache.h"

#include <QString>
#include <memory>
#include <ibase.h>

/// The program's one connection to the database.
class IBDatabase {
public:
    IBDatabase() = default;
    IBDatabase(const IBDatabase&) = delete;
    IBDatabase& operator=(const IBDatabase&) = delete;
    ~IBDatabase(); ///< detaches, ignoring errors

    /// Attaches with a parameter block holding the user name, the password, the role when one is
    /// given and, for a server, the link's settings (encrypted, SRP login only), then lowers the
    /// SQL dialect to the database's own when that is below 3. The buffers that held the
    /// password are overwritten before it returns.
    void attach(const QString& databaseName, const QString& userName, const QString& password,
                const QString& role = {});
    /// Detaches; errors are ignored.
    void detach() noexcept;
    bool Connected() const noexcept { return m_handle != 0; }
    /// The client SQL dialect used for every statement.
    unsigned short SQLDialect() const noexcept { return m_dialect; }
    isc_db_handle* handle() noexcept { return &m_handle; }
    const isc_db_handle* handle() const noexcept { return &m_handle; }
    /// Statements and answers kept between record sets while attached.
    StatementCache& statementCache() noexcept { return *m_statements; }
    /// The same, for an owner that may outlive the connection object.
    std::weak_ptr<StatementCache> statementCacheRef() const noexcept { return m_statements; }

private:
    isc_db_handle m_handle = 0;
    unsigned short m_dialect = 3;
    /// Held while attached to a file of this computer (see FbClient::LockFolderMark).
    std::unique_ptr<FbClient::LockFolderMark> m_mark;
    std::shared_ptr<StatementCache> m_statements = std::make_shared<StatementCache>();
};
