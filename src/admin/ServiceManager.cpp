#include "ServiceManager.h"

#include "data/FbClient.h"
#include "data/Secret.h"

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
    // Appended as they are, without a copy of the password cut to size that nothing overwrites.
    const auto append = [&block](char item, const QByteArray& value) {
        if (value.isEmpty())
            return;
        const auto size = std::min<qsizetype>(value.size(), 255);
        block.append(item);
        block.append(static_cast<char>(size));
        block.append(value.constData(), size);
    };
    append(userItem, user.toUtf8());
    QByteArray secret = password.toUtf8();
    append(passwordItem, secret);
    wipe(secret);
}

void appendServerLink(QByteArray& block, char configItem, const QString& connectionString) {
    if (!FbClient::reachesServer(connectionString))
        return;
    const QByteArray config = FbClient::serverLinkConfig();
    block.append(configItem);
    block.append(static_cast<char>(config.size()));
    block.append(config);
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
    ISC_STATUS_ARRAY status{};
    fb.service_attach(status, static_cast<unsigned short>(name.size()), name.constData(), &m_handle,
                      static_cast<unsigned short>(spb.size()), spb.constData());
    wipeStackBelow();
    FbClient::check(status);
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
        ISC_STATUS_ARRAY status{};
        FbClient::api().service_detach(status, &m_handle);
    }
    // The embedded engine runs an action on a thread of its own that can outlive the action's
    // end by a moment; the engine must not be shut down under it, so its end is awaited.
    for (int i = 0; m_threadsBefore > 0 && threadCount() > m_threadsBefore && i < 200; ++i)
        QThread::msleep(10);
}

void ServiceManager::run(const ServiceRequest& request,
                         const std::function<void(const QString&)>& onLine) {
    const FbApi& fb = FbClient::api();
    ISC_STATUS_ARRAY status{};
    if (m_threadsBefore == 0)
        m_threadsBefore = threadCount();
    fb.service_start(status, &m_handle, nullptr,
                     static_cast<unsigned short>(request.bytes().size()),
                     request.bytes().constData());
    FbClient::check(status);
    const char items[] = {isc_info_svc_line};
    char buffer[4096];
    for (;;) {
        fb.service_query(status, &m_handle, nullptr, 0, nullptr, sizeof items, items, sizeof buffer,
                         buffer);
        FbClient::check(status);
        if (buffer[0] != isc_info_svc_line)
            return;
        const auto length = static_cast<unsigned short>(
            fb.vax_integer(reinterpret_cast<const ISC_SCHAR*>(buffer + 1), 2));
        if (length == 0 || length > sizeof buffer - 3)
            break; // an empty line ends the output
        onLine(QString::fromLocal8Bit(buffer + 3, length));
    }
    // The service may still be finishing after its last line; it is done only when it says so.
    const char running[] = {isc_info_svc_running};
    for (int i = 0; i < 600; ++i) {
        fb.service_query(status, &m_handle, nullptr, 0, nullptr, sizeof running, running,
                         sizeof buffer, buffer);
        FbClient::check(status);
        if (buffer[0] != isc_info_svc_running ||
            fb.vax_integer(reinterpret_cast<const ISC_SCHAR*>(buffer + 1), 4) == 0)
            return;
        QThread::msleep(50);
    }
}
