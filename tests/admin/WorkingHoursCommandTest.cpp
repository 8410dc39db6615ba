/*
 * Runs the subcommand for doctors' working hours against a real database file and checks both what
 * it prints and what it stores. The fixture makes the database with the command itself and adds
 * the staff by SQL; the tests then set, show, list and reset hours, try bad values, and use a
 * database that has no table for them yet. Stored hours are also read back through WeekSchedule,
 * so the command and the schedule must agree on their meaning.
 */
#include "AdminProcess.h"
#include "common/TestDatabase.h"
#include "data/clinic/DataModule.h"
#include "scheduling/WeekSchedule.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// `agenda-admin expediente` run as a clinic runs it, on a database `create` made, with a
/// doctor (2) and an attendant (1).
class WorkingHoursCommand : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs on a database that
    // was not made. The command must come first, since it creates the tables the inserts need.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const CommandRun made = admin({QStringLiteral("create"), path});
        ASSERT_EQ(made.code, 0) << made;
        Probe p(settings());
        p.exec("insert into FUNCIONARIOS values (1, 'ANA SOUZA', 'ATENDENTE')");
        p.exec("insert into FUNCIONARIOS values (2, 'BRUNO LIMA', 'MEDICO')");
    }
    CommandRun admin(const QStringList& arguments) {
        return runAdmin(adminEnvironment(dir), arguments, {}, 120000);
    }
    CommandRun hours(const QStringList& arguments) {
        return admin(QStringList{QStringLiteral("expediente"), path} + arguments);
    }
    ConnectionSettings settings() const {
        ConnectionSettings s;
        s.DatabaseName = path;
        return s;
    }
    // Whole rows in a fixed order, so two results can be compared directly to show that nothing
    // changed.
    std::vector<std::vector<Value>> stored() {
        return Probe(settings()).rows("select * from AGENDA_EXPEDIENTE order by ID_MEDICO");
    }

    // Must be declared before path, which is built from it.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/agenda-expediente-test-XXXXXX")};
    QString path = dir.filePath(QStringLiteral("agenda.fdb"));
};

