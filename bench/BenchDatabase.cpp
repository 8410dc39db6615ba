/*
 * Prepares the Firebird databases that the benchmark programs time against, and collects and
 * prints their figures. A database is built under a temporary name beside its final one, filled,
 * and renamed into place last, so the existence of the final file is what marks it as ready. Both
 * builders return connection settings that differ from the defaults only in the database path; the
 * clinic one starts from a copy of an empty database made by the other. Programs then add measures
 * and ratios to one shared report and print it at the end.
 */
#include "BenchDatabase.h"

#include "data/clinic/DataModule.h"
#include "data/client/FbClient.h"
#include "data/sql/FbStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <malloc.h>
#include <stdexcept>

namespace {
/// Where a benchmark database of that name is kept between runs: $AGENDA_BENCH_DIR, or
/// /tmp/agenda-bench.
QString benchFile(const QString& name) {
    const QString dir = qEnvironmentVariableIsSet("AGENDA_BENCH_DIR")
                            ? qEnvironmentVariable("AGENDA_BENCH_DIR")
                            : QStringLiteral("/tmp/agenda-bench");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".fdb");
}
} // namespace

ConnectionSettings benchDatabase(const QString& name, const QStringList& fillStatements) {
    FbClient::api();
    const QString file = benchFile(name);
    ConnectionSettings s;
    s.DatabaseName = file;
    // The name alone decides reuse: with a file already kept, `fillStatements` is ignored, so
    // changed statements need a new name or the old file deleted.
    if (QFile::exists(file))
        return s;
    const QString partial = file + QStringLiteral(".new");
    // An interrupted run can leave this file behind, and CREATE DATABASE refuses a file that
    // exists.
    QFile::remove(partial);
    const QString script = QFileInfo(file).path() + QStringLiteral("/create.sql");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the database script");
    f.write(QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 8192 "
                           "DEFAULT CHARACTER SET NONE;\nINPUT '%2';\n")
                .arg(partial, QStringLiteral(AGENDA_SCHEMA_SQL))
                .toUtf8());
    // Closing flushes the script to disk before isql opens it by path.
    f.close();
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script});
    // The limit is two minutes, in milliseconds; a program that could not start also ends up here.
    if (!isql.waitForFinished(120000) || isql.exitCode() != 0)
        throw std::runtime_error("cannot create the benchmark database");
    {
        ConnectionSettings fill;
        fill.DatabaseName = partial;
        TDataModule1 dm(fill);
        // The statements run in list order in one transaction, so a later one can build on rows of
        // an earlier one, and a throw leaves nothing under the final name.
        for (const QString& sql : fillStatements) {
            FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
            st.prepare(sql);
            st.execute();
        }
        dm.IBTransaction1.Commit();
    }
    QFile::rename(partial, file);
    return s;
}

ConnectionSettings clinicBenchDatabase(const QString& name, int clients, int appointments) {
    FbClient::api();
    const QString file = benchFile(name);
    ConnectionSettings s;
    s.DatabaseName = file;
    // As above, the counts are not part of the key: other `clients` or `appointments` need another
    // name.
    if (QFile::exists(file))
        return s;
    // An empty database with the schema, then the tool's rows through isql.
    const QString made = benchDatabase(name + QStringLiteral("-empty"), {}).DatabaseName;
    const QString partial = file + QStringLiteral(".new");
    // QFile::copy never overwrites, so a leftover would make the copy fail.
    QFile::remove(partial);
    if (!QFile::copy(made, partial))
        throw std::runtime_error("cannot copy the empty benchmark database");
    QProcess data, isql;
    // Pipes the tool's output straight into isql's input; Qt needs this set before either process
    // starts.
    data.setStandardOutputProcess(&isql);
    data.start(QStringLiteral("python3"),
               {QStringLiteral(AGENDA_CLINIC_DATA), QStringLiteral("--clients"),
                QString::number(clients), QStringLiteral("--appointments"),
                QString::number(appointments), QStringLiteral("--deleted"), QStringLiteral("0")});
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), partial});
    // No time limit here, as the fill grows with the counts. The tool is awaited first because
    // isql reads until its input ends.
    if (!data.waitForFinished(-1) || data.exitCode() != 0 || !isql.waitForFinished(-1) ||
        isql.exitCode() != 0)
        throw std::runtime_error("cannot fill the clinic's benchmark database");
    {
        ConnectionSettings fill;
        fill.DatabaseName = partial;
        TDataModule1 dm(fill);
        FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
        // The appointment itself stays, so its ID_CLIENTE now names a client that is not there.
        st.prepare(QStringLiteral("delete from CLIENTE where ID_CPF = (select ID_CLIENTE from "
                                  "HORARIOS where ID = 1)"));
        st.execute();
        dm.IBTransaction1.Commit();
    }
    QFile::rename(partial, file);
    return s;
}

