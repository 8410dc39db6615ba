#include "ServiceManager.h"

#include "data/CallWatchdog.h"
#include "data/FbClient.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <QDir>
#include <QFile>
#include <QThread>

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
    for (const auto& [item, value] :
         {std::pair{userItem, user.toUtf8()}, std::pair{passwordItem, password.toUtf8()}}) {
        if (value.isEmpty())
            continue;
        block.append(item);
        block.append(static_cast<char>(std::min<qsizetype>(value.size(), 255)));
        block.append(value.left(255));
    }
}

namespace {

/// Runs one request to the services manager as the watchdog bounds a call that nothing can
/// cancel: a server gone silent ends it with the silent server's error, and so does an end
/// signal, within seconds. What the request works on is its own (`work`), since a request
/// given up may still answer later.
template <class Work, class Call> void bounded(const std::shared_ptr<Work>& work, Call call) {
    if (CallWatchdog::ending())
        throw AppError(QStringLiteral("interrompido por um pedido de término"));
    if (!CallWatchdog::runBounded([work, call] { call(*work); })) {
        const ISC_STATUS silent[] = {isc_arg_gds, isc_net_read_err, isc_arg_end};
        throw FbClient::error(silent);
    }
    FbClient::check(work->status);
}

/// Seconds the services manager waits for output before it answers a query anyway, so that a
/// server busy with a long action still answers well within the silence limit.
constexpr std::uint32_t queryTimeoutSeconds = 2;

} // namespace

ServiceManager::ServiceManager(const QString& serviceManager, const QString& user,
                               const QString& password) {
    const FbApi& fb = FbClient::api();
    struct Attach {
        QByteArray name, spb;
        ISC_STATUS_ARRAY status{};
        isc_svc_handle handle = 0;
    };
    auto work = std::make_shared<Attach>();
    work->spb.append(static_cast<char>(isc_spb_version));
    work->spb.append(static_cast<char>(isc_spb_current_version));
    appendLogin(work->spb, isc_spb_user_name, isc_spb_password, user, password);
    work->name = QFile::encodeName(serviceManager);
    bounded(work, [&fb](Attach& a) {
        fb.service_attach(a.status, static_cast<unsigned short>(a.name.size()), a.name.constData(),
                          &a.handle, static_cast<unsigned short>(a.spb.size()), a.spb.constData());
    });
    m_handle = work->handle;
}

namespace {
qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}
} // namespace

ServiceManager::~ServiceManager() {
    if (m_handle) {
        // Bounded too: the server may be the one that went silent.
        const isc_svc_handle handle = m_handle;
        try {
            CallWatchdog::runBounded([handle] {
                isc_svc_handle h = handle;
                ISC_STATUS_ARRAY status{};
                FbClient::api().service_detach(status, &h);
            });
        } catch (...) {
        }
    }
    if (CallWatchdog::abandonedCallsOut())
        return;
    // The embedded engine runs an action on a thread of its own that can outlive the action's
    // end by a moment; the engine must not be shut down under it, so its end is awaited.
    for (int i = 0; m_threadsBefore > 0 && threadCount() > m_threadsBefore && i < 200; ++i)
        QThread::msleep(10);
}

void ServiceManager::run(const ServiceRequest& request,
                         const std::function<void(const QString&)>& onLine) {
    const FbApi& fb = FbClient::api();
    if (m_threadsBefore == 0)
        m_threadsBefore = threadCount();
    struct Query {
        isc_svc_handle handle;
        QByteArray request;
        ISC_STATUS_ARRAY status{};
        char buffer[4096]{};
    };
    auto work = std::make_shared<Query>();
    work->handle = m_handle;
    work->request = request.bytes();
    bounded(work, [&fb](Query& q) {
        fb.service_start(q.status, &q.handle, nullptr,
                         static_cast<unsigned short>(q.request.size()), q.request.constData());
    });
    // Each query waits at most queryTimeoutSeconds for the server's output.
    const char timeout[] = {
        isc_info_svc_timeout, 4, 0, static_cast<char>(queryTimeoutSeconds), 0, 0, 0};
    auto query = [&](char item) {
        bounded(work, [&fb, item, timeout](Query& q) {
            const char items[] = {item};
            std::fill(std::begin(q.buffer), std::end(q.buffer), 0);
            fb.service_query(q.status, &q.handle, nullptr, sizeof timeout, timeout, sizeof items,
                             items, sizeof q.buffer, q.buffer);
        });
    };
    const char* const buffer = work->buffer;
    for (;;) {
        query(isc_info_svc_line);
        if (buffer[0] == isc_info_svc_timeout)
            continue; // nothing yet: the server is working
        if (buffer[0] != isc_info_svc_line)
            return;
        const auto length = static_cast<unsigned short>(
            fb.vax_integer(reinterpret_cast<const ISC_SCHAR*>(buffer + 1), 2));
        if (length == 0 &&
            (buffer[3] == isc_info_svc_timeout || buffer[3] == isc_info_data_not_ready))
            continue;
        if (length == 0 || length > sizeof work->buffer - 3)
            break; // an empty line ends the output
        onLine(QString::fromLocal8Bit(buffer + 3, length));
    }
    // The service may still be finishing after its last line; it is done only when it says so.
    for (int i = 0; i < 600; ++i) {
        query(isc_info_svc_running);
        if (buffer[0] != isc_info_svc_running ||
            fb.vax_integer(reinterpret_cast<const ISC_SCHAR*>(buffer + 1), 4) == 0)
            return;
        QThread::msleep(50);
    }
}
