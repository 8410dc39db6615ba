/*
 * Loads the Firebird client library at run time, hands out a table of its entry points and turns
 * the status vectors its calls fill into exceptions. The first use of the table settles the
 * engine's lock folder, opens the library and looks up each symbol; later uses get the same table.
 * A failed call goes from check() to error(), which gathers the server's lines, recognises a lost
 * link, a refused login or a missing right, and puts a Portuguese sentence in front. State shared
 * between threads is the table, built under a mutex, and an atomic count of errors that told of a
 * lost link.
 */
#include "FbClient.h"

#include "CallWatchdog.h"
#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pointer type F comes from the FbApi member passed in, so the untyped address from dlsym
// takes the signature declared there. A missing symbol throws, so no null entry reaches the table.
template <typename F> void resolve(void* lib, F& fn, const char* symbol) {
    fn = reinterpret_cast<F>(dlsym(lib, symbol));
    if (!fn)
        throw DataError(QStringLiteral("Firebird client library %1 lacks %2")
                            .arg(QLatin1String(FbClient::libraryName), QLatin1String(symbol)));
}

// The embedded engine keeps its lock table in a shared folder that only the firebird group may
// write; an ordinary user gets a folder of its own, named before the library loads. Without a
// runtime folder of the session (cron, su) it lies in the shared temporary folder under a name
// anyone can guess, so another user could make it first: it must be a folder (not a link) of
// this user's that no one else may enter.
void prepareLockFolder() {
    // A FIREBIRD_LOCK that is already set is kept as it is, even when empty.
    if (geteuid() == 0 || qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = QStringLiteral("/tmp");
    // For user 1000 this gives /tmp/agenda-firebird-1000 when the session has no runtime folder.
    const QString dir = base + QStringLiteral("/agenda-firebird-%1").arg(geteuid());
    const QByteArray path = QFile::encodeName(dir);
    // An existing entry is no error here: it may be the folder of an earlier run, and the checks
    // below decide whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw DataError(QStringLiteral("A pasta de travas do Firebird %1 não pode ser criada: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // lstat does not follow links, so a link fails the folder test. The mask 077 keeps the group's
    // and others' bits: mode 0750 leaves 050 and is refused, 0700 leaves 0 and passes.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        throw DataError(
            QStringLiteral("A pasta de travas do Firebird %1 não é segura: ela deve "
                           "ser uma pasta deste usuário que só ele pode abrir. Apague-a "
                           "(ou peça ao seu dono que a apague) e tente de novo")
                .arg(dir));
    // Set only once the folder has passed. If loading the library then fails, the retry finds the
    // variable set and returns at the top.
    qputenv("FIREBIRD_LOCK", path);
}

