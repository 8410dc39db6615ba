#include "data/client/FbClient.h"

#include "data/client/CallWatchdog.h"
#include "data/text/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    if (geteuid() == 0 || qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = QStringLiteral("/tmp");
    const QString dir = base + QStringLiteral("/agenda-firebird-%1").arg(geteuid());
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw DataError(QStringLiteral("A pasta de travas do Firebird %1 não pode ser criada: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        throw DataError(
            QStringLiteral("A pasta de travas do Firebird %1 não é segura: ela deve "
                           "ser uma pasta deste usuário que só ele pode abrir. Apague-a "
                           "(ou peça ao seu dono que a apague) e tente de novo")
                .arg(dir));
    qputenv("FIREBIRD_LOCK", path);
}

bool sharing = false;

/// The configuration root the engine would use: FIREBIRD's, or the one it was installed with.
QString baseRoot() {
    QString given = qEnvironmentVariable("FIREBIRD");
    if (!given.isEmpty())
        return given;
    for (const QFileInfo& lib : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs)) {
        QString candidate = lib.filePath() + QStringLiteral("/firebird/3.0");
        if (QFileInfo(candidate + QStringLiteral("/firebird.conf")).isFile())
            return candidate;
    }
    return {};
}

[[noreturn]] void unsafeRoot(const QString& dir) {
    throw DataError(QStringLiteral("A pasta de configuração do Firebird %1 não é segura: ela deve "
                                   "ser uma pasta deste usuário que só ele pode abrir. Apague-a "
                                   "e tente de novo")
                        .arg(dir));
}

/// The engine loads its character sets (Windows-1252 and the others, which the searches'
/// collation needs) only from a library that is a file of the root's intl folder, not a link:
/// the folder is made with a copy of each library and links to its other files.
bool copyCharacterSets(const QString& from, const QString& to) {
    if (::mkdir(QFile::encodeName(to).constData(), 0700) != 0)
        return false;
    for (const QFileInfo& entry :
         QDir(from).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const bool done = entry.fileName().endsWith(QStringLiteral(".so"))
                              ? QFile::copy(entry.absoluteFilePath(), target)
                              : ::symlink(QFile::encodeName(entry.absoluteFilePath()).constData(),
                                          QFile::encodeName(target).constData()) == 0;
        if (!done)
            return false;
    }
    return true;
}

void removeCharacterSets(const QString& folder) {
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name).constData());
    ::rmdir(QFile::encodeName(folder).constData());
}

