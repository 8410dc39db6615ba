// Record set benchmarks: opening, fetching every row, memory per row and lookups, each side by
// side with a peer in the same run. Prints a table and one "ratio: NAME VALUE" line per ratio.
#include "BenchDatabase.h"

#include "data/DataModule.h"
#include "data/FbStatement.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <cstdio>
#include <memory>

namespace {

const QString fillFuncionarios = QStringLiteral(
    "execute block as declare i integer = 0; begin while (i < 1000) do begin "
    "insert into FUNCIONARIOS values (:i + 1, 'FUNCIONARIO ' || :i, 'MEDICO'); i = i + 1; end end");

const QString fillHorarios = QStringLiteral(
    "execute block as declare i integer = 0; begin while (i < 100000) do begin "
    "insert into HORARIOS values (:i + 1, dateadd(mod(:i, 365) day to date '2026-01-01'), "
    "time '08:00' + mod(:i, 40) * 900, 1 + mod(:i * 7, 1000), 1 + mod(:i * 7919, 100000), "
    "1 + mod(:i * 13, 1000), null); i = i + 1; end end");

/// The limit: the client library's own fetch loop over the same select.
long rawFetch(TDataModule1& dm, const QString& sql, long limit, double* payloadBytes = nullptr) {
    FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
    st.prepare(sql);
    st.execute();
    long n = 0;
    double bytes = 0;
    while (n < limit && st.fetch()) {
        ++n;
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

void openAndFirstBlock(const ConnectionSettings& big, const ConnectionSettings& small) {
    auto measure = [](const ConnectionSettings& s) {
        TDataModule1 dm(s);
        const double set = bestOf(5, [&] {
            IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
            RecordSets::setupClientes(ds);
            ds.Open();
            ds.fetchMore(IBDataSet::BufferChunks - ds.rowCount());
        });
        const double raw = bestOf(5, [&] {
            rawFetch(dm, QStringLiteral("select * from CLIENTE"), IBDataSet::BufferChunks);
        });
        return std::pair{set, raw};
    };
    const auto [bigSet, bigRaw] = measure(big);
    const auto [smallSet, smallRaw] = measure(small);
    bench().measure("open + first 1000 rows, 1,000,000-row table (record set)", bigSet, "ms");
    bench().measure("open + first 1000 rows, 1,000,000-row table (raw fetch loop)", bigRaw, "ms");
    bench().measure("open + first 1000 rows, 1,000-row table (record set)", smallSet, "ms");
    bench().ratio("open_first_block_vs_raw", bigSet / bigRaw);
    bench().ratio("open_first_block_big_vs_small_table", bigSet / smallSet);
}

void lastOnAMillion(const ConnectionSettings& big) {
    TDataModule1 dm(big);
    double payload = 0;
    long rows = 0;
    const double raw = bestOf(3, [&] {
        rows = rawFetch(dm, QStringLiteral("select * from CLIENTE"), 1L << 40, &payload);
    });
    std::size_t heapPerRow = 0;
    const double set = bestOf(3, [&] {
        const std::size_t before = heapInUse();
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupClientes(ds);
        ds.Open();
        ds.Last();
        heapPerRow = (heapInUse() - before) / static_cast<std::size_t>(ds.rowCount());
    });

    // The peer a Qt developer would pick: Qt's own Firebird driver under a query model.
    double qt = -1;
    {
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("qt"));
        qdb.setDatabaseName(big.DatabaseName);
        qdb.setUserName(QStringLiteral("SYSDBA"));
        if (qdb.open()) {
            qt = bestOf(3, [&] {
                QSqlQueryModel model;
                model.setQuery(QSqlQuery(QStringLiteral("select * from CLIENTE"), qdb));
                while (model.canFetchMore())
                    model.fetchMore();
            });
            qdb.close();
        } else {
            std::fprintf(stderr, "Qt's Firebird driver: %s\n",
                         qPrintable(qdb.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("qt"));

    bench().measure("Last on 1,000,000 rows (record set)", set, "ms");
    bench().measure("Last on 1,000,000 rows (raw fetch loop)", raw, "ms");
    if (qt >= 0)
        bench().measure("all rows through QSqlQueryModel + QIBASE", qt, "ms");
    bench().measure("heap per fetched row (record set)", static_cast<double>(heapPerRow), "bytes");
    bench().measure("raw payload per row", payload / static_cast<double>(rows), "bytes");
    bench().ratio("last_vs_raw", set / raw);
    if (qt >= 0)
        bench().ratio("last_vs_qt_ibase", set / qt);
    bench().ratio("heap_per_row_vs_payload", static_cast<double>(heapPerRow) /
                                         (payload / static_cast<double>(rows)));
}

void lookups(const ConnectionSettings& s) {
    TDataModule1 dm(s);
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
    const double plain = bestOf(3, [&] {
        IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupHorarios(horarios, nullptr, nullptr, nullptr);
        horarios.Open();
        horarios.Last();
        rows = horarios.rowCount();
    });
    double indexed = 0;
    sources([&](IBDataSet& c, IBDataSet& f, IBDataSet& e) {
        indexed = bestOf(3, [&] {
            IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
            RecordSets::setupHorarios(horarios, &f, &c, &e);
            horarios.Open();
            horarios.Last();
        });
    });
    // The scan from the first row for every lookup, measured on the first rows only: over
    // every row it would take hours.
    const int sample = 300;
    double scanPerRow = 0;
    sources([&](IBDataSet& c, IBDataSet& f, IBDataSet& e) {
        c.Last();
        f.Last();
        IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupHorarios(horarios, nullptr, nullptr, nullptr);
        horarios.Open();
        horarios.fetchMore(sample);
        const int keyAt = horarios.FieldByName("ID_ATENDENTE")->index();
        const int clientAt = horarios.FieldByName("ID_CLIENTE")->index();
        const int doctorAt = horarios.FieldByName("ID_MEDICO")->index();
        const int examAt = horarios.FieldByName("ID_EXAME")->index();
        auto scan = [](IBDataSet& source, int keyField, const Value& key) {
            if (isNull(key))
                return -1;
            for (int r = 0; r < source.rowCount(); ++r)
                if (source.rowValue(r, keyField) == key)
                    return r;
            return -1;
        };
        volatile int sink = 0;
        const double t = bestOf(1, [&] {
            for (int r = 0; r < sample; ++r) {
                sink = sink + scan(f, 0, horarios.rowValue(r, keyAt));
                sink = sink + scan(f, 0, horarios.rowValue(r, doctorAt));
                sink = sink + scan(c, 0, horarios.rowValue(r, clientAt));
                sink = sink + scan(e, 0, horarios.rowValue(r, examAt));
            }
        });
        scanPerRow = t / sample;
    });
    const double scanAll = scanPerRow * static_cast<double>(rows);
    bench().measure("100,000 appointments, no lookups", plain, "ms");
    bench().measure("100,000 appointments, four lookups through the index", indexed, "ms");
    bench().measure("100,000 appointments, four lookups scanning from the first row (extrapolated)",
           scanAll, "ms");
    bench().ratio("lookups_vs_plain_fetch", indexed / plain);
    bench().ratio("scan_lookups_vs_indexed", scanAll / indexed);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Preparing the benchmark databases (once; kept in /tmp/agenda-bench)...\n");
    const ConnectionSettings big = benchDatabase(QStringLiteral("clientes-1m"), {fillClientes(1000000)});
    const ConnectionSettings small = benchDatabase(QStringLiteral("clientes-1k"), {fillClientes(1000)});
    const ConnectionSettings agenda = benchDatabase(
        QStringLiteral("horarios-100k"), {fillClientes(100000), fillFuncionarios, fillHorarios});

    // A name on the command line runs that part alone (open, last, lookups), for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("open"))
        openAndFirstBlock(big, small);
    if (only.isEmpty() || only == QLatin1String("last"))
        lastOnAMillion(big);
    if (only.isEmpty() || only == QLatin1String("lookups"))
        lookups(agenda);

    bench().print();
    return 0;
}