FbApi load() {
    prepareLockFolder();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. The handle is
    // never closed, because the table's pointers hold only while the library stays loaded.
    void* lib = dlopen(FbClient::libraryName, RTLD_NOW | RTLD_GLOBAL);
    if (!lib)
        throw DataError(QStringLiteral("InterBase library %1 not found in the path. Please "
                                       "install InterBase to use this functionality")
                            .arg(QLatin1String(FbClient::libraryName)));
    FbApi api{};
    resolve(lib, api.attach_database, "isc_attach_database");
    resolve(lib, api.detach_database, "isc_detach_database");
    resolve(lib, api.cancel_operation, "fb_cancel_operation");
    resolve(lib, api.database_info, "isc_database_info");
    resolve(lib, api.start_multiple, "isc_start_multiple");
    resolve(lib, api.commit_transaction, "isc_commit_transaction");
    resolve(lib, api.rollback_transaction, "isc_rollback_transaction");
    resolve(lib, api.commit_retaining, "isc_commit_retaining");
    resolve(lib, api.rollback_retaining, "isc_rollback_retaining");
    resolve(lib, api.dsql_allocate_statement, "isc_dsql_allocate_statement");
    resolve(lib, api.dsql_prepare, "isc_dsql_prepare");
    resolve(lib, api.dsql_describe, "isc_dsql_describe");
    resolve(lib, api.dsql_describe_bind, "isc_dsql_describe_bind");
    resolve(lib, api.dsql_execute, "isc_dsql_execute");
    resolve(lib, api.dsql_execute2, "isc_dsql_execute2");
    resolve(lib, api.dsql_fetch, "isc_dsql_fetch");
    resolve(lib, api.dsql_free_statement, "isc_dsql_free_statement");
    resolve(lib, api.dsql_sql_info, "isc_dsql_sql_info");
    resolve(lib, api.dsql_execute_immediate, "isc_dsql_execute_immediate");
    resolve(lib, api.dsql_exec_immed2, "isc_dsql_exec_immed2");
    resolve(lib, api.interpret, "fb_interpret");
    resolve(lib, api.sqlcode, "isc_sqlcode");
    resolve(lib, api.vax_integer, "isc_vax_integer");
    resolve(lib, api.encode_sql_date, "isc_encode_sql_date");
    resolve(lib, api.decode_sql_date, "isc_decode_sql_date");
    resolve(lib, api.encode_sql_time, "isc_encode_sql_time");
    resolve(lib, api.decode_sql_time, "isc_decode_sql_time");
    resolve(lib, api.create_database, "isc_create_database");
    resolve(lib, api.drop_database, "isc_drop_database");
    resolve(lib, api.service_attach, "isc_service_attach");
    resolve(lib, api.service_detach, "isc_service_detach");
    resolve(lib, api.service_start, "isc_service_start");
    resolve(lib, api.service_query, "isc_service_query");
    resolve(lib, api.shutdown, "fb_shutdown");
    return api;
}

} // namespace

namespace FbClient {

const FbApi& api() {
    // Loaded once; a failed load is retried on the next call so the message repeats.
    static std::mutex mutex;
    static std::unique_ptr<FbApi> loaded;
    std::lock_guard lock(mutex);
    if (!loaded)
        loaded = std::make_unique<FbApi>(load());
    // The table does not change once it is set, so callers may use the reference without holding
    // the mutex.
    return *loaded;
}

namespace {
// Raised by error() for each error built from a lost link, so one loss can count several times
// when several calls fail on it.
std::atomic<unsigned> g_linkLosses{0};
} // namespace

unsigned linkLosses() noexcept { return g_linkLosses; }

// Looks through the whole vector, since the code that tells of the loss may stand behind a more
// general first one. The vector must end with isc_arg_end, or the loop runs past it.
bool linkLost(const ISC_STATUS* status) {
    // The vector is a list of clusters: a kind, then one value (two for a counted string),
    // up to isc_arg_end.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds) {
            switch (*p) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_conn_lost:
            case isc_att_shutdown:
            case isc_net_server_shutdown: return true;
            case isc_req_sync:
                // What a cursor says when its connection was closed under it, as the
                // watchdog closes a silent server's.
                if (CallWatchdog::closedAny())
                    return true;
                break;
            default: break;
            }
        }
        // Here p stands on the cluster's first value. With gds, code, cstring, length, pointer,
        // end, it moves from 1 to 2, then from 3 to 5, where the loop stops; a single step over
        // the counted string would read its pointer as a kind.
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

