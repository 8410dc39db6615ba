/*
 * Runs the agenda-admin program as a separate process and judges it by its exit code, its messages
 * and the files and databases it leaves behind. Each test gets a fresh temporary folder that also
 * holds the command's configuration and data, and calls admin(), or runAdmin() when the
 * environment has to differ. A run has ended before its CommandRun is returned, so the test can
 * then open the same files itself. fill() writes known rows and snapshot() reads them back: two
 * equal snapshots stand for a database left alone or wholly restored. Steps that need the shared
 * test server are left out when it is not available.
 */
#include "AdminProcess.h"
#include "admin/AdminCommands.h"
#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "data/sql/IBDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// The database command run as a clinic runs it, with a configuration and data folder of its
/// own.
class AdminCommand : public ::testing::Test {
protected:
    // QTemporaryDir makes a folder that its owner alone can enter, so it is opened up before a
    // server running as another user has to create or read files in it. A folder that could not be
    // made ends the test here, before any path is built from it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        openToServer(dir);
    }

    // Runs the command with the login variables of the caller taken out, so a test sees just the
    // password it passes. A run still going after 120000 ms, two minutes, is killed and gives the
    // code -1, which matches none of the codes expected here.
    CommandRun admin(const QStringList& arguments, const QByteArray& input = {},
                     const QString& password = {}) {
        QProcessEnvironment env = adminEnvironment(dir);
        // An empty password leaves ISC_PASSWORD unset, rather than set to an empty text, so the
        // command runs as if nobody had given one.
        if (!password.isEmpty())
            env.insert(QStringLiteral("ISC_PASSWORD"), password);
        return runAdmin(env, arguments, input, 120000);
    }

    // Gives the path of a name in the test's folder and creates nothing: tests also use it for
    // files that must not exist.
    QString file(const QString& name) const { return dir.filePath(name); }

    // Sets the path alone, with no server address before it; the other settings keep the defaults
    // of ConnectionSettings.
    static ConnectionSettings embedded(const QString& path) {
        ConnectionSettings s;
        s.DatabaseName = path;
        return s;
    }

    /// Rows in every table, so that a restore can be compared with what was backed up.
    static void fill(const ConnectionSettings& s) {
        // Writes 300 clients and, for the first 20 numbers, one row in each of the other three
        // tables. With i = 7 that gives the exam 'EXAME 7' at 7.5 and an appointment on
        // '2024-05-07'. The number becomes the day of the month there, so the limit of 20 can't be
        // raised past 31. The ids come from the generators, which moves them on by 20 and gives
        // snapshot() a state to compare.
        Probe p(s);
        for (int i = 1; i <= 300; ++i) {
            p.exec(
                QStringLiteral("insert into CLIENTE values (%1, 'CLIENTE NUMERO %1', 'PLANO', "
                               "null, '1980-01-02', 'RUA', '1', 'BAIRRO', 'CIDADE', '01234-567', "
                               "'(11)5555-0000')")
                    .arg(i));
            if (i <= 20) {
                p.exec(QStringLiteral("insert into EXAMES values (gen_id(GEN_EXAMES_ID, 1), 'EXAME "
                                      "%1', %1.5)")
                           .arg(i));
                p.exec(
                    QStringLiteral("insert into FUNCIONARIOS values (gen_id(GEN_FUNCIONARIOS_ID, "
                                   "1), 'FUNCIONARIO %1', 'MEDICO')")
                        .arg(i));
                p.exec(QStringLiteral("insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), "
                                      "'2024-05-%1', '08:30', 1, %2, 2, 3)")
                           .arg(i, 2, 10, QLatin1Char('0'))
                           .arg(i));
            }
        }
    }

    using Snapshot = std::vector<std::vector<std::vector<Value>>>;
    // Reads the four tables, each ordered by its key so that rows compare by position, and then
    // the three generators as a fifth result. gen_id with a step of 0 reads a generator without
    // moving it, so taking a snapshot does not change the next one. Without the generators, a
    // restore that brought back the rows but reset the counters would pass, and later inserts
    // would then repeat ids.
    static Snapshot snapshot(const ConnectionSettings& s) {
        Probe p(s);
        Snapshot all;
        for (const char* sql :
             {"select * from CLIENTE order by ID_CPF", "select * from EXAMES order by ID",
              "select * from FUNCIONARIOS order by ID", "select * from HORARIOS order by ID",
              // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one query in two pieces
              "select gen_id(GEN_EXAMES_ID, 0), gen_id(GEN_FUNCIONARIOS_ID, 0), "
              "gen_id(GEN_HORARIOS_ID, 0) from rdb$database"})
            all.push_back(p.rows(QString::fromUtf8(sql)));
        return all;
    }

    // Qt replaces the XXXXXX with random letters and deletes the folder with its contents when the
    // object goes. GoogleTest builds a new fixture for each test, so no test sees the files of
    // another.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/agenda-admin-test-XXXXXX")};
};