/// In its default mode the embedded engine keeps a database file to itself, so a backup could
/// not run while the desk program is open. The engine's mode is a setting of the whole process,
/// read from the firebird.conf of its configuration root: the program gives it a root of its
/// own in the lock folder (made once, under a name that changes with its contents), whose
/// firebird.conf asks for the mode that shares a file through the lock folder's lock table and
/// then includes the usual firebird.conf (the first value of a setting is the one taken);
/// everything else in the root is a link to the usual root's. Only where the lock folder is
/// this user's or given by the caller: root without one keeps the engine's default.
void prepareConfigRoot() {
    const QString lockFolder = qEnvironmentVariable("FIREBIRD_LOCK");
    const QString base = baseRoot();
    static const QRegularExpression plainPath(QStringLiteral("^/[^\\s\"'#$]*$"));
    if (lockFolder.isEmpty() || base.isEmpty() || !plainPath.match(base).hasMatch() ||
        !QFileInfo(base + QStringLiteral("/firebird.conf")).isFile())
        return;
    static const QByteArray header =
        QByteArrayLiteral("# Made by Agenda: the embedded engine shares a database file with "
                          "the other programs that use\n");
    if (QFileInfo(base).fileName().startsWith(QStringLiteral("agenda-root-"))) {
        // Handed down by the program that started this one.
        struct stat st {};
        QFile given(base + QStringLiteral("/firebird.conf"));
        if (::lstat(QFile::encodeName(base).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid() || (st.st_mode & 077) != 0 || !given.open(QIODevice::ReadOnly) ||
            !given.readAll().startsWith(header))
            unsafeRoot(base);
        sharing = true;
        return;
    }
    const QByteArray conf =
        header +
        QByteArrayLiteral("# the same lock folder; everything else "
                          "comes from the usual configuration.\nServerMode = SuperClassic\n"
                          "include ") +
        QFile::encodeName(base) + QByteArrayLiteral("/firebird.conf\n");
    QStringList links =
        QDir(base).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    links.removeAll(QStringLiteral("firebird.conf"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(conf);
    for (const QString& name : links)
        hash.addData(QFile::encodeName(QLatin1Char('\n') + name));
    // A root made before the character sets were copied links its intl folder: a new name.
    hash.addData(QByteArrayLiteral("\nintl copied"));
    const QString root = lockFolder + QStringLiteral("/agenda-root-") +
                         QString::fromLatin1(hash.result().toHex().left(16));
    const QByteArray rootPath = QFile::encodeName(root);
    struct stat st {};
    if (::lstat(rootPath.constData(), &st) != 0) {
        // Made whole under a temporary name, then renamed: a program starting meanwhile sees
        // either no root or a complete one.
        QByteArray temporary =
            QFile::encodeName(lockFolder + QStringLiteral("/agenda-root-XXXXXX"));
        if (!::mkdtemp(temporary.data()))
            throw DataError(QStringLiteral("A pasta de configuração do Firebird não pode ser "
                                           "criada em %1: %2")
                                .arg(lockFolder, QString::fromLocal8Bit(std::strerror(errno))));
        const QString made = QFile::decodeName(temporary);
        bool complete = true;
        QFile file(made + QStringLiteral("/firebird.conf"));
        complete = file.open(QIODevice::WriteOnly) && file.write(conf) == conf.size();
        file.close();
        for (const QString& name : links) {
            if (name == QLatin1String("intl")) {
                complete = complete && copyCharacterSets(base + QStringLiteral("/intl"),
                                                         made + QStringLiteral("/intl"));
                continue;
            }
            complete =
                complete && ::symlink(QFile::encodeName(base + QLatin1Char('/') + name),
                                      QFile::encodeName(made + QLatin1Char('/') + name)) == 0;
        }
        if (!complete || ::rename(temporary.constData(), rootPath.constData()) != 0) {
            const int why = errno;
            removeCharacterSets(made + QStringLiteral("/intl"));
            for (const QString& name : links)
                ::unlink(QFile::encodeName(made + QLatin1Char('/') + name).constData());
            ::unlink(QFile::encodeName(made + QStringLiteral("/firebird.conf")).constData());
            ::rmdir(temporary.constData());
            if (!complete || (why != EEXIST && why != ENOTEMPTY))
                throw DataError(QStringLiteral("A pasta de configuração do Firebird %1 não pode "
                                               "ser criada: %2")
                                    .arg(root, QString::fromLocal8Bit(std::strerror(why))));
            // Another program made it first.
        }
        if (::lstat(rootPath.constData(), &st) != 0)
            unsafeRoot(root);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        unsafeRoot(root);
    QFile made(root + QStringLiteral("/firebird.conf"));
    if (!made.open(QIODevice::ReadOnly) || made.readAll() != conf)
        unsafeRoot(root);
    qputenv("FIREBIRD", rootPath);
    sharing = true;
}

std::mutex g_environmentMutex;
bool g_environmentReady = false;

/// The lock folder and configuration root, named in the environment once.
/// The client library turns a file name from UTF-8 into the character set of the process's
/// locale before it opens the file, and back. Under a locale that is not UTF-8 (a job started
/// by cron, with no LANG: the C locale's ASCII) a name with an accent cannot be turned, and no
/// database in such a folder opens. Every name the program gives is UTF-8, as Qt writes file
/// names, so the characters' part of the locale becomes UTF-8 too; the rest stays the desk's.
void prepareCharacterSet() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (qstricmp(codeset, "UTF-8") == 0 || qstricmp(codeset, "utf8") == 0))
        return;
    for (const char* name : {"C.UTF-8", "C.utf8"})
        if (std::setlocale(LC_CTYPE, name))
            return;
}

void prepareEnvironmentOnce() {
    std::lock_guard lock(g_environmentMutex);
    if (g_environmentReady)
        return;
    prepareCharacterSet();
    prepareLockFolder();
    prepareConfigRoot();
    g_environmentReady = true;
}

FbApi load() {
    prepareEnvironmentOnce();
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

/// What the call watchdog asks of the library: a cancel, a small request, the cancel's error.
const CallWatchdog::ClientCalls watchdogCalls{
    [](isc_db_handle database, unsigned short kind) noexcept {
        try {
            ISC_STATUS_ARRAY status{};
            FbClient::api().cancel_operation(status, &database, kind);
        } catch (...) {
        }
    },
    [](isc_db_handle database) noexcept {
        try {
            ISC_STATUS_ARRAY status{};
            const char items[] = {isc_info_end};
            char result[8]{};
            FbClient::api().database_info(status, &database, sizeof items, items, sizeof result,
                                          result);
        } catch (...) {
        }
    },
    [] {
        const ISC_STATUS cancelled[] = {isc_arg_gds, isc_cancelled, isc_arg_end};
        return FbClient::error(cancelled);
    },
};

} // namespace

namespace FbClient {

void prepareEnvironment() { prepareEnvironmentOnce(); }

const FbApi& api() {
    // Loaded once; a failed load is retried on the next call so the message repeats.
    static std::mutex mutex;
    static std::unique_ptr<FbApi> loaded;
    std::lock_guard lock(mutex);
    if (!loaded) {
        loaded = std::make_unique<FbApi>(load());
        CallWatchdog::setClientCalls(&watchdogCalls);
    }
    return *loaded;
}

namespace {
std::atomic<unsigned> g_linkLosses{0};
} // namespace

unsigned linkLosses() noexcept { return g_linkLosses; }

void runWatched(isc_db_handle database, const std::function<void(ISC_STATUS* status)>& call) {
    CallWatchdog::runWaiting([&] {
        CallWatchdog::Call watched(database);
        ISC_STATUS_ARRAY status{};
        call(status);
        check(status);
    });
}

bool statusHolds(const ISC_STATUS* status, ISC_STATUS code) {
    // The vector is a list of clusters: a kind, then one value (two for a counted string),
    // up to isc_arg_end.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds && *p == code)
            return true;
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

bool linkLost(const ISC_STATUS* status) {
    for (ISC_STATUS code :
         {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
          isc_conn_lost, isc_att_shutdown, isc_net_server_shutdown})
        if (statusHolds(status, code))
            return true;
    // What a cursor says when its connection was closed under it, as the watchdog closes a
    // silent server's.
    return CallWatchdog::closedAny() && statusHolds(status, isc_req_sync);
}

DatabaseError error(const ISC_STATUS* status) {
    const FbApi& fb = api();
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    while (fb.interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << QString::fromLocal8Bit(buffer);
    QString text = lines.join(QStringLiteral("\r\n"));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const long sqlCode = fb.sqlcode(status);
    const long gdsCode = status[0] == 1 ? static_cast<long>(status[1]) : 0;
    // What the desk can act on comes first, in its own language; the server's lines follow.
    const bool lost = linkLost(status);
    if (lost) {
        ++g_linkLosses;
        CallWatchdog::lostLink();
    }
    bool lockConflict = false;
    for (ISC_STATUS code : {isc_deadlock, isc_update_conflict, isc_lock_conflict, isc_lock_timeout})
        lockConflict = lockConflict || statusHolds(status, code);
    QString first = missingRight(text);
    if (lost &&
        (statusHolds(status, isc_net_connect_err) || statusHolds(status, isc_net_lookup_err)))
        first = QString::fromUtf8(unreachableMessage);
    else if (lost)
        first = QString::fromUtf8(noAnswerMessage);
    else if (lockConflict)
        first = QStringLiteral("Outro posto está alterando este registro neste momento: nada foi "
                               "gravado aqui. Tente de novo em instantes");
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
    return DatabaseError(text, sqlCode, gdsCode, lost, lockConflict, first);
}

void check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0)
        throw error(status);
}

bool reachesServer(const QString& connectionString) {
    const QString t = connectionString.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    return colon > 0 && !t.startsWith(QLatin1Char('/')) && !t.startsWith(QLatin1Char('.'));
}

void appendParameter(QByteArray& block, char item, const QByteArray& value, const char* what) {
    if (value.size() > 255)
        throw ConfigError(
            QStringLiteral("The %1 is longer than 255 bytes").arg(QLatin1String(what)));
    block.append(item);
    block.append(static_cast<char>(value.size()));
    block.append(value);
}

QByteArray serverLinkConfig() {
    return QByteArrayLiteral("WireCrypt = Required\nAuthClient = Srp");
}

bool sharesFiles() {
    api();
    return sharing;
}

namespace {

// The marks lie in [markBase, markBase + markSpan): one byte for each lock folder, at a place
// given by the folder's identity.
constexpr off_t markBase = off_t(1) << 50;
constexpr off_t markSpan = off_t(1) << 40;

bool othersHold(int fd, off_t start, off_t length) {
    if (length <= 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace

LockFolderMark::LockFolderMark(const QString& path) {
    if (!sharesFiles())
        return;
    struct stat folder {};
    if (::stat(qgetenv("FIREBIRD_LOCK").constData(), &folder) != 0)
        return;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const QByteArray identity = QByteArray::number(static_cast<qulonglong>(folder.st_dev)) + ':' +
                                QByteArray::number(static_cast<qulonglong>(folder.st_ino));
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256);
    quint64 place = 0;
    for (int i = 0; i < 8; ++i)
        place = (place << 8) | static_cast<unsigned char>(digest[i]);
    const off_t own = markBase + static_cast<off_t>(place % static_cast<quint64>(markSpan));
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = own;
    mark.l_len = 1;
    const bool marked = ::fcntl(m_fd, F_OFD_SETLK, &mark) == 0;
    if (!marked || othersHold(m_fd, markBase, own - markBase) ||
        othersHold(m_fd, own + 1, markBase + markSpan - own - 1)) {
        ::close(m_fd);
        m_fd = -1;
        throw DataError(
            QStringLiteral("O banco %1 está aberto em outro programa que usa outra pasta de "
                           "travas do Firebird (FIREBIRD_LOCK) e não pode ser aberto ao mesmo "
                           "tempo. Feche o Agenda e tente de novo, ou rode este programa na "
                           "mesma sessão (com o mesmo XDG_RUNTIME_DIR)")
                .arg(path));
    }
}

LockFolderMark::~LockFolderMark() {
    if (m_fd >= 0)
        ::close(m_fd);
}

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
    return QStringLiteral("Sem permissão: falta o direito de %1 (%2) %3 %4")
        .arg(verbs.value(right, right.toLower()), right,
             places.value(kind, QStringLiteral("em ") + kind.toLower()), m.captured(3));
}

} // namespace FbClient
