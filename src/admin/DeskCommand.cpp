#include "DeskCommand.h"

#include "AdminConnection.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/client/FileErrorText.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/client/Secret.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <ibase.h>
#include <unistd.h>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

/// The desk's password: from standard input, or asked twice on the terminal, so that a typo is
/// not saved. Empty for none.
Secret deskPassword(const QString& user) {
    Secret password =
        readSecretLine(QStringLiteral("Senha de %1 (vazia para nenhuma): ").arg(user));
    if (isatty(STDIN_FILENO)) {
        const Secret again = readSecretLine(QStringLiteral("Repita a senha de %1: ").arg(user));
        if (again.text() != password.text())
            throw AppError(QStringLiteral("as duas senhas digitadas são diferentes; nada foi "
                                          "gravado"));
    }
    return password;
}

bool holds(const DatabaseError& e, std::initializer_list<long> codes) {
    return std::find(codes.begin(), codes.end(), e.gdsCode()) != codes.end();
}

/// What an attach that failed says to the clinic: what went wrong, in its terms, then the
/// engine's own message.
QString attachFailure(const DatabaseLocation& where, const QString& user, const DatabaseError& e) {
    QString what;
    if (e.linkLost() || holds(e, {isc_network_error, isc_net_connect_err, isc_net_read_err,
                                  isc_net_write_err, isc_net_connect_listen_err}))
        what = QStringLiteral("o servidor %1 não foi encontrado ou não responde (confira o nome "
                              "do servidor e a rede)")
                   .arg(where.server);
    else if (holds(e, {isc_login, isc_login_error}))
        what = QStringLiteral("o servidor recusou o login de %1: confira o usuário e a senha")
                   .arg(user);
    else if (holds(e, {isc_io_error, isc_bad_db_format, isc_bad_db_handle, isc_unavailable}))
        what = QStringLiteral("o banco de dados %1 não existe ou não pode ser aberto")
                   .arg(where.connectionString());
    else
        what = QStringLiteral("não foi possível conectar a %1").arg(where.connectionString());
    // What failed is said above; the engine's lines follow, without its sentence of the same.
    return QStringLiteral("%1; nada foi gravado. Mensagem do Firebird:\n%2")
        .arg(what, QString(e.engineText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

/// Attaches once as the desk will, with its role, and reads a table as it will: throws AppError
/// saying what failed.
void tryDesk(const DatabaseLocation& where, const QString& user, const Secret& password,
             const QString& role) {
    if (where.embedded() && !QFileInfo::exists(where.path))
        throw AppError(QStringLiteral("o banco de dados %1 não existe; nada foi gravado (crie-o "
                                      "com agenda-admin create)")
                           .arg(native(where.path)));
    IBDatabase db;
    try {
        db.attach(where.connectionString(), user, password.text(), role);
    } catch (const DatabaseError& e) {
        throw AppError(attachFailure(where, user, e));
    }
    IBTransaction tr(&db);
    try {
        tr.StartTransaction();
        if (!role.isEmpty()) {
            // A role not granted to the account is left out at connect without a word.
            FbStatement current(db, tr);
            current.prepare(QStringLiteral("select trim(CURRENT_ROLE) from RDB$DATABASE"));
            current.execute();
            if (!current.fetch() || current.column(0) != Value(role))
                throw AppError(QStringLiteral("o usuário %1 não tem o papel %2 em %3, e sem ele "
                                              "não lê nem grava nada (agenda-admin user add, no "
                                              "servidor); nada foi gravado")
                                   .arg(user.toUpper(), role, where.connectionString()));
        }
        FbStatement read(db, tr);
        read.prepare(QStringLiteral("select first 1 1 from CLIENTE"));
        read.execute();
        read.fetch();
    } catch (const DatabaseError& e) {
        // A server that stopped answering says nothing of the database.
        if (e.linkLost())
            throw AppError(attachFailure(where, user, e));
        throw AppError(QStringLiteral("%1 não é um banco da agenda que %2 possa ler; nada foi "
                                      "gravado. %3")
                           .arg(where.connectionString(), user.toUpper(), firebirdSays(e)));
    }
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

int configureDesk(const Invocation& inv) {
    const DatabaseLocation where =
        DatabaseLocation::parse(inv.arguments.value(0, ConnectionSettings::defaultDatabasePath()));
    const QString user = adminUser(inv);
    // A desk's account has its rights through the desks' role, which acts only when named at
    // connect; the embedded engine's and the administrator's need none.
    const QString role = where.embedded() || AdminConnection::isSysdba(user)
                             ? QString()
                             : QString::fromLatin1(DeskRole::name);
    const QString settingsPath = ConnectionSettings::settingsPath();
    const Secret password = deskPassword(user);
    tryDesk(where, user, password, role);
    if (!QDir().mkpath(QFileInfo(settingsPath).absolutePath()))
        throw AppError(QStringLiteral("a pasta %1 não pode ser criada")
                           .arg(native(QFileInfo(settingsPath).absolutePath())));
    {
        QSettings ini(settingsPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("DatabaseName"), where.connectionString());
        ini.setValue(QStringLiteral("user_name"), user);
        if (role.isEmpty())
            ini.remove(QStringLiteral("sql_role_name"));
        else
            ini.setValue(QStringLiteral("sql_role_name"), role);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw AppError(
                QStringLiteral("a configuração %1 não pode ser gravada").arg(native(settingsPath)));
    }
    inv.out << QStringLiteral("Configuração deste posto gravada em %1 (conexão conferida)\n")
                   .arg(native(settingsPath));
    const QString passwordPath = ConnectionSettings::passwordPath();
    if (password.isEmpty()) {
        if (QFileInfo::exists(passwordPath))
            inv.out << QStringLiteral("Nenhuma senha dada: o arquivo de senha %1 ficou como "
                                      "estava\n")
                           .arg(native(passwordPath));
        return 0;
    }
    QSaveFile file(passwordPath);
    SecretBlock line;
    QByteArray utf8 = password.text().toUtf8();
    line.bytes().append(utf8).append('\n');
    wipe(utf8);
    // Owner-only before the password is written; unbuffered, so that no write buffer keeps it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !file.setPermissions(ownerOnly) || file.write(line.bytes()) < 0 || !file.commit())
        throw AppError(QStringLiteral("o arquivo de senha %1 não pode ser gravado: %2")
                           .arg(native(passwordPath), fileErrorText(file)));
    inv.out
        << QStringLiteral("Senha gravada em %1 (só o dono pode lê-la)\n").arg(native(passwordPath));
    return 0;
}
