#include "AdminProcess.h"
#include "common/PrivateServer.h"
#include "common/ProcessMemory.h"
#include "common/TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using ProcessMemory::copiesInMemory;
using ProcessMemory::procFile;

/// Whether `pid` has made itself not dumpable: its entries in /proc then belong to root, not to
/// the user and group it runs as.
bool notDumpable(pid_t pid) {
    struct stat st {};
    return stat(QStringLiteral("/proc/%1/status").arg(pid).toLocal8Bit().constData(), &st) == 0 &&
           st.st_uid == 0 && st.st_gid == 0;
}

/// Starts a process of another group than root's when the test runs as root, so that whether
/// it may dump shows in the owner of its /proc entries.
void startInAnotherGroup(QProcess& p, const QString& program, const QStringList& arguments,
                         int terminal = -1) {
    p.setChildProcessModifier([terminal] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0))
            _exit(127);
        if (terminal >= 0 && (setsid() < 0 || dup2(terminal, STDIN_FILENO) < 0))
            _exit(127);
    });
    p.start(program, arguments);
}

// The administrator's password, whether given in ISC_PASSWORD or in the desk's password file,
// is overwritten in every copy the command holds once it has attached with it: the command goes
// on waiting (for a desk's new password on its terminal, or on the server reading a backup that
// never comes) with none left in its memory, on any thread's stack. Started under `ulimit -c
// unlimited`, it makes no core file, no program without the right to trace others can read it,
// and its environment holds neither the password nor the variable. Only root may read a process
// that cannot dump: the rest is checked by any user.
TEST(AdminSecrets, NoCopyOfThePasswordIsLeftOnceTheCommandHasAttached) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    enum class Given { Environment, File };
    enum class Waits { ForInput, ForTheServer };
    struct Case {
        const char* name;
        Given given;
        Waits waits;
    } cases[] = {
        {"user password (an attachment), ISC_PASSWORD", Given::Environment, Waits::ForInput},
        {"user password (an attachment), the password file", Given::File, Waits::ForInput},
        {"restore (the services manager), ISC_PASSWORD", Given::Environment, Waits::ForTheServer},
        {"restore (the services manager), the password file", Given::File, Waits::ForTheServer},
    };
    {
        // What tells a process that may not dump from one that may.
        QProcess mayDump;
        startInAnotherGroup(mayDump, QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(mayDump.waitForStarted());
        QThread::msleep(100);
        ASSERT_FALSE(notDumpable(static_cast<pid_t>(mayDump.processId())));
        mayDump.kill();
        mayDump.waitForFinished();
    }
    // The desk's account whose password is changed, on a server whose administrator manages its
    // users; the restores go to the test server.
    PrivateServer server(QStringLiteral("SYSDBA"));
    const QString clinic =
        server.address() + u':' + server.folder() + QStringLiteral("/clinica.fdb");
    {
        QTemporaryDir home;
        QProcessEnvironment env = adminEnvironment(home);
        env.insert(QStringLiteral("ISC_PASSWORD"), server.password());
        ASSERT_EQ(runAdmin(env, {QStringLiteral("create"), clinic}, {}, 120000).code, 0);
        const CommandRun add = runAdmin(
            env,
            {QStringLiteral("user"), QStringLiteral("add"), clinic, QStringLiteral("RECEPCAO")},
            "senha-do-posto\n", 120000);
        ASSERT_EQ(add.code, 0) << add;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool user = c.waits == Waits::ForInput;
        const QByteArray secret =
            user ? server.password().toUtf8() : qgetenv("AGENDA_TEST_PASSWORD");
        ASSERT_FALSE(secret.isEmpty());
        TestDatabase db;
        QTemporaryDir home;
        openToServer(home);
        QProcessEnvironment env = adminEnvironment(home);
        env.remove(QStringLiteral("AGENDA_TEST_PASSWORD")); // the command has it from nowhere else
        env.insert(QStringLiteral("ISC_USER"),
                   user ? QStringLiteral("SYSDBA") : qEnvironmentVariable("AGENDA_TEST_USER"));
        if (c.given == Given::Environment) {
            env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromUtf8(secret));
        } else {
            ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/agenda"))));
            QFile file(home.filePath(QStringLiteral("config/agenda/password")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(secret + '\n');
        }
        // The server reads the backup from a pipe nobody writes to, so the restore waits.
        const QString fifo = home.filePath(QStringLiteral("copia.fbk"));
        ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0666), 0);
        const QStringList arguments =
            user ? QStringList{QStringLiteral("user"), QStringLiteral("password"), clinic,
                               QStringLiteral("RECEPCAO")}
                 : QStringList{QStringLiteral("restore"), fifo,
                               TestServer::address() + u':' +
                                   home.filePath(QStringLiteral("restaurado.fdb"))};
        // The new password is asked on a terminal, after the attach: its question tells that
        // the command waits.
        int terminal = -1;
        int desk = -1;
        ASSERT_EQ(openpty(&terminal, &desk, nullptr, nullptr, nullptr), 0);
        QProcess p;
        p.setProcessEnvironment(env);
        startInAnotherGroup(p, QStringLiteral("/bin/sh"),
                            QStringList{QStringLiteral("-c"),
                                        QStringLiteral("ulimit -c unlimited; exec \"$0\" \"$@\""),
                                        QStringLiteral(AGENDA_ADMIN_BINARY)} +
                                arguments,
                            desk);
        ASSERT_TRUE(p.waitForStarted());
        ::close(desk);
        const auto pid = static_cast<pid_t>(p.processId());
        // Waiting, once attached: on its terminal, or on the server, which has opened the pipe
        // (a writer may then open it).
        int writer = -1;
        bool waiting = false;
        QByteArray said;
        for (QDeadlineTimer t(30000); !waiting && !t.hasExpired(); QThread::msleep(20)) {
            if (p.state() != QProcess::Running)
                break;
            if (user) {
                p.waitForReadyRead(20);
                said += p.readAllStandardError();
                waiting = said.contains("Nova senha de RECEPCAO");
            } else if ((writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK)) >=
                       0) {
                waiting = true;
            }
        }
        ASSERT_TRUE(waiting) << (said + p.readAllStandardError()).toStdString();
        QThread::msleep(300);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();

        const QByteArray limits = procFile(pid, "limits");
        EXPECT_TRUE(limits.contains("Max core file size        0                    0"))
            << limits.toStdString();
        EXPECT_TRUE(notDumpable(pid)) << "it may dump";
        if (geteuid() != 0)
            EXPECT_TRUE(procFile(pid, "environ").isEmpty()) << "its user reads its environment";
        else {
            const QByteArray environment = procFile(pid, "environ");
            ASSERT_TRUE(environment.contains("XDG_CONFIG_HOME=")) << "the environment was not read";
            EXPECT_FALSE(environment.contains(secret));
            EXPECT_FALSE(environment.contains("ISC_PASSWORD="));
#ifndef __SANITIZE_ADDRESS__
            // The address sanitizer keeps copies of its own (the environment it read at start).
            EXPECT_EQ(copiesInMemory(pid, secret), 0);
#endif
        }
        if (writer >= 0)
            ::close(writer); // the server's restore ends, on a backup that is no backup
        p.kill();
        p.waitForFinished();
        ::close(terminal);
    }
}

} // namespace
