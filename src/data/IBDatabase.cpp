/*
 * Opens and closes the connection. attach() builds a parameter block of tagged items, hands it to
 * the client library, then asks for the database's dialect; detach() clears the kept statements
 * before letting the handle go. Both turn on m_handle, where zero means unattached, so attaching
 * twice or detaching twice does nothing. attach() throws its failures, while detach() swallows the
 * client's, as the destructor needs.
 */
#include "IBDatabase.h"

#include "CallWatchdog.h"
#include "Errors.h"
#include "FbClient.h"
#include "Secret.h"

#include <QByteArray>
#include <QFile>

namespace {

// An item is its tag, one length byte and the value. A 256-byte value would get length 0 and its
// bytes would be read as further items, hence the limit, which counts encoded bytes and not
// characters.
void appendItem(QByteArray& dpb, char item, const QByteArray& value, const char* what) {
    if (value.size() > 255)
        throw ConfigError(
            QStringLiteral("The %1 is longer than 255 bytes").arg(QLatin1String(what)));
    dpb.append(item);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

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
    QByteArray dpb;
    // Declared after both buffers, so these run while the buffers still exist, also when an item
    // below is refused.
    const WipedOnExit wipeSecret{secret}, wipeDpb{dpb};
    // Never moved: nothing left behind.
    dpb.reserve(3 + userName.size() * 3 + 2 + secret.size() + 2 + roleName.size() + 2 +
                config.size());
    dpb.append(static_cast<char>(isc_dpb_version1));
    appendItem(dpb, isc_dpb_user_name, userName.toUtf8(), "user name");
    appendItem(dpb, isc_dpb_password, secret, "password");
    if (!roleName.isEmpty())
        appendItem(dpb, isc_dpb_sql_role_name, roleName, "role name");
    if (!config.isEmpty())
        appendItem(dpb, isc_dpb_config, config, "client configuration");

    const QByteArray name = QFile::encodeName(databaseName);
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    fb.attach_database(status, static_cast<short>(name.size()), name.constData(), &handle,
                       static_cast<short>(dpb.size()), dpb.constData());
    wipeStackBelow();
    FbClient::check(status);
    // Kept only once the status is checked: a failed attach leaves the object unattached.
    m_handle = handle;

    // The connection speaks dialect 3 unless the database's own is lower.
    const char items[] = {static_cast<char>(isc_info_db_sql_dialect), isc_info_end};
    char result[32]{};
    CallWatchdog::Call call(m_handle);
    fb.database_info(status, &m_handle, sizeof items, items, sizeof result, result);
    if (status[0] == 1 && status[1] != 0) {
        // The error is taken before detach(), so the caller gets this failure and an unattached
        // object.
        const DatabaseError err = FbClient::error(status);
        detach();
        throw err;
    }
    m_dialect = 3;
    // The answer is the item's byte, a two-byte length, then the number. A database of dialect 1
    // gives 1; an answer for any other item leaves 3.
    if (static_cast<unsigned char>(result[0]) == isc_info_db_sql_dialect) {
        const short len = static_cast<short>(fb.vax_integer(result + 1, 2));
        const long dialect = fb.vax_integer(result + 3, len);
        if (dialect > 0 && dialect < 3)
            m_dialect = static_cast<unsigned short>(dialect);
    }
}

void IBDatabase::detach() noexcept {
    if (!m_handle)
        return;
    m_statements->clear();
    try {
        CallWatchdog::Call call(m_handle);
        ISC_STATUS_ARRAY status{};
        FbClient::api().detach_database(status, &m_handle);
    } catch (...) {
    }
    // Zeroed even when the detach failed, so that attach() can be called again.
    m_handle = 0;
}
