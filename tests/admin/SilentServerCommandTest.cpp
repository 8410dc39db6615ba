#include "AdminProcess.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/client/CallWatchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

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
    const double limit = std::chrono::duration<double>(CallWatchdog::SilenceLimit).count();
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 1 + 6},
        {"no signal", 0, limit + 8},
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

} // namespace
