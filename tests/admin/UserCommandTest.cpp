/*
 * Runs the administration program against real servers to check desk accounts, the upgrade of an
 * older database, the handling of the administrator's password and the refusal of unencrypted
 * links. The account tests first create a database on a private server, then change accounts
 * through the command and confirm each change by connecting as that account. The other tests set
 * up their own database or server and call the program directly. Passwords take two routes: the
 * administrator's goes in ISC_PASSWORD, the new account's on standard input.
 */
#include "AdminProcess.h"
#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "data/DataModule.h"
#include "data/Errors.h"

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
    // The input is what the command reads as the new account's password, ended by a line feed.
    // Without a password argument the private server's own is used, and without a user no --user
    // option is passed.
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
    // The default role is the desks' one. Connections as SYSDBA pass an empty role instead.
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
        // A failed attachment and a refused select both arrive as DatabaseError and give false;
        // other exceptions pass through and fail the test. The probe is a temporary, so each call
        // logs in anew and sees the current password.
        try {
            Probe(as(user, password)).count(QStringLiteral("CLIENTE"));
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    }

    PrivateServer server{QStringLiteral("SYSDBA")};
    QTemporaryDir home;
    // Built from server, which must therefore be declared before it. The database file does not
    // exist until a test runs create.
    QString location = server.address() + u':' + server.folder() + QStringLiteral("/clinica.fdb");
};

TEST_F(UserCommand, AddPasswordRemoveAndListLookAfterTheDesksAccounts) {
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    // The name is given in lower case, yet the account is listed and logs in as RECEPCAO.
    const QStringList add = {QStringLiteral("user"), QStringLiteral("add"), location,
                             QStringLiteral("recepcao")};
    CommandRun r = admin(add, "primeira\n");
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("primeira")));
    r = admin({QStringLiteral("user"), QStringLiteral("list"), location});
    ASSERT_EQ(r.code, 0) << r;
    // The whole output is compared, so the order of the accounts and the spacing count too.
    EXPECT_EQ(r.out, QStringLiteral("RECEPCAO  posto (AGENDA_POSTO)\nSYSDBA  administrador\n"));

    r = admin(add, "outra\n");
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("já existe"))) << r;
    // The first password still working shows that the refused second add did not overwrite the
    // account.
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("primeira")));

    r = admin(
        {QStringLiteral("user"), QStringLiteral("password"), location, QStringLiteral("RECEPCAO")},
        "segunda\n");
    ASSERT_EQ(r.code, 0) << r;
    // The old password has to stop working, not just the new one start.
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
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("segunda")));

    r = admin(
        {QStringLiteral("user"), QStringLiteral("remove"), location, QStringLiteral("RECEPCAO")});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_FALSE(reads(QStringLiteral("RECEPCAO"), QStringLiteral("segunda")));
    r = admin({QStringLiteral("user"), QStringLiteral("list"), location});
    EXPECT_EQ(r.out, QStringLiteral("SYSDBA  administrador\n")) << r;
}

// Firebird lets an administrator other than SYSDBA manage users only with RDB$ADMIN granted
// in the database and named at connect, which the command does.
TEST_F(UserCommand, AnotherAdministratorOfTheUsersAddsADesk) {
    ASSERT_EQ(admin({QStringLiteral("create"), location}).code, 0);
    {
        // The inner block ends this connection before the command runs. The two statements give
        // different rights: the first over the server's users, the second the administrator role
        // inside this database.
        Probe sysdba(as(QStringLiteral("SYSDBA"), server.password(), {}));
        sysdba.exec(QStringLiteral("create user CHEFE password 'chefe-senha' grant admin role"));
        sysdba.exec(QStringLiteral("grant RDB$ADMIN to CHEFE"));
    }
    const CommandRun r = admin(
        {QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("RECEPCAO2")},
        "senha-dois\n", QStringLiteral("CHEFE"), QStringLiteral("chefe-senha"));
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(reads(QStringLiteral("RECEPCAO2"), QStringLiteral("senha-dois")));

    // A user without those rights is told what it lacks, and nothing changes.
    Probe(as(QStringLiteral("SYSDBA"), server.password(), {}))
        .exec(QStringLiteral("create user COMUM password 'comum-senha'"));
    // The user is typed as "comum" while the message says COMUM, the form in which the server
    // keeps an unquoted name.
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
    // Connects anew on each call, so it sees what the command has committed since. An entry reads
    // like "CLIENTE S"; trimmed() removes the padding of the fixed-width privilege column.
    const auto rights = [&] {
        std::set<QString> all;
        for (const auto& row :
             Probe(db.settings())
                 .rows(QStringLiteral("select trim(RDB$RELATION_NAME) || ' ' || RDB$PRIVILEGE "
                                      "from RDB$USER_PRIVILEGES where RDB$USER = 'AGENDA_POSTO'")))
            all.insert(std::get<QString>(row[0]).trimmed());
        return all;
    };
    EXPECT_TRUE(rights().empty());
    CommandRun r = runAdmin(env, {QStringLiteral("upgrade"), db.path()}, {}, 120000);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("AGENDA_POSTO"))) << r;
    // Four tables with select, insert, update and delete make 16 entries, and usage (G) of three
    // generators brings them to 19. The sets are compared whole, so a right too many fails as much
    // as one missing.
    std::set<QString> expected;
    for (const char* table : {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"})
        for (const char* right : {"S", "I", "U", "D"})
            expected.insert(
                QStringLiteral("%1 %2").arg(QLatin1String(table), QLatin1String(right)));
    for (const char* generator : {"GEN_EXAMES_ID", "GEN_FUNCIONARIOS_ID", "GEN_HORARIOS_ID"})
        expected.insert(QStringLiteral("%1 G").arg(QLatin1String(generator)));
    EXPECT_EQ(rights(), expected);

    r = runAdmin(env, {QStringLiteral("upgrade"), db.path()}, {}, 120000);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("já está em dia"))) << r;
    EXPECT_EQ(rights(), expected);
}