TEST_F(WorkingHoursCommand, SetsTheHoursTheWeekReadsAndGoesBackToTheDefault) {
    // The start is given as 9:00 and comes back as 09:00, with the doctor's name found from the
    // number.
    const CommandRun set = hours({"2", "--dias", "seg,qua,sex", "--inicio", "9:00", "--fim",
                                  "12:00", "--intervalo", "10:00-10:30", "--duracao", "20"});
    ASSERT_EQ(set.code, 0) << set;
    EXPECT_TRUE(set.out.contains(QStringLiteral("BRUNO LIMA (nº 2)"))) << set;
    EXPECT_TRUE(set.out.contains(
        QStringLiteral("seg,qua,sex, 09:00–12:00, intervalo 10:00–10:30, horários de 20 min")))
        << set;
    // What is not given stays as it was.
    ASSERT_EQ(hours({"2", "--fim", "12:40"}).code, 0);
    {
        TDataModule1 module(settings());
        const WeekSchedule week =
            WeekSchedule::read(module.IBDatabase1, module.IBTransaction1, 2, QDate(2030, 3, 4));
        EXPECT_TRUE(week.hours().own);
        // Slots of 20 minutes from 09:00 give three before the break at 10:00, then start again at
        // 10:30. The one at 12:10 ends at 12:30; the next would end at 12:50, past the new end of
        // 12:40, and is left out. Start, break and length come from the first command, the end
        // from the second.
        std::vector<QTime> expected;
        for (const char* t :
             {"09:00", "09:20", "09:40", "10:30", "10:50", "11:10", "11:30", "11:50", "12:10"})
            expected.push_back(QTime::fromString(QString::fromLatin1(t), QStringLiteral("HH:mm")));
        EXPECT_EQ(week.rowTimes(), expected);
        // 4 March 2030 is a Monday, so the 6th is a Wednesday, one of the days given, and the 5th
        // a Tuesday, which is not.
        EXPECT_TRUE(week.hours().worksOn(QDate(2030, 3, 6)));
        EXPECT_FALSE(week.hours().worksOn(QDate(2030, 3, 5)));
    }
    // Without options: shown; without a doctor: every doctor listed.
    const CommandRun shown = hours({"2"});
    EXPECT_EQ(shown.code, 0) << shown;
    EXPECT_TRUE(shown.out.contains(QStringLiteral("09:00–12:40"))) << shown;
    const CommandRun listed = hours({});
    EXPECT_EQ(listed.code, 0) << listed;
    EXPECT_TRUE(listed.out.contains(QStringLiteral("nº 2 BRUNO LIMA: seg,qua,sex"))) << listed;
    EXPECT_FALSE(listed.out.contains(QStringLiteral("ANA SOUZA"))) << listed;

    const CommandRun back = hours({"2", "--padrao"});
    EXPECT_EQ(back.code, 0) << back;
    EXPECT_TRUE(back.out.contains(QStringLiteral("(padrão)"))) << back;
    // Going back to the default removes the doctor's row instead of storing the default hours in
    // it.
    EXPECT_TRUE(stored().empty());

    // The options are in the command's help.
    const CommandRun help = admin({QStringLiteral("expediente"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    for (const char* option :
         {"--dias", "--inicio", "--fim", "--intervalo", "--duracao", "--padrao", "--sem-intervalo"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

TEST_F(WorkingHoursCommand, BadHoursAndAnUnknownDoctorSaySoAndChangeNothing) {
    // Real hours are stored first, 08:00 to 17:00, because some cases are wrong only when set
    // against them: an end of 07:30, or a break that begins at 07:00.
    ASSERT_EQ(hours({"2", "--inicio", "08:00", "--fim", "17:00"}).code, 0);
    const auto before = stored();
    ASSERT_EQ(before.size(), 1u);
    // Code 2 marks values or options that cannot be right, code 1 a well-formed request for a
    // number nobody has. Options that contradict each other, or come without a doctor, count as
    // the former.
    const struct {
        QStringList arguments;
        int code;
        const char* says;
    } cases[] = {
        {{"2", "--inicio", "18:00", "--fim", "08:00"},
         2,
         "o fim do expediente (08:00) precisa ser depois do início (18:00)"},
        // Against the start already stored.
        {{"2", "--fim", "07:30"}, 2, "o fim do expediente (07:30) precisa ser depois do início"},
        {{"2", "--duracao", "0"}, 2, "a duração de um horário precisa ser de 1 a 240 minutos"},
        {{"99", "--duracao", "20"}, 1, "não há funcionário com o número 99"},
        {{"2", "--inicio", "25:00"}, 2, "hora inválida em --inicio: 25:00"},
        {{"2", "--duracao", "meia hora"}, 2, "duração inválida"},
        {{"2", "--dias", "segunda a domingo e feriados"}, 2, "dias inválidos"},
        {{"2", "--intervalo", "13:00-12:00"}, 2, "o fim do intervalo (12:00)"},
        {{"2", "--intervalo", "07:00-08:30"}, 2, "precisa ficar dentro do expediente"},
        {{"2", "--padrao", "--duracao", "20"}, 2, "--padrao não se junta"},
        {{"--duracao", "20"}, 2, "diga de que médico"},
        {{"dois"}, 2, "número de médico inválido"},
        {{"2", "--turno", "manhã"}, 2, "opção desconhecida"},
    };
    for (const auto& c : cases) {
        const CommandRun r = hours(c.arguments);
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r;
        // Only the errors of the command line are followed by the usage; for an unknown doctor it
        // is not required.
        if (c.code == 2)
            EXPECT_TRUE(r.err.contains(QStringLiteral("uso: agenda-admin expediente"))) << r;
        // Compared after each case, so the trace names the arguments that changed something.
        EXPECT_EQ(stored(), before);
    }
}

// Without the table, listing still works and a change is refused with advice to upgrade. After the
// upgrade the same change goes through.
TEST_F(WorkingHoursCommand, AnOlderDatabaseGetsTheTableFromUpgrade) {
    // A database made before the table: the schema script alone.
    TestDatabase older;
    const QStringList at{QStringLiteral("expediente"), older.path()};
    const CommandRun listed = admin(at);
    EXPECT_EQ(listed.code, 0) << listed;
    const CommandRun refused = admin(at + QStringList{"2", "--duracao", "20"});
    EXPECT_EQ(refused.code, 1) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("rode antes agenda-admin upgrade"))) << refused;
    const CommandRun upgraded = admin({QStringLiteral("upgrade"), older.path()});
    EXPECT_EQ(upgraded.code, 0) << upgraded;
    EXPECT_TRUE(upgraded.out.contains(QStringLiteral("tabela AGENDA_EXPEDIENTE"))) << upgraded;
    {
        // The command refuses a number that no employee has, so the doctor must exist before the
        // hours are set.
        Probe p(older.settings());
        p.exec("insert into FUNCIONARIOS values (2, 'BRUNO LIMA', 'MEDICO')");
    }
    const CommandRun set = admin(at + QStringList{"2", "--duracao", "20"});
    EXPECT_EQ(set.code, 0) << set;
    EXPECT_EQ(Probe(older.settings()).count(QStringLiteral("AGENDA_EXPEDIENTE")), 1);
    // Run with hours already stored, the upgrade finds the table in place and reports nothing to
    // do.
    const CommandRun again = admin({QStringLiteral("upgrade"), older.path()});
    EXPECT_EQ(again.code, 0) << again;
    EXPECT_TRUE(again.out.contains(QStringLiteral("já está em dia"))) << again;
}

} // namespace
