// Record set benchmarks: opening, fetching every row, memory per row and lookups, each side by
// side with a peer in the same run. Prints a table and one "ratio: NAME VALUE" line per ratio.
#include "BenchDatabase.h"

#include "data/client/CallWatchdog.h"
#include "data/clinic/DataModule.h"
#include "data/sql/DatabaseOptions.h"
#include "data/sql/FbStatement.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <cstdio>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Times the record set against peers over prepared Firebird databases: a bare fetch loop, Qt's own
// query model, and appointments read with and without lookups. Each part opens its own
// TDataModule1 and builds its bodies as closures. It hands them to Rounds, then passes medians and
// ratios to the shared bench(), which main prints once at the end. A body's position in the list
// given to Rounds is the index used later to read its figures, so the list and the reports have to
// change together. The upgraded lookups run on a copy derived from the appointments database,
// which therefore has to be prepared first.
const QString fillFuncionarios = QStringLiteral(
    "execute block as declare i integer = 0; begin while (i < 1000) do begin "
    "insert into FUNCIONARIOS values (:i + 1, 'FUNCIONARIO ' || :i, 'MEDICO'); i = i + 1; end end");

/// The limit: the client library's own fetch loop over the same select.
long rawFetch(TDataModule1& dm, const QString& sql, long limit, double* payloadBytes = nullptr) {
    FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
    st.prepare(sql);
    st.execute();
    long n = 0;
    double bytes = 0;
    // The limit is tested before the fetch, so no row past it is asked of the server. A smaller
    // table ends the loop earlier, and the count returned is then the real number of rows.
    while (n < limit && st.fetch()) {
        ++n;
        // Counted only on request, so the first-block measure does not pay for it. A row of an
        // integer, a text of length 12 and a double adds 4 + 12 + 8 = 24.
        if (payloadBytes)
            for (int i = 0; i < st.columnCount(); ++i)
                bytes += st.sqlType(i) == SQL_VARYING || st.sqlType(i) == SQL_TEXT
                             ? st.textLength(i)
                             : (st.sqlType(i) == SQL_DOUBLE ? 8 : 4);
    }
    if (payloadBytes)
        *payloadBytes = bytes;
    return n;
}

/// Runs of each measure: every ratio is the median of this many rounds.
constexpr int rounds = 7;

void openAndFirstBlock(const ConnectionSettings& big, const ConnectionSettings& small) {
    // Both modules are built outside the timed bodies, so their construction is in none of the
    // figures.
    TDataModule1 bigDm(big);
    TDataModule1 smallDm(small);
    // The closure returned holds a reference to the module, not a copy, so the module has to
    // outlive the Rounds that runs it.
    auto openFirstBlock = [](TDataModule1& dm) {
        return [&dm] {
            IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
            RecordSets::setupClientes(ds);
            ds.Open();
            // Open may already have brought rows in, so only the difference is fetched: with 1 row
            // present it asks for BufferChunks - 1. That keeps the row count equal to the raw
            // loop's limit.
            ds.fetchMore(IBDataSet::BufferChunks - ds.rowCount());
        };
    };
    const Rounds r(
        rounds,
        {openFirstBlock(bigDm),
         [&] { rawFetch(bigDm, QStringLiteral("select * from CLIENTE"), IBDataSet::BufferChunks); },
         openFirstBlock(smallDm)});
    bench().measure("open + first 1000 rows, 1,000,000-row table (record set)", r.median(0), "ms");
    bench().measure("open + first 1000 rows, 1,000,000-row table (raw fetch loop)", r.median(1),
                    "ms");
    bench().measure("open + first 1000 rows, 1,000-row table (record set)", r.median(2), "ms");
    bench().ratio("open_first_block_vs_raw", r.ratio(0, 1));
    bench().ratio("open_first_block_big_vs_small_table", r.ratio(0, 2));
}

