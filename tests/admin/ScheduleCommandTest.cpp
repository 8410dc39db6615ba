/*
 * Runs the schedule subcommand of the admin program as a separate process against a small database
 * and checks what it leaves behind: exit code, printed text, CSV lines and PDF pages. The fixture
 * fills the database first, each test then builds an argument list and passes it to the helper
 * that starts the command, and the outputs are read back from a temporary folder. That folder also
 * serves as the command's configuration folder, so a settings file written there before the run is
 * the one it finds. Expected CSV rows are shared constants that match the fixture's rows, so a
 * change to one needs a change to the other.
 */
#include "AdminProcess.h"
#include "common/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

/// `agenda-admin schedule` run as a daily job runs it: no display, a configuration folder of
/// its own, a database with one day of two doctors.
class ScheduleCommand : public ::testing::Test {
protected:
    // The probe is local, so its connection ends with this function, before a test starts the
    // command on the same database.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Probe probe(db.settings());
        for (const char* e : {"1, 'ANA SOUZA', 'ATENDENTE'", "2, 'BRUNO LIMA', 'MEDICO'",
                              "3, 'BEATRIZ COSTA', 'MEDICO'"})
            probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1)").arg(e));
        probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, TELEFONE, "
                                  "RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP) values (111, 'JOAO "
                                  "PEREIRA', 'UNIMED', '(81)3333-4444', 'RUA A', '1', 'CENTRO', "
                                  "'RECIFE', '50000-000')"));
        // Appointment 2 has no client, which gives the row with empty client cells. Appointment 3
        // falls on the next day and must stay out of the results for 2010-03-05.
        for (const char* h :
             {"1, '2010-03-05', '10:30', 1, 111, 2", "2, '2010-03-05', '11:00', 1, null, 3",
              "3, '2010-03-06', '09:00', 1, 111, 2"})
            probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, "
                                      "ID_CLIENTE, ID_MEDICO) values (%1)")
                           .arg(h));
    }

    // LC_ALL goes because it would override LANG, and the messages are compared in Portuguese. The
    // display variables and the Qt platform choice go so that nothing inherited from the caller's
    // desktop helps the command to draw its PDF.
    CommandRun admin(const QStringList& arguments) {
        QProcessEnvironment env = adminEnvironment(dir);
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return runAdmin(env, QStringList{QStringLiteral("schedule")} + arguments, {}, 60000);
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Skips the first three bytes, the length of a UTF-8 byte order mark, without comparing them.
    // Only the CR LF pair ends a line, so a lone carriage return inside a cell stays in its line.
    // The empty piece after the last line end is dropped, and a file that cannot be opened gives
    // an empty list.
    static QStringList csvLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        return lines;
    }
    // The final "-" sends the text to standard output, where pdftotext ends each page with a form
    // feed. If the tool cannot be started the text is empty, and the caller's page count then
    // fails.
    static QString pdfText(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TestDatabase db;
    QTemporaryDir dir;
};

const char* const Header = "Data;Médico;Hora;Cliente;CPF;Telefone;Convênio;Atendente";
// Four empty cells, client to health plan, because the appointment has no client. This row comes
// before the 10:30 one: the rows of a day are grouped by doctor in name order, not by hour or
// code.
const char* const Beatriz = "05/03/2010;BEATRIZ COSTA;11:00;;;;;ANA SOUZA";
const char* const Bruno =
    "05/03/2010;BRUNO LIMA;10:30;JOAO PEREIRA;111;(81)3333-4444;UNIMED;ANA SOUZA";

