/*
 * Manages a server's login accounts through a connection to one database, tying new accounts to
 * that database's desk role. The action, the argument count and the account name are checked
 * before connecting; the open connection then goes to one worker. A worker that changes something
 * first looks up what it depends on, sends statements built as text, commits once and only then
 * prints its result. Accounts belong to the server but the role to the database, so a new password
 * or a removal also counts for the server's other databases.
 */
#include "UserCommands.h"

#include "AdminConnection.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "data/Errors.h"

#include <QRegularExpression>
#include <unistd.h>

namespace {

/// A server account's name as Firebird keeps it: a plain identifier, upper case.
QString accountName(const QString& text) {
    // The name is pasted unquoted into CREATE USER, GRANT and the like, so quotes, inner blanks
    // and percent signs are turned away here. One letter plus up to 30 more characters gives the
    // limit of 31.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!plain.match(text).hasMatch())
        throw AppError(QStringLiteral("nome de usuário inválido: %1 (use letras, algarismos e _, "
                                      "começando por uma letra, até 31)")
                           .arg(text));
    // The lookups bind the name as a value and compare it exactly, so maria_2 must become MARIA_2
    // to be found.
    return text.toUpper();
}

/// The new password of an account: from standard input, or asked twice on the terminal. Never
/// from the command line, where every user of the machine would see it.
Secret newPassword(const QString& account) {
    Secret password = readSecretLine(QStringLiteral("Nova senha de %1: ").arg(account));
    // Piped input is read once, as there is no typing to confirm; only a terminal is asked twice.
    if (isatty(STDIN_FILENO)) {
        const Secret again =
            readSecretLine(QStringLiteral("Repita a nova senha de %1: ").arg(account));
        if (again.text() != password.text())
            throw AppError(QStringLiteral("as duas senhas digitadas são diferentes; nada foi "
                                          "alterado"));
    }
    // Comes after the comparison: two empty entries match each other and are caught here, as is an
    // empty line from a pipe.
    if (password.isEmpty())
        throw AppError(QStringLiteral("a senha nova está vazia; nada foi alterado"));
    return password;
}

bool accountExists(AdminConnection& db, const QString& account) {
    return !db.rows(QStringLiteral("select 1 from SEC$USERS where SEC$USER_NAME = ?"),
                    {Value(account)})
                .empty();
}

bool roleExists(AdminConnection& db) {
    return !db.rows(QStringLiteral("select 1 from RDB$ROLES where RDB$ROLE_NAME = ?"),
                    {Value(QString::fromLatin1(DeskRole::name))})
                .empty();
}

/// Runs a statement that sets an account's password (%1 the account, %2 the password) and
/// overwrites every text that held the password afterwards, however it ends.
void executeWithPassword(AdminConnection& db, const QString& statement, const QString& account,
                         const Secret& password) {
    // Quoted in room reserved up front: growing would leave copies behind.
    QString literal;
    // Worst case, every character is a quote and doubles, plus the two enclosing quotes. For a'b
    // this reserves 8 characters, and 'a''b' fills 6.
    literal.reserve(password.text().size() * 2 + 2);
    literal += QLatin1Char('\'');
    for (const QChar c : password.text()) {
        literal += c;
        if (c == QLatin1Char('\''))
            literal += c;
    }
    literal += QLatin1Char('\'');
    const Secret quotedPassword(std::move(literal));
    // Account and password are filled in during one pass, so a %1 inside the password stays as
    // typed.
    const Secret sql(statement.arg(account, quotedPassword.text()));
    db.execute(sql.text());
}

int addUser(const Invocation& inv, AdminConnection& db, const QString& account) {
    // Both checks run before the new password is asked for, so a command that cannot succeed stops
    // without a prompt. The role is required because the grant further down names it.
    if (!roleExists(db))
        throw AppError(QStringLiteral("o banco %1 não tem o papel %2 dos postos; rode antes "
                                      "agenda-admin upgrade %1")
                           .arg(inv.arguments.at(1), QLatin1String(DeskRole::name)));
    if (accountExists(db, account))
        throw AppError(QStringLiteral("o usuário %1 já existe no servidor; para trocar a senha, "
                                      "use agenda-admin user password")
                           .arg(account));
    executeWithPassword(db, QStringLiteral("CREATE USER %1 PASSWORD %2 USING PLUGIN Srp"), account,
                        newPassword(account));
    // The creation and this grant share one commit, so a refused grant leaves before anything is
    // committed.
    db.execute(QStringLiteral("GRANT %1 TO USER %2").arg(QLatin1String(DeskRole::name), account));
    db.commit();
    inv.out << QStringLiteral("Usuário %1 criado, com o papel %2 em %3\n")
                   .arg(account, QLatin1String(DeskRole::name), inv.arguments.at(1));
    return 0;
}

int changePassword(const Invocation& inv, AdminConnection& db, const QString& account) {
    // The desk role is not looked at: the password belongs to the account, and the database is
    // only the way in to the server.
    if (!accountExists(db, account))
        throw AppError(QStringLiteral("o usuário %1 não existe no servidor").arg(account));
    executeWithPassword(db, QStringLiteral("ALTER USER %1 PASSWORD %2 USING PLUGIN Srp"), account,
                        newPassword(account));
    db.commit();
    inv.out << QStringLiteral("Senha de %1 trocada\n").arg(account);
    return 0;
}

int removeUser(const Invocation& inv, AdminConnection& db, const QString& account) {
    if (!accountExists(db, account))
        throw AppError(QStringLiteral("o usuário %1 não existe no servidor").arg(account));
    // Dropping an account leaves its grants in the database, where a later account of the same
    // name would pick them up, so the role is revoked first. Grants in other databases are not
    // reached.
    if (roleExists(db))
        db.execute(
            QStringLiteral("REVOKE %1 FROM USER %2").arg(QLatin1String(DeskRole::name), account));
    db.execute(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(account));
    db.commit();
    inv.out << QStringLiteral("Usuário %1 removido do servidor\n").arg(account);
    return 0;
}

int listUsers(const Invocation& inv, AdminConnection& db) {
    // The names come from the server's accounts, the third column from this database's grants
    // alone, where 'M' marks a role membership.
    const auto users = db.rows(
        QStringLiteral("select trim(U.SEC$USER_NAME), iif(U.SEC$ADMIN, 1, 0), (select count(*) "
                       "from RDB$USER_PRIVILEGES P "
                       "where P.RDB$RELATION_NAME = ? and P.RDB$PRIVILEGE = 'M' and P.RDB$USER = "
                       "U.SEC$USER_NAME) from SEC$USERS U order by 1"),
        {Value(QString::fromLatin1(DeskRole::name))});
    for (const auto& u : users) {
        QStringList marks;
        if (const auto* admin = std::get_if<std::int32_t>(&u[1]); admin && *admin)
            marks << QStringLiteral("administrador");
        if (const auto* n = std::get_if<std::int32_t>(&u[2]); n && *n > 0)
            marks << QStringLiteral("posto (%1)").arg(QLatin1String(DeskRole::name));
        inv.out << std::get<QString>(u[0]);
        if (!marks.isEmpty())
            inv.out << QStringLiteral("  ") << marks.join(QStringLiteral(", "));
        inv.out << '\n';
    }
    return 0;
}

} // namespace