// With no path given, create uses the data folder, which adminEnvironment() has pointed at `data`
// in the test's folder through XDG_DATA_HOME.
TEST_F(AdminCommand, CreatesTheDefaultDatabaseWithTheScheduleTablesAndRefusesToTouchIt) {
    const CommandRun r = admin({QStringLiteral("create")});
    ASSERT_EQ(r.code, 0) << r;
    const QString path = file(QStringLiteral("data/agenda/agenda.fdb"));
    ASSERT_TRUE(QFileInfo::exists(path));
    // Qt reports the rights of the current user in the User bits besides those of the owner. Those
    // two bits are masked out, and what remains must be exactly read and write for the owner: any
    // right for the group or for others fails the comparison.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fill(embedded(path));
    EXPECT_EQ(Probe(embedded(path)).count(QStringLiteral("HORARIOS")), 20);
    // Taken after fill(), so a second create that made the file anew would show up as empty tables
    // and not just as a missing error message.
    const Snapshot before = snapshot(embedded(path));

    const CommandRun again = admin({QStringLiteral("create"), path});
    EXPECT_EQ(again.code, 1) << again;
    EXPECT_TRUE(again.err.contains(QStringLiteral("já existe"))) << again;
    EXPECT_EQ(snapshot(embedded(path)), before);
}

TEST_F(AdminCommand, ANewDatabaseWithEmptyTablesBacksUpVerifiedAndRestores) {
    // The services say nothing of a table without rows when they restore it.
    const QString db = file(QStringLiteral("nova.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    const QString backup = file(QStringLiteral("nova.fbk"));
    // Here --verify has to accept tables about which the restore reports nothing, and not take
    // that silence for a failed trial.
    const CommandRun b = admin({QStringLiteral("backup"), db, backup, QStringLiteral("--verify")});
    ASSERT_EQ(b.code, 0) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("verificada"))) << b;
    const CommandRun r = admin({QStringLiteral("restore"), backup, file(QStringLiteral("r.fdb"))});
    EXPECT_EQ(r.code, 0) << r;
}

TEST_F(AdminCommand, BackupWithRowsRestoresThemAllAndRestoreReplacesOnlyWhenAsked) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    fill(embedded(db));
    const Snapshot original = snapshot(embedded(db));

    const QString backup = file(QStringLiteral("clinica.fbk"));
    const CommandRun b = admin({QStringLiteral("backup"), db, backup, QStringLiteral("--verify")});
    ASSERT_EQ(b.code, 0) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("verificada"))) << b;
    // The trial restore of --verify leaves nothing beside the backup.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.fdb")}, QDir::Files),
              QStringList{QStringLiteral("clinica.fdb")});

    // The first restore goes to a name not in use, which needs no --replace, and must give back
    // rows and generators alike.
    const QString copy = file(QStringLiteral("restaurado.fdb"));
    const CommandRun r = admin({QStringLiteral("restore"), backup, copy});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(snapshot(embedded(copy)), original);

    // Removes clients 101 to 300, so that the database and its backup differ. From here on the
    // snapshot tells a refused restore (still `changed`) from one that was carried out (back to
    // `original`). The other tables got rows just for numbers up to 20.
    Probe(embedded(db)).exec(QStringLiteral("delete from CLIENTE where ID_CPF > 100"));
    const Snapshot changed = snapshot(embedded(db));
    const CommandRun refused = admin({QStringLiteral("restore"), backup, db});
    EXPECT_EQ(refused.code, 1) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--replace"))) << refused;
    EXPECT_EQ(snapshot(embedded(db)), changed);

    // The same arguments as the refused run plus --replace, so the option alone accounts for the
    // different result.
    const CommandRun replaced =
        admin({QStringLiteral("restore"), backup, db, QStringLiteral("--replace")});
    ASSERT_EQ(replaced.code, 0) << replaced;
    EXPECT_EQ(snapshot(embedded(db)), original);
}

