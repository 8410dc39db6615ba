/*
 * Gives each TestDatabase a file of its own by copying a template that is built once per test
 * program in a temporary folder. The keyless and current-formats templates are altered copies of
 * the plain one; the clinic-size file starts from a template too, but is kept in a cache folder
 * shared between programs. The constructors chain from the plain copy to the special ones, each
 * replacing the file at the same path when its option asks for it. Probe runs SQL over a
 * connection of its own, one transaction for each statement, and TestServer takes the way to a
 * server from the environment.
 */
#include "TestDatabase.h"

#include "data/sql/DatabaseOptions.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBTransaction.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <ostream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made at the first call and removed with all it holds when the program exits normally. The
// templates and every test's copy live in it.
QTemporaryDir& workFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/agenda-test-XXXXXX"));
    return dir;
}

// Creating a database takes a while; copying a file does not.
const QString& templateFile() {
    // The lambda runs once, at the first call. If it throws, the static stays unset and the next
    // call runs it again, so the steps below must bear being repeated.
    static const QString path = [] {
        FbClient::api(); // names the embedded engine's lock folder before anything opens a file
        QDir dir(workFolder().path());
        // A server running as another user must reach the files too.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup);
        QString file = dir.filePath(QStringLiteral("template.fdb"));
        // Made in this process, as isql would make it from the schema script: a test program
        // that starts no child process is one ThreadSanitizer can follow.
        QFile::remove(file); // what a failed try left
        {
            const QByteArray create = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' "
                                                     "PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE")
                                          .arg(file)
                                          .toUtf8();
            // Both handles start at 0 because there is no database or transaction yet; the call
            // fills in the first one. The length 0 means that the text ends at its NUL, and 3 is
            // the SQL dialect.
            isc_db_handle created = 0;
            isc_tr_handle none = 0;
            ISC_STATUS_ARRAY status{};
            FbClient::api().dsql_execute_immediate(status, &created, &none, 0, create.constData(),
                                                   3, nullptr);
            // Checked before the detach, which writes its own outcome into the same array.
            FbClient::check(status);
            FbClient::api().detach_database(status, &created);
        }
        QFile schema(QStringLiteral(AGENDA_SCHEMA_SQL));
        if (!schema.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the schema script");
        QString script = QString::fromUtf8(schema.readAll());
        // Comments go before the split, since a ';' inside one would cut a statement in two. The
        // match is the shortest one, so it ends at the first closing mark and keeps the SQL
        // between two comments.
        static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                                QRegularExpression::DotMatchesEverythingOption);
        script.remove(comment);
        QStringList statements;
        // The split knows nothing of strings or procedure bodies, so the schema script must hold
        // no ';' inside a statement.
        for (const QString& part : script.split(QLatin1Char(';'))) {
            const QString sql = part.trimmed();
            // What only isql knows (SET SQL DIALECT, COMMIT) is left out.
            if (!sql.isEmpty() && !sql.startsWith(QStringLiteral("SET "), Qt::CaseInsensitive) &&
                sql.compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) != 0)
                statements << sql;
        }
        // The server's test user works on the tables as the program's user would.
        if (TestServer::available()) {
            const QString user = qEnvironmentVariable("AGENDA_TEST_USER");
            for (const char* table : {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"})
                statements << QStringLiteral("GRANT ALL ON %1 TO USER %2").arg(table, user);
            for (const char* gen : {"GEN_EXAMES_ID", "GEN_FUNCIONARIOS_ID", "GEN_HORARIOS_ID"})
                statements
                    << QStringLiteral("GRANT USAGE ON GENERATOR %1 TO USER %2").arg(gen, user);
        }
        IBDatabase database;
        database.attach(file, QStringLiteral("SYSDBA"), QString());
        // Each statement committed on its own, as isql does with its automatic DDL commits.
        for (const QString& sql : statements) {
            IBTransaction transaction(&database);
            transaction.StartTransaction();
            FbStatement st(database, transaction);
            st.prepare(sql);
            st.execute();
            transaction.Commit();
        }
        // Detached before the path is given out, so that the copies are taken from a file this
        // connection no longer holds open.
        database.detach();
        return file;
    }();
    return path;
}

