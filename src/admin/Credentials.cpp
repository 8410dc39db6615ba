#include "Credentials.h"

#include "DatabaseLocation.h"
#include "Invocation.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/text/Errors.h"
#include "data/client/FileErrorText.h"
#include "data/client/Secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here
#include <termios.h>
#include <unistd.h>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

// A byte at a time, so that no input buffer keeps the password or reads past its line.
Secret readSecretLine(const QString& prompt) {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char line[1024];
    size_t size = 0;
    char c = 0;
    // A longer line is cut, and its rest read all the same: nothing is left for the next read.
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        if (size < sizeof line)
            line[size++] = c;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    while (size > 0 && line[size - 1] == '\r')
        --size;
    Secret text(QString::fromLocal8Bit(line, static_cast<qsizetype>(size)));
    explicit_bzero(line, sizeof line);
    c = 0;
    return text;
}

QString adminUser(const Invocation& inv) {
    QString user = inv.value(QStringLiteral("--user"));
    if (user.isEmpty())
        user = qEnvironmentVariable("ISC_USER");
    return user.isEmpty() ? QStringLiteral("SYSDBA") : user;
}

namespace {

/// The passwords typed on the terminal in this run, sealed, by server and user.
std::map<QString, SealedSecret>& typedPasswords() {
    static std::map<QString, SealedSecret> typed;
    return typed;
}

} // namespace

/// The password for a server: the environment, this desk's password file, or asked on the
/// terminal. The embedded engine needs none. Each call hands out a copy of its own, for the
/// caller to overwrite once it has attached; between attaches the run keeps the environment's
/// and the typed passwords only sealed.
Secret adminPassword(const DatabaseLocation& where, const QString& user) {
    if (const std::optional<SealedSecret>& given = environmentPassword())
        return given->open();
    if (where.embedded())
        return {};
    const QString file = ConnectionSettings::passwordPath();
    if (QFileInfo::exists(file)) {
        QFile f(file);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (f.permissions() & others)
            throw AppError(QStringLiteral("o arquivo de senha %1 pode ser lido por outros "
                                          "usuários; deixe só o dono lê-lo (chmod 600 %1)")
                               .arg(native(file)));
        // Another user's file could hand the command a password of their choosing.
        if (QFileInfo(file).ownerId() != geteuid())
            throw AppError(QStringLiteral("o arquivo de senha %1 pertence a outro usuário; ele "
                                          "precisa ser deste usuário")
                               .arg(native(file)));
        // Unbuffered: no read buffer is left holding the password.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw AppError(QStringLiteral("o arquivo de senha %1 não pode ser lido: %2")
                               .arg(native(file), fileErrorText(f)));
        return firstLineOf(f);
    }
    // Asked once: a command that runs others (upgrade runs backup and restore) asks no more.
    std::map<QString, SealedSecret>& asked = typedPasswords();
    const QString key = where.server + u'\n' + user;
    if (const auto it = asked.find(key); it != asked.end())
        return it->second.open();
    if (!isatty(STDIN_FILENO))
        return {};
    Secret typed = readSecretLine(QStringLiteral("Senha de %1 em %2: ").arg(user, where.server));
    asked.emplace(key, SealedSecret(typed));
    return typed;
}

std::optional<SealedSecret>& environmentPassword() {
    static std::optional<SealedSecret> taken = [] {
        std::optional<QString> text = ConnectionSettings::takeEnvironmentPassword();
        if (!text)
            return std::optional<SealedSecret>();
        const Secret given(std::move(*text));
        return std::optional<SealedSecret>(SealedSecret(given));
    }();
    return taken;
}
void forgetPasswords() noexcept {
    environmentPassword().reset();
    typedPasswords().clear();
}