TEST_F(AdminCommand, CheckPassesASoundDatabaseAndReportsADamagedOne) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    fill(embedded(db));
    const CommandRun sound = admin({QStringLiteral("check"), db});
    EXPECT_EQ(sound.code, 0) << sound;

    // A data page overwritten in the middle, as a failing disk would leave it.
    const QString damaged = file(QStringLiteral("danificado.fdb"));
    // The damage is done to a copy, after the original has passed the check, so the errors
    // reported later come from the overwritten bytes and not from the way the database was made.
    ASSERT_TRUE(QFile::copy(db, damaged));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray content = f.readAll();
    // Finds a page that surely holds rows by searching the raw file for a client's name. indexOf()
    // gives -1 when the text is not there, and the assertion then stops the test before it seeks
    // to a meaningless place.
    const qsizetype at = content.indexOf("CLIENTE NUMERO 150");
    ASSERT_GT(at, 0);
    // The integer division rounds down to the start of the 8192-byte page that holds the name, and
    // 20 more bytes are skipped. A name found at 1000000 gives 122 * 8192 + 20 = 999444. A
    // database made with another page size would need another number here.
    ASSERT_TRUE(f.seek((at / 8192) * 8192 + 20));
    // Overwrites 40 bytes in place, so the file keeps its length. QFile buffers what is written:
    // the close() has to come before the check, or the other process could still read the old
    // bytes.
    f.write(QByteArray(40, '\xff'));
    f.close();
    const CommandRun bad = admin({QStringLiteral("check"), damaged});
    EXPECT_EQ(bad.code, 1) << bad;
    EXPECT_TRUE(bad.err.contains(QStringLiteral("encontrou erros"))) << bad;
}

TEST_F(AdminCommand, DeskWritesTheSettingsAndAnOwnerOnlyPasswordThatTheProgramReads) {
    PrivateServer server(QStringLiteral("SYSDBA"));
    const QString location =
        server.address() + u':' + server.folder() + QStringLiteral("/clinica.fdb");
    ASSERT_EQ(admin({QStringLiteral("create"), location}, {}, server.password()).code, 0);
    // Two passwords are in play: the server's own reaches the command through ISC_PASSWORD, for
    // the right to add a user, and the new user's is the line on standard input.
    ASSERT_EQ(
        admin({QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("RECEPCAO")},
              "s3nh@ secreta\n", server.password())
            .code,
        0);
    // No ISC_PASSWORD this time, so the password to save is the line on standard input. It has a
    // space and a sign in it, and the load further down expects both kept and the line end
    // dropped.
    const CommandRun r = admin(
        {QStringLiteral("desk"), location, QStringLiteral("--user"), QStringLiteral("RECEPCAO")},
        "s3nh@ secreta\n");
    ASSERT_EQ(r.code, 0) << r;
    const QString ini = file(QStringLiteral("config/agenda/agenda.ini"));
    const QString password = file(QStringLiteral("config/agenda/password"));
    // The same mask as for the database file: nothing may be left for the group or for others to
    // read.
    EXPECT_EQ(QFile::permissions(password) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The program reads what the command wrote.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedPassword = qgetenv("ISC_PASSWORD");
    // qgetenv() gives an empty value both for a variable that is not set and for one set to
    // nothing, so whether there was a password is kept apart and decides if it is put back.
    const bool hadPassword = qEnvironmentVariableIsSet("ISC_PASSWORD");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(file(QStringLiteral("config"))));
    // With the variable gone from this process too, the password that load() returns can't be the
    // caller's, and has to come from what the desk command wrote.
    qunsetenv("ISC_PASSWORD");
    const ConnectionSettings s = ConnectionSettings::load();
    qputenv("XDG_CONFIG_HOME", savedConfig);
    if (hadPassword)
        qputenv("ISC_PASSWORD", savedPassword);
    EXPECT_EQ(s.DatabaseName, location);
    EXPECT_EQ(s.user_name, QStringLiteral("RECEPCAO"));
    EXPECT_EQ(s.password, QStringLiteral("s3nh@ secreta"));

    // A desk moved to an embedded file without a password keeps no password of its own; with
    // no LOCAL, both commands take the same default database.
    ASSERT_TRUE(QFile::remove(password));
    // Makes the default database that the desk command without arguments is then expected to
    // choose; both runs share the data folder of adminEnvironment().
    ASSERT_EQ(admin({QStringLiteral("create")}).code, 0);
    const CommandRun local = admin({QStringLiteral("desk")});
    ASSERT_EQ(local.code, 0) << local;
    EXPECT_FALSE(QFileInfo::exists(password));
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("DatabaseName")).toString(),
              file(QStringLiteral("data/agenda/agenda.fdb")));
    // The earlier run saved RECEPCAO in the same file, so finding SYSDBA shows that a desk run
    // without --user replaces the user and does not keep the old one.
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("user_name")).toString(),
              QStringLiteral("SYSDBA"));
    // Asks for the key itself, because value() would give an empty text both for a key that is
    // missing and for one saved empty.
    EXPECT_FALSE(QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("sql_role_name")));
}

