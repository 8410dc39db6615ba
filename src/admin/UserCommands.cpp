#include "UserCommands.h"

#include "AdminConnection.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "data/text/Errors.h"

#include <QRegularExpression>
#include <unistd.h>

namespace {

/// A server account's name as Firebird keeps it: a plain identifier, upper case. The engine's
/// own names (PUBLIC, which stands for every account, SYSDBA, NONE) and those of its system
/// objects (RDB$..., SEC$..., MON$..., PLG$...) are refused, as is the desks' role: an account
/// of that name could be named in place of the role, or never log in.
QString accountName(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!plain.match(text).hasMatch())
        throw AppError(QStringLiteral("nome de usuário inválido: %1 (use letras, algarismos e _, "
                                      "começando por uma letra, até 31)")
                           .arg(text));
    QString name = text.toUpper();
    static const QRegularExpression system(QStringLiteral("^(RDB|SEC|MON|PLG)\\$"));
    if (name == QLatin1String("PUBLIC") || name == QLatin1String("SYSDBA") ||
        name == QLatin1String("NONE") || name == QLatin1String(DeskRole::name) ||
        system.match(name).hasMatch())
        throw AppError(QStringLiteral("o nome %1 é reservado ao Firebird ou a um papel, não pode "
                                      "ser o de um posto; nada foi alterado")
                           .arg(name));
    return name;
}

/// The most a login carries of a password: its parameter holds at most 255 bytes of UTF-8.
constexpr qsizetype longestPassword = 255;

/// The new password of an account: from standard input, or asked twice on the terminal. Never
/// from the command line, where every user of the machine would see it.
Secret newPassword(const QString& account) {
    Secret password = readSecretLine(QStringLiteral("Nova senha de %1: ").arg(account));
    if (isatty(STDIN_FILENO)) {
        const Secret again =
            readSecretLine(QStringLiteral("Repita a nova senha de %1: ").arg(account));
        if (again.text() != password.text())
            throw AppError(QStringLiteral("as duas senhas digitadas são diferentes; nada foi "
                                          "alterado"));
    }
    if (password.isEmpty())
        throw AppError(QStringLiteral("a senha nova está vazia; nada foi alterado"));
    QByteArray utf8 = password.text().toUtf8();
    const qsizetype size = utf8.size();
    wipe(utf8);
    if (size > longestPassword)
        throw AppError(QStringLiteral("a senha nova tem %1 bytes; um posto só consegue entrar com "
                                      "uma senha de até %2 bytes (cada letra acentuada ocupa 2); "
                                      "nada foi alterado")
                           .arg(size)
                           .arg(longestPassword));
    return password;
}

bool accountExists(AdminConnection& db, const QString& account) {
    return !db.rows(QStringLiteral("select 1 from SEC$USERS where SEC$USER_NAME = ?"),
                    {Value(account)})
                .empty();
}

bool roleExists(AdminConnection& db, const QString& role = QLatin1String(DeskRole::name)) {
    return !db.rows(QStringLiteral("select 1 from RDB$ROLES where RDB$ROLE_NAME = ?"),
                    {Value(role)})
                .empty();
}

/// A desk's account: one this database has granted the desks' role to.
bool isDeskAccount(AdminConnection& db, const QString& account) {
    return !db.rows(
                  QStringLiteral("select 1 from RDB$USER_PRIVILEGES where RDB$RELATION_NAME = ? "
                                 "and RDB$PRIVILEGE = 'M' and RDB$USER = ? and RDB$USER_TYPE = 8"),
                  {Value(QString::fromLatin1(DeskRole::name)), Value(account)})
                .empty();
}

/// An administrator: SYSDBA, the account running the command, an administrator of the server's
/// users, or one this database has granted RDB$ADMIN to.
bool isAdministrator(AdminConnection& db, const QString& account, const QString& admin) {
    if (account == QLatin1String("SYSDBA") || account == admin.toUpper())
        return true;
    return !db.rows(QStringLiteral("select 1 from SEC$USERS where SEC$USER_NAME = ? and SEC$ADMIN "
                                   "union all select 1 from RDB$USER_PRIVILEGES where "
                                   "RDB$RELATION_NAME = 'RDB$ADMIN' and RDB$PRIVILEGE = 'M' and "
                                   "RDB$USER = ?"),
                    {Value(account), Value(account)})
                .empty();
}

/// Refuses, before anything changes, an account `password` and `remove` may not touch.
void requireDeskAccount(AdminConnection& db, const QString& account, const QString& admin,
                        const QString& where) {
    if (!accountExists(db, account))
        throw AppError(QStringLiteral("o usuário %1 não existe no servidor").arg(account));
    if (isAdministrator(db, account, admin))
        throw AppError(QStringLiteral("o usuário %1 é um administrador do servidor, não um posto: "
                                      "este comando não o altera nem o remove; nada foi alterado")
                           .arg(account));
    if (!isDeskAccount(db, account))
        throw AppError(QStringLiteral("o usuário %1 não é um posto de %2 (não tem o papel %3 nesse "
                                      "banco): este comando só altera ou remove os usuários dos "
                                      "postos; nada foi alterado")
                           .arg(account, where, QLatin1String(DeskRole::name)));
}

