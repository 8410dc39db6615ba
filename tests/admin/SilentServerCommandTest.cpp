#include "AdminProcess.h"
#include "admin/OutputFile.h"
#include "common/PrivateServer.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/client/CallWatchdog.h"
#include "data/client/FbClient.h"
#include "data/text/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <ibase.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace {

const double limitSeconds = std::chrono::duration<double>(CallWatchdog::SilenceLimit).count();

// `agenda-admin backup` of a database on a server gone silent (the relay takes the connection
// and forwards nothing): it fails with the silent server's message within the silence limit,
// and within seconds when an end signal comes meanwhile, instead of waiting for minutes.
TEST(AdminSilentServer, BackupEndsWithinTheBoundAndAtOnceOnAnEndSignal) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    struct Case {
        const char* name;
        int signal; ///< sent a second after the start; 0: none
        double withinSeconds;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 1 + 6},
        {"no signal", 0, limitSeconds + 8},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpProxy proxy(static_cast<std::uint16_t>(TestServer::address().section('/', 1).toUInt()));
        proxy.freeze();
        QProcessEnvironment env = adminEnvironment(dir);
        env.insert(QStringLiteral("ISC_PASSWORD"), qEnvironmentVariable("AGENDA_TEST_PASSWORD"));
        QProcess p;
        p.setProcessEnvironment(env);
        const QString backup = dir.filePath(QStringLiteral("copia.fbk"));
        QElapsedTimer started;
        started.start();
        p.start(QStringLiteral(AGENDA_ADMIN_BINARY),
                {QStringLiteral("backup"),
                 QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(db.path()), backup,
                 QStringLiteral("--user"), qEnvironmentVariable("AGENDA_TEST_USER")});
        ASSERT_TRUE(p.waitForStarted(10000));
        if (c.signal) {
            QTest::qWait(1000);
            ::kill(static_cast<pid_t>(p.processId()), c.signal);
        }
        const bool ended = p.waitForFinished(static_cast<int>((c.withinSeconds + 5) * 1000));
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the command did not end";
        EXPECT_LT(started.elapsed() / 1000.0, c.withinSeconds);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (!c.signal) {
            EXPECT_TRUE(err.contains(QStringLiteral("Sem resposta do servidor")))
                << err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(backup));
    }
}

/// One command that reaches a server. In its arguments {server} stands for the server through
/// the run's relay and {dir} for the run's folder, where the server finds agenda.fdb (a
/// database with rows, as `create` makes it), antiga.fdb (one made before the desks' role, the
/// names' search indexes and the working hours, for upgrade), agenda.fbk (a backup of
/// agenda.fdb), the day's agenda.pdf and agenda.csv of an earlier run, and the desk's settings;
/// {account} is a desk account of the run's own.
struct SilentCase {
    const char* name;
    QStringList arguments;
    QByteArray input;          ///< on standard input
    bool accountFirst = false; ///< {account} exists, with the desks' role in agenda.fdb
    /// What the command's failure says of a server that does not answer.
    const char* says = "Sem resposta do servidor";
    /// An upgrade cut short may have made some of its changes, each whole: the next run makes
    /// the rest.
    bool finishedByNextRun = false;
};

/// When the server goes silent: from the start (nothing ever comes back), once the command's
/// first login is through (its next request is never answered), or halfway through the answers
/// the command gets from a server that answers.
enum class Moment { Start, AfterLogin, Middle };

const char* nameOf(Moment m) {
    return m == Moment::Start        ? "from the start"
           : m == Moment::AfterLogin ? "after the login"
                                     : "in the middle";
}

const QString OldPassword = QStringLiteral("senha-antiga");

/// What a run's folder holds: each file with the sha256 of its bytes, a database with what it
/// holds (its tables and their columns, indexes, roles, rights and every row), and the run's
/// desk account (whether it exists and logs in with its first password). The account's name
/// is written {account}, so that the runs compare.
using State = std::map<std::string, std::string>;

class SilentServerCommands : public ::testing::Test {
protected:
    struct Run {
        const SilentCase* c = nullptr;
        std::optional<Moment> moment; ///< none: the run through a relay that answers
        std::unique_ptr<QTemporaryDir> dir;
        QString account;
        std::unique_ptr<TcpProxy> relay;
        std::unique_ptr<QProcess> process;
        QElapsedTimer started;
        double took = -1;
        CommandRun result;
    };

