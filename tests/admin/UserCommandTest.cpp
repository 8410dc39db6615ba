/*
 * Runs the admin command as a separate process and then judges it from outside, by its exit code
 * and output and by fresh attachments to the database. The UserCommand tests share a fixture that
 * starts a server per test; a test first creates the database at the fixture's location, then adds
 * accounts through the command or straight through SQL as SYSDBA. The other tests cover the
 * upgrade of an older database, what /proc shows of the running command, and a server that has
 * encryption switched off. Refusals are checked twice over: for the message, and for the state
 * left behind.
 */
#include "AdminProcess.h"
#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <set>

namespace {

/// The desks' accounts on a server of the test's own, looked after by its SYSDBA.
class UserCommand : public ::testing::Test {
protected:
    // Two passwords travel separately: the administrator's goes in the environment as
    // ISC_PASSWORD, while the input becomes the standard input, where the command reads the desk's
    // new password. Without a user no --user is passed and the server's own SYSDBA password is
    // used.
    CommandRun admin(const QStringList& arguments, const QByteArray& input = {},
                     const QString& user = {}, const QString& password = {}) {
        QProcessEnvironment env = adminEnvironment(home);
        env.insert(QStringLiteral("ISC_PASSWORD"),
                   password.isEmpty() ? server.password() : password);
        QStringList args = arguments;
        if (!user.isEmpty())
            args << QStringLiteral("--user") << user;
        return runAdmin(env, args, input, 120000);
    }
    // The role defaults to the desks' one, so a test that attaches as an administrator has to pass
    // {} to name no role.
    ConnectionSettings as(const QString& user, const QString& password,
                          const QString& role = QStringLiteral("AGENDA_POSTO")) const {
        ConnectionSettings s;
        s.DatabaseName = location;
        s.user_name = user;
        s.password = password;
        s.sql_role_name = role;
        return s;
    }
    /// Whether the account can attach and read a table.
    bool reads(const QString& user, const QString& password) const {
        // A refused login and a missing right on CLIENTE both give false, since either raises
        // DatabaseError. Any other exception goes through and fails the test.
        try {
            Probe(as(user, password)).count(QStringLiteral("CLIENTE"));
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    }

    // The order of these members matters: location is built from the server's address and folder,
    // so server must be declared, and therefore started, before it.
    PrivateServer server{QStringLiteral("SYSDBA")};
    QTemporaryDir home;
    QString location = server.address() + u':' + server.folder() + QStringLiteral("/clinica.fdb");
};

// Follows one account through its life. After each change the old and the new password are both
// tried where that matters, because an exit code alone would not show which of them the server
// holds.
TEST_F(UserCommand, AddPasswordRemoveAndListLookAfterTheDesksAccounts) {
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    // Given in lower case on purpose: the account comes out as RECEPCAO, which the later commands
    // and logins use.
    const QStringList add = {QStringLiteral("user"), QStringLiteral("add"), location,
                             QStringLiteral("recepcao")};
    CommandRun r = admin(add, "primeira\n");
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("primeira")));
    r = admin({QStringLiteral("user"), QStringLiteral("list"), location});
    ASSERT_EQ(r.code, 0) << r;
    // The whole output is compared, so an extra account, another order or a changed kind of
    // account fails here.
    EXPECT_EQ(r.out, QStringLiteral("RECEPCAO  posto (AGENDA_POSTO)\nSYSDBA  administrador\n"));

    // Adding a name that exists must not act as a change of password: \"primeira\" still has to
    // log in after \"outra\" was offered.
    r = admin(add, "outra\n");
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("já existe"))) << r;
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("primeira")));

    r = admin(
        {QStringLiteral("user"), QStringLiteral("password"), location, QStringLiteral("RECEPCAO")},
        "segunda\n");
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_FALSE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("primeira")));
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("segunda")));

    // An empty password, a name that is no plain identifier: refused, nothing changed.
    r = admin(
        {QStringLiteral("user"), QStringLiteral("password"), location, QStringLiteral("RECEPCAO")},
        "\n");
    EXPECT_EQ(r.code, 1) << r;
    r = admin({QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("x'; --")},
              "senha\n");
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("nome de usuário inválido"))) << r;
    // Checked after both refusals, so it covers the empty password and the bad name together.
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("segunda")));

    r = admin(
        {QStringLiteral("user"), QStringLiteral("remove"), location, QStringLiteral("RECEPCAO")});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_FALSE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("segunda")));
    r = admin({QStringLiteral("user"), QStringLiteral("list"), location});
    EXPECT_EQ(r.out, QStringLiteral("SYSDBA  administrador\n")) << r;
}