// A database made before the schema had keys: the template with every key and index dropped.
const QString& keylessTemplateFile() {
    static const QString path = [] {
        QString file = QDir(workFolder().path()).filePath(QStringLiteral("keyless.fdb"));
        if (!QFile::copy(templateFile(), file))
            throw std::runtime_error("cannot copy the test database");
        ConnectionSettings s;
        s.DatabaseName = file;
        s.user_name = QStringLiteral("SYSDBA");
        Probe probe(s);
        const QString userTables = QStringLiteral(
            "(select RDB$RELATION_NAME from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0)");
        // rows() has read the whole list and committed before the first constraint is dropped, so
        // no cursor is open on the catalog while it changes. The trim matters because the catalog
        // pads its names with spaces.
        for (const auto& row :
             probe.rows(QStringLiteral(
                            "select trim(RDB$RELATION_NAME), trim(RDB$CONSTRAINT_NAME) from "
                            "RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE in "
                            "('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') and RDB$RELATION_NAME in ") +
                        userTables))
            probe.exec(QStringLiteral("alter table %1 drop constraint %2")
                           .arg(std::get<QString>(row[0]), std::get<QString>(row[1])));
        // Asked only after the constraints are gone: the index behind a constraint goes with it
        // and cannot be dropped by itself, so what is listed now are the plain indexes.
        for (const auto& row :
             probe.rows(QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES where "
                                       "RDB$RELATION_NAME in ") +
                        userTables))
            probe.exec(QStringLiteral("drop index ") + std::get<QString>(row[0]));
        return file;
    }();
    return path;
}

// The template with today's formats chosen, as the database command chooses them.
const QString& currentFormatsTemplateFile() {
    static const QString path = [] {
        QString file = QDir(workFolder().path()).filePath(QStringLiteral("atuais.fdb"));
        if (!QFile::copy(templateFile(), file))
            throw std::runtime_error("cannot copy the test database");
        IBDatabase database;
        database.attach(file, QStringLiteral("SYSDBA"), QString());
        IBTransaction transaction(&database);
        // One transaction holds the settings table and all the format statements, so the file gets
        // all of them or none.
        transaction.StartTransaction();
        DatabaseOptions::createSettingsTable(database, transaction);
        for (const QString& sql :
             DatabaseOptions::formatosAtuaisStatements(database, transaction)) {
            FbStatement st(database, transaction);
            st.prepare(sql);
            st.execute();
        }
        transaction.Commit();
        database.detach();
        return file;
    }();
    return path;
}

// The folder where the clinic-size databases are kept between test programs: the run's own
// when the test command names one, else one of this user's under the temporary folder.
QString clinicCacheFolder() {
    QString dir = qEnvironmentVariable("AGENDA_TEST_CACHE");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/agenda-test-cache-%1").arg(getuid());
    const QByteArray path = QFile::encodeName(dir);
    ::mkdir(path.constData(), 0700);
    // The result of mkdir is not looked at, as the folder usually exists; this check decides.
    // lstat does not follow a link, so a link under that name is refused. The mode must give group
    // and others nothing: 0755 & 077 leaves 055 and is refused, 0700 leaves 0.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        throw std::runtime_error("the test cache folder is not a folder of this user's only: " +
                                 dir.toStdString());
    return dir;
}

