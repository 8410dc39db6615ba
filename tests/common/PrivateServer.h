#pragma once

#include "data/clinic/ConnectionSettings.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

/// A Firebird server of a test's own on loopback, made as the test command makes its server
/// (scripts/private-server): a free port, and a folder of its own holding the configuration, the
/// lock folder and a security database with a test user and a random password. It can be stopped,
/// killed and started again on the same port and files. Everything goes with the object.
class PrivateServer {
public:
    /// Starts the server with `user` as its only account; `extraConfig` holds lines added to
    /// its firebird.conf (another kind of server: "WireCrypt = Disabled"). Throws
    /// std::runtime_error when it does not come up.
    explicit PrivateServer(QString user = QStringLiteral("agenda_test"),
                           const QString& extraConfig = {});
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    /// Starts it again after stop() or kill(), on the same port and with the same files.
    void start();
    /// Ends it as the system would (SIGTERM), waiting for it to go.
    void stop();
    /// Ends it at once (SIGKILL), as a crash or a power cut would.
    void kill();
    bool running() const;
    /// Stops its process where it is (SIGSTOP), as a server that hangs: connections stay open
    /// and nothing answers. thaw() lets it go on (SIGCONT).
    void freeze();
    void thaw();

    std::uint16_t port() const noexcept { return m_port; }
    /// "127.0.0.1/PORT", the form a database name takes before its ':'.
    QString address() const;
    const QString& user() const noexcept { return m_user; }
    const QString& password() const noexcept { return m_password; }
    /// The server's folder; database files a test puts in folder() are reachable by the server.
    QString folder() const { return m_dir.path(); }
    /// Settings reaching a database file through this server as its user.
    ConnectionSettings settingsFor(const QString& databaseFile) const;

private:
    bool launch();
    void end(bool force);

    QTemporaryDir m_dir;
    QString m_user;
    QString m_password;
    std::uint16_t m_port = 0;
    QProcess m_process;
};