TEST_F(AdminCommand, BadArgumentsAndMissingFilesGiveAClearErrorAndChangeNothing) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    const QString backup = file(QStringLiteral("clinica.fbk"));
    ASSERT_EQ(admin({QStringLiteral("backup"), db, backup}).code, 0);
    // Never created: it serves as a source that can't be found and as the target of restores that
    // must fail, and the end of the test checks that it is still not there.
    const QString missing = file(QStringLiteral("nao-existe.fdb"));
    struct Case {
        QStringList arguments;
        int code;
        const char* says;
    };
    // Code 2 stands for a command line that is itself wrong (unknown command or option, too many
    // or too few arguments, a value missing or not wanted), 1 for one that is understood but whose
    // place or file can't be used, and 0 for help. A new case belongs with one of these three.
    const Case cases[] = {
        {{}, 2, "uso: agenda-admin"},
        {{"--help"}, 0, "Comandos:"},
        {{"restore", "--help"}, 0, "uso: agenda-admin restore ARQUIVO LOCAL"},
        {{"apagar"}, 2, "comando desconhecido: apagar"},
        {{"create", "a.fdb", "b.fdb"}, 2, "argumentos demais"},
        {{"desk", db, missing}, 2, "argumentos demais"},
        {{"backup", db}, 2, "faltam argumentos"},
        {{"restore", backup, missing, "--force"}, 2, "opção desconhecida para restore: --force"},
        {{"desk", missing, "--user"}, 2, "precisa de um valor"},
        {{"check", db, "--replace"}, 2, "opção desconhecida"},
        {{"backup", db, backup, "--verify=sim"}, 2, "não leva valor"},
        {{"create", ":/x.fdb"}, 1, "local inválido"},
        {{"create", db}, 1, "já existe"},
        {{"check", missing}, 1, "não existe"},
        {{"backup", missing, file("n.fbk")}, 1, "não existe"},
        // One rule for a folder that is not there, in every command that writes a file.
        {{"backup", db, file("sem-pasta/n.fbk")}, 1, "sem-pasta não existe; crie-a (mkdir -p"},
        {{"create", file("sem-pasta/n.fdb")}, 1, "sem-pasta não existe; crie-a (mkdir -p"},
        {{"restore", backup, file("sem-pasta/n.fdb")}, 1, "sem-pasta não existe; crie-a (mkdir -p"},
        {{"restore", file("nao-existe.fbk"), missing}, 1, "não existe"},
        {{"restore", backup, db}, 1, "--replace"},
        {{"check", "127.0.0.1/1:/srv/agenda.fdb"}, 1, "não foi possível conectar a 127.0.0.1/1"},
        // The program's own sentence first, the engine's lines under "Mensagem do Firebird:".
        {{"check", "127.0.0.1/1:/srv/agenda.fdb"},
         1,
         "nada foi alterado. Não foi possível alcançar o servidor: confira o nome do servidor nas "
         "configurações, a rede e se o servidor está ligado, e tente de novo. Mensagem do "
         "Firebird:\nUnable to complete network request"},
    };
    // Keeps the whole file and not a snapshot: a byte comparison also catches a write that leaves
    // every row as it was, such as one to the header.
    const QByteArray before = [&] {
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const Case& c : cases) {
        const CommandRun r = admin(c.arguments, {}, QStringLiteral("x"));
        EXPECT_EQ(r.code, c.code) << c.arguments.join(' ').toStdString() << '\n' << r;
        // Both streams are searched together, since help that was asked for and an error need not
        // come out on the same one. The failure message repeats the arguments, as the loop alone
        // would not tell which case it was.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says)))
            << c.arguments.join(' ').toStdString() << '\n'
            << r;
        // The command's own words, not the engine's, and no scratch file of its own named.
        for (const char* english : {"I/O error", "restaurando", "No such file"})
            EXPECT_FALSE(r.err.contains(QLatin1String(english)))
                << c.arguments.join(' ').toStdString() << '\n'
                << r;
    }
    // A refused command must not make the missing folder on its own; the message tells the user to
    // do that.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("sem-pasta"))));
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("a.fdb"))));
}