QByteArray fileContents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// Loading a clinic's rows takes half a minute, so the database is made once for every test
// program of the machine (under a lock, by the first that needs it) and kept under a name
// that changes with the schema, the rows' script, the formats, the server's test user and
// the day (the rows are dated from today).
const QString& clinicFile(TestDatabase::Formats formats) {
    // One path for each format, set only at the very end, so that a failed try is made again at
    // the next call.
    static QString paths[2];
    QString& path = paths[formats == TestDatabase::Formats::Atuais ? 1 : 0];
    if (!path.isEmpty())
        return path;
    const bool atuais = formats == TestDatabase::Formats::Atuais;
    const QString script = QStringLiteral(AGENDA_CLINIC_DATA);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(fileContents(QStringLiteral(AGENDA_SCHEMA_SQL)));
    hash.addData(fileContents(script));
    // The bars keep neighbouring fields apart. The user and the date are filled in by one call, so
    // a '%' in the user's name is not taken for a place to fill.
    hash.addData(QStringLiteral("%1|%2|%3")
                     .arg(atuais)
                     .arg(qEnvironmentVariable("AGENDA_TEST_USER"),
                          QDate::currentDate().toString(Qt::ISODate))
                     .toUtf8());
    const QDir dir(clinicCacheFolder());
    const QString file = dir.filePath(
        QStringLiteral("clinic-%1.fdb").arg(QString::fromLatin1(hash.result().toHex())));

    // The lock has a file of its own because the database does not exist yet and appears by a
    // rename. O_CLOEXEC keeps the descriptor from the python3 and isql children: an flock lasts
    // until every copy of its descriptor is closed, so a child left running would go on holding
    // it.
    const int lock = ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Waits as long as another program is loading the rows; that program's file is then found
    // below.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock the test cache folder");
    // Closing the descriptor releases the lock, on the normal return as on each throw below.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    // Looked for only under the lock: before it, two programs could both find nothing and both
    // build the file.
    if (!QFile::exists(file)) {
        // Built under a name no reader looks for. A program killed halfway leaves only this file,
        // which the next one removes.
        const QString partial = file + QStringLiteral(".partial");
        QFile::remove(partial);
        if (!QFile::copy(atuais ? currentFormatsTemplateFile() : templateFile(), partial))
            throw std::runtime_error("cannot copy the test database");
        QProcess rows;
        QProcess isql;
        // Joins the script's output to isql's input, which must be set before either one starts.
        // Both then run at the same time, isql executing the rows as they are written.
        rows.setStandardOutputProcess(&isql);
        QStringList args{script};
        if (atuais)
            args << QStringLiteral("--current-formats");
        rows.start(QStringLiteral("python3"), args);
        // With -b isql stops at the first error and exits with a code other than 0, so a row that
        // is refused fails the load instead of being left out.
        isql.start(QStringLiteral("isql-fb"),
                   {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), partial});
        // Each wait has its own 240 seconds, so the two together may take up to 480.
        const bool done = rows.waitForFinished(240000) && isql.waitForFinished(240000);
        if (!done || rows.exitCode() != 0 || isql.exitCode() != 0) {
            // The script's own standard output is missing here because it went into isql.
            const std::string why = (rows.readAllStandardError() + isql.readAllStandardError() +
                                     isql.readAllStandardOutput())
                                        .toStdString();
            QFile::remove(partial);
            throw std::runtime_error("cannot load the clinic's rows: " + why);
        }
        QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // QFile::rename does not overwrite, and under the lock the name is known to be free. The
        // finished database appears under it in one step.
        if (!QFile::rename(partial, file))
            throw std::runtime_error("cannot keep the clinic database");
    }
    path = file;
    return path;
}

} // namespace

// The constructor it delegates to has already made a plain or current-formats file, so the
// clinic's replaces that one; QFile::copy refuses an existing target, hence the remove. Once the
// delegated constructor is done the object counts as made, so a throw in this body still runs the
// destructor, which removes the file.
TestDatabase::TestDatabase(Rows rows, Formats formats) : TestDatabase(formats) {
    if (rows == Rows::Clinic &&
        (!QFile::remove(m_path) || !QFile::copy(clinicFile(formats), m_path)))
        throw std::runtime_error("cannot copy the clinic database");
    // Needed again after a replacement, since a copy takes the permissions of its source: the
    // clinic file is open to its owner only, and a server running as another user could not use
    // it.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther);
}

TestDatabase::TestDatabase(Formats formats) : TestDatabase(Keys::Schema) {
    if (formats == Formats::Atuais &&
        (!QFile::remove(m_path) || !QFile::copy(currentFormatsTemplateFile(), m_path)))
        throw std::runtime_error("cannot copy the test database");
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther);
}

TestDatabase::TestDatabase(Keys keys) {
    // A random name keeps databases that live at the same time apart in the one work folder.
    m_path = QDir(workFolder().path())
                 .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".fdb");
    if (!QFile::copy(keys == Keys::None ? keylessTemplateFile() : templateFile(), m_path))
        throw std::runtime_error("cannot copy the test database");
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther);
}

TestDatabase::~TestDatabase() { QFile::remove(m_path); }

// The name is a bare path with no host, so the embedded engine opens the file in the test's own
// process. TestServer::settingsFor() gives the way through a server.
ConnectionSettings TestDatabase::settings() const {
    ConnectionSettings s;
    s.DatabaseName = m_path;
    s.user_name = QStringLiteral("SYSDBA");
    return s;
}

