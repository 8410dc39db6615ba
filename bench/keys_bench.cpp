// Schema index benchmarks: the searches the windows send, each over the same database with the
// schema's index and with that index made inactive. Prints a table and one "ratio: NAME VALUE"
// line per ratio.
#include "BenchDatabase.h"

#include "data/clinic/DataModule.h"
#include "data/sql/FbStatement.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/InsensitiveSearch.h"
#include "data/clinic/RecordSets.h"
#include "registers/RecordWindow.h"
#include "scheduling/ClientHistory.h"
#include "scheduling/agendamentoU.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int runs = 9;

/// A search as a window runs it: the clause into its line, the record set opened, and the
/// rows a grid shows at first (one block at most) fetched. Returns the median time and the
/// rows found.
std::pair<double, int> search(const ConnectionSettings& s, void (*setup)(IBDataSet&), int line,
                              const QString& clause) {
    TDataModule1 dm(s);
    int rows = 0;
    const double ms = medianOf(runs, [&] {
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        setup(ds);
        ds.setSelectLine(line, clause);
        ds.Open();
        ds.fetchMore(IBDataSet::BufferChunks - ds.rowCount());
        rows = ds.rowCount();
    });
    return {ms, rows};
}

/// The same search with the index and with it inactive; the index is active again afterwards.
std::pair<double, double> withAndWithout(const ConnectionSettings& s, const QString& index,
                                         void (*setup)(IBDataSet&), int line,
                                         const QString& clause) {
    const auto [indexed, found] = search(s, setup, line, clause);
    ddl(s, QStringLiteral("alter index %1 inactive").arg(index));
    std::pair<double, int> scanned;
    try {
        scanned = search(s, setup, line, clause);
    } catch (...) {
        ddl(s, QStringLiteral("alter index %1 active").arg(index));
        throw;
    }
    ddl(s, QStringLiteral("alter index %1 active").arg(index));
    if (found != scanned.second || found == 0)
        std::fprintf(stderr, "%s: %d rows with the index, %d without\n", qPrintable(index), found,
                     scanned.second);
    return {indexed, scanned.first};
}

void horariosNoLookups(IBDataSet& ds) { RecordSets::setupHorarios(ds, nullptr, nullptr, nullptr); }

void inicioSearch(const ConnectionSettings& clients) {
    // The clients window's search page: "INICIO" on the name column, as typed.
    const QString clause = RecordWindow::filterClause(QStringLiteral("CLIENTE.NOME_CLIENTE"),
                                                      RecordWindow::FilterOption::Inicio,
                                                      QStringLiteral("CLIENTE NUMERO 54321"));
    const auto [indexed, scanned] =
        withAndWithout(clients, QStringLiteral("IX_CLIENTE_NOME"), RecordSets::setupClientes,
                       RecordWindow::ClauseLine, clause);
    bench().measure(QStringLiteral("INICIO search, 1,000,000 clients, name index"), indexed,
                    QStringLiteral("ms"));
    bench().measure(QStringLiteral("INICIO search, 1,000,000 clients, no index"), scanned,
                    QStringLiteral("ms"));
    bench().ratio(QStringLiteral("inicio_search_without_index_over_with"), scanned / indexed);
}

/// One search as the clients window runs it, on a data module already attached: the rows found.
int searchOnce(TDataModule1& dm, const QString& clause) {
    IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupClientes(ds);
    ds.setSelectLine(RecordWindow::ClauseLine, clause);
    ds.Open();
    ds.fetchMore(IBDataSet::BufferChunks - ds.rowCount());
    return ds.rowCount();
}

void insensitiveSearches(const ConnectionSettings& clients) {
    // A database kept from a run before the names' insensitive indexes gets them here, as
    // agenda-admin upgrade adds them.
    for (const InsensitiveSearch::NameIndex& index : InsensitiveSearch::nameIndexes) {
        try {
            ddl(clients, InsensitiveSearch::createIndex(index));
        } catch (...) {
            // already there
        }
    }
    FieldDef nome;
    {
        IBDataSet ds(QStringLiteral("IBDataSet1"), nullptr, nullptr);
        RecordSets::setupClientes(ds);
        nome = ds.FieldByName(QStringLiteral("NOME_CLIENTE"))->def();
    }
    using O = RecordWindow::FilterOption;
    const struct {
        const char* what;
        O option;
        const char* exact; ///< the text as today's search sends it, the capitals stored
        const char* typed; ///< as a desk types it
        const char* ratio;
    } cases[] = {
        {"INICIO", O::Inicio, "CLIENTE NUMERO 54321", "cliente número 54321",
         "inicio_insensitive_over_exact_indexed"},
        {"QUALQUER", O::Qualquer, "NUMERO 54321", "número 54321",
         "qualquer_insensitive_over_exact_scan"},
    };
    TDataModule1 dm(clients);
    for (const auto& c : cases) {
        const QString exact = RecordWindow::filterClause(QStringLiteral("CLIENTE.NOME_CLIENTE"),
                                                         c.option, QString::fromUtf8(c.exact));
        const QString insensitive =
            RecordWindow::searchClause(nome, c.option, QString::fromUtf8(c.typed));
        int found[2] = {0, 0};
        // Warm both first: the first run of either pays for the pages read from disk.
        found[0] = searchOnce(dm, exact);
        found[1] = searchOnce(dm, insensitive);
        const Rounds rounds(runs * 2 + 1, {[&] { found[0] = searchOnce(dm, exact); },
                                           [&] { found[1] = searchOnce(dm, insensitive); }});
        if (found[0] != found[1] || found[0] == 0)
            std::fprintf(stderr, "%s: %d rows as typed today, %d ignoring case and accents\n",
                         c.what, found[0], found[1]);
        bench().measure(QStringLiteral("%1 search, 1,000,000 clients, exact text (today)")
                            .arg(QLatin1String(c.what)),
                        rounds.median(0), QStringLiteral("ms"));
        bench().measure(QStringLiteral("%1 search, 1,000,000 clients, ignoring case and accents")
                            .arg(QLatin1String(c.what)),
                        rounds.median(1), QStringLiteral("ms"));
        bench().ratio(QString::fromLatin1(c.ratio), rounds.ratio(1, 0));
    }
}

