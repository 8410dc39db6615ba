/*
 * Runs a server of the test's own as a child process and follows it with a QProcess. The
 * constructor settles what stays fixed for the object's life (folder, password, environment), then
 * tries ports until launch() sees one answer. start() goes through the same launch() with the kept
 * values, so a restarted server has the same address and files. Every way of stopping it, a launch
 * that runs out of time included, ends in end(), whose flag chooses between asking first and
 * killing at once.
 */
#include "PrivateServer.h"

#include "Loopback.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRandomGenerator>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port the system hands out is free until someone binds it.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the system choose; getsockname() then writes the chosen number into
    // the address.
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("no free port on loopback");
    return ntohs(a.sin_port);
}

// A completed connect is the whole test: nothing is sent, and the connection is closed at once.
bool listening(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PrivateServer::PrivateServer(const QString& user, const QString& extraConfig)
    : m_dir(QDir::tempPath() + QStringLiteral("/agenda-server-XXXXXX")), m_user(user) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make the server's folder");
    // Database files in the folder must be reachable by the server and by the test alike.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
    // 64 random bits in base 36 give at most 13 characters, digits and lowercase letters only.
    m_password = QString::number(QRandomGenerator::system()->generate64(), 36);
    // Error output joins the normal output, so the readAll() in the exceptions below carries both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AGENDA_SERVER_CONF"), extraConfig);
    m_process.setProcessEnvironment(env);
    // A port another program takes between the probe and the server's start is given up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        if (launch())
            return;
    }
    throw std::runtime_error("the private Firebird server did not start: " +
                             m_process.readAll().toStdString());
}

PrivateServer::~PrivateServer() { end(true); }

void PrivateServer::start() {
    if (running())
        return;
    if (!launch())
        throw std::runtime_error("the private Firebird server did not start again: " +
                                 m_process.readAll().toStdString());
}

bool PrivateServer::launch() {
    m_process.start(
        QStringLiteral(AGENDA_PRIVATE_SERVER),
        {m_dir.filePath(QStringLiteral("root")), QString::number(m_port), m_user, m_password});
    if (!m_process.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (listening(m_port))
            return true;
        QThread::msleep(50);
    }
    // A QProcess still running refuses another start(), so the silent server must go before the
    // next attempt.
    end(true);
    return false;
}

void PrivateServer::stop() { end(false); }

void PrivateServer::kill() { end(true); }

bool PrivateServer::running() const { return m_process.state() != QProcess::NotRunning; }

void PrivateServer::freeze() {
    // processId() is 0 when nothing runs, and signalling pid 0 would stop the test's own process
    // group. The leading :: picks the system call over this class's kill().
    if (running())
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void PrivateServer::thaw() {
    if (running())
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

void PrivateServer::end(bool force) {
    if (!running())
        return;
    // SIGKILL ends a frozen process too, so this branch needs no thaw().
    if (force) {
        m_process.kill();
    } else {
        thaw(); // a frozen server would never see the end signal
        m_process.terminate();
        if (m_process.waitForFinished(10000))
            return;
        m_process.kill();
    }
    m_process.waitForFinished(10000);
}

QString PrivateServer::address() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }

ConnectionSettings PrivateServer::settingsFor(const QString& databaseFile) const {
    ConnectionSettings s;
    s.DatabaseName = address() + QLatin1Char(':') + databaseFile;
    s.user_name = m_user;
    s.password = m_password;
    return s;
}
