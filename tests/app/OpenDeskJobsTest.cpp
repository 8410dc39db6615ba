#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_exames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct Finished {
    int code = -1;
    QString out;
    QString err;
};

std::ostream& operator<<(std::ostream& os, const Finished& r) {
    return os << "exit " << r.code << "\nout: " << r.out.toStdString()
              << "\nerr: " << r.err.toStdString();
}

/// Runs a program to its end in `env` (stopped after a minute).
Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

/// Whether some process has the file open through the embedded engine, which locks it.
bool heldByAnEngine(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

/// The environment of a desk whose settings name the embedded file, in a folder of `dir`.
QProcessEnvironment deskEnvironment(const QTemporaryDir& dir, const TestDatabase& db) {
    QDir().mkpath(dir.filePath(QStringLiteral("config/agenda")));
    QFile ini(dir.filePath(QStringLiteral("config/agenda/agenda.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the settings");
    ini.write("[General]\nDatabaseName=" + QFile::encodeName(db.path()) + "\nuser_name=SYSDBA\n");
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

/// Starts the real program and waits until it has the database open.
void startDesk(QProcess& desk, const QProcessEnvironment& env, const TestDatabase& db) {
    desk.setProcessEnvironment(env);
    desk.start(QStringLiteral(AGENDA_BINARY), {});
    ASSERT_TRUE(desk.waitForStarted(10000));
    for (int i = 0; i < 100 && !heldByAnEngine(db.path()); ++i)
        QTest::qWait(100);
    QTest::qWait(500);
    ASSERT_EQ(desk.state(), QProcess::Running) << desk.readAllStandardError().toStdString();
    ASSERT_TRUE(heldByAnEngine(db.path())) << "the program did not open the database";
}

/// Ends the program as the desktop does; it ends with exit code 0.
void endDesk(QProcess& desk) {
    ASSERT_EQ(desk.state(), QProcess::Running) << desk.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(desk.processId()), SIGTERM);
    ASSERT_TRUE(desk.waitForFinished(20000));
    EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
}

/// A full validation reports nothing.
void expectSound(const TestDatabase& db, const QProcessEnvironment& env) {
    const Finished v = run(QStringLiteral("gfix"),
                           {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                            QStringLiteral("SYSDBA"), db.path()},
                           env);
    EXPECT_EQ(v.code, 0) << v;
    EXPECT_TRUE((v.out + v.err).trimmed().isEmpty()) << v;
}

QString client(int id, const char* name) {
    return QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, "
                          "BAIRRO, CIDADE, CEP, TELEFONE) values (%1, '%2', 'UNIMED', 'RUA A', "
                          "'1', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')")
        .arg(id)
        .arg(QLatin1String(name));
}

// The daily jobs run while the desk program is open on its embedded database, as a clinic runs
// them at the end of the day: the backup and the day's schedule work beside it, the check (which
// needs the file to itself) refuses and says what to do, and the database stays sound for the
// program and for later work.
TEST(JobsWhileTheDeskIsOpen, BackupAndScheduleWorkCheckRefusesAndNothingIsHarmed) {
    TestDatabase db;
    {
        Probe probe(db.settings());
        for (const char* e : {"1, 'ANA SOUZA', 'ATENDENTE'", "2, 'BRUNO LIMA', 'MEDICO'"})
            probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1)").arg(e));
        for (int i = 1; i <= 30; ++i)
            probe.exec(client(1000 + i, qPrintable(QStringLiteral("CLIENTE %1").arg(1000 + i))));
        for (int i = 1; i <= 5; ++i)
            probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, "
                                      "ID_CLIENTE, ID_MEDICO) values (%1, '2010-03-05', '%2:00', "
                                      "1, %3, 2)")
                           .arg(i)
                           .arg(8 + i)
                           .arg(1000 + i));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = deskEnvironment(dir, db);
    QProcess desk;
    startDesk(desk, env, db);
    if (HasFatalFailure())
        return;

    const QString backup = dir.filePath(QStringLiteral("agenda.fbk"));
    const Finished b =
        run(QStringLiteral(AGENDA_ADMIN_BINARY),
            {QStringLiteral("backup"), db.path(), backup, QStringLiteral("--verify")}, env);
    EXPECT_EQ(b.code, 0) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("Cópia verificada"))) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("CLIENTE 30"))) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("HORARIOS 5"))) << b;
    EXPECT_TRUE(QFileInfo::exists(backup)) << b;

    const QString csv = dir.filePath(QStringLiteral("dia.csv"));
    const Finished s = run(QStringLiteral(AGENDA_ADMIN_BINARY),
                           {QStringLiteral("schedule"), db.path(), QStringLiteral("--date"),
                            QStringLiteral("2010-03-05"), QStringLiteral("--csv"), csv},
                           env);
    EXPECT_EQ(s.code, 0) << s;
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly)) << s;
    const QString day = QString::fromUtf8(csvFile.readAll());
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(day.contains(QStringLiteral("CLIENTE %1").arg(1000 + i))) << day.toStdString();

    const Finished c =
        run(QStringLiteral(AGENDA_ADMIN_BINARY), {QStringLiteral("check"), db.path()}, env);
    EXPECT_EQ(c.code, 1) << c;
    EXPECT_TRUE(c.err.contains(QStringLiteral("a verificação precisa do banco só para ela, nada "
                                              "foi feito: o banco está aberto em outro programa; "
                                              "feche o Agenda e tente de novo")))
        << c;

    // Work goes on beside the open program, then the program ends as the desktop ends it.
    Probe(db.settings()).exec(client(2000, "DEPOIS DA COPIA"));
    endDesk(desk);
    expectSound(db, env);
    const Finished later =
        run(QStringLiteral(AGENDA_ADMIN_BINARY), {QStringLiteral("check"), db.path()}, env);
    EXPECT_EQ(later.code, 0) << later;
    EXPECT_EQ(Probe(db.settings()).count(QStringLiteral("CLIENTE")), 31);
}