TEST_F(ScheduleCommand, WritesTheDaysPdfAndCsvWithoutADisplay) {
    struct Case {
        const char* what;
        QStringList options;
        QStringList csv;
        QStringList pageDoctors;
        const char* says; ///< the count it prints, in the singular or the plural
    };
    const Case cases[] = {
        {"all doctors",
         {"--date", "2010-03-05"},
         {Header, Beatriz, Bruno},
         {"BEATRIZ COSTA", "BRUNO LIMA"},
         "2 agendamentos em 05/03/2010\n"},
        {"one doctor",
         {"--date=2010-03-05", "--doctor", "2"},
         {Header, Bruno},
         {"BRUNO LIMA"},
         "1 agendamento em 05/03/2010 de BRUNO LIMA\n"},
        {"a doctor's free day",
         {"--date", "2010-03-04", "--doctor=3"},
         {Header},
         {"BEATRIZ COSTA"},
         "0 agendamentos em 04/03/2010 de BEATRIZ COSTA\n"},
        {"a day without appointments",
         {"--date", "2010-03-04"},
         {Header},
         {"Todos os médicos"},
         "0 agendamentos em 04/03/2010\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString pdf = file(QString::fromLatin1(c.what) + QStringLiteral(".pdf"));
        const QString csv = file(QString::fromLatin1(c.what) + QStringLiteral(".csv"));
        const CommandRun r =
            admin(QStringList{db.path()} + c.options +
                  QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--csv"), csv});
        ASSERT_EQ(r.code, 0) << r;
        // The line end is part of the expected text, so a count for all doctors cannot pass when a
        // doctor's name follows the date.
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.says))) << r;
        EXPECT_EQ(csvLines(csv), c.csv);
        const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(pages.size(), c.pageDoctors.size()) << pdfText(pdf).toStdString();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Médico: ") + c.pageDoctors[i]))
                << pages[i].toStdString();
            EXPECT_TRUE(
                pages[i].contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages.size())));
            // One CSV line means the header alone, so the notice must appear exactly when there
            // are no rows.
            EXPECT_EQ(pages[i].contains(QStringLiteral("Nenhum agendamento")), c.csv.size() == 1);
        }
    }
}

