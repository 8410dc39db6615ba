#pragma once

struct Invocation;
class IBDatabase;

/// Today's Brazilian formats chosen in an attached database: the settings table made when it
/// is missing, then, in one transaction, CLIENTE.ID_CPF and HORARIOS.ID_CLIENTE widened to
/// BIGINT (their keys and indexes kept) and the choice recorded. Throws the server's error with
/// that transaction rolled back. Returns false when the database had chosen them already and
/// nothing was done.
bool chooseCurrentFormats(IBDatabase& database);

/// The step of `agenda-admin upgrade LOCAL --formatos-atuais` that does so: refuses a database
/// another desk or program has open; takes a verified backup beside the database as the backup
/// command does and says where it is; chooses today's formats (chooseCurrentFormats) and checks
/// every table's rows afterwards. On a failure after the backup, the backup is restored over the
/// database as the restore command does, and the command says so. A database that chose them
/// already is left alone, without a backup. Returns whether it changed the database; throws
/// AppError (with what became of the database) when it failed.
bool upgradeToCurrentFormats(const Invocation& inv);
