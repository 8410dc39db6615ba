/*
 * Opens real databases through TDataModule1 and loads real settings files, checking what a desk
 * meets at start and while working. The Connection tests create a TestDatabase, send statements
 * through run() or FbStatement, and count rows with a Probe built from the same settings. The
 * ConnectionServer tests go through TestServer and skip when it is not available. The Settings
 * tests need no database: their fixture points the configuration folder at a temporary one and
 * writes the files that ConnectionSettings::load() then accepts or refuses. The global DataModule1
 * and the process environment are shared between tests, so the tests check, reset or restore them.
 */
#include "common/TestDatabase.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Executes the statement in the module's current transaction and does not commit, so the caller
// decides with CommitRetaining or RollbackRetaining whether the work stays. No row is fetched: a
// select sent this way shows just that the server took it. Errors pass through to the caller as
// exceptions.
void run(TDataModule1& dm, const QString& sql) {
    FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
    st.prepare(sql);
    st.execute();
}

// The %1 is the ID, filled in with arg(), which returns a new string and leaves this template
// reusable. Name and price are the same in the resulting rows, so the tests tell outcomes apart by
// counting.
const QString insertExam = QStringLiteral(
    "insert into EXAMES (ID, NOME_EXAME, VALOR_UNITARIO) values (%1, 'RAIO X', 12.5)");

} // namespace

TEST(Connection, EmbeddedDefaultAttachesInDialect3) {
    TestDatabase db;
    auto dm = db.connect();
    EXPECT_TRUE(dm->IBDatabase1.Connected());
    EXPECT_TRUE(dm->IBTransaction1.InTransaction());
    EXPECT_EQ(dm->IBDatabase1.SQLDialect(), 3);
    // Opening the module is expected to set the global as well, since other code may reach the
    // connection through it.
    EXPECT_EQ(DataModule1, dm.get());
}

TEST(Connection, RollbackRetainingUndoesEverythingSinceTheLastCommit) {
    TestDatabase db;
    auto dm = db.connect();
    // Opened before the first insert, so the counts below also show that the probe sees commits
    // made after it was opened.
    Probe probe(db.settings());
    run(*dm, insertExam.arg(1));
    // Splits the work: row 1 is committed here, rows 2 and 3 are not, so the rollback below must
    // leave a count of 1.
    dm->IBTransaction1.CommitRetaining();
    run(*dm, insertExam.arg(2));
    run(*dm, insertExam.arg(3));
    dm->IBTransaction1.RollbackRetaining();
    EXPECT_EQ(probe.count("EXAMES"), 1);
    // The transaction stays usable under the same handle.
    run(*dm, insertExam.arg(4));
    // Row 4 joins row 1, hence the count of 2 below; rows 2 and 3 must not come back with this
    // commit.
    dm->IBTransaction1.CommitRetaining();
    dm->IBTransaction1.CommitRetaining(); // nothing to do: succeeds
    EXPECT_EQ(probe.count("EXAMES"), 2);
}

TEST(Connection, EndOfProgramCommitsWhatNoCommitFollowed) {
    TestDatabase db;
    {
        // The inner block destroys the module before the probe is opened. No commit is called for
        // row 7, so the count of 1 depends on the module's destruction committing the pending
        // work.
        auto dm = db.connect();
        run(*dm, insertExam.arg(7));
    }
    Probe probe(db.settings());
    EXPECT_EQ(probe.count("EXAMES"), 1);
}

TEST(Connection, ServerErrorsCarryTheirMessagesAndCodes) {
    TestDatabase db;
    auto dm = db.connect();
    try {
        run(*dm, QStringLiteral("select * from NO_SUCH_TABLE"));
        FAIL() << "the statement was accepted";
    } catch (const DatabaseError& e) {
        // The SQL code for an unknown table. The message must also name that table, so that the
        // user can tell which object was missing.
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_NE(e.gdsCode(), 0);
        EXPECT_TRUE(e.message().contains("NO_SUCH_TABLE")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("\r\n")) << "one line per status message";
        EXPECT_FALSE(e.message().endsWith('.'));
    }
    // A failed statement leaves the transaction active.
    run(*dm, insertExam.arg(1));
    // The insert above was made in the same transaction as the failed select, and must still be
    // committable.
    dm->IBTransaction1.CommitRetaining();
}

