// The day's schedule over 100,000 appointments: its one select against the appointment window's
// date-range search on the same day (the record set opened on the day's clause, every row of
// the day fetched and its names looked up, as the search page's grid shows them), and against
// itself with the index on DATA made inactive. Prints a table and one "ratio: NAME VALUE" line
// per ratio.
#include "BenchDatabase.h"

#include "data/clinic/DataModule.h"
#include "data/sql/FbStatement.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/agendamentoU.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <memory>

namespace {

constexpr int runs = 15;
const QDate day(2026, 3, 5);

const QString fillFuncionarios = QStringLiteral(
    "execute block as declare i integer = 0; begin while (i < 1000) do begin "
    "insert into FUNCIONARIOS values (:i + 1, 'FUNCIONARIO NUMERO ' || :i, 'MEDICO'); "
    "i = i + 1; end end");

int dayValue(TDataModule1& dm, const char* select) {
    FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
    st.prepare(QString::fromLatin1(select));
    st.setParam(0, day);
    st.execute();
    st.fetch();
    const Value v = st.column(0);
    st.closeCursor();
    return std::get<std::int32_t>(v);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Preparing the benchmark database (once; kept in /tmp/agenda-bench)...\n");
    const ConnectionSettings s =
        benchDatabase(QStringLiteral("day-horarios-100k"),
                      {fillClientes(100000), fillFuncionarios, fillHorarios()});
    TDataModule1 dm(s);
    const int ofTheDay = dayValue(dm, "select count(*) from HORARIOS where DATA = ?");
    const int doctor = dayValue(dm, "select min(ID_MEDICO) from HORARIOS where DATA = ?");

    // The appointment window's name sources, open for the program's life as the register
    // windows keep them.
    auto source = [&](void (*setup)(IBDataSet&)) {
        auto ds = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &dm.IBDatabase1,
                                              &dm.IBTransaction1);
        setup(*ds);
        ds->Open();
        return ds;
    };
    const auto employees = source(RecordSets::setupFuncionarios);
    const auto clients = source(RecordSets::setupClientes);
    const auto exams = source(RecordSets::setupExames);

    int searched = 0;
    const auto dateRangeSearch = [&] {
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupHorarios(ds, employees.get(), clients.get(), exams.get());
        ds.setSelectLine(Thorario::ClauseLine, Thorario::dateRangeClause(day, day));
        ds.Open();
        ds.fetchAll();
        // The names the grid shows for each row: ATENDENTE, MEDICO, CLIENTE.
        const int lookups[] = {ds.FieldByName(QStringLiteral("ATENDENTE"))->index(),
                               ds.FieldByName(QStringLiteral("MEDICO"))->index(),
                               ds.FieldByName(QStringLiteral("CLIENTE"))->index()};
        for (int r = 0; r < ds.rowCount(); ++r)
            for (int f : lookups)
                (void)ds.rowValue(r, f);
        searched = ds.rowCount();
    };
    int listed = 0;
    const auto daySchedule = [&] {
        listed = static_cast<int>(
            DaySchedule::read(dm.IBDatabase1, dm.IBTransaction1, day).rows().size());
    };
    int ofDoctor = 0;
    const auto doctorSchedule = [&] {
        ofDoctor = static_cast<int>(
            DaySchedule::read(dm.IBDatabase1, dm.IBTransaction1, day, doctor).rows().size());
    };
    // Once before timing: the name sources read as far as the day's names need.
    dateRangeSearch();
    const Rounds rounds(runs, {daySchedule, dateRangeSearch, doctorSchedule});

    ddl(s, QStringLiteral("alter index IX_HORARIOS_DATA inactive"));
    double scanned = 0;
    int listedScanning = 0;
    try {
        TDataModule1 other(s);
        scanned = medianOf(runs, [&] {
            listedScanning = static_cast<int>(
                DaySchedule::read(other.IBDatabase1, other.IBTransaction1, day).rows().size());
        });
    } catch (...) {
        ddl(s, QStringLiteral("alter index IX_HORARIOS_DATA active"));
        throw;
    }
    ddl(s, QStringLiteral("alter index IX_HORARIOS_DATA active"));

    if (listed != ofTheDay || searched != ofTheDay || listedScanning != ofTheDay)
        std::fprintf(stderr, "rows of the day: %d; day's schedule %d, date-range search %d\n",
                     ofTheDay, listed, searched);
    bench().measure(QStringLiteral("appointments of the day (of 100,000)"), ofTheDay,
                    QStringLiteral("rows"));
    bench().measure(QStringLiteral("rows the day's schedule fetched"), listed,
                    QStringLiteral("rows"));
    bench().measure(QStringLiteral("day's schedule, all doctors"), rounds.median(0),
                    QStringLiteral("ms"));
    bench().measure(QStringLiteral("appointment window's date-range search, same day"),
                    rounds.median(1), QStringLiteral("ms"));
    bench().measure(QStringLiteral("day's schedule, one doctor (%1 rows)").arg(ofDoctor),
                    rounds.median(2), QStringLiteral("ms"));
    bench().measure(QStringLiteral("day's schedule, DATA index inactive"), scanned,
                    QStringLiteral("ms"));
    bench().ratio(QStringLiteral("day_schedule_over_date_range_search"), rounds.ratio(0, 1));
    bench().ratio(QStringLiteral("day_schedule_one_doctor_over_all_doctors"), rounds.ratio(2, 0));
    bench().ratio(QStringLiteral("day_schedule_without_data_index_over_with"),
                  scanned / rounds.median(0));
    bench().print();
    return 0;
}
