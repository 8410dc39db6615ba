// A doctor's week over 1,000,000 appointments (200 doctors with 10 appointments a day each, over
// 500 days): the week window's showing (its Atualizar: the week's one select, its grid) against
// the day window's showing of one day (all doctors' 2,000 appointments), both windows shown, in
// turns; the same for the reads alone; the next free time over 90 full days of a doctor; and the
// round trips of each through a private Firebird server and a relay that counts them. Prints a
// table and one "ratio: NAME VALUE" line per ratio.
#include "BenchDatabase.h"
#include "SlowLink.h"
#include "common/PrivateServer.h"

#include "data/clinic/DataModule.h"
#include "data/sql/FbStatement.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/BitBtn.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/WeekSchedule.h"
#include "scheduling/WorkingHours.h"
#include "scheduling/agenda_diaU.h"
#include "scheduling/agenda_semanaU.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <memory>

namespace {

constexpr int runs = 15;
// fillFullDoctor writes this same date as a literal, so the two must change together, or the full
// doctor's booked days would no longer begin where the search does. It falls 56 days after the
// first day of fillHorarios1M, well inside its 500 days.
const QDate monday(2026, 3, 2);
const QDate wednesday = monday.addDays(2);
// Must be an id from 1 to 200, the doctors fillHorarios1M books. countRoundTrips also reads the
// doctor after this one.
constexpr int doctorOfTheWeek = 7;
/// Every slot of the default hours booked for 100 days from `monday`.
constexpr int fullDoctor = 211;

// The ids tie the fills together. Counter values 0 to 199 give doctors 1 to 200, the range of 1 +
// mod(:j, 200) in fillHorarios1M, and 200 to 209 give attendants 201 to 210, the range of 201 +
// mod(:i, 10). Employee 211 stands outside both ranges, so only fillFullDoctor books it.
const QString fillFuncionarios = QStringLiteral(
    "execute block as declare i integer = 0; begin while (i < 210) do begin "
    "insert into FUNCIONARIOS values (:i + 1, iif(:i < 200, 'MEDICO NUMERO ', 'ATENDENTE ') || "
    ":i, iif(:i < 200, 'MEDICO', 'ATENDENTE')); i = i + 1; end "
    "insert into FUNCIONARIOS values (211, 'MEDICO LOTADO', 'MEDICO'); end");

// 2,000 a day for 500 days: each of the 200 doctors at 08:00, 08:30 ... 12:30.
const QString fillHorarios1M = QStringLiteral(
    "execute block as declare i integer = 0; declare j integer; begin "
    "while (i < 1000000) do begin j = mod(:i, 2000); "
    "insert into HORARIOS values (:i + 1, dateadd(:i / 2000 day to date '2026-01-05'), "
    "time '08:00' + (:j / 200) * 1800, 201 + mod(:i, 10), 1 + mod(:i * 7919, 100000), "
    "1 + mod(:j, 200), null); i = i + 1; end end");

// Twenty half-hour slots a day, 08:00 to 17:30, with ids that start right after the million of
// fillHorarios1M. For example, i = 45 gives day 45 / 20 = 2, which is 2026-03-04, and slot mod(45,
// 20) = 5, which is 10:30.
const QString fillFullDoctor = QStringLiteral(
    "execute block as declare i integer = 0; begin while (i < 2000) do begin "
    "insert into HORARIOS values (1000001 + :i, dateadd(:i / 20 day to date '2026-03-02'), "
    "time '08:00' + mod(:i, 20) * 1800, 201, 1 + :i, 211, null); i = i + 1; end end");

/// The record set of the employees window, open, as both windows list it.
std::unique_ptr<IBDataSet> employeesOf(TDataModule1& dm) {
    // The data set works over the database and transaction of `dm`, so `dm` has to outlive it. In
    // main `dm` is declared first and is therefore destroyed last.
    auto ds = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &dm.IBDatabase1,
                                          &dm.IBTransaction1);
    RecordSets::setupFuncionarios(*ds);
    ds->Open();
    // All rows are read here, before any timing begins.
    ds->fetchAll();
    return ds;
}