// Text longer than its parameter's column, or longer than its 16-bit length can tell (which
// crashed inside the client library), is refused with a message before anything is sent; the
// longest text that fits goes through, and the connection carries on.
TEST(Connection, TextLongerThanItsParameterIsRefusedBeforeTheCall) {
    TestDatabase db;
    auto dm = db.connect();
    // One statement with a text of the given length for its first parameter, and whether that text
    // must be accepted.
    struct Case {
        const char* sql;
        int bytes;
        bool fits;
    };
    // The pairs sit on either side of a limit: 20 bytes fill NOME_EXAME and 21 overflow it; 32765
    // fill the cast and 32766 overflow it. The larger sizes test the length itself: 32768 is one
    // more than a signed 16-bit number holds, and 70000 cut to 16 bits would read as 70000 - 65536
    // = 4464, a plausible but wrong length.
    const Case cases[] = {
        {"insert into EXAMES (ID, NOME_EXAME, VALOR_UNITARIO) values (1, ?, 1)", 20, true},
        {"insert into EXAMES (ID, NOME_EXAME, VALOR_UNITARIO) values (2, ?, 1)", 21, false},
        {"select count(*) from EXAMES where ID = ?", 32768, false},
        {"select count(*) from EXAMES where ID = ?", 70000, false},
        {"select count(*) from RDB$DATABASE where cast(? as varchar(32765)) > ''", 32765, true},
        {"select count(*) from RDB$DATABASE where cast(? as varchar(32765)) > ''", 32766, false},
        {"select count(*) from EXAMES where NOME_EXAME like ?", 40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " with " + std::to_string(c.bytes) + " bytes");
        FbStatement st(dm->IBDatabase1, dm->IBTransaction1);
        st.prepare(QString::fromLatin1(c.sql));
        // An ASCII digit takes one byte, so the number of characters equals the number of bytes
        // the case asks for.
        const QString text(c.bytes, QLatin1Char('7'));
        if (c.fits) {
            st.setParam(0, text);
            EXPECT_NO_THROW(st.execute());
            continue;
        }
        // The refusal may come from setParam or from execute; both are inside the try because the
        // caller cares just that the text is not taken. It must be a DataError, since a server
        // error would mean the text had been sent.
        try {
            st.setParam(0, text);
            st.execute();
            ADD_FAILURE() << "the text was taken";
        } catch (const DataError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Texto longo demais")))
                << e.message().toStdString();
            // The message must state the actual length, for instance 70000, not a truncated one.
            EXPECT_TRUE(e.message().contains(QString::number(c.bytes)));
        }
    }
    run(*dm, QStringLiteral("select count(*) from EXAMES"));
    dm->IBTransaction1.CommitRetaining();
    // Of the two inserts in the table, the 20-byte one went through and the 21-byte one was
    // refused, which leaves one row.
    EXPECT_EQ(Probe(db.settings()).count(QStringLiteral("EXAMES")), 1);
}

TEST(Connection, MissingDatabaseFileFailsTheAttach) {
    ConnectionSettings s;
    // The folder is missing too, not just the file.
    s.DatabaseName = QDir::tempPath() + "/agenda-no-such-dir/none.fdb";
    try {
        TDataModule1 dm(s);
        FAIL() << "attached to a missing file";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        // The constructor threw, so no module exists; a global still pointing at it would dangle.
        EXPECT_EQ(DataModule1, nullptr);
    }
}

TEST(Connection, UnreachableServerFailsWithTheServerMessage) {
    ConnectionSettings s;
    // The form is host/port:path. Port 1 on the local machine is expected to have no listener, so
    // the attach fails without depending on an outside network.
    s.DatabaseName = QStringLiteral("127.0.0.1/1:/nonexistent.fdb");
    s.password = QStringLiteral("x");
    try {
        TDataModule1 dm(s);
        FAIL() << "attached to nothing";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("127.0.0.1")) << e.message().toStdString();
    }
}

