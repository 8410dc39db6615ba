#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <pty.h>
#include <unistd.h>

/// What one run of the database command left: its exit code (-1 when it crashed or was
/// stopped) and what it wrote.
struct CommandRun {
    int code = -1;
    QString out;
    QString err;
};

inline std::ostream& operator<<(std::ostream& os, const CommandRun& r) {
    return os << "exit " << r.code << "\nout: " << r.out.toStdString()
              << "\nerr: " << r.err.toStdString();
}

/// This environment with a configuration and data folder of the command's own in `dir` and no
/// server login of the caller's.
inline QProcessEnvironment adminEnvironment(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

/// Opens `dir` to everyone: the test server, running as another user or not, reaches the files
/// there too.
inline bool openToServer(const QTemporaryDir& dir) {
    return QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
}

/// Runs `agenda-admin` with `arguments` in `env`, `input` on its standard input, and stops it
/// when it has not finished in `timeoutMs`.
inline CommandRun runAdmin(const QProcessEnvironment& env, const QStringList& arguments,
                           const QByteArray& input, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(AGENDA_ADMIN_BINARY), arguments);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

/// As runAdmin(), with a terminal of its own on standard input (what a person types there:
/// `typed`, each line ended by '\n'), the command's output still read apart.
inline CommandRun runAdminOnTerminal(const QProcessEnvironment& env, const QStringList& arguments,
                                     const QByteArray& typed, int timeoutMs) {
    int terminal = -1;
    int desk = -1;
    if (openpty(&terminal, &desk, nullptr, nullptr, nullptr) != 0)
        return {};
    QProcess p;
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([desk] {
        if (setsid() < 0 || dup2(desk, STDIN_FILENO) < 0)
            _exit(127);
    });
    p.start(QStringLiteral(AGENDA_ADMIN_BINARY), arguments);
    ::close(desk);
    if (::write(terminal, typed.constData(), static_cast<size_t>(typed.size())) != typed.size())
        p.kill();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    ::close(terminal);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