// The command hands the desks' role to desk accounts only, and changes or removes nothing but
// desk accounts: PUBLIC, the names of roles and the engine's own names are refused, as are an
// administrator and an account that is no desk, and a file of this computer (whose accounts are
// the machine's own Firebird's) before anything is attached. Nothing changes in any of them.
TEST_F(UserCommand, NothingReachesBeyondTheDesksAccounts) {
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    ASSERT_EQ(
        admin({QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("RECEPCAO")},
              "primeira\n")
            .code,
        0);
    {
        // Three things the command must leave alone: OUTRO, an account without the desks' role;
        // CHEFE, an administrator; and CHEFIA, a role whose name could be mistaken for a user's.
        // The block ends this attachment before the command runs.
        Probe sysdba(as(QStringLiteral("SYSDBA"), server.password(), {}));
        sysdba.exec(QStringLiteral("create user OUTRO password 'outra-senha'"));
        sysdba.exec(QStringLiteral("create user CHEFE password 'chefe-senha' grant admin role"));
        sysdba.exec(QStringLiteral("grant RDB$ADMIN to CHEFE"));
        sysdba.exec(QStringLiteral("create role CHEFIA"));
    }
    const auto list = [&] {
        return admin({QStringLiteral("user"), QStringLiteral("list"), location}).out;
    };
    // Taken after the accounts above are made, so that the comparison at the end shows what the
    // refused commands did and nothing else.
    const QString accountsBefore = list();
    // A path without a server in front, for a file that does not exist; the end of the test checks
    // that no refused command created it.
    const QString local = home.filePath(QStringLiteral("clinica.fdb"));
    // Code 1 is a request understood and refused, code 2 a command line that is wrong in itself.
    // The names given in lower case, public and chefia, must be refused under their upper-case
    // form, as the messages show.
    const struct Case {
        QStringList arguments;
        int code;
        const char* says;
    } cases[] = {
        {{"add", location, "PUBLIC"}, 1, "o nome PUBLIC é reservado"},
        {{"add", location, "public"}, 1, "o nome PUBLIC é reservado"},
        {{"add", location, "AGENDA_POSTO"}, 1, "o nome AGENDA_POSTO é reservado"},
        {{"add", location, "RDB$ADMIN"}, 1, "o nome RDB$ADMIN é reservado"},
        {{"add", location, "chefia"}, 1, "CHEFIA é o nome de um papel"},
        {{"add", location, "SYSDBA"}, 1, "reservado"},
        {{"remove", location, "SYSDBA"}, 1, "reservado"},
        {{"password", location, "SYSDBA"}, 1, "reservado"},
        {{"remove", location, "CHEFE"}, 1, "o usuário CHEFE é um administrador"},
        {{"password", location, "CHEFE"}, 1, "o usuário CHEFE é um administrador"},
        {{"remove", location, "OUTRO"}, 1, "o usuário OUTRO não é um posto"},
        {{"password", location, "OUTRO"}, 1, "o usuário OUTRO não é um posto"},
        {{"add", local, "NOVO"}, 1, "os usuários dos postos existem só num servidor"},
        {{"list", local}, 1, "os usuários dos postos existem só num servidor"},
        {{"remove", local, "RECEPCAO"}, 1, "os usuários dos postos existem só num servidor"},
        {{"apagar", location, "RECEPCAO"}, 2, "ação desconhecida para user: apagar"},
        {{"list", location, "RECEPCAO"}, 2, "user list leva só o LOCAL"},
        {{"add", location}, 2, "user add leva o LOCAL e o NOME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Every case is given a usable password, so that a refusal cannot come from an empty input
        // instead of from the name.
        const CommandRun r = admin(QStringList{QStringLiteral("user")} + c.arguments, "nova\n");
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r;
        EXPECT_EQ(r.out, QString()) << r;
        // A usage error shows the usage once.
        EXPECT_EQ(r.err.count(QStringLiteral("uso:")), c.code == 2 ? 1 : 0) << r;
    }
    EXPECT_EQ(list(), accountsBefore);
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("primeira")));
    // Firebird records the grant of a role as a privilege row whose relation name is the role.
    // Asking for such rows finds a role handed to PUBLIC, OUTRO or CHEFIA even where the list of
    // accounts looks the same.
    EXPECT_TRUE(Probe(as(QStringLiteral("SYSDBA"), server.password(), {}))
                    .rows(QStringLiteral("select 1 from RDB$USER_PRIVILEGES where RDB$USER in "
                                         "('PUBLIC', 'OUTRO', 'CHEFIA') and RDB$RELATION_NAME = "
                                         "'AGENDA_POSTO'"))
                    .empty());
    // An account that is not a desk reads nothing through the role by naming it.
    try {
        // The password is right, so what has to stop this is the role that was not granted.
        // ADD_FAILURE does not throw, so the catch below cannot hide it.
        Probe(as(QStringLiteral("OUTRO"), QStringLiteral("outra-senha")))
            .count(QStringLiteral("CLIENTE"));
        ADD_FAILURE() << "OUTRO read the clients";
    } catch (const DatabaseError&) {
    }
    // CHEFE's password must still work after the refused change and removal. Reading as a desk is
    // enough; otherwise an attachment without a role must answer a one-row query, and a failed
    // login there throws and fails the test.
    EXPECT_TRUE(reads(QStringLiteral("CHEFE"), QStringLiteral("chefe-senha")) ||
                Probe(as(QStringLiteral("CHEFE"), QStringLiteral("chefe-senha"), {}))
                        .rows(QStringLiteral("select 1 from RDB$DATABASE"))
                        .size() == 1);
}

