#include "data/sql/IBDatabase.h"

#include "data/client/CallWatchdog.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/client/Secret.h"

#include <QByteArray>
#include <QFile>
#include <memory>
#include <vector>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here

namespace {

/// Overwrites a buffer that held the password when it goes, however the attach ends.
struct WipedOnExit {
    QByteArray& bytes;
    ~WipedOnExit() { wipe(bytes); }
};

} // namespace

IBDatabase::~IBDatabase() { detach(); }

void IBDatabase::attach(const QString& databaseName, const QString& userName,
                        const QString& password, const QString& role) {
    const FbApi& fb = FbClient::api();
    if (m_handle)
        return;
    // No character set or dialect item. A desk's rights come with its role, which acts only
    // when named here.
    QByteArray secret = password.toUtf8();
    const QByteArray roleName = role.toUtf8();
    const QByteArray config =
        FbClient::reachesServer(databaseName) ? FbClient::serverLinkConfig() : QByteArray();
    const WipedOnExit wipeSecret{secret};
    SecretBlock block; // never moved: nothing left behind
    QByteArray& dpb = block.bytes();
    dpb.append(static_cast<char>(isc_dpb_version1));
    // Every text of the block is UTF-8, whatever the desk's locale: the client library would
    // otherwise read a password's accented letters in the locale's character set, and the
    // login would fail under the C locale.
    dpb.append(static_cast<char>(isc_dpb_utf8_filename));
    dpb.append(static_cast<char>(0));
    FbClient::appendParameter(dpb, isc_dpb_user_name, userName.toUtf8(), "user name");
    FbClient::appendParameter(dpb, isc_dpb_password, secret, "password");
    if (!roleName.isEmpty())
        FbClient::appendParameter(dpb, isc_dpb_sql_role_name, roleName, "role name");
    if (!config.isEmpty())
        FbClient::appendParameter(dpb, isc_dpb_config, config, "client configuration");

    std::unique_ptr<FbClient::LockFolderMark> mark;
    if (config.isEmpty())
        mark = std::make_unique<FbClient::LockFolderMark>(databaseName);
    // The attach has no connection the watchdog could cancel yet: it runs on a thread of its
    // own and is given up after the same wait as any call. What it works on is its own, since
    // a given-up attach may still answer later (and is then detached at once).
    struct Attach {
        QByteArray name;
        std::vector<char> dpb;
        ISC_STATUS_ARRAY status{};
        isc_db_handle handle = 0;
        bool server = false;
        long attachmentId = 0;
    };
    auto work = std::make_shared<Attach>();
    work->server = !config.isEmpty();
    work->name = QFile::encodeName(databaseName);
    work->dpb.assign(dpb.constData(), dpb.constData() + dpb.size());
    const bool answered = CallWatchdog::runBounded(
        [work, &fb] {
            fb.attach_database(work->status, static_cast<short>(work->name.size()),
                               work->name.constData(), &work->handle,
                               static_cast<short>(work->dpb.size()), work->dpb.data());
            explicit_bzero(work->dpb.data(), work->dpb.size());
            // The client library leaves copies of the block in the frames it used.
            wipeStackBelow();
            // The server's number for this connection, which the probe of a long wait asks
            // the server about (its monitoring tables): asked once, while the attach is waited
            // for.
            if (work->handle && work->server) {
                const char items[] = {isc_info_attachment_id, isc_info_end};
                char result[16]{};
                ISC_STATUS_ARRAY status{};
                const FbApi& api = FbClient::api(); // the caller may have given up waiting
                api.database_info(status, &work->handle, sizeof items, items, sizeof result,
                                  result);
                if (status[1] == 0 && result[0] == isc_info_attachment_id) {
                    const short len = static_cast<short>(api.vax_integer(result + 1, 2));
                    if (len > 0 && len <= 8)
                        work->attachmentId = api.vax_integer(result + 3, len);
                }
            }
        },
        [work] {
            if (work->handle) {
                ISC_STATUS_ARRAY ignored{};
                FbClient::api().detach_database(ignored, &work->handle);
            }
        });
    // The block was built here: this thread's frames that held it go too.
    wipe(dpb);
    wipeStackBelow();
    if (!answered) {
        const ISC_STATUS silent[] = {isc_arg_gds, isc_net_read_err, isc_arg_end};
        throw FbClient::error(silent);
    }
    FbClient::check(work->status);
    m_handle = work->handle;
    m_attachmentId = work->attachmentId;
    m_server = work->server;
    ++m_attachment;
    // Calls on a file of this computer are never silent; a server's are watched.
    CallWatchdog::watchConnection(m_handle, config.isEmpty());
    m_mark = std::move(mark);
    m_linkLossesAtAttach = FbClient::linkLosses();
    // The dialect comes with the first metadata read, or is asked when needed before it.
    m_dialect = 0;
}

unsigned short IBDatabase::SQLDialect() const {
    if (m_dialect == 0)
        readDialect();
    return m_dialect;
}

void IBDatabase::takeDialect(long databaseDialect) const noexcept {
    // The connection speaks dialect 3 unless the database's own is lower.
    m_dialect = databaseDialect > 0 && databaseDialect < 3
                    ? static_cast<unsigned short>(databaseDialect)
                    : 3;
}

void IBDatabase::readDialect() const {
    const FbApi& fb = FbClient::api();
    const char items[] = {static_cast<char>(isc_info_db_sql_dialect), isc_info_end};
    char result[32]{};
    isc_db_handle handle = m_handle;
    FbClient::runWatched(handle, [&](ISC_STATUS* status) {
        fb.database_info(status, &handle, sizeof items, items, sizeof result, result);
    });
    long dialect = 3;
    if (static_cast<unsigned char>(result[0]) == isc_info_db_sql_dialect) {
        const short len = static_cast<short>(fb.vax_integer(result + 1, 2));
        dialect = fb.vax_integer(result + 3, len);
    }
    takeDialect(dialect);
}

void IBDatabase::holdGeneratorValue(const QString& generator, std::int64_t value) {
    m_heldGeneratorValues.insert(generator, value);
}

std::optional<std::int64_t> IBDatabase::takeHeldGeneratorValue(const QString& generator) {
    const auto held = m_heldGeneratorValues.constFind(generator);
    if (held == m_heldGeneratorValues.constEnd())
        return std::nullopt;
    const std::int64_t value = *held;
    m_heldGeneratorValues.erase(held);
    return value;
}

void IBDatabase::detach() noexcept {
    if (!m_handle)
        return;
    if (m_kept)
        m_kept->detaching();
    m_heldGeneratorValues.clear();
    m_dialect = 0;
    m_attachmentId = 0;
    const isc_db_handle handle = m_handle;
    try {
        CallWatchdog::Call call(m_handle);
        ISC_STATUS_ARRAY status{};
        FbClient::api().detach_database(status, &m_handle);
    } catch (...) {
    }
    CallWatchdog::forgetConnection(handle);
    m_handle = 0;
    ++m_attachment;
    m_mark.reset();
}

bool IBDatabase::linkMayBeLost() const noexcept {
    return m_handle && FbClient::linkLosses() != m_linkLossesAtAttach;
}

void IBDatabase::addDataSet(IBDataSet* dataSet) { m_dataSets.push_back(dataSet); }

void IBDatabase::removeDataSet(IBDataSet* dataSet) noexcept { std::erase(m_dataSets, dataSet); }
