#pragma once

#include "DatabaseLocation.h"
#include "data/text/Errors.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/text/Value.h"

#include <QString>
#include <vector>

/// The administrator's connection to a database, for the commands that manage its users and
/// bring it up to date. SYSDBA manages the server's users as it is; any other administrator
/// only with the role RDB$ADMIN, granted to it in that database and named at connect, which
/// this does. Everything runs in one transaction, committed by commit().
/// The server's message as the command prints it, with its line ends.
QString serverText(const AppError& e);
/// What the command prints after its own sentence of what failed: the program's sentence of
/// what to do, when the error has one, then the engine's lines under "Mensagem do Firebird:".
QString firebirdSays(const AppError& e);
/// The engine's message after a sentence of ours saying what failed and what was kept.
QString engineSays(const QString& failed, const QString& kept, const AppError& error);

class AdminConnection {
public:
    /// Attaches; throws AppError naming the place when the server refuses.
    AdminConnection(const DatabaseLocation& where, const QString& user, const QString& password);
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    /// Runs one statement that returns no rows.
    void execute(const QString& sql);
    /// Runs a select and returns its rows.
    std::vector<std::vector<Value>> rows(const QString& sql, const std::vector<Value>& params = {});
    void commit();
    /// Commits what ran so far and goes on in the same transaction: a change of the database's
    /// structure is seen by the next statement only once committed.
    void commitRetaining();
    static bool isSysdba(const QString& user);
    /// The role an administrator connects with: none for SYSDBA, else RDB$ADMIN.
    static QString roleFor(const QString& user);

private:
    IBDatabase m_database;
    IBTransaction m_transaction{&m_database};
};