std::unique_ptr<TDataModule1> TestDatabase::connect() const {
    return std::make_unique<TDataModule1>(settings());
}

Probe::Probe(const ConnectionSettings& settings) {
    database.attach(settings.DatabaseName, settings.user_name, settings.password,
                    settings.sql_role_name);
}

// Reads the whole result into memory and commits before returning, so the caller holds plain
// values and no cursor or transaction stays open behind them.
std::vector<std::vector<Value>> Probe::rows(const QString& sql) {
    IBTransaction tr(&database);
    tr.StartTransaction();
    FbStatement st(database, tr);
    st.prepare(sql);
    st.execute();
    std::vector<std::vector<Value>> result;
    while (st.fetch()) {
        std::vector<Value> row;
        row.reserve(st.columnCount());
        for (int i = 0; i < st.columnCount(); ++i)
            row.push_back(st.column(i));
        result.push_back(std::move(row));
    }
    st.closeCursor();
    tr.Commit();
    return result;
}

// No row, several rows or several columns all throw. A single NULL is a value and is returned as
// such.
Value Probe::scalar(const QString& sql) {
    const auto r = rows(sql);
    if (r.size() != 1 || r[0].size() != 1)
        throw std::runtime_error(("not a single value: " + sql).toStdString());
    return r[0][0];
}

// The count may arrive as a 32-bit integer or as a double, which holds whole numbers exactly up to
// 2^53. Any other type makes std::get throw.
long Probe::count(const QString& table) {
    const Value v = scalar(QStringLiteral("select count(*) from ") + table);
    return std::holds_alternative<std::int32_t>(v) ? std::get<std::int32_t>(v)
                                                   : static_cast<long>(std::get<double>(v));
}

// A step of 0 reads the generator without moving it, and RDB$DATABASE has exactly one row, as
// scalar() requires. The -1 is what comes back if wholeNumber() writes nothing.
std::int64_t Probe::generator(const QString& name) {
    std::int64_t n = -1;
    wholeNumber(scalar(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(name)), &n);
    return n;
}

// The loop runs inside the engine as one statement. A count of 3 stores the numbers 1, 2 and 3
// with the names 'EXAME 1' to 'EXAME 3', so where the table has its key those numbers must still
// be free. The price goes into the SQL as it is written, so it must be a valid SQL expression such
// as 10.50 or null.
void Probe::storeExams(int count, const QString& price) {
    if (count <= 0)
        return;
    exec(QStringLiteral("execute block as declare i int = 1; begin while (i <= %1) do begin "
                        "insert into EXAMES values (:i, 'EXAME ' || :i, %2); i = i + 1; end end")
             .arg(count)
             .arg(price));
}

void Probe::exec(const QString& sql) {
    IBTransaction tr(&database);
    tr.StartTransaction();
    FbStatement st(database, tr);
    st.prepare(sql);
    st.execute();
    tr.Commit();
}

// Being set is enough, even to an empty text. The template asks this once, when it is built, so
// the variable must be in place before the first TestDatabase.
bool TestServer::available() { return qEnvironmentVariableIsSet("AGENDA_TEST_SERVER"); }

QString TestServer::address() { return qEnvironmentVariable("AGENDA_TEST_SERVER"); }

ConnectionSettings TestServer::settingsFor(const QString& databaseFile) {
    ConnectionSettings s;
    s.DatabaseName = address() + QLatin1Char(':') + databaseFile;
    s.user_name = qEnvironmentVariable("AGENDA_TEST_USER");
    s.password = qEnvironmentVariable("AGENDA_TEST_PASSWORD");
    return s;
}

// Lets a failed comparison show its values. Text is put in quotes, so that "1" differs from the
// number 1 and an empty text from NULL.
std::ostream& operator<<(std::ostream& os, const Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The choice is made at compile time for each type a Value can hold, so the plain <<
            // at the end is compiled only for types not handled above it; std::monostate, for one,
            // has no such operator.
            if constexpr (std::is_same_v<T, std::monostate>)
                os << "NULL";
            else if constexpr (std::is_same_v<T, QString>)
                os << '"' << x.toStdString() << '"';
            else if constexpr (std::is_same_v<T, QDate> || std::is_same_v<T, QTime>)
                os << x.toString(Qt::ISODate).toStdString();
            else
                os << x;
        },
        v);
    return os;
}