// Run as cron or su run it, without a session's runtime folder, a command prints its own lines
// only: Qt's notice that XDG_RUNTIME_DIR is not set is not one of them.
TEST_F(AdminCommand, WithoutASessionFolderNoQtNoticeIsPrinted) {
    QProcessEnvironment env = adminEnvironment(dir);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Qt makes its runtime folder under the temporary folder then: the test's own, not /tmp.
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    const QString db = file(QStringLiteral("clinica.fdb"));
    // The order counts: create makes the database that schedule and backup read. The checks in the
    // loop don't stop it, so each command's messages are looked at even when an earlier one
    // failed.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("create"), db},
          QStringList{QStringLiteral("schedule"), db, QStringLiteral("--date"),
                      QStringLiteral("2024-05-02"), QStringLiteral("--pdf"),
                      file(QStringLiteral("dia.pdf"))},
          QStringList{QStringLiteral("backup"), db, file(QStringLiteral("clinica.fbk"))}}) {
        const CommandRun r = runAdmin(env, arguments, {}, 120000);
        EXPECT_EQ(r.code, 0) << r;
        EXPECT_FALSE(r.err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << r;
    }
}

// agenda-admin(1) has a heading for every subcommand that is its usage line of --help, and names
// every option the subcommand takes.
TEST_F(AdminCommand, TheManualPageHasEverySubcommandAsTheHelpGivesIt) {
    // The folder is a text literal defined by the build and joined to the file name when the test
    // is compiled.
    QFile page(QStringLiteral(AGENDA_MAN_DIR "/agenda-admin.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // A manual page writes a hyphen as `\-`. They are turned back into plain hyphens so that
    // options and usage lines can be compared with the text of --help.
    const QString man = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), "-");
    const CommandRun help = runAdmin(adminEnvironment(dir), {QStringLiteral("--help")}, {}, 30000);
    ASSERT_EQ(help.code, 0) << help;
    // The leading :: is needed: inside this test the bare name AdminCommand means the fixture, not
    // the type that describes a subcommand.
    for (const ::AdminCommand& c : adminCommands()) {
        const QString usage =
            QStringLiteral("%1 %2").arg(QLatin1String(c.name), QString::fromUtf8(c.usage));
        // The two spaces before and the line end after make this match a whole line of the help,
        // so a usage line that was merely the start of a longer one would not pass.
        EXPECT_TRUE(help.out.contains(QStringLiteral("  ") + usage + u'\n')) << usage.toStdString();
        const qsizetype heading =
            man.indexOf(QStringLiteral(".SS \"agenda-admin %1\"\n").arg(usage));
        ASSERT_GE(heading, 0) << usage.toStdString();
        // Cuts out the part of the page for this subcommand, from its heading to the next line
        // that begins with .S, which is the next .SS or .SH. The assertion above keeps a heading
        // of -1 from reaching mid().
        const QString section =
            man.mid(heading, man.indexOf(QStringLiteral("\n.S"), heading + 1) - heading);
        for (const char* o : c.options) {
            // An option that takes a value ends with '=' in the table, which the page does not
            // show: '--date=' would be looked for as '--date'.
            const QString option =
                QLatin1String(o).chopped(QLatin1String(o).endsWith(u'=') ? 1 : 0);
            // An option may be described in the subcommand's own section or once for the whole
            // page as a .BI entry.
            EXPECT_TRUE(section.contains(option) || man.contains(QStringLiteral(".BI ") + option))
                << c.name << ' ' << option.toStdString();
        }
    }
    // These two belong to no subcommand, so the loop above does not reach them.
    for (const char* option : {".B --help\n", ".B --version\n"})
        EXPECT_TRUE(man.contains(QLatin1String(option))) << option;
}

