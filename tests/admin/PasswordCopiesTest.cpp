#include "AdminProcess.h"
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
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray procFile(pid_t pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// How many times `text` lies in the memory of process `pid`, stopped meanwhile: as UTF-8 (what
/// the client library is given) and as UTF-16 (a QString). -1 when its memory cannot be read.
int copiesInMemory(pid_t pid, const QByteArray& text) {
    const QString wide = QString::fromUtf8(text);
    const QByteArray utf16(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    const QByteArray maps = procFile(pid, "maps");
    const int mem =
        ::open(QStringLiteral("/proc/%1/mem").arg(pid).toLocal8Bit().constData(), O_RDONLY);
    if (maps.isEmpty() || mem < 0)
        return -1;
    ::kill(pid, SIGSTOP);
    int found = 0;
    for (const QByteArray& line : maps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith('r'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range.value(0).toULongLong(nullptr, 16);
        const quint64 to = range.value(1).toULongLong(nullptr, 16);
        // Reservations of that size are not the command's data (a sanitizer's shadow memory).
        if (to - from > (quint64{1} << 30))
            continue;
        QByteArray region(static_cast<qsizetype>(to - from), Qt::Uninitialized);
        const ssize_t got = pread(mem, region.data(), region.size(), static_cast<off_t>(from));
        if (got <= 0)
            continue; // [vvar] and the like
        region.truncate(got);
        for (const QByteArray& form : {text, utf16})
            for (qsizetype at = region.indexOf(form); at >= 0; at = region.indexOf(form, at + 1))
                ++found;
    }
    ::kill(pid, SIGCONT);
    ::close(mem);
    return found;
}

/// Whether `pid` has made itself not dumpable: its entries in /proc then belong to root, not to
/// the user and group it runs as.
bool notDumpable(pid_t pid) {
    struct stat st {};
    return stat(QStringLiteral("/proc/%1/status").arg(pid).toLocal8Bit().constData(), &st) == 0 &&
           st.st_uid == 0 && st.st_gid == 0;
}

/// Starts a process of another group than root's when the test runs as root, so that whether
/// it may dump shows in the owner of its /proc entries.
void startInAnotherGroup(QProcess& p, const QString& program, const QStringList& arguments) {
    p.setChildProcessModifier([] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0))
            _exit(127);
    });
    p.start(program, arguments);
}

// The administrator's password, whether given in ISC_PASSWORD or in the desk's password file,
// is overwritten in every copy the command holds once it has attached with it: the command goes
// on waiting (for a new password on its input, or on the server reading a backup that never
// comes) with none left in its memory. Started under `ulimit -c unlimited`, it makes no core
// file, no program without the right to trace others can read it, and its environment holds
// neither the password nor the variable.
TEST(AdminSecrets, NoCopyOfThePasswordIsLeftOnceTheCommandHasAttached) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    enum class Given { Environment, File };
    enum class Waits { ForInput, ForTheServer };
    struct Case {
        const char* name;
        const char* command;
        Given given;
        Waits waits;
    } cases[] = {
        {"user password (an attachment), ISC_PASSWORD", "user", Given::Environment,
         Waits::ForInput},
        {"user password (an attachment), the password file", "user", Given::File, Waits::ForInput},
        {"restore (the services manager), ISC_PASSWORD", "restore", Given::Environment,
         Waits::ForTheServer},
        {"restore (the services manager), the password file", "restore", Given::File,
         Waits::ForTheServer},
    };
    const QByteArray secret = qgetenv("AGENDA_TEST_PASSWORD");
    ASSERT_FALSE(secret.isEmpty());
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        QTemporaryDir home;
        QProcessEnvironment env = adminEnvironment(home);
        env.remove(QStringLiteral("AGENDA_TEST_PASSWORD")); // the command has it from nowhere else
        env.insert(QStringLiteral("ISC_USER"), qEnvironmentVariable("AGENDA_TEST_USER"));
        if (c.given == Given::Environment) {
            env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromUtf8(secret));
        } else {
            ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/agenda"))));
            QFile file(home.filePath(QStringLiteral("config/agenda/password")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(secret + '\n');
        }
        const QString server = TestServer::address() + u':';
        // The server reads the backup from a pipe nobody writes to, so the restore waits.
        const QString fifo = home.filePath(QStringLiteral("copia.fbk"));
        ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QStringList arguments =
            c.waits == Waits::ForInput
                ? QStringList{QStringLiteral("user"), QStringLiteral("password"),
                              server + db.path(), qEnvironmentVariable("AGENDA_TEST_USER")}
                : QStringList{QStringLiteral("restore"), fifo,
                              server + home.filePath(QStringLiteral("restaurado.fdb"))};
        QProcess p;
        p.setProcessEnvironment(env);
        startInAnotherGroup(p, QStringLiteral("/bin/sh"),
                            QStringList{QStringLiteral("-c"),
                                        QStringLiteral("ulimit -c unlimited; exec \"$0\" \"$@\""),
                                        QStringLiteral(AGENDA_ADMIN_BINARY)} +
                                arguments);
        ASSERT_TRUE(p.waitForStarted());
        const auto pid = static_cast<pid_t>(p.processId());
        // Waiting, once attached: on its input (a read of descriptor 0), or on the server,
        // which has opened the pipe (a writer may then open it).
        int writer = -1;
        bool waiting = false;
        for (QDeadlineTimer t(30000); !waiting && !t.hasExpired(); QThread::msleep(20)) {
            if (!procFile(pid, "cmdline").contains("agenda-admin") ||
                p.state() != QProcess::Running)
                continue;
            if (c.waits == Waits::ForInput)
                waiting = procFile(pid, "syscall").startsWith("0 0x0 ");
            else if ((writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK)) >= 0)
                waiting = true;
        }
        ASSERT_TRUE(waiting) << p.readAllStandardError().toStdString();
        QThread::msleep(300);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();

        const QByteArray limits = procFile(pid, "limits");
        EXPECT_TRUE(limits.contains("Max core file size        0                    0"))
            << limits.toStdString();
        EXPECT_TRUE(notDumpable(pid)) << "it may dump";
        if (geteuid() == 0) {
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
    }
}

} // namespace
