#pragma once

#include "Invocation.h"

#include <QString>
#include <QTextStream>

struct DatabaseLocation;

/// What a backup is asked to do besides writing the file.
struct BackupOptions {
    bool verify = false;  ///< restore it into a scratch database and compare every table's rows
    bool replace = false; ///< write over an existing file (never over a database)
};

/// Backs up the database `where` into `file` (as given: on this computer for the embedded
/// engine, else on the server) as `user`, and says so on `out`. The database is left as it
/// was; throws AppError (UsageError when the file is the database itself) saying what became
/// of the files.
void backupDatabase(const DatabaseLocation& where, const QString& file, const QString& user,
                    BackupOptions options, QTextStream& out);

/// `backup LOCAL ARQUIVO [--verify] [--replace]`.
int backupCommand(const Invocation& inv);
