#include "common/ProcessMemory.h"
#include "common/RelayedDesk.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

/// The real program, started as a desk of the test server (through `proxy` when given), with
/// its settings in a folder of its own.
class Desk {
public:
    Desk(const TestDatabase& db, const TcpProxy* proxy, bool passwordInEnvironment = true) {
        const QString address =
            proxy ? QStringLiteral("127.0.0.1/%1").arg(proxy->port()) : TestServer::address();
        QDir().mkpath(config.path() + QStringLiteral("/agenda"));
        QFile ini(config.path() + QStringLiteral("/agenda/agenda.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the settings");
        ini.write("[General]\nDatabaseName=" + (address + ':' + db.path()).toUtf8() +
                  "\nuser_name=" + qgetenv("AGENDA_TEST_USER") + "\n");
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        env.remove(QStringLiteral("AGENDA_TEST_PASSWORD")); // the program has it from nowhere else
        if (passwordInEnvironment)
            env.insert(QStringLiteral("ISC_PASSWORD"),
                       qEnvironmentVariable("AGENDA_TEST_PASSWORD"));
        program.setProcessEnvironment(env);
        // Started as `ulimit -c unlimited` would: only the program itself turns core files off.
        program.setChildProcessModifier([] {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_CORE, &unlimited);
        });
        program.start(QStringLiteral(AGENDA_BINARY), {});
    }
    ~Desk() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    pid_t pid() const { return static_cast<pid_t>(program.processId()); }

    QTemporaryDir config;
    QProcess program;
};

// A desk whose server has gone silent is ended by the desktop (log-out, hang-up, Ctrl+C): the
// program ends within seconds, without the commit it cannot make. Frozen once the program is
// up, the end's commit waits on the silent server and is cut short; frozen from the start, the
// attach itself waits and the program, which never started, ends with the failed start's code.
TEST(SilentServer, AnEndSignalEndsTheProgramWithinSeconds) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    struct Case {
        const char* name;
        bool frozenFromTheStart;
        int signal;
        int exitCode;
        double withinSeconds;
    } cases[] = {
        {"frozen while it runs, SIGTERM", false, SIGTERM, 0, 8},
        {"frozen while it runs, SIGHUP", false, SIGHUP, 0, 8},
        {"frozen from the start, SIGINT", true, SIGINT, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        TcpProxy proxy(static_cast<std::uint16_t>(TestServer::address().section('/', 1).toUInt()));
        if (c.frozenFromTheStart)
            proxy.freeze();
        Desk desk(db, &proxy);
        ASSERT_TRUE(desk.program.waitForStarted(10000));
        QTest::qWait(2500); // up and waiting in its loop, or in the attach
        ASSERT_EQ(desk.program.state(), QProcess::Running)
            << desk.program.readAllStandardError().toStdString();
        proxy.freeze();
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(desk.pid(), c.signal);
        ASSERT_TRUE(desk.program.waitForFinished(30000)) << "the program did not end";
        EXPECT_LT(secondsSince(signalled), c.withinSeconds);
        EXPECT_EQ(desk.program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(desk.program.exitCode(), c.exitCode);
    }
}

} // namespace

namespace {

QByteArray readProc(pid_t pid, const char* what) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The password given in ISC_PASSWORD is not left where another process, or a core file, could
// find it: the running program's environment no longer holds it (it attached with it all the
// same), and it makes no core file.
TEST(Secrets, ThePasswordLeavesTheEnvironmentAndNoCoreFileIsMade) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db;
    Desk desk(db, nullptr);
    ASSERT_TRUE(desk.program.waitForStarted(10000));
    QTest::qWait(2500);
    ASSERT_EQ(desk.program.state(), QProcess::Running)
        << desk.program.readAllStandardError().toStdString();

    const QByteArray environment = readProc(desk.pid(), "environ");
    if (geteuid() == 0) {
        ASSERT_TRUE(environment.contains("XDG_CONFIG_HOME=")) << "the environment was not read";
        EXPECT_FALSE(environment.contains(qgetenv("AGENDA_TEST_PASSWORD")));
        EXPECT_FALSE(environment.contains("ISC_PASSWORD="));
    } else {
        // A process that may not dump is owned by root in /proc: even its own user's other
        // programs cannot read its environment.
        EXPECT_TRUE(environment.isEmpty());
    }

    const QByteArray limits = readProc(desk.pid(), "limits");
    const qsizetype core = limits.indexOf("Max core file size");
    ASSERT_GE(core, 0) << limits.toStdString();
    const QList<QByteArray> words =
        limits.mid(core, limits.indexOf('\n', core) - core).simplified().split(' ');
    ASSERT_GE(words.size(), 6);
    EXPECT_EQ(words[4], "0") << "soft limit";
    EXPECT_EQ(words[5], "0") << "hard limit";

    ::kill(desk.pid(), SIGTERM);
    ASSERT_TRUE(desk.program.waitForFinished(20000));
    EXPECT_EQ(desk.program.exitCode(), 0);
}

// A running desk keeps its password for attaching again after a lost link only sealed: no copy
// of it, as the client library is given it (UTF-8) or as the program holds text (UTF-16), is in
// its memory, on the heap or any thread's stack, once it is up. Only root reads a process that
// cannot dump.
TEST(Secrets, ARunningDeskHoldsNoPlainCopyOfItsPassword) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    if (geteuid() != 0)
        GTEST_SKIP() << "only root reads the memory of a process that cannot dump";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps copies of its own";
#endif
    TestDatabase db;
    Desk desk(db, nullptr);
    ASSERT_TRUE(desk.program.waitForStarted(10000));
    QTest::qWait(2500); // up and waiting in its loop
    ASSERT_EQ(desk.program.state(), QProcess::Running)
        << desk.program.readAllStandardError().toStdString();
    EXPECT_EQ(ProcessMemory::copiesInMemory(desk.pid(), qgetenv("AGENDA_TEST_PASSWORD")), 0);
}

} // namespace
