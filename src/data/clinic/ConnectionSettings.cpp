/*
 * Finds, checks and reads the desk's connection settings, and writes a default file when there is
 * none. Loading goes from the settings file's existence and permissions to its contents, and takes
 * the password last, from the environment or else from its own file. Problems found on the way are
 * thrown as ConfigError with a Portuguese message that names the file and the remedy. The password
 * leaves here as an ordinary shared QString, so whoever holds the settings must call
 * wipePassword() when done with it.
 */
#include "data/clinic/ConnectionSettings.h"

#include "data/text/Errors.h"
#include "data/client/FileErrorText.h"
#include "data/client/Secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here

namespace {

// The generic location leaves out the application's name, so programs run by the same user with
// different names still find the same folder.
QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/agenda");
}

QString readPasswordFile(const QString& path) {
    QFile file(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One bit outside the owner's is enough to refuse: mode 0640 has ReadGroup and throws, 0600
    // passes.
    if (file.permissions() & others)
        throw ConfigError(QStringLiteral("O arquivo de senha %1 pode ser lido por outros "
                                         "usuários; deixe só o dono lê-lo (chmod 600 %1)")
                              .arg(QDir::toNativeSeparators(path)));
    // Another user's file could hand this desk a password of their choosing.
    if (QFileInfo(path).ownerId() != geteuid())
        throw ConfigError(QStringLiteral("O arquivo de senha %1 pertence a outro usuário; ele "
                                         "precisa ser deste usuário (apague-o e grave-o de novo "
                                         "com agenda-admin desk)")
                              .arg(QDir::toNativeSeparators(path)));
    // Unbuffered: no read buffer is left holding the password.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ConfigError(QStringLiteral("O arquivo de senha %1 não pode ser lido (%2); "
                                         "grave-o de novo com agenda-admin desk")
                              .arg(QDir::toNativeSeparators(path), fileErrorText(file)));
    // take() empties the Secret before its destructor runs. Returning a copy of text() instead
    // would share the buffer, and the destructor would overwrite the password being returned.
    return firstLineOf(file).take();
}

/// The password from the environment, taken out of it: the variable is removed and its text
/// overwritten where it lies (the process's first environment block stays readable in
/// /proc/PID/environ for as long as the process runs).
QString takePasswordFromEnvironment() {
    char* value = std::getenv("ISC_PASSWORD");
    if (!value)
        return {};
    // Copied before the overwriting below, since value points into the environment itself.
    QString password = QString::fromLocal8Bit(value);
    const size_t nameLength = std::strlen("ISC_PASSWORD=");
    // getenv points just past the '=', so the entry begins 13 characters earlier, at the name. The
    // comparison confirms that before name and value are overwritten together; otherwise only the
    // value is.
    char* entry = value - nameLength;
    if (std::strncmp(entry, "ISC_PASSWORD=", nameLength) == 0)
        explicit_bzero(entry, nameLength + std::strlen(value));
    else
        explicit_bzero(value, std::strlen(value));
    // After the first branch the entry no longer bears the name; after the second it still does,
    // and this takes it out.
    unsetenv("ISC_PASSWORD");
    return password;
}

} // namespace

// Copies of the settings share this text and lose it too. TDataModule1 therefore builds a text of
// its own from the characters before its caller wipes.
void ConnectionSettings::wipePassword() noexcept {
    // Every copy shares the one text: it is overwritten where it lies, not detached first.
    wipe(password);
}

std::optional<QString> ConnectionSettings::takeEnvironmentPassword() {
    // Set but empty still counts as set and gives an empty password, not nullopt. A second call
    // finds nothing, as the first took the variable away.
    if (!qEnvironmentVariableIsSet("ISC_PASSWORD"))
        return std::nullopt;
    return takePasswordFromEnvironment();
}

QString ConnectionSettings::settingsPath() {
    return configFolder() + QStringLiteral("/agenda.ini");
}

QString ConnectionSettings::passwordPath() { return configFolder() + QStringLiteral("/password"); }

QString ConnectionSettings::defaultDatabasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/agenda/agenda.fdb");
}

ConnectionSettings ConnectionSettings::load() {
    const QString path = settingsPath();
    if (!QFileInfo::exists(path))
        throw ConfigError(QStringLiteral("O arquivo de configuração %1 não existe. Configure "
                                         "este posto com agenda-admin desk LOCAL (o banco deste "
                                         "computador, %2, é criado com agenda-admin create)")
                              .arg(QDir::toNativeSeparators(path),
                                   QDir::toNativeSeparators(defaultDatabasePath())));
    // Whoever may change the file may point the desk at a database of their own.
    constexpr QFileDevice::Permissions othersWrite =
        QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Reading by others is accepted here, as no password is kept in this file: 0644 passes, 0664
    // throws.
    if (QFile::permissions(path) & othersWrite)
        throw ConfigError(QStringLiteral("O arquivo de configuração %1 pode ser alterado por "
                                         "outros usuários; deixe só o dono alterá-lo (chmod "
                                         "go-w %1)")
                              .arg(QDir::toNativeSeparators(path)));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw ConfigError(QStringLiteral("O arquivo de configuração %1 não pôde ser lido: não "
                                         "está no formato esperado. Grave-o de novo com "
                                         "agenda-admin desk LOCAL")
                              .arg(QDir::toNativeSeparators(path)));
    ConnectionSettings s;
    s.DatabaseName = ini.value(QStringLiteral("DatabaseName")).toString().trimmed();
    // Tested after trimming, so a value of blanks counts as missing.
    if (s.DatabaseName.isEmpty())
        throw ConfigError(QStringLiteral("O arquivo de configuração %1 não diz qual é o banco "
                                         "de dados (falta DatabaseName). Grave-o de novo com "
                                         "agenda-admin desk LOCAL")
                              .arg(QDir::toNativeSeparators(path)));
    const QString user = ini.value(QStringLiteral("user_name")).toString().trimmed();
    // A missing or blank user_name leaves the struct's default, SYSDBA, in place; a missing role
    // simply stays empty.
    if (!user.isEmpty())
        s.user_name = user;
    s.sql_role_name = ini.value(QStringLiteral("sql_role_name")).toString().trimmed();
    // The environment wins over the file, even when the variable is empty: the password file is
    // then not looked at. With neither source the password stays empty and nothing is thrown here.
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        s.password = takePasswordFromEnvironment();
    else if (QFileInfo::exists(passwordPath()))
        s.password = readPasswordFile(passwordPath());
    return s;
}

// False means either that a file was already there, which is left untouched, or that writing
// failed.
bool ConnectionSettings::writeDefaultsIfMissing() {
    const QString path = settingsPath();
    if (QFileInfo::exists(path))
        return false;
    QDir().mkpath(configFolder());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("DatabaseName"), defaultDatabasePath());
    ini.setValue(QStringLiteral("user_name"), QStringLiteral("SYSDBA"));
    // Writes now, so that the status below tells how the writing went; left to the destructor, a
    // failure would come too late to be returned.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