// `--version` answers without a display or a database.
TEST_F(AdminCommand, VersionIsPrintedWithExitCodeZero) {
    QProcessEnvironment env = adminEnvironment(dir);
    env.remove(QStringLiteral("DISPLAY"));
    // Goes as well as DISPLAY: a platform such as offscreen named here would let Qt start without
    // a display and hide that the command needs one.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const CommandRun r = runAdmin(env, {QStringLiteral("--version")}, {}, 30000);
    EXPECT_EQ(r.code, 0) << r;
    // Compared whole, unlike the messages elsewhere: one line with the name and the version, and
    // nothing on the error stream.
    EXPECT_EQ(r.out, QStringLiteral("agenda-admin " AGENDA_VERSION "\n")) << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
}

// The same work through the server, as the server's user: the files are where the server sees
// them, and the password comes from the environment.
TEST_F(AdminCommand, OnTheServerCreatesBacksUpRestoresAndChecks) {
    // GTEST_SKIP() leaves the test body, so nothing below runs without a server.
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const QString user = qEnvironmentVariable("AGENDA_TEST_USER");
    const QString password = qEnvironmentVariable("AGENDA_TEST_PASSWORD");
    // The same path is used in two ways: with this prefix the command asks the server for the
    // file, and without it the test looks at the file in its own folder. This needs a server that
    // shares the file system with the test.
    const QString remote = TestServer::address() + QLatin1Char(':');
    const QString db = file(QStringLiteral("servidor.fdb"));
    const QStringList as{QStringLiteral("--user"), user};

    const CommandRun c =
        admin(QStringList{QStringLiteral("create"), remote + db} + as, {}, password);
    ASSERT_EQ(c.code, 0) << c;
    fill(TestServer::settingsFor(db));
    const Snapshot original = snapshot(TestServer::settingsFor(db));

    const CommandRun again =
        admin(QStringList{QStringLiteral("create"), remote + db} + as, {}, password);
    EXPECT_EQ(again.code, 1) << again;
    EXPECT_TRUE(again.err.contains(QStringLiteral("o arquivo %1 já existe no servidor; nada foi "
                                                  "alterado")
                                       .arg(db)))
        << again;
    EXPECT_FALSE(again.err.contains(QStringLiteral("File exists"))) << again;

    const QString backup = file(QStringLiteral("servidor.fbk"));
    const CommandRun b = admin(
        QStringList{QStringLiteral("backup"), remote + db, backup, QStringLiteral("--verify")} + as,
        {}, password);
    ASSERT_EQ(b.code, 0) << b;
    // The listing is read from the folder the server writes to, so a trial database left there by
    // --verify would appear as a second name.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.fdb")}, QDir::Files),
              QStringList{QStringLiteral("servidor.fdb")});

    const QString copy = file(QStringLiteral("servidor-restaurado.fdb"));
    const CommandRun r =
        admin(QStringList{QStringLiteral("restore"), backup, remote + copy} + as, {}, password);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(snapshot(TestServer::settingsFor(copy)), original);
    // The very command that has just succeeded is run again: its target now exists, and without
    // --replace it must be refused.
    const CommandRun refused =
        admin(QStringList{QStringLiteral("restore"), backup, remote + copy} + as, {}, password);
    EXPECT_EQ(refused.code, 1) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("já existe no servidor; use --replace")))
        << refused;
    EXPECT_FALSE(refused.err.contains(QStringLiteral("-REP"))) << refused;

    const CommandRun ok =
        admin(QStringList{QStringLiteral("check"), remote + copy} + as, {}, password);
    EXPECT_EQ(ok.code, 0) << ok;

    // The right password with one more letter is sure to be wrong, whatever the server's is. The
    // database has just passed the check, so the failure can come from the login alone.
    const CommandRun wrong = admin(QStringList{QStringLiteral("check"), remote + copy} + as, {},
                                   password + QStringLiteral("x"));
    EXPECT_EQ(wrong.code, 1) << wrong;
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("não foi possível conectar"))) << wrong;
}

