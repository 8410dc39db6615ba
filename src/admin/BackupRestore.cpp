#include "BackupRestore.h"

#include "AdminConnection.h"
#include "DatabaseLocation.h"
#include "ServiceManager.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/client/CallWatchdog.h"
#include "data/client/FbClient.h"
#include "data/client/Secret.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/sql/SingletonSelect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <memory>
#include <optional>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

/// The line gbak writes once a backup is complete, and once a restore is.
const char* const BackupDone = "gbak:closing file, committing, and finishing.";
const char* const RestoreDone = "gbak:finishing, closing, and going home";

/// gbak writes "N records written" ("restored") after every CountInterval rows of a table as it
/// goes, and once more with the table's total when its data ends: the interval is asked for,
/// not left to gbak's default, so that the lines can be told apart.
constexpr qint64 CountInterval = 10000;

/// The rows of one table's data from its count lines, in their order: the progress lines
/// CountInterval, 2 × CountInterval, ... and then the total, which is at least the last of them
/// and less than the next. Lines that fit no such run (one lost, one too many) leave the total
/// unknown, and `fault` says why: no progress line is ever taken for a total.
std::optional<qint64> tableTotal(const QString& table, const QList<qint64>& counts,
                                 QString& fault) {
    if (counts.isEmpty()) {
        fault = QStringLiteral("os dados da tabela %1 não chegaram ao fim").arg(table);
        return std::nullopt;
    }
    const qsizetype progress = counts.size() - 1;
    bool sound = true;
    for (qsizetype i = 0; sound && i < progress; ++i)
        sound = counts[i] == (i + 1) * CountInterval;
    const qint64 total = counts.last();
    if (sound && total >= progress * CountInterval && total < (progress + 1) * CountInterval)
        return total;
    QStringList shown;
    for (const qint64 n : counts)
        shown << QString::number(n);
    fault = QStringLiteral("as contagens de linhas da tabela %1 não fecham (%2): o total da "
                           "tabela não pode ser lido")
                .arg(table, shown.join(QStringLiteral(", ")));
    return std::nullopt;
}

/// Runs an action and reads what its output says of each table's rows: "writing data for table
/// T" (or "restoring data for table T"), then its count lines "N records written" ("N records
/// restored"), up to the next line of another kind. The first fault in those lines is thrown
/// once the action has ended, after whatever stopped it early.
GbakRun runGbak(ServiceManager& services, const ServiceRequest& request, const char* done,
                const char* verb, const std::function<void(const QString&)>& onLine) {
    static const QRegularExpression table(
        QStringLiteral("^gbak:\\s*(?:writing|restoring) data for table (\\S+)"));
    static const QRegularExpression records(
        QStringLiteral("^gbak:\\s*([0-9]+) records (written|restored)\\s*$"));
    GbakRun run;
    QString current;
    QList<qint64> counts;
    QString fault;
    bool complete = false;
    const auto endTable = [&] {
        if (current.isEmpty())
            return;
        QString why;
        if (const std::optional<qint64> total = tableTotal(current, counts, why))
            run.rows[current] = *total;
        else if (fault.isEmpty())
            fault = why;
        current.clear();
        counts.clear();
    };
    services.run(request, [&](const QString& text) {
        // One query can bring several lines.
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            run.lines << line;
            if (const auto r = records.match(line); r.hasMatch()) {
                // A count of the other action's kind, or of no table, is no table's count.
                if ((current.isEmpty() || r.captured(2) != QLatin1String(verb)) && fault.isEmpty())
                    fault = QStringLiteral("o Firebird deu uma contagem de linhas fora dos dados "
                                           "de uma tabela (\"%1\")")
                                .arg(line.trimmed());
                counts << r.captured(1).toLongLong();
            } else {
                endTable();
                if (const auto m = table.match(line); m.hasMatch()) {
                    current = m.captured(1);
                    if (run.rows.contains(current) && fault.isEmpty())
                        fault = QStringLiteral("o Firebird deu os dados da tabela %1 duas vezes")
                                    .arg(current);
                }
            }
            if (line.trimmed().startsWith(QLatin1String(done)))
                complete = true;
            onLine(line);
        }
    });
    endTable();
    if (!complete)
        throw AppError(QStringLiteral("o Firebird parou antes do fim do trabalho (a última "
                                      "linha foi \"%1\")")
                           .arg(run.lines.isEmpty() ? QString() : run.lines.last().trimmed()));
    if (!fault.isEmpty())
        throw AppError(fault);
    return run;
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

