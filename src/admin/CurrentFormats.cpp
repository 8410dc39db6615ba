#include "CurrentFormats.h"

#include "AdminConnection.h"
#include "BackupCommand.h"
#include "BackupRestore.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "Invocation.h"
#include "RestoreCommand.h"
#include "data/text/Cpf.h"
#include "data/sql/DatabaseOptions.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/sql/SingletonSelect.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <array>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

std::int64_t countOf(IBDatabase& database, IBTransaction& transaction, const QString& sql) {
    std::int64_t n = 0;
    wholeNumber(SingletonSelect::integer(database, transaction, sql), &n);
    return n;
}

/// Whether the settings record today's formats and the CPF columns are already 64-bit; the
/// settings table must exist.
bool formatsChosen(IBDatabase& database, IBTransaction& transaction) {
    return DatabaseOptions::read(database, transaction).formatosAtuais &&
           DatabaseOptions::cpfColumnsWide(database, transaction);
}

const std::array<const char*, 4> Tables{"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"};

/// The rows of each table, to be found again after the change.
std::array<std::int64_t, 4> rowCounts(IBDatabase& database, IBTransaction& transaction) {
    std::array<std::int64_t, 4> counts{};
    for (std::size_t i = 0; i < Tables.size(); ++i)
        counts[i] =
            countOf(database, transaction,
                    QStringLiteral("select count(*) from %1").arg(QLatin1String(Tables[i])));
    return counts;
}

/// Attaches as the administrator, refusing a database another desk or program has open; the
/// refusal's message ends with `unchanged` (what became of the database).
void attachAlone(IBDatabase& database, const DatabaseLocation& where, const QString& user,
                 const QString& password, const QString& unchanged) {
    try {
        // An administrator other than SYSDBA works with the database's RDB$ADMIN role, as the
        // other steps of the upgrade do.
        database.attach(where.connectionString(), user, password, AdminConnection::roleFor(user));
    } catch (const DatabaseError& e) {
        // The embedded engine of another program holds the file locked.
        if (where.embedded() && e.message().contains(QStringLiteral("lock")))
            throw AppError(QStringLiteral("o banco %1 está em uso por outro programa (a agenda "
                                          "aberta neste computador?); feche-o e tente de novo; %2")
                               .arg(native(where.path), unchanged));
        throw AppError(QStringLiteral("não foi possível abrir %1: %2; %3")
                           .arg(where.connectionString(), serverText(e), unchanged));
    }
    IBTransaction look(&database);
    look.StartTransaction();
    const std::int64_t others = otherAttachments(database, look);
    look.Commit();
    if (others > 0) {
        database.detach();
        throw AppError(QStringLiteral("o banco %1 está em uso por outro posto (%2 conexão(ões) "
                                      "abertas); feche a agenda nos outros postos e tente de "
                                      "novo; %3")
                           .arg(where.connectionString())
                           .arg(others)
                           .arg(unchanged));
    }
}

/// Names the clients whose stored key fails the CPF check: they stay as they are, and the
/// clients window checks a CPF only when it is typed or changed.
void listInvalidCpfs(IBDatabase& database, const Invocation& inv) {
    QStringList lines;
    try {
        IBTransaction read(&database);
        read.StartTransaction();
        FbStatement st(database, read);
        st.prepare(QStringLiteral("select ID_CPF, NOME_CLIENTE from CLIENTE order by ID_CPF"));
        st.execute();
        while (st.fetch()) {
            std::int64_t key = -1;
            wholeNumber(st.column(0), &key);
            if (!Cpf::isValid(key)) {
                const Value nameValue = st.column(1);
                const auto* name = std::get_if<QString>(&nameValue);
                lines << QStringLiteral("  %1  %2")
                             .arg(Cpf::format(key), name ? name->trimmed() : QString());
            }
        }
        st.closeCursor();
        read.Commit();
    } catch (const AppError& e) {
        inv.err << QStringLiteral("Aviso: não foi possível listar os clientes com CPF inválido: "
                                  "%1\n")
                       .arg(serverText(e));
        return;
    }
    if (lines.isEmpty())
        return;
    inv.out << (lines.size() == 1
                    ? QStringLiteral("1 cliente com um CPF guardado que não passa na conferência "
                                     "dos dígitos; fica como está (o CPF só é conferido quando é "
                                     "digitado ou alterado na janela de clientes):\n")
                    : QStringLiteral("%1 clientes com um CPF guardado que não passa na "
                                     "conferência dos dígitos; ficam como estão (o CPF só é "
                                     "conferido quando é digitado ou alterado na janela de "
                                     "clientes):\n")
                          .arg(lines.size()))
            << lines.join(u'\n') << u'\n';
}

} // namespace