// Two engines that share a file keep their page caches apart only through one lock table: a
// job whose lock folder is another (started outside the desk's session) does not open the
// file while the program has it open, and says what to do; the file stays sound.
TEST(JobsWhileTheDeskIsOpen, AJobWithAnotherLockFolderIsRefused) {
    TestDatabase db;
    QTemporaryDir dir, deskLocks, jobLocks;
    ASSERT_TRUE(dir.isValid() && deskLocks.isValid() && jobLocks.isValid());
    QProcessEnvironment env = deskEnvironment(dir, db);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), deskLocks.path());
    QProcess desk;
    startDesk(desk, env, db);
    if (HasFatalFailure())
        return;
    QProcessEnvironment job = env;
    job.insert(QStringLiteral("FIREBIRD_LOCK"), jobLocks.path());
    const QString backup = dir.filePath(QStringLiteral("agenda.fbk"));
    const Finished b = run(QStringLiteral(AGENDA_ADMIN_BINARY),
                           {QStringLiteral("backup"), db.path(), backup}, job);
    EXPECT_EQ(b.code, 1) << b;
    EXPECT_TRUE(b.err.contains(QStringLiteral("está aberto em outro programa que usa outra pasta "
                                              "de travas do Firebird (FIREBIRD_LOCK)")))
        << b;
    EXPECT_FALSE(QFileInfo::exists(backup)) << b;
    // With the desk's lock folder the same job works.
    const Finished same = run(QStringLiteral(AGENDA_ADMIN_BINARY),
                              {QStringLiteral("backup"), db.path(), backup}, env);
    EXPECT_EQ(same.code, 0) << same;
    endDesk(desk);
    expectSound(db, env);
}

/// The exams window as the program shows it, over a database the jobs run on meanwhile.
class JobsBesideTheWindow : public RegisterWindowTest<TCAD_EXAMES> {};

// The program's own GRAVAR still works after the jobs ran beside it: the window, open in this
// process, stores a new exam once the backup, the schedule and the refused check are done.
TEST_F(JobsBesideTheWindow, GravarAfterTheJobsStoresTheExam) {
    {
        Probe probe(db->settings());
        probe.exec(QStringLiteral("insert into EXAMES values (1, 'HEMOGRAMA', 25.5)"));
        probe.exec(QStringLiteral("alter sequence GEN_EXAMES_ID restart with 100"));
    }
    build();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = deskEnvironment(dir, *db);
    const QString backup = dir.filePath(QStringLiteral("agenda.fbk"));
    const QString csv = dir.filePath(QStringLiteral("dia.csv"));
    session([&] {
        const Finished b =
            run(QStringLiteral(AGENDA_ADMIN_BINARY),
                {QStringLiteral("backup"), db->path(), backup, QStringLiteral("--verify")}, env);
        EXPECT_EQ(b.code, 0) << b;
        EXPECT_TRUE(b.out.contains(QStringLiteral("EXAMES 1"))) << b;
        const Finished s = run(QStringLiteral(AGENDA_ADMIN_BINARY),
                               {QStringLiteral("schedule"), db->path(), QStringLiteral("--date"),
                                QStringLiteral("2010-03-05"), QStringLiteral("--csv"), csv},
                               env);
        EXPECT_EQ(s.code, 0) << s;
        const Finished c =
            run(QStringLiteral(AGENDA_ADMIN_BINARY), {QStringLiteral("check"), db->path()}, env);
        EXPECT_EQ(c.code, 1) << c;
        activate();
        typeInto(w->DBEdit2, QStringLiteral("GLICOSE"));
        typeInto(w->DBEdit3, QStringLiteral("13,75"));
        click(w->BitBtn1);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    w.reset();
    module.reset();
    {
        Probe probe(db->settings());
        EXPECT_EQ(probe.count(QStringLiteral("EXAMES")), 2);
        EXPECT_EQ(
            probe.rows(QStringLiteral("select ID from EXAMES where NOME_EXAME = 'GLICOSE'")).size(),
            1U);
    }
    expectSound(*db, env);
}

} // namespace