std::unique_ptr<ServiceManager> servicesOf(const DatabaseLocation& where, const QString& user,
                                           const QString& password) {
    try {
        return std::make_unique<ServiceManager>(where.serviceManager(), user, password);
    } catch (const DatabaseError& e) {
        throw AppError(QStringLiteral("não foi possível conectar a %1; nada foi alterado. %2")
                           .arg(where.embedded() ? QStringLiteral("este computador") : where.server,
                                firebirdSays(e)));
    }
}

void requireExisting(const DatabaseLocation& where) {
    if (where.embedded() && !QFileInfo::exists(where.path))
        throw AppError(QStringLiteral("o banco de dados %1 não existe").arg(native(where.path)));
}

QString backupPath(const DatabaseLocation& where, const QString& file) {
    return where.embedded() ? QFileInfo(file).absoluteFilePath() : file;
}

QString besideOnServer(const QString& path, const QString& tag) {
    return QStringLiteral("%1.%2-%3.fdb")
        .arg(path, tag)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

GbakRun runBackup(ServiceManager& services, const QString& database, const QString& file,
                  const std::function<void(const QString&)>& onLine) {
    return runGbak(services,
                   ServiceRequest(isc_action_svc_backup)
                       .text(isc_spb_dbname, database)
                       .text(isc_spb_bkp_file, file)
                       .number(isc_spb_verbint, CountInterval),
                   BackupDone, "written", onLine);
}

GbakRun runRestore(ServiceManager& services, const QString& file, const QString& database,
                   bool replace, const std::function<void(const QString&)>& onLine) {
    return runGbak(services,
                   ServiceRequest(isc_action_svc_restore)
                       .text(isc_spb_bkp_file, file)
                       .text(isc_spb_dbname, database)
                       .number(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create)
                       .number(isc_spb_verbint, CountInterval),
                   RestoreDone, "restored", onLine);
}

RowCounts countRows(const QString& connection, const QString& user, const QString& password) {
    IBDatabase db;
    db.attach(connection, user, password);
    IBTransaction tr(&db);
    tr.StartTransaction();
    QStringList tables;
    {
        // The names are read to the end and the statement is closed by this block before the
        // counting starts.
        FbStatement st(db, tr);
        // Keeps the ordinary stored tables: system tables, views, external tables and global
        // temporary tables are left out. coalesce makes a null flag or type count as 0.
        st.prepare(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
                                  "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null "
                                  "and coalesce(RDB$RELATION_TYPE, 0) = 0 order by 1"));
        st.execute();
        while (st.fetch()) {
            const Value v = st.column(0);
            if (const auto* name = std::get_if<QString>(&v))
                tables << *name;
        }
    }
    RowCounts counts;
    for (const QString& t : tables) {
        // The name is quoted because it must match exactly as stored, and a quote inside it is
        // doubled: A"B becomes "A""B". The cast yields the 32-bit integer that is taken out below.
        const Value v = SingletonSelect::integer(
            db, tr,
            QStringLiteral("select cast(count(*) as integer) from \"%1\"")
                .arg(QString(t).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        if (const auto* n = std::get_if<std::int32_t>(&v))
            counts[t] = *n;
    }
    tr.Commit();
    return counts;
}

// Goes through the tables of both sides. With A=5, B=2 expected and A=5, C=0 found, only B is
// reported, as absent: A agrees, and C, not expected, is wanted with 0 rows. An expected table
// that is absent is reported even if it had no rows.
QStringList rowDifferences(const RowCounts& expected, const RowCounts& found) {
    QStringList differences;
    QStringList tables = expected.keys() + found.keys();
    tables.removeDuplicates();
    tables.sort();
    for (const QString& t : tables) {
        const qint64 want = expected.value(t, 0);
        if (!found.contains(t))
            differences
                << QStringLiteral("%1: %2 na cópia, tabela ausente no banco").arg(t).arg(want);
        else if (found.value(t) != want)
            differences << QStringLiteral("%1: %2 na cópia, %3 no banco")
                               .arg(t)
                               .arg(want)
                               .arg(found.value(t));
    }
    return differences;
}

DatabaseFileHold::DatabaseFileHold(const QString& path) {
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would keep
    // the lock alive after this object is gone.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return; // absent: nobody has it open
    // The embedded engine takes this lock on a database file for as long as it has it open
    // (exclusive in its default mode, shared in the modes that share a file between processes).
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        // The destructor does not run for a constructor that throws, so the descriptor has to be
        // closed here.
        m_fd = -1;
        throw DatabaseInUse();
    }
}

// Closing the descriptor gives up the lock; -1 means none was taken.
DatabaseFileHold::~DatabaseFileHold() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Leaves out the caller's own connection and the engine's internal ones. Firebird keeps its
// monitoring tables fixed within a transaction once they are read, so a fresh look needs a new
// transaction.
std::int64_t otherAttachments(IBDatabase& database, IBTransaction& transaction) {
    std::int64_t n = 0;
    wholeNumber(SingletonSelect::integer(
                    database, transaction,
                    QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID "
                                   "<> CURRENT_CONNECTION and coalesce(MON$SYSTEM_FLAG, 0) = 0")),
                &n);
    return n;
}