    void SetUp() override {
        ASSERT_TRUE(model.isValid());
        const QString agenda = model.filePath(QStringLiteral("agenda.fdb"));
        CommandRun r = direct({QStringLiteral("create"), server.address() + u':' + agenda});
        ASSERT_EQ(r.code, 0) << r;
        Probe(server.settingsFor(agenda))
            .exec(QStringLiteral(
                "execute block as declare i int = 1; begin while (i <= 300) do begin "
                "insert into CLIENTE values (:i, 'CLIENTE ' || :i, 'PLANO', null, "
                "'1980-01-02', 'RUA', '1', 'BAIRRO', 'CIDADE', '01234-567', '(11)5555-0000'); "
                "if (i <= 40) then begin "
                "insert into EXAMES values (gen_id(GEN_EXAMES_ID, 1), 'EXAME ' || :i, :i + 0.5); "
                "insert into FUNCIONARIOS values (gen_id(GEN_FUNCIONARIOS_ID, 1), "
                "'MEDICO ' || :i, 'MEDICO'); "
                "insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), '2024-05-01', "
                "dateadd(:i minute to time '08:00'), 1, :i, 2, 3); end i = i + 1; end end"));
        r = direct({QStringLiteral("backup"), server.address() + u':' + agenda,
                    model.filePath(QStringLiteral("agenda.fbk"))});
        ASSERT_EQ(r.code, 0) << r;
        const TestDatabase older(TestDatabase::Keys::None);
        ASSERT_TRUE(QFile::copy(older.path(), model.filePath(QStringLiteral("antiga.fdb"))));
        measureLogin(agenda);
    }

    /// The command run straight on the server, as SYSDBA, in the model's folder.
    CommandRun direct(const QStringList& arguments) const {
        QProcessEnvironment env = adminEnvironment(model);
        env.insert(QStringLiteral("ISC_PASSWORD"), server.password());
        return runAdmin(env,
                        arguments + QStringList{QStringLiteral("--user"), QStringLiteral("SYSDBA")},
                        {}, 120000);
    }

    /// How many answers a login takes: a connection made and nothing asked on it yet.
    void measureLogin(const QString& database) {
        TcpProxy relay(server.port());
        const QByteArray name =
            QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(database).toUtf8();
        QByteArray dpb(1, static_cast<char>(isc_dpb_version1));
        FbClient::appendParameter(dpb, isc_dpb_user_name, "SYSDBA", "user name");
        FbClient::appendParameter(dpb, isc_dpb_password, server.password().toUtf8(), "password");
        FbClient::appendParameter(dpb, isc_dpb_config, FbClient::serverLinkConfig(), "config");
        ISC_STATUS_ARRAY status{};
        isc_db_handle handle = 0;
        FbClient::api().attach_database(status, static_cast<short>(name.size()), name.constData(),
                                        &handle, static_cast<short>(dpb.size()), dpb.constData());
        ASSERT_NO_THROW(FbClient::check(status));
        loginAnswers = relay.answers();
        FbClient::api().detach_database(status, &handle);
        ASSERT_GT(loginAnswers, 0U);
    }