void lastOnAMillion(const ConnectionSettings& big) {
    TDataModule1 dm(big);
    double payload = 0;
    long rows = 0;
    std::vector<double> heapPerRow;
    // The peer a Qt developer would pick: Qt's own Firebird driver under a query model.
    QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("qt"));
    qdb.setDatabaseName(big.DatabaseName);
    qdb.setUserName(QStringLiteral("SYSDBA"));
    // A driver that is missing or cannot connect does not end the benchmark: the reason goes to
    // stderr and the Qt peer is left out, along with every figure that needs it.
    const bool haveQt = qdb.open();
    if (!haveQt)
        std::fprintf(stderr, "Qt's Firebird driver: %s\n", qPrintable(qdb.lastError().text()));
    // Index 0 is the record set, 1 the raw loop, 2 the record set behind a waiting box. Index 3
    // exists only when Qt's driver opened, so each use of it below is guarded by haveQt.
    std::vector<std::function<void()>> bodies{
        [&] {
            // Taken before the set exists and compared while it is still alive, so the growth is
            // what the set holds, its fixed part included. A growth of 200,000,000 bytes over
            // 1,000,000 rows would give 200 bytes per row.
            const std::size_t before = heapInUse();
            IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
            RecordSets::setupClientes(ds);
            ds.Open();
            ds.Last();
            heapPerRow.push_back(static_cast<double>(heapInUse() - before) /
                                 static_cast<double>(ds.rowCount()));
        },
        [&] { rows = rawFetch(dm, QStringLiteral("select * from CLIENTE"), 1L << 40, &payload); },
        [&] {
            // As on the desk's window thread: the cursor's calls made off it a block at a time.
            CallWatchdog::setWaitingBox(
                [](const std::function<bool()>& finished, const std::function<void()>&) {
                    // Polls in steps of at least a millisecond, so the end of a call can be
                    // noticed late; that delay is part of this body's time. A call already
                    // finished returns without sleeping.
                    while (!finished())
                        std::this_thread::sleep_for(std::chrono::milliseconds{1});
                });
            IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
            RecordSets::setupClientes(ds);
            ds.Open();
            ds.Last();
            // The box is set for the whole process, and the other bodies run again in the next
            // round. Left in place, it would still be set while they are being timed.
            CallWatchdog::setWaitingBox({});
        }};
    if (haveQt)
        bodies.push_back([&] {
            QSqlQueryModel model;
            model.setQuery(QSqlQuery(QStringLiteral("select * from CLIENTE"), qdb));
            // The model takes a large result in blocks, so without this loop only the first block
            // would be timed.
            while (model.canFetchMore())
                model.fetchMore();
        });
    const Rounds r(rounds, bodies);
    qdb.close();
    // Qt wants no handle to a connection left when it is removed, so this one is emptied first.
    // The models and queries were local to their body and are already gone.
    qdb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("qt"));

    const double perRow = median(heapPerRow);
    // Valid only after Rounds has run, since the raw body is what fills both payload and rows.
    const double payloadPerRow = payload / static_cast<double>(rows);
    bench().measure("Last on 1,000,000 rows (record set)", r.median(0), "ms");
    bench().measure("Last on 1,000,000 rows (raw fetch loop)", r.median(1), "ms");
    bench().measure("Last on 1,000,000 rows (record set, calls off the window thread)", r.median(2),
                    "ms");
    if (haveQt)
        bench().measure("all rows through QSqlQueryModel + QIBASE", r.median(3), "ms");
    bench().measure("heap per fetched row (record set)", perRow, "bytes");
    bench().measure("raw payload per row", payloadPerRow, "bytes");
    bench().ratio("last_vs_raw", r.ratio(0, 1));
    bench().ratio("last_off_thread_vs_last", r.ratio(2, 0));
    if (haveQt) {
        bench().ratio("last_vs_qt_ibase", r.ratio(0, 3));
        bench().ratio("raw_vs_qt_ibase", r.ratio(1, 3));
    }
    bench().ratio("heap_per_row_vs_payload", perRow / payloadPerRow);
}

