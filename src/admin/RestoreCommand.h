#pragma once

#include "Invocation.h"

#include <QString>
#include <QTextStream>

struct DatabaseLocation;

/// Restores the backup `file` (as given: on this computer for the embedded engine, else on the
/// server) into the database `where` as `user`, and says so on `out`: into a new database that
/// takes the place of `where` only once its rows are checked, and over an existing one only
/// when `replace`. Throws AppError (UsageError when the file is the database itself) saying
/// what became of the database.
void restoreDatabase(const QString& file, const DatabaseLocation& where, const QString& user,
                     bool replace, QTextStream& out);

/// `restore ARQUIVO LOCAL [--replace]`.
int restoreCommand(const Invocation& inv);