    /// A folder of the run's own, reached by the server, holding what the model holds.
    void prepare(Run& run) {
        run.dir = std::make_unique<QTemporaryDir>(server.folder() + QStringLiteral("/run-XXXXXX"));
        ASSERT_TRUE(run.dir->isValid());
        const QString to = run.dir->path();
        for (const char* name : {"agenda.fdb", "agenda.fbk", "antiga.fdb"})
            ASSERT_TRUE(
                QFile::copy(model.filePath(QLatin1String(name)), to + u'/' + QLatin1String(name)));
        for (const char* name : {"agenda.pdf", "agenda.csv"}) {
            QFile f(to + u'/' + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("a agenda de ontem\n");
        }
        ASSERT_TRUE(QDir().mkpath(to + QStringLiteral("/config/agenda")));
        QFile ini(to + QStringLiteral("/config/agenda/agenda.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nDatabaseName=servidor:/var/lib/agenda/agenda.fdb\n"
                  "user_name=RECEPCAO\n");
        run.account = QStringLiteral("POSTO%1").arg(++m_accounts, 3, 10, QLatin1Char('0'));
        if (run.c->accountFirst) {
            Probe p(server.settingsFor(to + QStringLiteral("/agenda.fdb")));
            p.exec(QStringLiteral("create user %1 password '%2' using plugin Srp")
                       .arg(run.account, OldPassword));
            p.exec(QStringLiteral("grant AGENDA_POSTO to user %1").arg(run.account));
        }
    }

    /// Starts the command through a relay of the run's own.
    void start(Run& run) {
        run.relay = std::make_unique<TcpProxy>(server.port());
        QStringList arguments;
        for (QString a : run.c->arguments)
            arguments << a.replace(QStringLiteral("{server}"),
                                   QStringLiteral("127.0.0.1/%1").arg(run.relay->port()))
                             .replace(QStringLiteral("{dir}"), run.dir->path())
                             .replace(QStringLiteral("{account}"), run.account);
        arguments << QStringLiteral("--user") << QStringLiteral("SYSDBA");
        QProcessEnvironment env = adminEnvironment(*run.dir);
        env.insert(QStringLiteral("ISC_PASSWORD"), server.password());
        run.process = std::make_unique<QProcess>();
        run.process->setProcessEnvironment(env);
        run.started.start();
        run.process->start(QStringLiteral(AGENDA_ADMIN_BINARY), arguments);
        run.process->write(run.c->input);
        run.process->closeWriteChannel();
    }

    /// Waits for every run to end, at most `seconds`; one still running then is killed.
    static void waitForAll(std::vector<Run>& runs, double seconds) {
        QElapsedTimer waited;
        waited.start();
        for (bool running = true;
             running && static_cast<double>(waited.elapsed()) < seconds * 1000;) {
            running = false;
            for (Run& run : runs) {
                if (run.took < 0 && run.process->state() == QProcess::NotRunning)
                    run.took = static_cast<double>(run.started.elapsed()) / 1000.0;
                running = running || run.took < 0;
            }
            QTest::qWait(20);
        }
        for (Run& run : runs) {
            if (run.process->state() != QProcess::NotRunning) {
                run.process->kill();
                run.process->waitForFinished();
            }
            run.result = {run.took >= 0 && run.process->exitStatus() == QProcess::NormalExit
                              ? run.process->exitCode()
                              : -1,
                          QString::fromUtf8(run.process->readAllStandardOutput()),
                          QString::fromUtf8(run.process->readAllStandardError())};
        }
    }

    std::string contents(const QString& path, const QString& account) const {
        try {
            Probe p(server.settingsFor(path));
            QString all;
            const auto add = [&](const QString& sql) {
                for (const auto& row : p.rows(sql)) {
                    for (const Value& v : row) {
                        std::ostringstream text;
                        text << v;
                        all += QString::fromStdString(text.str()) + u'|';
                    }
                    all += u'\n';
                }
            };
            add(QStringLiteral("select trim(R.RDB$RELATION_NAME), trim(F.RDB$FIELD_NAME), "
                               "T.RDB$FIELD_TYPE, T.RDB$FIELD_LENGTH from RDB$RELATIONS R join "
                               "RDB$RELATION_FIELDS F on F.RDB$RELATION_NAME = "
                               "R.RDB$RELATION_NAME join RDB$FIELDS T on T.RDB$FIELD_NAME = "
                               "F.RDB$FIELD_SOURCE where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 "
                               "order by 1, 2"));
            add(QStringLiteral("select trim(RDB$INDEX_NAME), coalesce(RDB$INDEX_INACTIVE, 0) "
                               "from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by "
                               "1"));
            add(QStringLiteral("select trim(RDB$ROLE_NAME) from RDB$ROLES order by 1"));
            add(QStringLiteral("select trim(RDB$USER), trim(RDB$RELATION_NAME), RDB$PRIVILEGE "
                               "from RDB$USER_PRIVILEGES where RDB$RELATION_NAME not starting "
                               "'RDB$' and RDB$RELATION_NAME not starting 'MON$' and "
                               "RDB$RELATION_NAME not starting 'SEC$' order by 1, 2, 3"));
            for (const auto& table : p.rows(QStringLiteral(
                     "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null order by 1"))) {
                const QString name = std::get<QString>(table[0]);
                all += name + QStringLiteral(":\n");
                add(QStringLiteral("select * from \"%1\" order by 1").arg(name));
            }
            return all.replace(account, QStringLiteral("{account}")).toStdString();
        } catch (const AppError& e) {
            return "unreadable: " + e.message().toStdString();
        }
    }

    State stateOf(const Run& run) const {
        State state;
        const QDir root(run.dir->path());
        const auto walk = [&](const auto& self, const QString& path) -> void {
            for (const QFileInfo& i : QDir(path).entryInfoList(
                     QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
                const std::string name = root.relativeFilePath(i.filePath()).toStdString();
                if (i.isDir() && !i.isSymLink()) {
                    state[name] = "folder";
                    self(self, i.filePath());
                } else if (OutputFile::isDatabase(i.filePath())) {
                    state[name] = contents(i.filePath(), run.account);
                } else {
                    QFile f(i.filePath());
                    state[name] =
                        f.open(QIODevice::ReadOnly)
                            ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                  .toHex()
                                  .toStdString()
                            : "unreadable";
                }
            }
        };
        walk(walk, run.dir->path());
        const ConnectionSettings sysdba =
            server.settingsFor(root.filePath(QStringLiteral("agenda.fdb")));
        try {
            state["account"] =
                Probe(sysdba).count(QStringLiteral("SEC$USERS where SEC$USER_NAME = '") +
                                    run.account + u'\'') > 0
                    ? "exists"
                    : "absent";
        } catch (const AppError& e) {
            state["account"] = "unreadable: " + e.message().toStdString();
        }
        ConnectionSettings desk = sysdba;
        desk.user_name = run.account;
        desk.password = OldPassword;
        try {
            const Probe login(desk);
            state["account"] += ", logs in with its first password";
        } catch (const AppError&) {
        }
        return state;
    }

    PrivateServer server{QStringLiteral("SYSDBA")};
    /// What every run's folder starts from.
    QTemporaryDir model{server.folder() + QStringLiteral("/modelo-XXXXXX")};
    std::size_t loginAnswers = 0;

private:
    int m_accounts = 0;
};

/// Whether what the command wrote says that `file` may be left (or where it was left): one of
/// its sentences names the file so.
bool saysLeft(const CommandRun& r, const std::string& file) {
    const QString name = QFileInfo(QString::fromStdString(file)).fileName();
    for (const QString& sentence :
         (r.err + u'\n' + r.out).split(QRegularExpression(QStringLiteral("; |\n"))))
        if (sentence.contains(name) && (sentence.contains(QStringLiteral("pode ter ficado")) ||
                                        sentence.contains(QStringLiteral("ficou em")) ||
                                        sentence.contains(QStringLiteral("continua em")) ||
                                        sentence.contains(QStringLiteral("não pôde ser apagad"))))
            return true;
    return false;
}

// Every command that reaches a server, over a server that goes silent at each moment: each run
// ends within the silence limit and a few seconds, with a non-zero exit code and the silent
// server's message, and leaves every file of its folder (the databases on the server among
// them) and the desk account as they were, or as the command leaves them once its work is done
// (a change the server committed before its answer was lost). A file the command made and could
// not remove, the server no longer answering, it names as left. The runs wait side by side, each
// with its relay and folder; first each command runs once through a relay that answers, which
// must succeed, and gives what its work leaves and how many answers it takes.
TEST_F(SilentServerCommands, EachEndsWithinTheBoundAndLeavesEverythingAsItWasOrSaysWhatIsLeft) {
    const SilentCase cases[] = {
        {"create", {"create", "{server}:{dir}/nova.fdb"}, {}},
        {"create --formatos-atuais",
         {"create", "{server}:{dir}/nova.fdb", "--formatos-atuais"},
         {}},
        {"desk",
         {"desk", "{server}:{dir}/agenda.fdb"},
         server.password().toUtf8() + '\n',
         false,
         "não responde"},
        {"backup", {"backup", "{server}:{dir}/agenda.fdb", "{dir}/nova.fbk"}, {}},
        {"backup --verify",
         {"backup", "{server}:{dir}/agenda.fdb", "{dir}/nova.fbk", "--verify"},
         {}},
        {"restore", {"restore", "{dir}/agenda.fbk", "{server}:{dir}/nova.fdb"}, {}},
        {"restore --replace",
         {"restore", "{dir}/agenda.fbk", "{server}:{dir}/agenda.fdb", "--replace"},
         {}},
        {"check", {"check", "{server}:{dir}/agenda.fdb"}, {}},
        {"user add", {"user", "add", "{server}:{dir}/agenda.fdb", "{account}"}, "senha-nova\n"},
        {"user password",
         {"user", "password", "{server}:{dir}/agenda.fdb", "{account}"},
         "senha-nova\n",
         true},
        {"user remove", {"user", "remove", "{server}:{dir}/agenda.fdb", "{account}"}, {}, true},
        {"user list", {"user", "list", "{server}:{dir}/agenda.fdb"}, {}},
        {"upgrade",
         {"upgrade", "{server}:{dir}/antiga.fdb"},
         {},
         false,
         "Sem resposta do servidor",
         true},
        {"upgrade --formatos-atuais",
         {"upgrade", "{server}:{dir}/agenda.fdb", "--formatos-atuais"},
         {}},
        {"schedule --pdf",
         {"schedule", "{server}:{dir}/agenda.fdb", "--date", "2024-05-01", "--pdf",
          "{dir}/agenda.pdf"},
         {}},
        {"schedule --csv",
         {"schedule", "{server}:{dir}/agenda.fdb", "--date", "2024-05-01", "--csv",
          "{dir}/agenda.csv"},
         {}},
        {"expediente",
         {"expediente", "{server}:{dir}/agenda.fdb", "1", "--inicio", "09:00", "--fim", "17:00"},
         {}},
    };

    // Through a relay that answers: what each run's folder holds before and after, and the
    // answers it takes.
    std::vector<Run> answered;
    for (const SilentCase& c : cases) {
        Run run;
        run.c = &c;
        prepare(run);
        answered.push_back(std::move(run));
    }
    std::map<const SilentCase*, State> before, done;
    for (Run& run : answered)
        before[run.c] = stateOf(run);
    for (Run& run : answered)
        start(run);
    waitForAll(answered, 120);
    std::map<const SilentCase*, std::size_t> answers;
    for (Run& run : answered) {
        ASSERT_EQ(run.result.code, 0) << run.c->name << ": " << run.result;
        answers[run.c] = run.relay->answers();
        done[run.c] = stateOf(run);
    }

    std::vector<Run> silent;
    for (const SilentCase& c : cases)
        for (const Moment m : {Moment::Start, Moment::AfterLogin, Moment::Middle}) {
            Run run;
            run.c = &c;
            run.moment = m;
            prepare(run);
            silent.push_back(std::move(run));
        }
    for (Run& run : silent) {
        start(run);
        if (*run.moment == Moment::Start)
            run.relay->freeze();
        else if (*run.moment == Moment::AfterLogin)
            run.relay->freezeAfter(loginAnswers);
        else
            run.relay->freezeAfter(std::max(loginAnswers + 1, answers[run.c] / 2));
    }
    const double within = limitSeconds + 8;
    waitForAll(silent, within + 20);
    // The server lets the relayed connections go, and what was left undone on them.
    for (Run& run : silent)
        run.relay.reset();
    QTest::qWait(2000);
    for (Run& run : silent) {
        SCOPED_TRACE(std::string(run.c->name) + ", " + nameOf(*run.moment));
        std::printf("%-26s %-16s %5.1f s, exit %d\n", run.c->name, nameOf(*run.moment), run.took,
                    run.result.code);
        EXPECT_GE(run.took, 0) << "it did not end";
        EXPECT_LT(run.took, within) << run.result;
        EXPECT_GT(run.result.code, 0) << run.result;
        EXPECT_TRUE(run.result.err.contains(QString::fromUtf8(run.c->says))) << run.result;
        if (run.c->finishedByNextRun) {
            QStringList again = run.c->arguments;
            again.replaceInStrings(QStringLiteral("{server}"), server.address());
            again.replaceInStrings(QStringLiteral("{dir}"), run.dir->path());
            const CommandRun next = direct(again);
            EXPECT_EQ(next.code, 0) << next;
        }
        const State after = stateOf(run);
        const State& was = before[run.c];
        const State& whole = done[run.c];
        std::set<std::string> names;
        for (const State* s : {&was, &after, &whole})
            for (const auto& entry : *s)
                names.insert(entry.first);
        const auto of = [](const State& s, const std::string& name) {
            const auto it = s.find(name);
            return it == s.end() ? std::string("(none)") : it->second;
        };
        for (const std::string& name : names) {
            const std::string now = of(after, name);
            if (now == of(was, name) || now == of(whole, name))
                continue;
            if (!was.count(name) && saysLeft(run.result, name))
                continue;
            ADD_FAILURE() << name << " was:\n"
                          << of(was, name) << "\nnow:\n"
                          << now << "\nonce done:\n"
                          << of(whole, name) << "\n"
                          << run.result;
        }
    }
}

} // namespace