void lookups(const ConnectionSettings& s) {
    TDataModule1 dm(s);
    // Opens a fresh set of the three lookup sources and keeps them alive just while the body runs.
    // Results have to be copied out to the enclosing variables before it returns.
    auto sources = [&](auto body) {
        IBDataSet clientes(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        IBDataSet funcionarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        IBDataSet exames(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupClientes(clientes);
        RecordSets::setupFuncionarios(funcionarios);
        RecordSets::setupExames(exames);
        clientes.Open();
        funcionarios.Open();
        exames.Open();
        body(clientes, funcionarios, exames);
    };
    long rows = 0;
    double plain = 0, indexed = 0, lookupRatio = 0, firstRatio = 0;
    sources([&](IBDataSet& c, IBDataSet& f, IBDataSet& e) {
        // The sources are opened outside both bodies, so opening them is not timed and every round
        // shares the same three sets.
        const Rounds r(rounds, {[&] {
                                    IBDataSet horarios(QStringLiteral("IBDataSet1"),
                                                       &dm.IBDatabase1, &dm.IBTransaction1);
                                    // Without sources the set has nothing to look up in, which
                                    // makes this the plain fetch the other body is divided by.
                                    RecordSets::setupHorarios(horarios, nullptr, nullptr, nullptr);
                                    horarios.Open();
                                    horarios.Last();
                                    rows = horarios.rowCount();
                                },
                                [&] {
                                    IBDataSet horarios(QStringLiteral("IBDataSet1"),
                                                       &dm.IBDatabase1, &dm.IBTransaction1);
                                    // The order is staff, clients, exams. Three sources serve four
                                    // lookups because the attendant and the doctor are both found
                                    // among the staff.
                                    RecordSets::setupHorarios(horarios, &f, &c, &e);
                                    horarios.Open();
                                    horarios.Last();
                                }});
        plain = r.median(0);
        indexed = r.median(1);
        lookupRatio = r.ratio(1, 0);
        // Round 0 alone, body 1 over body 0, kept apart because the median over the rounds would
        // hide a costly first pass.
        firstRatio = r.ratioIn(0, 1, 0);
    });
    // The scan from the first row for every lookup, measured on the first rows only: over
    // every row it would take hours.
    const int sample = 300;
    double scanPerRow = 0;
    sources([&](IBDataSet& c, IBDataSet& f, IBDataSet& e) {
        // The scan sees only rows already fetched, so clients and staff are read to the end first;
        // otherwise a key further down would count as missing.
        c.Last();
        f.Last();
        IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupHorarios(horarios, nullptr, nullptr, nullptr);
        horarios.Open();
        // The timed loop reads rows 0 to 299 without checking that they are there, so they are
        // fetched beforehand.
        horarios.fetchMore(sample);
        // Positions are resolved once here, so finding a field by name is not part of the scan's
        // time.
        const int keyAt = horarios.FieldByName("ID_ATENDENTE")->index();
        const int clientAt = horarios.FieldByName("ID_CLIENTE")->index();
        const int doctorAt = horarios.FieldByName("ID_MEDICO")->index();
        const int examAt = horarios.FieldByName("ID_EXAME")->index();
        // Gives the row's position, or -1 for a null or unmatched key. A key in row 4 costs five
        // comparisons, an unmatched one costs a comparison with every fetched row, and a null
        // costs none.
        auto scan = [](IBDataSet& source, int keyField, const Value& key) {
            if (isNull(key))
                return -1;
            for (int r = 0; r < source.rowCount(); ++r)
                if (source.rowValue(r, keyField) == key)
                    return r;
            return -1;
        };
        // Volatile makes each addition an effect the compiler has to keep, so it cannot drop scans
        // whose results are otherwise unused.
        volatile int sink = 0;
        const double t = Rounds(1, {[&] {
                                    for (int r = 0; r < sample; ++r) {
                                        sink = sink + scan(f, 0, horarios.rowValue(r, keyAt));
                                        sink = sink + scan(f, 0, horarios.rowValue(r, doctorAt));
                                        sink = sink + scan(c, 0, horarios.rowValue(r, clientAt));
                                        sink = sink + scan(e, 0, horarios.rowValue(r, examAt));
                                    }
                                }})
                             .median(0);
        scanPerRow = t / sample;
    });
    // Uses the row count left by the first sources call, so that one has to run earlier. If 300
    // rows took 600 ms, that is 2 ms a row and 200,000 ms for 100,000 rows.
    const double scanAll = scanPerRow * static_cast<double>(rows);
    bench().measure("100,000 appointments, no lookups", plain, "ms");
    bench().measure("100,000 appointments, four lookups through the index", indexed, "ms");
    bench().measure("100,000 appointments, four lookups scanning from the first row (extrapolated)",
                    scanAll, "ms");
    bench().ratio("lookups_vs_plain_fetch", lookupRatio);
    // The first round: the connection has seen no rows yet.
    bench().ratio("lookups_vs_plain_fetch_first_round", firstRatio);
    bench().ratio("scan_lookups_vs_indexed", scanAll / indexed);
}

/// A copy of the appointments database upgraded to today's formats, made once: the CPF columns
/// BIGINT, the choice recorded, and every client's key an eleven-digit number spread over the
/// range as real CPFs are (so the lookups find them through the hash, not the table of small
/// keys), each appointment pointing at the same client as before.
ConnectionSettings upgradedCopy(const ConnectionSettings& from, const QString& name) {
    ConnectionSettings s;
    s.DatabaseName =
        QFileInfo(from.DatabaseName).absolutePath() + u'/' + name + QStringLiteral(".fdb");
    // An existing copy is returned as it stands, so a change to the steps below shows only after
    // the file has been deleted.
    if (QFile::exists(s.DatabaseName))
        return s;
    // The work is done under a temporary name, so an interrupted run leaves nothing under the
    // final one. A leftover is removed first because QFile::copy does not overwrite.
    const QString partial = s.DatabaseName + QStringLiteral(".new");
    QFile::remove(partial);
    if (!QFile::copy(from.DatabaseName, partial))
        throw std::runtime_error("cannot copy the benchmark database");
    {
        // The inner block destroys the module, and its connection with it, before the file is
        // renamed.
        ConnectionSettings p;
        p.DatabaseName = partial;
        TDataModule1 dm(p);
        DatabaseOptions::createSettingsTable(dm.IBDatabase1, dm.IBTransaction1);
        QStringList statements =
            DatabaseOptions::formatosAtuaisStatements(dm.IBDatabase1, dm.IBTransaction1);
        for (const QString& sql : statements) {
            FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
            st.prepare(sql);
            st.execute();
        }
        // The new column types have to be committed before the updates, whose eleven-digit values
        // do not fit a 32-bit integer. The statements that follow then need a transaction started
        // again.
        dm.IBTransaction1.Commit();
        dm.IBTransaction1.StartTransaction();
        // Both updates use the same formula, which keeps appointments and clients matched. Key 1
        // becomes 10000899989 and key 100,000 becomes 99998900000, both still eleven digits.
        for (const char* sql : {"update CLIENTE set ID_CPF = 10000000000 + ID_CPF * 899989",
                                "update HORARIOS set ID_CLIENTE = 10000000000 + ID_CLIENTE * "
                                "899989"}) {
            FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
            st.prepare(QString::fromLatin1(sql));
            st.execute();
        }
        dm.IBTransaction1.Commit();
    }
    QFile::rename(partial, s.DatabaseName);
    return s;
}

/// The lookups of the appointments over the upgraded copy, against the plain fetch of the same
/// rows, as lookups() measures them over the database as it was.
void upgradedLookups(const ConnectionSettings& s) {
    TDataModule1 dm(s);
    const DatabaseOptions& options = dm.options();
    // Stops the run if the copy does not record the choice, as the figures would otherwise be
    // printed under the upgraded label for the old formats.
    if (!options.formatosAtuais)
        throw std::runtime_error("the upgraded copy has not chosen today's formats");
    IBDataSet clientes(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    IBDataSet funcionarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    IBDataSet exames(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupClientesFor(clientes, options);
    RecordSets::setupFuncionarios(funcionarios);
    RecordSets::setupExames(exames);
    clientes.Open();
    funcionarios.Open();
    exames.Open();
    const Rounds r(
        rounds,
        {[&] {
             IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
             // Both bodies get the same options, so the lookups are the only difference between
             // them.
             RecordSets::setupHorariosFor(horarios, nullptr, nullptr, nullptr, options);
             horarios.Open();
             horarios.Last();
         },
         [&] {
             IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
             RecordSets::setupHorariosFor(horarios, &funcionarios, &clientes, &exames, options);
             horarios.Open();
             horarios.Last();
         }});
    bench().measure("100,000 appointments, upgraded (11-digit CPFs), no lookups", r.median(0),
                    "ms");
    bench().measure("100,000 appointments, upgraded (11-digit CPFs), four lookups", r.median(1),
                    "ms");
    bench().ratio("lookups_vs_plain_fetch_upgraded", r.ratio(1, 0));
    bench().ratio("lookups_vs_plain_fetch_upgraded_first_round", r.ratioIn(0, 1, 0));
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs an application object before it can load the SQL driver plugin used by the QIBASE
    // peer.
    QCoreApplication app(argc, argv);
    std::fprintf(stderr,
                 "Preparing the benchmark databases (once; kept in /tmp/agenda-bench)...\n");
    const ConnectionSettings big =
        benchDatabase(QStringLiteral("clientes-1m"), {fillClientes(1000000)});
    const ConnectionSettings small =
        benchDatabase(QStringLiteral("clientes-1k"), {fillClientes(1000)});
    const ConnectionSettings agenda = benchDatabase(
        QStringLiteral("horarios-100k"), {fillClientes(100000), fillFuncionarios, fillHorarios()});

    // A name on the command line runs that part alone (open, last, lookups), for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The databases are prepared whichever part is named. A name that matches no part runs
    // nothing, and the program still prints and returns 0.
    if (only.isEmpty() || only == QLatin1String("open"))
        openAndFirstBlock(big, small);
    if (only.isEmpty() || only == QLatin1String("last"))
        lastOnAMillion(big);
    if (only.isEmpty() || only == QLatin1String("lookups")) {
        lookups(agenda);
        upgradedLookups(upgradedCopy(agenda, QStringLiteral("horarios-100k-atuais")));
    }

    bench().print();
    return 0;
}
