#include "ServiceManager.h"

#include "ServiceWatch.h"
#include "data/client/CallWatchdog.h"
#include "data/client/FbClient.h"
#include "data/client/Secret.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

void checkStatus(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0 && FbClient::statusHolds(status, isc_already_opened))
        throw DatabaseInUse();
    FbClient::check(status);
}

ServiceRequest& ServiceRequest::text(char item, const QString& value) {
    const QByteArray v = QFile::encodeName(value);
    m_bytes.append(item);
    m_bytes.append(static_cast<char>(v.size() & 0xff));
    m_bytes.append(static_cast<char>((v.size() >> 8) & 0xff));
    m_bytes.append(v.left(0xffff));
    return *this;
}

ServiceRequest& ServiceRequest::number(char item, std::uint32_t value) {
    m_bytes.append(item);
    for (int i = 0; i < 4; ++i)
        m_bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
}

ServiceRequest& ServiceRequest::flag(char item) {
    m_bytes.append(item);
    return *this;
}

void appendLogin(QByteArray& block, char userItem, char passwordItem, const QString& user,
                 const QString& password) {
    // Appended as they are, without a copy of the password that nothing overwrites.
    const QByteArray name = user.toUtf8();
    if (!name.isEmpty())
        FbClient::appendParameter(block, userItem, name, "user name");
    QByteArray secret = password.toUtf8();
    try {
        if (!secret.isEmpty())
            FbClient::appendParameter(block, passwordItem, secret, "password");
    } catch (...) {
        wipe(secret);
        throw;
    }
    wipe(secret);
}

void appendServerLink(QByteArray& block, char configItem, const QString& connectionString) {
    if (FbClient::reachesServer(connectionString))
        FbClient::appendParameter(block, configItem, FbClient::serverLinkConfig(),
                                  "client configuration");
}

ServiceManager::ServiceManager(const QString& serviceManager, const QString& user,
                               const QString& password) {
    const FbApi& fb = FbClient::api();
    SecretBlock block;
    QByteArray& spb = block.bytes();
    spb.append(static_cast<char>(isc_spb_version));
    spb.append(static_cast<char>(isc_spb_current_version));
    appendLogin(spb, isc_spb_user_name, isc_spb_password, user, password);
    appendServerLink(spb, isc_spb_config, serviceManager);
    const QByteArray name = QFile::encodeName(serviceManager);
    m_inProcess = !serviceManager.contains(QLatin1Char(':'));
    if (!m_inProcess)
        m_watch = std::make_unique<ServiceWatch>(CallWatchdog::SilenceLimit);
    ISC_STATUS_ARRAY status{};
    {
        const ServiceWatch::Call call(m_watch.get());
        fb.service_attach(status, static_cast<unsigned short>(name.size()), name.constData(),
                          &m_handle, static_cast<unsigned short>(spb.size()), spb.constData());
    }
    wipeStackBelow();
    checkCall(status);
    if (m_watch)
        m_watch->attached();
}

void ServiceManager::checkCall(const ISC_STATUS* status) const {
    if (m_watch && m_watch->expired() && status[0] == 1 && status[1] != 0) {
        // The engine's text, without the lost link's own first line, said once below.
        QString engine = FbClient::error(status).message();
        const QString noAnswer = QString::fromUtf8(FbClient::noAnswerMessage);
        if (engine.startsWith(noAnswer))
            engine = engine.mid(noAnswer.size()).trimmed();
        if (CallWatchdog::ending())
            throw DatabaseError(QStringLiteral("interrompido por um pedido de término; a conexão "
                                               "com o servidor foi encerrada: %1")
                                    .arg(engine),
                                0, status[1], true);
        throw DatabaseError(
            noAnswer + QStringLiteral("\r\no servidor não respondeu em %1 s e a conexão foi "
                                      "encerrada: %2")
                           .arg(m_watch->limit().count() / 1000)
                           .arg(engine),
            0, status[1], true);
    }
    checkStatus(status);
}

