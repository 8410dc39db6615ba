#pragma once

#include "data/client/FbClient.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <ibase.h>
#include <memory>
#include <optional>
#include <vector>

class IBDataSet;
class IBTransaction;

/// What a layer above keeps with a connection (ConnectionContext): held by the connection
/// without its knowing what it is, and told when a transaction of it ends and when it detaches,
/// so that what belongs to the transaction or to the attachment goes with it.
class ConnectionKept {
public:
    virtual ~ConnectionKept() = default;
    virtual void transactionEnded(const IBTransaction* transaction) noexcept = 0;
    virtual void detaching() noexcept = 0;
};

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
    /// Whether the connection reaches a server (every call a round trip over the link), rather
    /// than a file of this computer.
    bool reachesServer() const noexcept { return m_server; }
    isc_db_handle* handle() noexcept { return &m_handle; }
    const isc_db_handle* handle() const noexcept { return &m_handle; }
    /// What the layer above keeps with the connection, or null; kept for as long as the
    /// connection lives.
    ConnectionKept* kept() const noexcept { return m_kept.get(); }
    void keep(std::unique_ptr<ConnectionKept> kept) noexcept { m_kept = std::move(kept); }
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

private:
    void readDialect() const;

    isc_db_handle m_handle = 0;
    long m_attachmentId = 0;
    bool m_server = false;
    std::uint64_t m_attachment = 0;
    mutable unsigned short m_dialect = 0; ///< 0 until known
    /// Held while attached to a file of this computer (see FbClient::LockFolderMark).
    std::unique_ptr<FbClient::LockFolderMark> m_mark;
    std::unique_ptr<ConnectionKept> m_kept;
    QHash<QString, std::int64_t> m_heldGeneratorValues;
    unsigned m_linkLossesAtAttach = 0;
    std::vector<IBDataSet*> m_dataSets;
};