// A database made before the names' insensitive search indexes gets them from upgrade, and a
// desk then reads that it has them; a new database has them from create.
TEST_F(AdminCommand, UpgradeAddsTheNameSearchIndexesAnOlderDatabaseLacks) {
    // In LIKE an underscore matches any character, so it is escaped: a name ending in ABCI would
    // otherwise count too. The system table pads names with blanks, and without trim the pattern
    // would not find _CI at the end. The order by name lets the rows compare with the list below.
    const auto indexes = [](const ConnectionSettings& s) {
        return Probe(s).rows(QStringLiteral(
            "select trim(RDB$INDEX_NAME) from RDB$INDICES where trim(RDB$INDEX_NAME) like '%\\_CI' "
            "escape '\\' order by 1"));
    };
    const std::vector<std::vector<Value>> all{{QStringLiteral("IX_CLIENTE_NOME_CI")},
                                              {QStringLiteral("IX_EXAMES_NOME_CI")},
                                              {QStringLiteral("IX_FUNCIONARIOS_NOME_CI")}};
    const QString made = file(QStringLiteral("nova.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), made}).code, 0);
    EXPECT_EQ(indexes(embedded(made)), all);

    TestDatabase old(TestDatabase::Keys::None);
    // Makes sure of the starting point: if the test database already had the indexes, the upgrade
    // would have nothing to add and the later checks would prove nothing.
    EXPECT_TRUE(indexes(old.settings()).empty());
    EXPECT_FALSE(old.connect()->options().nameSearchIndexes);
    const CommandRun u = admin({QStringLiteral("upgrade"), old.path()});
    ASSERT_EQ(u.code, 0) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("índices da busca por nome"))) << u;
    EXPECT_EQ(indexes(old.settings()), all);
    // Asked through a connection made after the upgrade, as a desk that starts later would.
    EXPECT_TRUE(old.connect()->options().nameSearchIndexes);
    const CommandRun again = admin({QStringLiteral("upgrade"), old.path()});
    EXPECT_EQ(again.code, 0) << again;
    EXPECT_TRUE(again.out.contains(QStringLiteral("já está em dia"))) << again;
}

// An earlier version's upgrade cut short between the desk role and its rights left a role that
// could not book (no USAGE of GEN_HORARIOS_ID): the next upgrade gives back what is missing.
TEST_F(AdminCommand, UpgradeGivesTheDeskRoleTheRightsItLacks) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    const QString rights = QStringLiteral(
        "select trim(RDB$RELATION_NAME) || ':' || RDB$PRIVILEGE from RDB$USER_PRIVILEGES where "
        "RDB$USER = 'AGENDA_POSTO' and RDB$FIELD_NAME is null order by 1");
    const auto all = Probe(embedded(db)).rows(rights);
    // A right added to the role or taken from it changes this count, and the 17 below with it.
    ASSERT_EQ(all.size(), 19u);
    {
        // This Probe lives in a block of its own, so it is gone before the command opens the
        // database to repair it.
        Probe p(embedded(db));
        p.exec(QStringLiteral("revoke usage on sequence GEN_HORARIOS_ID from role AGENDA_POSTO"));
        p.exec(QStringLiteral("revoke insert on HORARIOS from role AGENDA_POSTO"));
    }
    // 19 less the two revoked: each revoke took away exactly one right, so the upgrade has
    // something to restore.
    ASSERT_EQ(Probe(embedded(db)).rows(rights).size(), 17u);
    const CommandRun u = admin({QStringLiteral("upgrade"), db});
    ASSERT_EQ(u.code, 0) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("direitos que faltavam ao papel AGENDA_POSTO"))) << u;
    EXPECT_EQ(Probe(embedded(db)).rows(rights), all);
    const CommandRun again = admin({QStringLiteral("upgrade"), db});
    EXPECT_EQ(again.code, 0) << again;
    EXPECT_TRUE(again.out.contains(QStringLiteral("já está em dia"))) << again;
}

