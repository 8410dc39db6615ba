#pragma once

#include "data/text/Errors.h"

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <cstdint>
#include <functional>
#include <ibase.h>
#include <memory>

class ServiceWatch;

/// The request block of one services-manager action: the action code, then its items.
class ServiceRequest {
public:
    explicit ServiceRequest(char action) { m_bytes.append(action); }
    ServiceRequest& text(char item, const QString& value);
    ServiceRequest& number(char item, std::uint32_t value);
    ServiceRequest& flag(char item);
    const QByteArray& bytes() const noexcept { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// Appends the login items of a database or services-manager parameter block: the user name
/// and the password, each left out when empty; longer than 255 bytes, it is refused (ConfigError).
/// A block that carries a password is a SecretBlock, so that it is never moved and is overwritten
/// once used.
void appendLogin(QByteArray& block, char userItem, char passwordItem, const QString& user,
                 const QString& password);

/// Appends, for a server (`reachesServer`), the link's settings item (isc_dpb_config or
/// isc_spb_config): an encrypted link and the SRP login only.
void appendServerLink(QByteArray& block, char configItem, const QString& connectionString);

/// The database is held open by another program (the desk program on the embedded engine, which
/// keeps the file to itself while it runs): nothing was done.
class DatabaseInUse : public AppError {
public:
    DatabaseInUse()
        : AppError(QStringLiteral(
              "o banco está aberto em outro programa; feche o Agenda e tente de novo")) {}
    /// The same, after a sentence that says why the command needs the database to itself.
    explicit DatabaseInUse(const QString& why)
        : AppError(why + QStringLiteral(": o banco está aberto em outro programa; feche o Agenda "
                                        "e tente de novo")) {}
};

/// Throws DatabaseInUse when the status tells of a file opened by another engine, else the
/// status's DatabaseError when it tells of any error.
void checkStatus(const ISC_STATUS* status);

/// A connection to Firebird's services manager (backup, restore, validation), of the embedded
/// engine or of a server. Detaches when it goes.
class ServiceManager {
public:
    /// Attaches; throws DatabaseError with the server's message (unreachable, wrong password).
    ServiceManager(const QString& serviceManager, const QString& user, const QString& password);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    /// Starts the action and hands each line of its output to onLine until it ends. Throws
    /// DatabaseError when the action fails, DatabaseInUse when another program holds the
    /// database. The embedded engine's own prompts (a backup volume that ended early asks for
    /// the next one) are kept from the terminal, and no answer is ever read from it.
    void run(const ServiceRequest& request, const std::function<void(const QString&)>& onLine);

private:
    /// Throws the lost-connection error in Portuguese when the watch shut the connection.
    void checkCall(const ISC_STATUS* status) const;

    std::unique_ptr<ServiceWatch> m_watch; ///< a server's connection only
    isc_svc_handle m_handle = 0;
    bool m_inProcess = false;      ///< the embedded engine's, running in this process
    qsizetype m_threadsBefore = 0; ///< the process's threads before the first action
};