// Expects a vector that tells of a failure, and returns the exception for the caller to throw.
DatabaseError error(const ISC_STATUS* status) {
    const FbApi& fb = api();
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    // Each call writes one message and moves the cursor on, so a copy is walked and `status` still
    // points at the start for the code lookups below.
    while (fb.interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << QString::fromLocal8Bit(buffer);
    QString text = lines.join(QStringLiteral("\r\n"));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const long sqlCode = fb.sqlcode(status);
    const long gdsCode = status[0] == 1 ? static_cast<long>(status[1]) : 0;
    // What the desk can act on comes first, in its own language; the server's lines follow.
    const bool lost = linkLost(status);
    if (lost)
        ++g_linkLosses;
    // Searched in the server's own text, before anything is put in front of it. A lost link, an
    // encryption or a login refusal replaces this sentence; with none of them and no missing
    // right, the server's text stands alone.
    QString first = missingRight(text);
    if (lost)
        first = QString::fromUtf8(noAnswerMessage);
    else if (gdsCode == isc_wirecrypt_incompatible || gdsCode == isc_miss_wirecrypt)
        first = QStringLiteral("O servidor não aceita conexão criptografada: a agenda só se "
                               "conecta a um servidor com criptografia (WireCrypt = Enabled ou "
                               "Required no firebird.conf do servidor)");
    else if (gdsCode == isc_login || gdsCode == isc_login_error)
        first = QStringLiteral("Login recusado: confira o usuário e a senha. A agenda só usa o "
                               "login SRP; um servidor que só aceita o login antigo "
                               "(Legacy_Auth) é recusado");
    if (!first.isEmpty())
        text = first + QStringLiteral("\r\n") + text;
    return DatabaseError(text, sqlCode, gdsCode, lost);
}

// A vector starting with 1 and 0 is success, even when warnings follow, and passes without a
// throw.
void check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0)
        throw error(status);
}

// Tells a "host:path" string from a local one: "srv:/db/a.fdb" is true, while "/db/a:b.fdb", a
// bare alias and a string starting with a colon are false.
bool reachesServer(const QString& connectionString) {
    const QString t = connectionString.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    return colon > 0 && !t.startsWith(QLatin1Char('/')) && !t.startsWith(QLatin1Char('.'));
}

// Settings in firebird.conf form, one per line. With these an attach fails rather than go on
// unencrypted or use the old login, and error() has a sentence for each refusal.
QByteArray serverLinkConfig() {
    return QByteArrayLiteral("WireCrypt = Required\nAuthClient = Srp");
}

// Turns "no permission for UPDATE access to TABLE X" into "Sem permissão: falta o direito de
// alterar (UPDATE) na tabela X". Only the first refusal in the text is used; without one the
// result is empty, which error() takes as nothing to add.
QString missingRight(const QString& serverText) {
    static const QRegularExpression refusal(
        QStringLiteral("no permission for ([A-Z_]+) access to ([A-Z_]+) (\\S+)"));
    const QRegularExpressionMatch m = refusal.match(serverText);
    if (!m.hasMatch())
        return {};
    static const QHash<QString, QString> verbs = {
        {QStringLiteral("SELECT"), QStringLiteral("consultar")},
        {QStringLiteral("INSERT"), QStringLiteral("incluir")},
        {QStringLiteral("UPDATE"), QStringLiteral("alterar")},
        {QStringLiteral("DELETE"), QStringLiteral("excluir")},
        {QStringLiteral("USAGE"), QStringLiteral("usar")},
        {QStringLiteral("REFERENCES"), QStringLiteral("referenciar")},
        {QStringLiteral("EXECUTE"), QStringLiteral("executar")},
        {QStringLiteral("CREATE"), QStringLiteral("criar")},
        {QStringLiteral("ALTER"), QStringLiteral("alterar a estrutura")},
        {QStringLiteral("DROP"), QStringLiteral("apagar")},
    };
    static const QHash<QString, QString> places = {
        {QStringLiteral("TABLE"), QStringLiteral("na tabela")},
        {QStringLiteral("VIEW"), QStringLiteral("na visão")},
        {QStringLiteral("COLUMN"), QStringLiteral("na coluna")},
        {QStringLiteral("GENERATOR"), QStringLiteral("no gerador")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("no gerador")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("no procedimento")},
        {QStringLiteral("ROLE"), QStringLiteral("no papel")},
        {QStringLiteral("DATABASE"), QStringLiteral("no banco de dados")},
    };
    const QString right = m.captured(1), kind = m.captured(2);
    // A right or kind not in the tables shows in lower case, a kind as "em package" for PACKAGE.
    // All four values go in with one arg call, so a percent sign in an object's name is not taken
    // for a placeholder.
    return QStringLiteral("Sem permissão: falta o direito de %1 (%2) %3 %4")
        .arg(verbs.value(right, right.toLower()), right,
             places.value(kind, QStringLiteral("em ") + kind.toLower()), m.captured(3));
}

} // namespace FbClient