// The command holds the administrator's password while it runs: no core file may keep it and
// its environment no longer shows it, as for the program.
TEST(AdminSecrets, NoCoreFileAndThePasswordTakenOutOfTheEnvironment) {
    TestDatabase db;
    QTemporaryDir home;
    QProcessEnvironment env = adminEnvironment(home);
    const QByteArray secret = "senha-que-nao-fica";
    env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromLatin1(secret));
    // The shell first lifts the core size limit, so a limit of 0 seen later must have been set by
    // the command itself. exec then replaces the shell under the same process number, which keeps
    // the /proc path valid. $0 is the program and $1 the database.
    QProcess p;
    p.setProcessEnvironment(env);
    // Waits for the new password on its standard input, left open.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("ulimit -c unlimited; exec \"$0\" user add \"$1\" RECEPCAO"),
             QStringLiteral(AGENDA_ADMIN_BINARY), db.path()});
    ASSERT_TRUE(p.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1/").arg(p.processId());
    // Soft and hard limit, both 0, spaced as the kernel prints them in the limits file.
    const QByteArray noCore = "Max core file size        0                    0";
    // A file that cannot be opened reads as empty.
    const auto read = [&](const char* name) {
        QFile f(proc + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Once the shell has become the command and the command has started.
    QByteArray limits, seen;
    // Polls every 50 ms for up to 20 seconds. The command line alone would not tell the two stages
    // apart, since the shell's arguments already carry the program's path; the limit and the
    // environment have to have changed as well. When time runs out, the checks below judge the
    // last values read.
    for (QDeadlineTimer t(20000); !t.hasExpired(); QThread::msleep(50)) {
        limits = read("limits");
        seen = read("environ"); // unreadable to another user once it is not dumpable
        if (read("cmdline").contains("agenda-admin") && limits.contains(noCore) &&
            !seen.contains(secret))
            break;
    }
    EXPECT_TRUE(limits.contains(noCore)) << limits.toStdString();
    EXPECT_FALSE(seen.contains(secret));
    EXPECT_FALSE(seen.contains("ISC_PASSWORD="));
    // A process that had already ended would make the readings above meaningless.
    EXPECT_EQ(p.state(), QProcess::Running) << "it should be waiting for the new password";
    p.kill();
    p.waitForFinished();
}

} // namespace

namespace {

// Every subcommand that reaches a server does so over an encrypted link or not at all: through
// an attachment (create, user, upgrade) or the services manager (backup, check).
TEST(AdminServerLink, AServerWithoutWireEncryptionIsRefusedByEverySubcommand) {
    // This server is set to refuse encryption, the opposite of what the command demands.
    PrivateServer plain(QStringLiteral("SYSDBA"), QStringLiteral("WireCrypt = Disabled"));
    QTemporaryDir home;
    QProcessEnvironment env = adminEnvironment(home);
    env.insert(QStringLiteral("ISC_PASSWORD"), plain.password());
    const QString location = plain.address() + u':' + plain.folder() + QStringLiteral("/c.fdb");
    // No database exists at this location, so the message about encryption also shows that the
    // link is refused before a missing file is noticed.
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
    // The refused create must not have left a database behind.
    EXPECT_FALSE(QFile::exists(plain.folder() + QStringLiteral("/c.fdb")));
}

} // namespace