// A nightly job runs under the C locale (cron gives no LANG), and a clinic's folders have
// accents: every command reaches the database there, on this computer and on the server.
TEST_F(AdminCommand, EveryCommandReachesAFolderWithAccentsUnderTheCLocale) {
    const QString folder = file(QStringLiteral("Clínica São José"));
    ASSERT_TRUE(QDir().mkpath(folder));
    openToServer(dir);
    // A new folder gets its rights from the process's umask, not from its parent. It is given
    // those of the open folder above it, or a server running as another user could not create
    // files there.
    QFile::setPermissions(folder, QFile::permissions(dir.path()));
    const QString db = folder + QStringLiteral("/agenda.fdb");
    const QString copy = folder + QStringLiteral("/cópia.fbk");
    const bool server = TestServer::available();
    const QString remote = server ? TestServer::address() + QLatin1Char(':') : QString();
    const QString user = qEnvironmentVariable("AGENDA_TEST_USER");
    const QString password = qEnvironmentVariable("AGENDA_TEST_PASSWORD");
    struct Step {
        bool onServer;
        QStringList arguments;
        const char* says;
    };
    const QString s = folder + QStringLiteral("/servidor.fdb");
    // The steps build on each other and have to stay in this order: the database is created before
    // it is used, and each backup is written before the restore that reads it. The server steps
    // repeat this with files of their own.
    const std::vector<Step> steps{
        {false, {QStringLiteral("create"), db}, "criado"},
        {false, {QStringLiteral("check"), db}, "Nenhum erro"},
        {false, {QStringLiteral("upgrade"), db}, "já está em dia"},
        {false, {QStringLiteral("expediente"), db}, "Nenhum médico"},
        {false,
         {QStringLiteral("schedule"), db, QStringLiteral("--date"), QStringLiteral("2027-01-04"),
          QStringLiteral("--csv"), folder + QStringLiteral("/dia ç.csv")},
         "Gravado"},
        {false, {QStringLiteral("backup"), db, copy, QStringLiteral("--verify")}, "verificada"},
        {false, {QStringLiteral("restore"), copy, folder + QStringLiteral("/restaurada.fdb")}, ""},
        {false, {QStringLiteral("desk"), db}, "gravada"},
        {true, {QStringLiteral("create"), remote + s}, "criado"},
        {true, {QStringLiteral("check"), remote + s}, "Nenhum erro"},
        {true,
         {QStringLiteral("backup"), remote + s, folder + QStringLiteral("/servidor ç.fbk"),
          QStringLiteral("--verify")},
         "verificada"},
        {true,
         {QStringLiteral("restore"), folder + QStringLiteral("/servidor ç.fbk"),
          remote + folder + QStringLiteral("/servidor-restaurado.fdb")},
         ""},
    };
    for (const Step& step : steps) {
        // Without a server just these steps are passed over; those on this computer still run.
        if (step.onServer && !server)
            continue;
        QProcessEnvironment env = adminEnvironment(dir);
        // LC_ALL outranks LANG and the single LC_ variables, so the C locale holds whatever the
        // caller has set.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.remove(QStringLiteral("LANG"));
        env.remove(QStringLiteral("LANGUAGE"));
        QStringList arguments = step.arguments;
        if (step.onServer) {
            // The login is added to a copy of the step's arguments, because the table holds only
            // what differs between steps.
            arguments << QStringLiteral("--user") << user;
            env.insert(QStringLiteral("ISC_PASSWORD"), password);
        }
        const CommandRun r = runAdmin(env, arguments, {}, 120000);
        EXPECT_EQ(r.code, 0) << arguments.join(QLatin1Char(' ')).toStdString() << "\n" << r;
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(step.says)))
            << arguments.join(QLatin1Char(' ')).toStdString() << "\n"
            << r;
    }
    // Looks for the restored file under its accented name from this process: a command that had
    // mangled the name could still report success, with the file in another place.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/restaurada.fdb")));
}

} // namespace