bool chooseCurrentFormats(IBDatabase& database) {
    IBTransaction transaction(&database);
    transaction.StartTransaction();
    try {
        if (!DatabaseOptions::hasSettingsTable(database, transaction))
            DatabaseOptions::createSettingsTable(database, transaction);
        if (formatsChosen(database, transaction)) {
            transaction.Commit();
            return false;
        }
        for (const QString& sql :
             DatabaseOptions::formatosAtuaisStatements(database, transaction)) {
            FbStatement st(database, transaction);
            st.prepare(sql);
            st.execute();
        }
        // The server makes the changed columns' keys and indexes again as it commits: an error
        // there undoes the whole change.
        transaction.Commit();
    } catch (...) {
        if (transaction.InTransaction())
            transaction.Rollback();
        throw;
    }
    return true;
}

bool upgradeToCurrentFormats(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(0));
    if (where.embedded() && !QFileInfo::exists(where.path))
        throw AppError(QStringLiteral("o banco de dados %1 não existe").arg(native(where.path)));
    const QString user = adminUser(inv);
    // Taken again for each attach, and overwritten right after it: the backup and restore run
    // in between take their own.
    const auto password = [&] { return adminPassword(where, user); };

    IBDatabase database;
    std::array<std::int64_t, 4> before{};
    attachAlone(database, where, user, password().text(), QStringLiteral("nada foi alterado"));
    {
        IBTransaction look(&database);
        look.StartTransaction();
        if (DatabaseOptions::hasSettingsTable(database, look) && formatsChosen(database, look)) {
            look.Commit();
            inv.out << QStringLiteral("O banco %1 já usa os formatos atuais; nada foi alterado\n")
                           .arg(where.connectionString());
            return false;
        }
        before = rowCounts(database, look);
        look.Commit();
    }
    // The backup wants the database to itself.
    database.detach();

    // A verified backup beside the database, made as the backup command makes it.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString backup = where.path + QStringLiteral(".antes-formatos-atuais-%1.fbk").arg(stamp);
    const QString backupShown = where.embedded() ? native(backup) : where.server + u':' + backup;
    try {
        backupDatabase(where, backup, user, {.verify = true}, inv.out);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("%1; nada foi alterado").arg(e.message()));
    }
    inv.out << QStringLiteral("Cópia de segurança verificada antes da atualização: %1\n")
                   .arg(backupShown);

    // A desk may have opened it while the backup ran: then nothing is changed either.
    attachAlone(database, where, user, password().text(),
                QStringLiteral("nada foi alterado; a cópia ficou em %1").arg(backupShown));
    QString failure;
    try {
        chooseCurrentFormats(database);
        IBTransaction check(&database);
        check.StartTransaction();
        const bool chosen = formatsChosen(database, check);
        const auto after = rowCounts(database, check);
        check.Commit();
        if (!chosen)
            failure = QStringLiteral("a escolha não ficou gravada no banco");
        else if (after != before)
            failure = QStringLiteral("o número de linhas mudou durante a atualização");
    } catch (const AppError& e) {
        failure = serverText(e);
    }
    if (failure.isEmpty()) {
        inv.out << QStringLiteral(
                       "Formatos atuais escolhidos em %1: CLIENTE.ID_CPF e "
                       "HORARIOS.ID_CLIENTE agora são BIGINT, com as chaves e os índices; "
                       "%2 e %3 conferidos\n")
                       .arg(where.connectionString(),
                            FieldText::countOf(before[0], QStringLiteral("cliente"),
                                               QStringLiteral("clientes")),
                            FieldText::countOf(before[3], QStringLiteral("agendamento"),
                                               QStringLiteral("agendamentos")));
        listInvalidCpfs(database, inv);
        database.detach();
        return true;
    }

    // Nothing may be lost: the database goes back to the backup taken just now.
    database.detach();
    bool restored = false;
    QString restoreError;
    try {
        restoreDatabase(backup, where, user, true, inv.out);
        restored = true;
    } catch (const AppError& e) {
        restoreError = e.message();
    }
    if (restored)
        throw AppError(QStringLiteral("a atualização de %1 falhou: %2\nO banco foi restaurado da "
                                      "cópia %3: está como antes da atualização")
                           .arg(where.connectionString(), failure, backupShown));
    throw AppError(QStringLiteral("a atualização de %1 falhou: %2\nA restauração da cópia também "
                                  "falhou (%3); a cópia verificada continua em %4")
                       .arg(where.connectionString(), failure, restoreError, backupShown));
}