// The fields of mallinfo2 are size_t, so the count does not wrap past 2 GB as mallinfo's int
// fields would.
std::size_t heapInUse() { return mallinfo2().uordblks; }

// The loop runs inside the server, so no row costs a round trip. Names count from 0 and keys from
// 1: i = 54321 gives key 54322, 'CLIENTE NUMERO 54321' and a birth date 14321 days after
// 1940-01-01.
QString fillClientes(int count) {
    return QStringLiteral(
               "execute block as declare i integer = 0; begin while (i < %1) do begin "
               "insert into CLIENTE values (:i + 1, 'CLIENTE NUMERO ' || :i, 'UNIMED', "
               "'12345678', dateadd(mod(:i, 20000) day to date '1940-01-01'), 'RUA DAS FLORES', "
               "'100', 'CENTRO', 'SAO PAULO', '01000-000', '(11)5555-0000'); i = i + 1; end end")
        .arg(count);
}

// Times step by 900 seconds through 40 slots, 08:00 to 17:45. For i = 100: key 101, 2026-04-11,
// 13:00, then 701, client 91901 and 301. As 7919 shares no factor with 100000, each client key
// from 1 to 100000 comes up exactly once.
QString fillHorarios() {
    return QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < 100000) do begin "
        "insert into HORARIOS values (:i + 1, dateadd(mod(:i, 365) day to date '2026-01-01'), "
        "time '08:00' + mod(:i, 40) * 900, 1 + mod(:i * 7, 1000), 1 + mod(:i * 7919, 100000), "
        "1 + mod(:i * 13, 1000), null); i = i + 1; end end");
}

void ddl(const ConnectionSettings& s, const QString& sql) {
    TDataModule1 dm(s);
    FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
    st.prepare(sql);
    st.execute();
    // Firebird carries out index changes at commit, so other connections see the new state only
    // after this.
    dm.IBTransaction1.Commit();
}

void BenchReport::print() const {
    QTextStream out(stdout);
    // Starts at the length of the heading "measure"; the negative width passed to arg() below pads
    // on the right, aligning names left.
    int width = 7;
    for (const Row& r : m_rows)
        width = std::max(width, static_cast<int>(r.name.size()));
    for (const Row& r : m_ratios)
        width = std::max(width, static_cast<int>(r.name.size()));
    out << QStringLiteral("%1 | %2\n").arg(QStringLiteral("measure"), -width).arg("value");
    for (const Row& r : m_rows)
        out << QStringLiteral("%1 | %2 %3\n")
                   .arg(r.name, -width)
                   .arg(r.value, 0, 'f', 1)
                   .arg(r.unit);
    out << "\n";
    for (const Row& r : m_ratios)
        out << QStringLiteral("%1 | %2\n").arg(r.name, -width).arg(r.value, 0, 'f', 3);
    out << "\n";
    for (const Row& r : m_ratios)
        out << QStringLiteral("ratio: %1 %2\n").arg(r.name).arg(r.value, 0, 'f', 3);
}

BenchReport& bench() {
    static BenchReport report;
    return report;
}