TEST_F(ScheduleCommand, WithoutLocalReadsTheDesksDatabase) {
    QDir().mkpath(file(QStringLiteral("config/agenda")));
    QFile ini(file(QStringLiteral("config/agenda/agenda.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        QStringLiteral("[General]\nDatabaseName=%1\nuser_name=SYSDBA\n").arg(db.path()).toUtf8());
    // Closing flushes the buffered text to disk before the command reads it.
    ini.close();
    const QString csv = file(QStringLiteral("desk.csv"));
    const CommandRun r = admin(
        {QStringLiteral("--date"), QStringLiteral("2010-03-05"), QStringLiteral("--csv"), csv});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(csvLines(csv), QStringList({Header, Beatriz, Bruno}));
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 agendamentos em 05/03/2010"))) << r;
}

TEST_F(ScheduleCommand, BadArgumentsAndUnwritableFilesGiveAClearErrorAndWriteNothing) {
    const QString out = file(QStringLiteral("out.csv"));
    const QString outPdf = file(QStringLiteral("out.pdf"));
    // A link planted under the CSV's name: the PDF asked for with it is not written either.
    const QString planted = file(QStringLiteral("hoje.csv"));
    // The link leads to the test database itself, so writing through it would damage the rows
    // counted at the end.
    ASSERT_TRUE(QFile::link(db.path(), planted));
    struct Case {
        QStringList arguments;
        int code;
        const char* message;
    };
    const QString local = db.path();
    // Code 2 goes with arguments refused as given, such as 2010-02-30, which is well formed but no
    // real day. Code 1 goes with a request that reads correctly but cannot be met: an unknown
    // doctor, a missing database or settings file, or an output that cannot be written.
    const Case cases[] = {
        {{local, "--csv", out}, 2, "falta a data"},
        {{local, "--date", "05/03/2010", "--csv", out}, 2, "data inválida: 05/03/2010"},
        {{local, "--date", "2010-02-30", "--csv", out}, 2, "data inválida: 2010-02-30"},
        {{local, "--date", "2010-03-05"}, 2, "--pdf ARQUIVO ou --csv ARQUIVO"},
        {{local, "--date", "2010-03-05", "--doctor", "dois", "--csv", out},
         2,
         "código de médico inválido: dois"},
        {{local, "--date", "2010-03-05", "--doctor", "99", "--csv", out},
         1,
         "não há funcionário com o código 99"},
        {{local, "--date", "2010-03-05", "--csv", out, "--page", "1"}, 2, "opção desconhecida"},
        {{file(QStringLiteral("none.fdb")), "--date", "2010-03-05", "--csv", out}, 1, "não existe"},
        {{"--date", "2010-03-05", "--csv", out}, 1, "agenda.ini"},
        {{local, "--date", "2010-03-05", "--pdf", "/proc/agenda.pdf"},
         1,
         "Não foi possível gravar o arquivo \"/proc/agenda.pdf\""},
        {{local, "--date", "2010-03-05", "--pdf", outPdf, "--csv", planted},
         1,
         "hoje.csv é um link simbólico"},
    };
    for (const Case& c : cases) {
        const CommandRun r = admin(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.arguments.join(u' ').toStdString() << "\n" << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
        // Checked after each case because they share the same output names, so a leftover is tied
        // to the arguments that made it.
        EXPECT_FALSE(QFile::exists(out)) << c.arguments.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(outPdf)) << c.arguments.join(u' ').toStdString();
    }
    EXPECT_EQ(Probe(db.settings()).count(QStringLiteral("HORARIOS")), 3);
}

TEST_F(ScheduleCommand, CsvCellsASpreadsheetWouldRunStayTextAndTheFilesAreOwnerOnly) {
    struct Hostile {
        const char* name;
        const char* cell; ///< as the CSV holds it
    };
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front; the hyphen inside
    // "MARIA - FILHA" is not leading, so that name is unchanged. Quoting is separate: the first
    // cell is quoted, with its inner quotes doubled, because it holds quotes, and the carriage
    // return cell is quoted too, while the tab cell is not.
    const Hostile clients[] = {
        {"=HYPERLINK(\"http://x.example\",\"ver\")",
         "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"ver\"\")\""},
        {"+5511999", "'+5511999"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "\"'\r=1+1\""},
        {"MARIA - FILHA", "MARIA - FILHA"},
    };
    // Held by pointer so that the connection can be closed before the end of the test.
    auto probe = std::make_unique<Probe>(db.settings());
    QStringList expected{QString::fromUtf8(Header)};
    int i = 0;
    for (const Hostile& c : clients) {
        ++i;
        probe->exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, TELEFONE, "
                                   "RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP) values (%1, '%2', "
                                   "'UNIMED', '(81)3333-4444', 'RUA A', '1', 'CENTRO', 'RECIFE', "
                                   "'50000-000')")
                        .arg(200 + i)
                        .arg(QString::fromUtf8(c.name)));
        // The counter is the last digit of the minute, so client 3 gets 08:03 and CPF 203. The
        // times rise in insertion order, which keeps the expected lines in the order of the
        // schedule; this form holds for up to nine clients.
        probe->exec(
            QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, "
                           "ID_MEDICO) values (%1, '2010-03-07', '08:0%2', 1, %3, 2)")
                .arg(100 + i)
                .arg(i)
                .arg(200 + i));
        expected << QStringLiteral("07/03/2010;BRUNO LIMA;08:0%1;%2;%3;(81)3333-4444;UNIMED;ANA "
                                   "SOUZA")
                        .arg(i)
                        .arg(QString::fromUtf8(c.cell))
                        .arg(200 + i);
    }
    probe.reset(); // the command opens the database by itself
    // A schedule written before, readable by everyone, is replaced by an owner-only one.
    const QString csv = file(QStringLiteral("dia.csv"));
    const QString pdf = file(QStringLiteral("dia.pdf"));
    for (const QString& f : {csv, pdf}) {
        QFile old(f);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    const CommandRun r = admin({db.path(), QStringLiteral("--date"), QStringLiteral("2010-03-07"),
                                QStringLiteral("--csv"), csv, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(csvLines(csv), expected);
    // Masks out the owner's bits and requires the four group and other bits to be clear, although
    // both files existed with wider permissions before the run.
    for (const QString& f : {csv, pdf})
        EXPECT_EQ(QFileInfo(f).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::Permissions{})
            << f.toStdString();
}

} // namespace