/// Round trips through a private server: each read the first time (its prepare) and again.
void countRoundTrips(const ConnectionSettings& made) {
    // Declared before the relay and the data module, so it is destroyed after them: the client
    // disconnects first, then the relay goes, then the server.
    PrivateServer server;
    // The server works on a copy in its own folder, which leaves the kept benchmark database
    // without the grants made below.
    const QString file = QDir(server.folder()).filePath(QStringLiteral("week.fdb"));
    if (!QFile::copy(made.DatabaseName, file))
        throw std::runtime_error("cannot copy the benchmark database");
    // The server process may run under another account than this one, so others get read and write
    // access too.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther);
    {
        // The grants are made over the plain file path, with no host in the name, before anything
        // connects through the server. A table that one of the measured reads starts to use has to
        // join this list, or the server's user would be refused.
        ConnectionSettings local;
        local.DatabaseName = file;
        for (const char* table :
             {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS", "AGENDA_EXPEDIENTE"})
            ddl(local, QStringLiteral("GRANT ALL ON %1 TO USER %2")
                           .arg(QLatin1String(table), server.user()));
    }
    SlowLink link(server.port());
    ConnectionSettings settings = server.settingsFor(file);
    settings.DatabaseName = QStringLiteral("127.0.0.1/%1:").arg(link.port()) + file;
    TDataModule1 dm(settings);
    IBDatabase& db = dm.IBDatabase1;
    IBTransaction& tr = dm.IBTransaction1;
    // The first count is dropped and the counter then reset, so a figure holds only the trips of
    // its own `body` and not what the step before left behind.
    const auto trips = [&](const QString& name, const std::function<void()>& body) {
        link.settledRoundTrips();
        link.resetRoundTrips();
        body();
        bench().measure(QStringLiteral("round trips: ") + name,
                        static_cast<double>(link.settledRoundTrips()), QString());
    };
    // The order of these calls is part of the measurement: the first read of each kind on this
    // connection pays for the prepare, and the second must follow it on the same connection to
    // show the cost without it.
    trips(QStringLiteral("the week (first, with its prepare)"),
          [&] { WeekSchedule::read(db, tr, doctorOfTheWeek, monday); });
    trips(QStringLiteral("the week (again, another doctor and week)"),
          [&] { WeekSchedule::read(db, tr, doctorOfTheWeek + 1, monday.addDays(7)); });
    trips(QStringLiteral("the day, every doctor (first)"),
          [&] { DaySchedule::read(db, tr, wednesday); });
    trips(QStringLiteral("the day, every doctor (again)"),
          [&] { DaySchedule::read(db, tr, wednesday.addDays(1)); });
    // The full doctor is booked for 100 days from `monday`, more than the 90 searched, so the
    // search has to go through its whole range.
    trips(QStringLiteral("next free time over 90 full days (none)"),
          [&] { WeekSchedule::nextFree(db, tr, {fullDoctor}, monday); });
    // Ids 201 to 210 are attendants and are left out, which makes 200 + 1 = 201 doctors.
    std::vector<int> everyone;
    for (int id = 1; id <= 200; ++id)
        everyone.push_back(id);
    everyone.push_back(fullDoctor);
    // All the ids go in one call, so the figure shows whether the trips grow with the number of
    // doctors.
    trips(QStringLiteral("next free time of any of 201 doctors"),
          [&] { WeekSchedule::nextFree(db, tr, everyone, monday); });
}

} // namespace

int main(int argc, char** argv) {
    // Installed before QApplication is made, so that the notes a platform plugin writes while
    // starting are filtered too. Other messages still reach stderr.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    try {
        std::fprintf(stderr,
                     "Preparing the benchmark database (once; kept in /tmp/agenda-bench)...\n");
        // The 100,000 clients cover the client numbers of the bookings, which run from 1 to 100000
        // in fillHorarios1M and from 1 to 2000 in fillFullDoctor.
        const ConnectionSettings s =
            benchDatabase(QStringLiteral("week-horarios-1m"),
                          {fillClientes(100000), fillFuncionarios, fillHorarios1M, fillFullDoctor});
        {
            // The odd doctors (the week's among them) with hours of their own, a lunch break
            // included; the others, and the full one, the default.
            TDataModule1 made(s);
            // The database is kept between runs, so an existing table means an earlier run has
            // filled in the hours, and the insert is not repeated.
            if (!WorkingHours::hasTable(made.IBDatabase1, made.IBTransaction1)) {
                WorkingHours::createTable(made.IBDatabase1, made.IBTransaction1);
                FbStatement st(made.IBDatabase1, made.IBTransaction1);
                st.prepare(QStringLiteral(
                    "insert into AGENDA_EXPEDIENTE select ID, 62, '08:00', '18:00', '12:00', "
                    "'13:00', 30 from FUNCIONARIOS where ID <= 200 and mod(ID, 2) = 1"));
                st.execute();
                // Without the commit the rows would not be visible to `dm`, which opens its own
                // connection after this block ends.
                made.IBTransaction1.Commit();
            }
        }
        TDataModule1 dm(s);
        IBDatabase& db = dm.IBDatabase1;
        IBTransaction& tr = dm.IBTransaction1;
        const auto employees = employeesOf(dm);

        // Both windows as the window set builds them, shown, on the day and week measured.
        TAGENDA_DIA day(&db, &tr, employees.get());
        day.dtdia->setDate(wednesday);
        day.show();
        TAGENDA_SEMANA week(&db, &tr, employees.get(), nullptr);
        week.show();
        week.dtsemana->setDate(monday);
        // The doctor is looked up by id, since the position in the list depends on how the window
        // orders it.
        week.cbMedico->setCurrentIndex(week.cbMedico->findData(doctorOfTheWeek));
        // Lets the first paints and pending events finish, so that the first timed round doesn't
        // pay for them.
        QCoreApplication::processEvents();

        std::size_t dayRows = 0, weekRows = 0;
        const Rounds windows(runs, {[&] {
                                        // Handling the events inside the timed body makes the
                                        // repaint part of the figure, and not just the read and
                                        // the filling of the grid. The week's body does the same.
                                        day.BitBtn6Click();
                                        QCoreApplication::processEvents();
                                    },
                                    [&] {
                                        week.BitBtn5Click();
                                        QCoreApplication::processEvents();
                                    }});
        // Taken after the rounds, from what the last refresh loaded. The table holds 2,020
        // bookings for that Wednesday: 10 for each of the 200 doctors and 20 for the full one.
        dayRows = day.schedule().rows().size();
        weekRows = week.schedule().bookings().size();
        // The same day, doctor and week as the windows show, so the difference between the two
        // sets of figures is the windows' own work.
        const Rounds reads(runs, {[&] { DaySchedule::read(db, tr, wednesday); },
                                  [&] { WeekSchedule::read(db, tr, doctorOfTheWeek, monday); }});
        std::optional<FreeSlot> none;
        const double fullSearch =
            medianOf(runs, [&] { none = WeekSchedule::nextFree(db, tr, {fullDoctor}, monday); });
        // A slot found would mean the search stopped early and its time isn't that of 90 full
        // days. The run goes on, with this warning beside the figures.
        if (none)
            std::fprintf(stderr, "a free slot was found in the doctor's 90 full days\n");
        day.hide();
        week.hide();

        bench().measure(QStringLiteral("appointments of the day (of 1,000,000)"),
                        static_cast<double>(dayRows), QStringLiteral("rows"));
        bench().measure(QStringLiteral("appointments of the doctor's week"),
                        static_cast<double>(weekRows), QStringLiteral("rows"));
        bench().measure(QStringLiteral("day window's Atualizar, every doctor"), windows.median(0),
                        QStringLiteral("ms"));
        bench().measure(QStringLiteral("week window's Atualizar, one doctor"), windows.median(1),
                        QStringLiteral("ms"));
        bench().measure(QStringLiteral("day's read"), reads.median(0), QStringLiteral("ms"));
        bench().measure(QStringLiteral("week's read"), reads.median(1), QStringLiteral("ms"));
        bench().measure(QStringLiteral("next free time, 90 full days"), fullSearch,
                        QStringLiteral("ms"));
        // Adds its own figures to the table, so it has to run before print().
        countRoundTrips(s);
        // The indexes follow the order of the bodies given to Rounds: 0 is the day, 1 the week. A
        // value below 1 means the week is the faster: 10 ms against 40 ms gives 0.25.
        bench().ratio(QStringLiteral("week_window_over_day_window"), windows.ratio(1, 0));
        bench().ratio(QStringLiteral("week_read_over_day_read"), reads.ratio(1, 0));
        // The search was timed apart from the windows and shares no rounds with them, so this
        // ratio is one median divided by the other.
        bench().ratio(QStringLiteral("next_free_90_full_days_over_day_window"),
                      fullSearch / windows.median(0));
        bench().print();
        return 0;
    } catch (const std::exception& e) {
        // Printing comes last, so a failure at any earlier step leaves no table at all, only this
        // message and exit code 1.
        std::fprintf(stderr, "week_bench: %s\n", e.what());
        return 1;
    }
}