void dateRangeSearch(const ConnectionSettings& appointments) {
    // The appointment window's search page: one day, then one week.
    const QDate day(2026, 3, 5);
    const struct {
        const char* what;
        const char* ratio;
        QDate end;
    } ranges[] = {{"one day", "date_search_day_without_index_over_with", day},
                  {"one week", "date_search_week_without_index_over_with", day.addDays(6)}};
    for (const auto& r : ranges) {
        const auto [indexed, scanned] =
            withAndWithout(appointments, QStringLiteral("IX_HORARIOS_DATA"), horariosNoLookups,
                           Thorario::ClauseLine, Thorario::dateRangeClause(day, r.end));
        bench().measure(QStringLiteral("date-range search (%1), 100,000 appointments, DATA index")
                            .arg(QLatin1String(r.what)),
                        indexed, QStringLiteral("ms"));
        bench().measure(QStringLiteral("date-range search (%1), 100,000 appointments, no index")
                            .arg(QLatin1String(r.what)),
                        scanned, QStringLiteral("ms"));
        bench().ratio(QString::fromLatin1(r.ratio), scanned / indexed);
    }
}

void clientHistory(const ConnectionSettings& appointments) {
    // The client with 200 appointments among 1,000,000, against the appointments' list opening
    // with its first block of rows (1,000), as the appointment window's list opens.
    TDataModule1 dm(appointments);
    std::size_t rows = 0;
    int block = 0;
    const auto history = [&] {
        rows = ClientHistory::read(dm.IBDatabase1, dm.IBTransaction1, 777,
                                   QDateTime::currentDateTime())
                   .rows()
                   .size();
    };
    const auto firstBlock = [&] {
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        horariosNoLookups(ds);
        ds.Open();
        ds.fetchMore(IBDataSet::BufferChunks - ds.rowCount());
        block = ds.rowCount();
    };
    history();
    firstBlock();
    const Rounds rounds(runs * 2 + 1, {history, firstBlock});
    if (rows != 200 || block != IBDataSet::BufferChunks)
        std::fprintf(stderr, "history: %zu rows, block: %d rows\n", rows, block);
    bench().measure(QStringLiteral("history of a client with 200 appointments among 1,000,000"),
                    rounds.median(0), QStringLiteral("ms"));
    bench().measure(QStringLiteral("appointments' list opened with its first block (1,000 rows)"),
                    rounds.median(1), QStringLiteral("ms"));
    bench().ratio(QStringLiteral("history_200_over_one_block"), rounds.ratio(0, 1));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr,
                 "Preparing the benchmark databases (once; kept in /tmp/agenda-bench)...\n");
    const ConnectionSettings clients =
        benchDatabase(QStringLiteral("keys-clientes-1m"), {fillClientes(1000000)});
    const ConnectionSettings appointments =
        benchDatabase(QStringLiteral("keys-horarios-100k"), {fillHorarios()});

    // One client, CPF 777, has every 5,000th appointment: 200 of them.
    const ConnectionSettings history = benchDatabase(
        QStringLiteral("keys-horarios-1m-historico"),
        {QStringLiteral(
             "execute block as declare i integer = 1; begin while (i <= 1000) do begin "
             "insert into FUNCIONARIOS values (:i, 'FUNCIONARIO ' || :i, iif(mod(:i, 2) = 0, "
             "'MEDICO', 'ATENDENTE')); i = i + 1; end end"),
         QStringLiteral(
             "execute block as declare i integer = 0; begin while (i < 1000000) do begin "
             "insert into HORARIOS values (:i + 1, dateadd(mod(:i, 730) - 365 day to "
             "current_date), time '08:00' + mod(:i, 40) * 900, 1 + mod(:i * 7, 1000), "
             "iif(mod(:i, 5000) = 0, 777, 1000 + mod(:i * 7919, 1000000)), 1 + mod(:i * 13, "
             "1000), null); i = i + 1; end end")});

    inicioSearch(clients);
    insensitiveSearches(clients);
    dateRangeSearch(appointments);
    clientHistory(history);

    bench().print();
    return 0;
}