int userCommand(const Invocation& inv) {
    const QString action = inv.arguments.at(0);
    const bool list = action == QStringLiteral("list");
    if (!list && action != QStringLiteral("add") && action != QStringLiteral("password") &&
        action != QStringLiteral("remove"))
        throw AppError(QStringLiteral("ação desconhecida para user: %1 (use add, password, "
                                      "remove ou list)")
                           .arg(action));
    // The count includes the action itself: list and LOCAL make 2, and the other actions add NOME
    // for 3.
    if (inv.arguments.size() != (list ? 2 : 3))
        throw AppError(list ? QStringLiteral("uso: agenda-admin user list LOCAL")
                            : QStringLiteral("uso: agenda-admin user %1 LOCAL NOME").arg(action));
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(1));
    // A malformed name is refused here, before the administrator's password is fetched and a
    // connection opened.
    const QString account = list ? QString() : accountName(inv.arguments.at(2));
    const QString admin = adminUser(inv);
    // Stands outside the try, so a failed connection keeps its own error instead of being worded
    // as a failed user action.
    AdminConnection db(where, admin, adminPassword(where, admin).text());
    try {
        if (list)
            return listUsers(inv, db);
        if (action == QStringLiteral("add"))
            return addUser(inv, db, account);
        if (action == QStringLiteral("password"))
            return changePassword(inv, db, account);
        return removeUser(inv, db, account);
    } catch (const DatabaseError& e) {
        // The server's users are kept in tables of its security database (PLG$...), and only
        // an administrator may hand the desks' role on.
        if (e.message().contains(QStringLiteral("PLG$")) ||
            e.message().contains(QStringLiteral("is not a member of SQL role")) ||
            e.sqlCode() == -551)
            throw AppError(QStringLiteral("o usuário %1 não pode administrar os usuários do "
                                          "servidor: use SYSDBA, ou um administrador dos usuários "
                                          "(CREATE USER ... GRANT ADMIN ROLE) a quem este banco "
                                          "deu o papel RDB$ADMIN (GRANT RDB$ADMIN TO %1); nada foi "
                                          "alterado\n%2")
                               .arg(admin.toUpper(), serverText(e)));
        throw AppError(QStringLiteral("user %1 falhou em %2: %3")
                           .arg(action, where.connectionString(), serverText(e)));
    }
}