// Every password the command accepts logs in, as the desk sends it (UTF-8, at most 255 bytes);
// a longer one is refused before the account is made or changed.
TEST_F(UserCommand, EveryPasswordAcceptedLogsInAndALongerOneChangesNothing) {
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    const QString accented = QStringLiteral("ação-é-ü-ñ");
    // Two bytes for each é give 127 * 2 + 1 = 255 here and 128 * 2 = 256 below. Both strings have
    // 128 characters, so a limit counted in characters could not tell them apart.
    const QString longest = QString(QStringLiteral("é")).repeated(127) + u'a'; // 255 bytes
    const QString tooLong = QString(QStringLiteral("é")).repeated(128);        // 256 bytes
    // Both sides of the limit are tried with plain and with accented text: 255 bytes pass and 256
    // are refused, whether that is 256 characters or 128.
    const struct Case {
        const char* account;
        QString password;
        bool works;
    } cases[] = {
        {"ACENTOS", accented, true},
        {"LONGA", QString(255, u'x'), true},
        {"LONGA_ACENTOS", longest, true},
        {"LONGA_DEMAIS", tooLong, false},
        {"LONGA_DEMAIS2", QString(256, u'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const QString account = QLatin1String(c.account);
        const CommandRun r =
            admin({QStringLiteral("user"), QStringLiteral("add"), location, account},
                  c.password.toUtf8() + '\n');
        EXPECT_EQ(r.code, c.works ? 0 : 1) << r;
        if (c.works) {
            // The login goes through the test's own attachment first, so a password cut or
            // converted by the command would be found here.
            EXPECT_TRUE(reads(account, c.password));
            // As a desk logs in, under the C locale too (a job run from cron has no other).
            QProcessEnvironment env = adminEnvironment(home);
            // LC_ALL overrides the other locale settings. The password must therefore reach the
            // server as the same UTF-8 bytes without help from the locale.
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
            const CommandRun desk =
                runAdmin(env, {QStringLiteral("desk"), location, QStringLiteral("--user"), account},
                         c.password.toUtf8() + '\n', 120000);
            EXPECT_EQ(desk.code, 0) << desk;
        } else {
            // The name is searched for as part of the whole list. That works because the accounts
            // made earlier, such as LONGA and LONGA_ACENTOS, do not contain LONGA_DEMAIS.
            EXPECT_TRUE(r.err.contains(QStringLiteral("até 255 bytes"))) << r;
            EXPECT_FALSE(admin({QStringLiteral("user"), QStringLiteral("list"), location})
                             .out.contains(account));
        }
    }
    // A change of password likewise.
    const QStringList change = {QStringLiteral("user"), QStringLiteral("password"), location,
                                QStringLiteral("LONGA")};
    // LONGA still has its 255 x's from the table above. The refused change must leave them
    // working, and the accepted one after it must replace them.
    CommandRun r = admin(change, tooLong.toUtf8() + '\n');
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(reads(QStringLiteral("LONGA"), QString(255, u'x')));
    r = admin(change, accented.toUtf8() + '\n');
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(reads(QStringLiteral("LONGA"), accented));
}

// `desk` attaches once as the desk will (its account, password and role) before it writes
// anything: what fails is said in Portuguese, and the settings and password file are left as
// they were.
TEST_F(UserCommand, DeskWritesItsSettingsOnlyOnceTheDeskCanWork) {
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    ASSERT_EQ(
        admin({QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("RECEPCAO")},
              "senha-certa\n")
            .code,
        0);
    // An account with a valid password but without the desks' role, to tell a failed login from a
    // missing role in the cases below.
    Probe(as(QStringLiteral("SYSDBA"), server.password(), {}))
        .exec(QStringLiteral("create user SEMPAPEL password 'sem-papel'"));
    // Unlike admin(), this adds no ISC_PASSWORD: the desk's own password comes on the standard
    // input.
    QProcessEnvironment env = adminEnvironment(home);
    const auto desk = [&](const QString& where, const QString& user, const QByteArray& input) {
        return runAdmin(env, {QStringLiteral("desk"), where, QStringLiteral("--user"), user}, input,
                        120000);
    };
    // A first run that succeeds leaves real files behind; without them the failures below would
    // have nothing to preserve.
    CommandRun r = desk(location, QStringLiteral("RECEPCAO"), "senha-certa\n");
    ASSERT_EQ(r.code, 0) << r;
    // A file that cannot be opened gives \"(none)\", so a missing file is not taken for an empty
    // one.
    const auto read = [&](const char* name) {
        QFile f(home.filePath(QStringLiteral("config/agenda/") + QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    const QByteArray settings = read("agenda.ini");
    const QByteArray password = read("password");
    ASSERT_TRUE(settings.contains("sql_role_name=AGENDA_POSTO")) << settings.toStdString();
    ASSERT_EQ(password, "senha-certa\n");

    const QString folder = server.folder();
    // One case for each way to fail: wrong password, no such database on the server, nothing
    // answering at port 1, an account without the role, and a local file that does not exist. Each
    // has its own message, so the user learns which part to correct.
    const struct Case {
        QString where;
        const char* user;
        QByteArray input;
        const char* says;
    } cases[] = {
        {location, "RECEPCAO", "senha-errada\n", "o servidor recusou o login de RECEPCAO"},
        {server.address() + u':' + folder + QStringLiteral("/nao-existe.fdb"), "RECEPCAO",
         "senha-certa\n", "não existe ou não pode ser aberto"},
        {QStringLiteral("127.0.0.1/1:") + folder + QStringLiteral("/clinica.fdb"), "RECEPCAO",
         "senha-certa\n", "o servidor 127.0.0.1/1 não foi encontrado ou não responde"},
        {location, "SEMPAPEL", "sem-papel\n", "o usuário SEMPAPEL não tem o papel AGENDA_POSTO"},
        {home.filePath(QStringLiteral("nao-existe.fdb")), "RECEPCAO", "\n",
         "o banco de dados " + home.filePath(QStringLiteral("nao-existe.fdb")).toUtf8() +
             " não existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        r = desk(c.where, QLatin1String(c.user), c.input);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("nada foi gravado"))) << r;
        // Compared byte for byte with the files of the first run, after each case, so a partial
        // write is traced to the case that made it.
        EXPECT_EQ(read("agenda.ini"), settings);
        EXPECT_EQ(read("password"), password);
    }

    // On a terminal the password is asked twice: two that differ save nothing.
    r = runAdminOnTerminal(
        env,
        {QStringLiteral("desk"), location, QStringLiteral("--user"), QStringLiteral("RECEPCAO")},
        "senha-certa\nsenha-cerat\n", 120000);
    // The first entry is the right password and would log in; the mistyped second one alone has to
    // stop the command.
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("Repita a senha de RECEPCAO"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("diferentes"))) << r;
    EXPECT_EQ(read("password"), password);
    r = runAdminOnTerminal(
        env,
        {QStringLiteral("desk"), location, QStringLiteral("--user"), QStringLiteral("RECEPCAO")},
        "senha-certa\nsenha-certa\n", 120000);
    // The same question answered twice alike succeeds, which shows that the refusal above came
    // from the difference and not from the terminal.
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(read("password"), password);
}

// Firebird lets an administrator other than SYSDBA manage users only with RDB$ADMIN granted
// in the database and named at connect, which the command does.
TEST_F(UserCommand, AnotherAdministratorOfTheUsersAddsADesk) {
    // CHEFE stands for an administrator with both rights, COMUM for a plain account with neither.
    // Both run the same command, so the outcome depends on the rights alone.
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    {
        Probe sysdba(as(QStringLiteral("SYSDBA"), server.password(), {}));
        // Two separate grants are needed: the first lets CHEFE manage the server's users, the
        // second gives the role in this database.
        sysdba.exec(QStringLiteral("create user CHEFE password 'chefe-senha' grant admin role"));
        sysdba.exec(QStringLiteral("grant RDB$ADMIN to CHEFE"));
    }
    // Here the administrator's password replaces SYSDBA's in the environment, while \"senha-dois\"
    // on the input belongs to the new desk.
    const CommandRun r = admin(
        {QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("RECEPCAO2")},
        "senha-dois\n", QStringLiteral("CHEFE"), QStringLiteral("chefe-senha"));
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO2"), QStringLiteral("senha-dois")));

    // A user without those rights is told what it lacks, and nothing changes.
    Probe(as(QStringLiteral("SYSDBA"), server.password(), {}))
        .exec(QStringLiteral("create user COMUM password 'comum-senha'"));
    // The name is passed in lower case and the message must show it as COMUM, the form the server
    // knows.
    const CommandRun refused = admin(
        {QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("RECEPCAO3")},
        "senha-tres\n", QStringLiteral("comum"), QStringLiteral("comum-senha"));
    EXPECT_EQ(refused.code, 1) << refused;
    EXPECT_TRUE(refused.err.contains(
        QStringLiteral("o usuário COMUM não pode administrar os usuários do servidor")))
        << refused;
    EXPECT_FALSE(reads(QStringLiteral("RECEPCAO3"), QStringLiteral("senha-tres")));
}

TEST(Upgrade, AnOlderDatabaseGetsTheDeskRoleWithItsRightsAndASecondRunChangesNothing) {
    // A database made by the schema script alone, as earlier versions made it.
    TestDatabase db;
    QTemporaryDir home;
    QProcessEnvironment env = adminEnvironment(home);
    // Gives the role's rights as short texts such as \"CLIENTE S\", one for each table or
    // generator and privilege. The system columns are padded with blanks, hence the trimming on
    // both sides. A new attachment on each call sees what the command has committed.
    const auto rights = [&] {
        std::set<QString> all;
        for (const auto& row :
             Probe(db.settings())
                 .rows(QStringLiteral("select trim(RDB$RELATION_NAME) || ' ' || RDB$PRIVILEGE "
                                      "from RDB$USER_PRIVILEGES where RDB$USER = 'AGENDA_POSTO'")))
            all.insert(std::get<QString>(row[0]).trimmed());
        return all;
    };
    // The starting point must have no rights at all, or the comparison after the upgrade would
    // prove nothing.
    EXPECT_TRUE(rights().empty());
    CommandRun r = runAdmin(env, {QStringLiteral("upgrade"), db.path()}, {}, 120000);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("AGENDA_POSTO"))) << r;
    // Four tables with select, insert, update and delete make 16 entries, and usage (G) of three
    // generators makes 19. Comparing whole sets finds a right too many as well as one missing.
    std::set<QString> expected;
    for (const char* table : {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"})
        for (const char* right : {"S", "I", "U", "D"})
            expected.insert(
                QStringLiteral("%1 %2").arg(QLatin1String(table), QLatin1String(right)));
    for (const char* generator : {"GEN_EXAMES_ID", "GEN_FUNCIONARIOS_ID", "GEN_HORARIOS_ID"})
        expected.insert(QStringLiteral("%1 G").arg(QLatin1String(generator)));
    EXPECT_EQ(rights(), expected);

    // The upgrade may be run again at will: the second time it succeeds, says that there is
    // nothing to do and leaves the same rights.
    r = runAdmin(env, {QStringLiteral("upgrade"), db.path()}, {}, 120000);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("já está em dia"))) << r;
    EXPECT_EQ(rights(), expected);
}

// The command holds the administrator's password while it runs: no core file may keep it and
// its environment no longer shows it, as for the program.
TEST(AdminSecrets, NoCoreFileAndThePasswordTakenOutOfTheEnvironment) {
    // Starts the process itself instead of through runAdmin, because the command has to be looked
    // at while it is still running.
    TestDatabase db;
    QTemporaryDir home;
    QProcessEnvironment env = adminEnvironment(home);
    const QByteArray secret = "senha-que-nao-fica";
    env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromLatin1(secret));
    QProcess p;
    p.setProcessEnvironment(env);
    // Waits for the new password on its standard input, left open.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("ulimit -c unlimited; exec \"$0\" user add \"$1\" RECEPCAO"),
             QStringLiteral(AGENDA_ADMIN_BINARY), db.path()});
    ASSERT_TRUE(p.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1/").arg(p.processId());
    // The line of /proc limits with both the soft and the hard limit at 0; with the hard one at 0
    // an ordinary process cannot raise it again.
    const QByteArray noCore = "Max core file size        0                    0";
    const auto read = [&](const char* name) {
        QFile f(proc + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Once the shell has become the command and the command has started.
    QByteArray limits, seen;
    // The command needs a moment to start, so its state is sampled every 50 ms for up to 20
    // seconds. The loop ends early once one round meets the three conditions together.
    for (QDeadlineTimer t(20000); !t.hasExpired(); QThread::msleep(50)) {
        limits = read("limits");
        seen = read("environ"); // unreadable to another user once it is not dumpable
        if (read("cmdline").contains("agenda-admin") && limits.contains(noCore) &&
            !seen.contains(secret))
            break;
    }
    // The loop may also end by running out of time, so the last samples are checked here. An
    // environ that cannot be opened was read as empty and counts as not showing the password.
    EXPECT_TRUE(limits.contains(noCore)) << limits.toStdString();
    EXPECT_FALSE(seen.contains(secret));
    EXPECT_FALSE(seen.contains("ISC_PASSWORD="));
    // A command that had already ended would also show nothing in /proc, so it must still be alive
    // for the checks above to mean anything.
    EXPECT_EQ(p.state(), QProcess::Running) << "it should be waiting for the new password";
    // Its input was left open, so it would go on waiting; it is ended here before the database and
    // the folder are removed.
    p.kill();
    p.waitForFinished();
}

} // namespace

namespace {

// Every subcommand that reaches a server does so over an encrypted link or not at all: through
// an attachment (create, user, upgrade) or the services manager (backup, check).
TEST(AdminServerLink, AServerWithoutWireEncryptionIsRefusedByEverySubcommand) {
    // The extra setting turns encryption off on the server's side, so the refusal has to come from
    // the command.
    PrivateServer plain(QStringLiteral("SYSDBA"), QStringLiteral("WireCrypt = Disabled"));
    QTemporaryDir home;
    QProcessEnvironment env = adminEnvironment(home);
    env.insert(QStringLiteral("ISC_PASSWORD"), plain.password());
    const QString location = plain.address() + u':' + plain.folder() + QStringLiteral("/c.fdb");
    // The database is not made beforehand and create must fail too, so the other commands name a
    // file that does not exist. The message expected of them is still the one about encryption,
    // which shows that the link is judged first.
    const QStringList commands[] = {
        {QStringLiteral("create"), location},
        {QStringLiteral("user"), QStringLiteral("list"), location},
        {QStringLiteral("upgrade"), location},
        {QStringLiteral("backup"), location, plain.folder() + QStringLiteral("/c.fbk")},
        {QStringLiteral("check"), location},
    };
    for (const QStringList& c : commands) {
        SCOPED_TRACE(c.first().toStdString());
        const CommandRun r = runAdmin(env, c, {}, 120000);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("O servidor não aceita conexão criptografada")))
            << r;
    }
    // A create that had gone ahead without encryption would have left this file.
    EXPECT_FALSE(QFile::exists(plain.folder() + QStringLiteral("/c.fdb")));
}

} // namespace