/// Runs a statement that sets an account's password (%1 the account, %2 the password) and
/// overwrites every text that held the password afterwards, however it ends.
void executeWithPassword(AdminConnection& db, const QString& statement, const QString& account,
                         const Secret& password) {
    // As the UTF-8 bytes a login sends, written in hexadecimal (x'...'): the statement itself
    // travels in the database's 8-bit text, which would store accented letters otherwise. Built
    // in room reserved up front: growing would leave copies behind.
    QByteArray utf8 = password.text().toUtf8();
    QString literal;
    literal.reserve(utf8.size() * 2 + 3);
    literal += QLatin1String("x'");
    static const char digits[] = "0123456789ABCDEF";
    for (const char c : std::as_const(utf8)) {
        const auto byte = static_cast<unsigned char>(c);
        literal += QLatin1Char(digits[byte >> 4]);
        literal += QLatin1Char(digits[byte & 0xf]);
    }
    literal += QLatin1Char('\'');
    wipe(utf8);
    const Secret quotedPassword(std::move(literal));
    const Secret sql(statement.arg(account, quotedPassword.text()));
    db.execute(sql.text());
}

int addUser(const Invocation& inv, AdminConnection& db, const QString& account) {
    if (!roleExists(db))
        throw AppError(QStringLiteral("o banco %1 não tem o papel %2 dos postos; rode antes "
                                      "agenda-admin upgrade %1")
                           .arg(inv.arguments.at(1), QLatin1String(DeskRole::name)));
    if (roleExists(db, account))
        throw AppError(QStringLiteral("%1 é o nome de um papel do banco %2, não pode ser o de um "
                                      "posto; nada foi alterado")
                           .arg(account, inv.arguments.at(1)));
    if (accountExists(db, account))
        throw AppError(QStringLiteral("o usuário %1 já existe no servidor; para trocar a senha, "
                                      "use agenda-admin user password")
                           .arg(account));
    executeWithPassword(db, QStringLiteral("CREATE USER \"%1\" PASSWORD %2 USING PLUGIN Srp"),
                        account, newPassword(account));
    db.execute(
        QStringLiteral("GRANT %1 TO USER \"%2\"").arg(QLatin1String(DeskRole::name), account));
    db.commit();
    inv.out << QStringLiteral("Usuário %1 criado, com o papel %2 em %3\n")
                   .arg(account, QLatin1String(DeskRole::name), inv.arguments.at(1));
    return 0;
}

int changePassword(const Invocation& inv, AdminConnection& db, const QString& account,
                   const QString& admin) {
    requireDeskAccount(db, account, admin, inv.arguments.at(1));
    executeWithPassword(db, QStringLiteral("ALTER USER \"%1\" PASSWORD %2 USING PLUGIN Srp"),
                        account, newPassword(account));
    db.commit();
    inv.out << QStringLiteral("Senha de %1 trocada\n").arg(account);
    return 0;
}

int removeUser(const Invocation& inv, AdminConnection& db, const QString& account,
               const QString& admin) {
    requireDeskAccount(db, account, admin, inv.arguments.at(1));
    db.execute(
        QStringLiteral("REVOKE %1 FROM USER \"%2\"").arg(QLatin1String(DeskRole::name), account));
    db.execute(QStringLiteral("DROP USER \"%1\" USING PLUGIN Srp").arg(account));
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
        throw UsageError(QStringLiteral("ação desconhecida para user: %1 (use add, password, "
                                        "remove ou list)")
                             .arg(action));
    if (inv.arguments.size() != (list ? 2 : 3))
        throw UsageError(list ? QStringLiteral("user list leva só o LOCAL")
                              : QStringLiteral("user %1 leva o LOCAL e o NOME").arg(action));
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(1));
    // A file of this computer is opened by the embedded engine, whose accounts are those of the
    // machine's own Firebird: other programs' accounts, never a desk's.
    if (where.embedded())
        throw AppError(QStringLiteral("os usuários dos postos existem só num servidor Firebird, e "
                                      "%1 é um arquivo deste computador, aberto sem servidor; use "
                                      "servidor:arquivo (um único posto não precisa de usuário); "
                                      "nada foi alterado")
                           .arg(where.path));
    const QString account = list ? QString() : accountName(inv.arguments.at(2));
    const QString admin = adminUser(inv);
    AdminConnection db(where, admin, adminPassword(where, admin).text());
    try {
        if (list)
            return listUsers(inv, db);
        if (action == QStringLiteral("add"))
            return addUser(inv, db, account);
        if (action == QStringLiteral("password"))
            return changePassword(inv, db, account, admin);
        return removeUser(inv, db, account, admin);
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
