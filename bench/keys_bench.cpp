// Schema index benchmarks: the searches the windows send, each over the same database with the
// schema's index and with that index made inactive. Prints a table and one "ratio: NAME VALUE"
// line per ratio.
#include "BenchDatabase.h"

#include "data/DataModule.h"
#include "data/FbStatement.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"
#include "registers/RecordWindow.h"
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr,
                 "Preparing the benchmark databases (once; kept in /tmp/agenda-bench)...\n");
    const ConnectionSettings clients =
        benchDatabase(QStringLiteral("keys-clientes-1m"), {fillClientes(1000000)});
    const ConnectionSettings appointments =
        benchDatabase(QStringLiteral("keys-horarios-100k"), {fillHorarios()});

    inicioSearch(clients);
    dateRangeSearch(appointments);

    bench().print();
    return 0;
}