void refuseInUse(const DatabaseLocation& where, const QString& user, const QString& password) {
    if (where.embedded()) {
        // The probe takes the lock and releases it on return, so the answer holds for that moment
        // only. A caller that must keep others out needs a DatabaseFileHold of its own.
        const DatabaseFileHold probe(where.path);
        return;
    }
    // Anyone else attached through a server, or through an engine that shares the file.
    IBDatabase db;
    db.attach(where.connectionString(), user, password);
    IBTransaction tr(&db);
    tr.StartTransaction();
    if (otherAttachments(db, tr) > 0)
        throw DatabaseInUse();
}

void refuseKeptApart(const DatabaseLocation& where) {
    if (!where.embedded())
        return;
    // An engine that does not share files conflicts with any other holder, so the exclusive probe
    // is the right test. One that shares them conflicts only with an exclusive holder, which the
    // shared request below detects.
    if (!FbClient::sharesFiles()) {
        const DatabaseFileHold probe(where.path);
        return;
    }
    const int fd = ::open(QFile::encodeName(where.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Engines that share the file hold this lock shared; one that keeps it holds it exclusive.
    const bool kept = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    // The descriptor is already closed by now, so throwing leaks nothing and leaves no lock
    // behind.
    if (kept)
        throw DatabaseInUse();
}

namespace {

/// What an attach of the command's own found, kept by the thread that made it, which may
/// outlive the caller's wait.
struct RawAttach {
    QByteArray name;
    std::vector<char> dpb;
    ISC_STATUS_ARRAY status{}; ///< the attach's
    bool dropped = false;
};

/// Attaches to `connection` with the login and the link every connection of the command uses,
/// then drops the database (when `drop`, detaching when that fails) or detaches at once. As
/// IBDatabase::attach, it runs on a thread of its own and is given up after the same wait (a
/// silent server answers nothing); returns nothing then.
std::shared_ptr<const RawAttach> attachOnce(const QString& connection, const QString& user,
                                            const QString& password, bool drop) {
    const FbApi& fb = FbClient::api();
    auto work = std::make_shared<RawAttach>();
    {
        SecretBlock block;
        QByteArray& dpb = block.bytes();
        dpb.append(static_cast<char>(isc_dpb_version1));
        appendLogin(dpb, isc_dpb_user_name, isc_dpb_password, user, password);
        appendServerLink(dpb, isc_dpb_config, connection);
        work->dpb.assign(dpb.constData(), dpb.constData() + dpb.size());
    }
    work->name = QFile::encodeName(connection);
    const bool answered = CallWatchdog::runBounded([work, drop, &fb] {
        isc_db_handle handle = 0;
        fb.attach_database(work->status, static_cast<short>(work->name.size()),
                           work->name.constData(), &handle, static_cast<short>(work->dpb.size()),
                           work->dpb.data());
        explicit_bzero(work->dpb.data(), work->dpb.size());
        wipeStackBelow();
        if (!handle)
            return;
        ISC_STATUS_ARRAY status{};
        if (drop) {
            fb.drop_database(status, &handle);
            work->dropped = status[0] != 1 || status[1] == 0;
            if (work->dropped)
                return;
        }
        fb.detach_database(status, &handle);
    });
    wipeStackBelow();
    if (!answered)
        return nullptr;
    return work;
}

/// Whether an attach failed for want of the file: the server's open failed with "No such file
/// or directory" (its errno, ENOENT).
bool noSuchFile(const ISC_STATUS* status) {
    for (const ISC_STATUS* s = status; *s != isc_arg_end; s += (*s == isc_arg_cstring ? 3 : 2))
        if (*s == isc_arg_unix && s[1] == ENOENT)
            return true;
    return FbClient::error(status).message().contains(QStringLiteral("No such file"));
}

} // namespace

ServerFile serverFile(const DatabaseLocation& where, const QString& user, const QString& password) {
    const auto found = attachOnce(where.connectionString(), user, password, false);
    if (!found) {
        const ISC_STATUS silent[] = {isc_arg_gds, isc_net_read_err, isc_arg_end};
        throw FbClient::error(silent);
    }
    const ISC_STATUS* status = found->status;
    if (status[0] != 1 || status[1] == 0)
        return ServerFile::Database;
    // A server that stopped answering says nothing of the file.
    if (FbClient::linkLost(status))
        throw FbClient::error(status);
    return noSuchFile(status) ? ServerFile::Absent : ServerFile::Other;
}

QString leftUnfinished(const QString& connection) {
    return QStringLiteral("o banco %1 pode ter ficado pela metade, pois não pôde ser apagado: não "
                          "o use e apague-o")
        .arg(connection);
}

bool dropQuietly(const QString& connection, const QString& user, const QString& password) noexcept {
    try {
        const auto found = attachOnce(connection, user, password, true);
        if (!found)
            return false;
        if (found->status[0] == 1 && found->status[1] != 0)
            return !FbClient::linkLost(found->status) && noSuchFile(found->status);
        return found->dropped;
    } catch (...) {
        return false;
    }
}

QStringList damagedTables(ServiceManager& services, const QString& database) {
    static const QRegularExpression relation(QStringLiteral("Relation [0-9]+ \\((.+)\\)"));
    static const QRegularExpression errors(QStringLiteral(": ([0-9]+) ERRORS found"));
    static const QRegularExpression page(QStringLiteral("[Pp]age ([0-9]+)"));
    QStringList damaged;
    QString table;
    QStringList pages;
    QStringList details;
    services.run(ServiceRequest(isc_action_svc_validate).text(isc_spb_dbname, database),
                 [&](const QString& text) {
                     for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                         // Each line starts with the time of day.
                         line = line.section(QLatin1Char(' '), 1).trimmed();
                         if (const auto r = relation.match(line); r.hasMatch()) {
                             if (r.captured(1) != table) {
                                 table = r.captured(1);
                                 pages.clear();
                                 details.clear();
                             }
                             if (const auto e = errors.match(line); e.hasMatch()) {
                                 pages.removeDuplicates();
                                 damaged
                                     << QStringLiteral("tabela %1: %2%3")
                                            .arg(table,
                                                 FieldText::countOf(e.captured(1).toLongLong(),
                                                                    QStringLiteral("erro"),
                                                                    QStringLiteral("erros")),
                                                 pages.isEmpty() ? QString()
                                                 : pages.size() == 1
                                                     ? QStringLiteral(" na página %1").arg(pages[0])
                                                     : QStringLiteral(" nas páginas %1")
                                                           .arg(pages.join(QStringLiteral(", "))));
                                 for (const QString& d : details)
                                     damaged << QStringLiteral("    %1").arg(d);
                             }
                         } else if (line.startsWith(QLatin1String("Error:"))) {
                             if (const auto p = page.match(line); p.hasMatch())
                                 pages << p.captured(1);
                             details << line;
                         }
                     }
                 });
    return damaged;
}
