#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class IBDatabase;
class IBTransaction;
class ServiceManager;
struct DatabaseLocation;

/// Row counts by table name.
using RowCounts = QMap<QString, qint64>;

/// What a backup or restore through the services said: every line, and the rows it reported
/// for each table. Only an action whose output reached its real last line is returned: one
/// whose output stops early throws AppError.
struct GbakRun {
    QStringList lines;
    RowCounts rows;
};

/// The services manager of the database's engine (or server), attached; throws AppError saying
/// nothing was changed when it cannot be.
std::unique_ptr<ServiceManager> servicesOf(const DatabaseLocation& where, const QString& user,
                                           const QString& password);

/// Throws AppError when a database of this computer is not there.
void requireExisting(const DatabaseLocation& where);

/// Where a backup file lies: on this computer for the embedded engine, else on the server.
QString backupPath(const DatabaseLocation& where, const QString& file);

/// A new database name beside `path` on a server, as the server spells its paths.
QString besideOnServer(const QString& path, const QString& tag);

/// Backs up the database `database` (a path as the engine or server sees it) into `file`.
GbakRun runBackup(ServiceManager& services, const QString& database, const QString& file,
                  const std::function<void(const QString&)>& onLine);

/// Restores `file` into the database `database`: a new one, or over it when `replace`.
GbakRun runRestore(ServiceManager& services, const QString& file, const QString& database,
                   bool replace, const std::function<void(const QString&)>& onLine);

/// Reads the rows of every table of a database.
RowCounts countRows(const QString& connection, const QString& user, const QString& password);

/// The tables whose rows differ between `expected` (what a backup held; a table it does not
/// name held none) and `found`, each as "TABELA: N na cópia, M no banco".
QStringList rowDifferences(const RowCounts& expected, const RowCounts& found);

/// Other connections to the database than this one (the server's own workers aside).
std::int64_t otherAttachments(IBDatabase& database, IBTransaction& transaction);

/// Throws DatabaseInUse when another program holds the database open; nothing is changed. A
/// file of this computer is not opened as a database for that (which would write its header):
/// the engine's lock on it is tried. On a server, the other attachments are counted.
void refuseInUse(const DatabaseLocation& where, const QString& user, const QString& password);

/// For a command that reads a database while others work in it (backup, schedule): throws
/// DatabaseInUse when a program keeps a file of this computer to itself (an engine in its default
/// mode, a restore taking its place), or, when this process's engine cannot share files, when any
/// program has it open. A server's database is never refused here.
void refuseKeptApart(const DatabaseLocation& where);

/// Holds a database file of this computer as an engine that opens it does, so that no program
/// opens it until the hold goes; throws DatabaseInUse when one has it open already.
class DatabaseFileHold {
public:
    explicit DatabaseFileHold(const QString& path);
    ~DatabaseFileHold();
    DatabaseFileHold(const DatabaseFileHold&) = delete;
    DatabaseFileHold& operator=(const DatabaseFileHold&) = delete;

private:
    int m_fd = -1;
};

/// What a server holds under a file name, as an attach to it finds out. Throws the lost link's
/// DatabaseError when the server does not answer.
enum class ServerFile { Absent, Database, Other };
ServerFile serverFile(const DatabaseLocation& where, const QString& user, const QString& password);

/// What a failed command says of a database of its own that it could not drop (a server that no
/// longer answers): that it may be left, unfinished.
QString leftUnfinished(const QString& connection);

/// Drops a database of ours left by a failed step; errors are ignored. Returns whether none is
/// left: dropped, or not there. False when it may still be there (a server that no longer
/// answers, a drop refused).
bool dropQuietly(const QString& connection, const QString& user, const QString& password) noexcept;

/// The tables the engine's online validation finds damaged, each as "tabela T: N erro(s) na(s)
/// página(s) P, Q" followed by the engine's lines about it.
QStringList damagedTables(ServiceManager& services, const QString& database);