namespace {
/// While the embedded engine runs an action, its utilities read this process's standard input
/// and write prompts to its standard output: both go to /dev/null meanwhile, and come back
/// when it goes.
class QuietStandardStreams {
public:
    explicit QuietStandardStreams(bool active) {
        if (!active)
            return;
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            return;
        for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
            m_saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (m_saved[fd] >= 0)
                ::dup2(null, fd);
        }
        ::close(null);
    }
    ~QuietStandardStreams() {
        std::fflush(stdout);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO})
            if (m_saved[fd] >= 0) {
                ::dup2(m_saved[fd], fd);
                ::close(m_saved[fd]);
            }
    }
    QuietStandardStreams(const QuietStandardStreams&) = delete;
    QuietStandardStreams& operator=(const QuietStandardStreams&) = delete;

private:
    int m_saved[2] = {-1, -1};
};

qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}
} // namespace

ServiceManager::~ServiceManager() {
    if (m_handle) {
        ISC_STATUS_ARRAY status{};
        const ServiceWatch::Call call(m_watch.get());
        FbClient::api().service_detach(status, &m_handle);
    }
    // The embedded engine runs an action on a thread of its own that can outlive the action's
    // end by a moment; the engine must not be shut down under it, so its end is awaited. A
    // server's action runs on the server.
    for (int i = 0;
         m_inProcess && m_threadsBefore > 0 && threadCount() > m_threadsBefore && i < 200; ++i)
        QThread::msleep(10);
}

void ServiceManager::run(const ServiceRequest& request,
                         const std::function<void(const QString&)>& onLine) {
    const FbApi& fb = FbClient::api();
    ISC_STATUS_ARRAY status{};
    if (m_threadsBefore == 0)
        m_threadsBefore = threadCount();
    const QuietStandardStreams quiet(m_inProcess);
    {
        const ServiceWatch::Call call(m_watch.get());
        fb.service_start(status, &m_handle, nullptr,
                         static_cast<unsigned short>(request.bytes().size()),
                         request.bytes().constData());
    }
    checkCall(status);
    // Each query returns after a second at most while the action is quiet, so that a slow
    // step of a large database is told from a server that went silent.
    const char wait[] = {isc_info_svc_timeout, 1, 0, 0, 0};
    const char items[] = {isc_info_svc_line};
    char buffer[4096];
    for (;;) {
        {
            const ServiceWatch::Call call(m_watch.get());
            fb.service_query(status, &m_handle, nullptr, sizeof wait, wait, sizeof items, items,
                             sizeof buffer, buffer);
        }
        checkCall(status);
        // The answer: the next line (empty at the end of the output), and whether the query
        // gave up waiting for one.
        bool timedOut = false;
        QString line;
        for (const char* p = buffer; p < buffer + sizeof buffer && *p != isc_info_end;) {
            const char item = *p++;
            if (item == isc_info_svc_timeout || item == isc_info_data_not_ready) {
                timedOut = true;
            } else if (item == isc_info_svc_line && buffer + sizeof buffer - p >= 2) {
                const auto length = static_cast<unsigned short>(
                    fb.vax_integer(reinterpret_cast<const ISC_SCHAR*>(p), 2));
                p += 2;
                if (length > buffer + sizeof buffer - p)
                    break;
                line = QString::fromLocal8Bit(p, length);
                p += length;
            } else {
                break; // truncated or unknown
            }
        }
        if (!line.isEmpty())
            onLine(line);
        else if (!timedOut)
            break; // an empty line ends the output
    }
    // The service may still be finishing after its last line; it is done only when it says so.
    const char running[] = {isc_info_svc_running};
    for (int i = 0; i < 600; ++i) {
        {
            const ServiceWatch::Call call(m_watch.get());
            fb.service_query(status, &m_handle, nullptr, 0, nullptr, sizeof running, running,
                             sizeof buffer, buffer);
        }
        checkCall(status);
        if (buffer[0] != isc_info_svc_running ||
            fb.vax_integer(reinterpret_cast<const ISC_SCHAR*>(buffer + 1), 4) == 0)
            return;
        QThread::msleep(50);
    }
}
