#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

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