TEST(ConnectionServer, WrongPasswordIsRefused) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db;
    ConnectionSettings s = TestServer::settingsFor(db.path());
    // Appending to the right password makes a wrong one whatever the right one is.
    s.password += QStringLiteral("-wrong");
    try {
        TDataModule1 dm(s);
        FAIL() << "attached with a wrong password";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("password", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
}

// Two desks on one server: each sees what the other committed without restarting, and a
// row the other desk holds uncommitted ends in the server's message after the lock timeout.
TEST(ConnectionServer, TwoDesksSeeCommitsAndLockConflictsEndInAMessage) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db;
    TDataModule1* none = nullptr;
    auto deskA = std::make_unique<TDataModule1>(TestServer::settingsFor(db.path()));
    auto deskB = std::make_unique<TDataModule1>(TestServer::settingsFor(db.path()));
    // Two modules live in one process here, while the global can name just one. It is cleared so
    // that neither desk counts as the current one.
    DataModule1 = none;

    // Counts inside the desk's running transaction, without committing, so successive calls show
    // what that transaction sees. std::get throws if the count arrives as a type other than a
    // 32-bit integer.
    auto countOn = [](TDataModule1& dm) {
        FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
        st.prepare("select count(*) from EXAMES");
        st.execute();
        EXPECT_TRUE(st.fetch());
        return std::get<std::int32_t>(st.column(0));
    };
    // Desk B reads before desk A writes, so its transaction is already in use when the commit
    // arrives. Counting just once, afterwards, would not show that a running transaction picks up
    // new commits.
    EXPECT_EQ(countOn(*deskB), 0);
    run(*deskA, insertExam.arg(1));
    deskA->IBTransaction1.CommitRetaining();
    EXPECT_EQ(countOn(*deskB), 1) << "desk B must see desk A's commit in its running transaction";

    // Left uncommitted on purpose: desk A now holds row 1 until the commit at the end of the test.
    run(*deskA, QStringLiteral("update EXAMES set NOME_EXAME = 'A' where ID = 1"));
    QElapsedTimer timer;
    // Started after desk A's update, so that the time measured is desk B's wait.
    timer.start();
    try {
        run(*deskB, QStringLiteral("update EXAMES set NOME_EXAME = 'B' where ID = 1"));
        FAIL() << "the conflicting update went through";
    } catch (const DatabaseError& e) {
        // The server may word it as a lock time-out or as an update conflict; both are accepted.
        EXPECT_TRUE(e.message().contains("lock", Qt::CaseInsensitive) ||
                    e.message().contains("conflict", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // Elapsed time is in milliseconds, and 20 seconds of slack are added for a slow machine: a
    // timeout of 10 seconds would allow 30000. The check catches a wait without end, not small
    // delays.
    EXPECT_LT(timer.elapsed(), (IBTransaction::LockTimeoutSeconds + 20) * 1000);
    deskA->IBTransaction1.CommitRetaining();
}

// Gives a test its own configuration folder and an environment without a database password, so
// that the user's own settings neither influence the result nor get overwritten. googletest builds
// a new fixture for each test, hence a new temporary folder too.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The old values are saved before being replaced, for TearDown to put back. ISC_PASSWORD
        // is removed because load() prefers it to the password file, which would hide what the
        // file tests check.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        m_oldPassword = qgetenv("ISC_PASSWORD");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        qunsetenv("ISC_PASSWORD");
        // Opening a file for writing does not create its folder, so write() needs this one to
        // exist.
        QDir().mkpath(m_dir.path() + "/agenda");
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        // A null array means the variable was not set, as opposed to set but empty, so it is
        // removed again instead of being set to an empty value.
        if (m_oldPassword.isNull())
            qunsetenv("ISC_PASSWORD");
        else
            qputenv("ISC_PASSWORD", m_oldPassword);
    }
    // WriteOnly truncates, so a second call replaces the contents. It keeps the owner of an
    // existing file, which matters to tests that change it. A failed ASSERT leaves this helper,
    // not the calling test.
    void write(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldPassword;
};

TEST_F(Settings, DefaultsAreWrittenOnceAndNameTheEmbeddedFile) {
    // The return value tells whether a file was written: true in the empty folder, false once the
    // file is there.
    EXPECT_TRUE(ConnectionSettings::writeDefaultsIfMissing());
    EXPECT_FALSE(ConnectionSettings::writeDefaultsIfMissing());
    const ConnectionSettings s = ConnectionSettings::load();
    EXPECT_EQ(s.DatabaseName, ConnectionSettings::defaultDatabasePath());
    EXPECT_FALSE(s.DatabaseName.contains(':')) << "no server part: opened in-process";
    EXPECT_EQ(s.user_name, "SYSDBA");
    EXPECT_TRUE(s.password.isEmpty());
    QFile f(ConnectionSettings::settingsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The default file must not even offer a password entry; the password belongs in the
    // environment or in its own file.
    EXPECT_FALSE(f.readAll().contains("password"));
}

// Each says in Portuguese what is wrong with which file, and the command that puts it right.
TEST_F(Settings, UnusableFilesFailTheStartInPortugueseAndChangeNothing) {
    const QString settings = ConnectionSettings::settingsPath();
    const QString password = ConnectionSettings::passwordPath();
    // One broken setup: what is written to disk, the Portuguese fragment the message must contain,
    // and the command it must suggest.
    struct Case {
        const char* what;
        const char* text; ///< the settings file; none when null
        // Folder puts a directory where the password file belongs. Reading it as a file fails even
        // for root, whom permission bits would not stop.
        enum { NoPasswordFile, ReadableByOthers, Folder } passwordFile;
        const char* expected;
        const char* fix;
    } cases[] = {
        {"no settings file", nullptr, Case::NoPasswordFile, "não existe", "agenda-admin desk"},
        {"no DatabaseName", "user_name=SYSDBA\n", Case::NoPasswordFile, "falta DatabaseName",
         "agenda-admin desk"},
        {"malformed", "[General\nDatabaseName=x\n", Case::NoPasswordFile,
         "não está no formato esperado", "agenda-admin desk"},
        {"a password file others can read", "DatabaseName=x\n", Case::ReadableByOthers,
         "pode ser lido por outros usuários", "chmod 600"},
        {"a password file that cannot be read", "DatabaseName=x\n", Case::Folder,
         "não pode ser lido", "agenda-admin desk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous round left. QFile::remove does not delete a directory, so the
        // Folder case needs the recursive removal as well.
        QFile::remove(settings);
        QFile::remove(password);
        QDir(password).removeRecursively();
        if (c.text)
            write(settings, c.text);
        if (c.passwordFile == Case::ReadableByOthers) {
            write(password, "s3cret\n");
            QFile::setPermissions(password, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther);
        } else if (c.passwordFile == Case::Folder) {
            ASSERT_TRUE(QDir().mkdir(password));
            // Owner-only access keeps the check for other users' rights from firing first, so that
            // the failure is about reading.
            QFile::setPermissions(password, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        }
        try {
            ConnectionSettings::load();
            // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << "loaded";
        } catch (const ConfigError& e) {
            const QString& m = e.message();
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.expected))) << m.toStdString();
            EXPECT_TRUE(m.contains(QLatin1String(c.fix))) << m.toStdString();
            // The message must name the file at fault: the settings file in the three cases
            // without a password file, the password file in the other two.
            EXPECT_TRUE(m.contains(c.passwordFile == Case::NoPasswordFile ? settings : password))
                << m.toStdString();
            // Fragments typical of an English message, which would reveal a text left
            // untranslated.
            for (const char* english : {"The ", " file", "cannot", "does not"})
                EXPECT_FALSE(m.contains(QLatin1String(english))) << m.toStdString();
            EXPECT_FALSE(m.contains(QStringLiteral("s3cret")));
        }
        // Loading must not repair or rewrite a bad file, so its bytes are compared with what was
        // written.
        if (c.text) {
            QFile f(settings);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray(c.text));
        }
    }
    QDir(password).removeRecursively();
}

TEST_F(Settings, PasswordComesFromTheEnvironmentOrAnOwnerOnlyFile) {
    write(ConnectionSettings::settingsPath(), "DatabaseName=\"localhost:/data/agenda.fdb\"\n");
    // The newline at the end must not become part of the password: "s3cret\n" is expected back as
    // "s3cret". Likewise the quotes around DatabaseName are not part of its value.
    write(ConnectionSettings::passwordPath(), "s3cret\n");
    QFile::setPermissions(ConnectionSettings::passwordPath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ConnectionSettings::load().password, "s3cret");
    EXPECT_EQ(ConnectionSettings::load().DatabaseName, "localhost:/data/agenda.fdb");

    // Read once: the variable is taken out of the environment, so the next read finds the file.
    qputenv("ISC_PASSWORD", "from-env");
    // Kept in a variable because this read uses up the environment value; a second load() could
    // not return it.
    ConnectionSettings fromEnvironment = ConnectionSettings::load();
    EXPECT_EQ(fromEnvironment.password, "from-env");
    EXPECT_FALSE(qEnvironmentVariableIsSet("ISC_PASSWORD"));
    EXPECT_EQ(ConnectionSettings::load().password, "s3cret");
    // Wiped after the attach, in every copy of the settings.
    const ConnectionSettings copy = fromEnvironment;
    fromEnvironment.wipePassword();
    EXPECT_TRUE(fromEnvironment.password.isEmpty());
    // QString copies share one buffer until one of them is changed. The wipe must overwrite that
    // shared buffer, so the copy, which held the 8 characters of "from-env", now reads as 8 null
    // characters. Merely clearing the password would leave the text alive in the copy.
    EXPECT_EQ(copy.password, QString(8, QChar(0)));

    // Reading by the group is enough for a refusal, even with no rights for the rest of the users.
    QFile::setPermissions(ConnectionSettings::passwordPath(), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ReadGroup);
    try {
        ConnectionSettings::load();
        FAIL() << "a password file others can read was used";
    } catch (const ConfigError& e) {
        EXPECT_TRUE(e.message().contains("outros usuários")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("s3cret"));
    }
}

TEST_F(Settings, ARoleOfItsOwnIsReadBesideTheUser) {
    write(ConnectionSettings::settingsPath(),
          "DatabaseName=\"clinica:/dados/agenda.fdb\"\nuser_name=RECEPCAO\n"
          "sql_role_name=AGENDA_POSTO\n");
    // The role is a setting apart from the user name: neither value may be taken from the other.
    const ConnectionSettings s = ConnectionSettings::load();
    EXPECT_EQ(s.user_name, "RECEPCAO");
    EXPECT_EQ(s.sql_role_name, "AGENDA_POSTO");
}

// Whoever may change the settings may point the desk at a server of their own; whoever owns
// the password file may hand the desk a password of their choosing.
TEST_F(Settings, FilesOthersCouldChangeAreRefusedAtStart) {
    const QString settings = ConnectionSettings::settingsPath();
    const QString password = ConnectionSettings::passwordPath();
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case {
        const char* what;
        QFileDevice::Permissions settingsMode;
        // When set, the password file is handed to another user id, while its mode stays
        // owner-only.
        bool passwordOfAnotherUser;
        const char* expected;
    };
    const Case cases[] = {
        {"settings the group may write", ownerOnly | QFileDevice::WriteGroup, false,
         "pode ser alterado por outros usuários"},
        {"settings anyone may write", ownerOnly | QFileDevice::WriteOther, false,
         "pode ser alterado por outros usuários"},
        {"a password file of another user", ownerOnly, true, "pertence a outro usuário"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are valid and owner-only except for the one thing the case changes, so the
        // refusal can have just one cause. setPermissions replaces the whole mode, which also
        // undoes the previous round's.
        write(settings, "DatabaseName=\"clinica:/dados/agenda.fdb\"\n");
        write(password, "s3cret\n");
        QFile::setPermissions(settings, c.settingsMode);
        QFile::setPermissions(password, ownerOnly);
        if (c.passwordOfAnotherUser) {
            // Without root, the first condition ends the test of the pair and chown is not called.
            // A nonzero result from chown means it failed, and the case is skipped then too.
            if (geteuid() != 0 || ::chown(QFile::encodeName(password).constData(), 65534, 65534))
                continue; // only root can give a file away
        }
        try {
            ConnectionSettings::load();
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected)))
                << e.message().toStdString();
        }
        // The next round then creates a new file owned by the running user; writing into the old
        // one would keep its owner.
        QFile::remove(password);
    }
}
