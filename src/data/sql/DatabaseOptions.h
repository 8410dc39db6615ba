#pragma once

#include <QStringList>

class IBDatabase;
class IBTransaction;

/// The choices a database records about itself in its settings table AGENDA_OPCOES (name,
/// value), so that every desk attached to it works the same way. A database without the table
/// chose nothing.
struct DatabaseOptions {
    /// Today's Brazilian formats: the CPF as eleven digits with its check digits in a BIGINT
    /// (CLIENTE.ID_CPF and HORARIOS.ID_CLIENTE), telephones of 10 or 11 digits, birth dates with
    /// four-digit years. Recorded as the row FORMATOS_ATUAIS = 'SIM'.
    bool formatosAtuais = false;
    /// Not a choice but a fact read with them: whether the database has the indexes on its
    /// names as the search pages compare them (InsensitiveSearch). Without them the search
    /// still works, by a scan, and the search pages propose agenda-admin upgrade.
    bool nameSearchIndexes = true;

    /// The choices of the settings table's value of FORMATOS_ATUAIS (empty: no row or no table).
    static DatabaseOptions fromValues(const QString& formatosAtuais);
    /// PSQL that puts the settings table's value of FORMATOS_ATUAIS into the variable named,
    /// when the database has the table (else it leaves the variable as it was); it reads the
    /// same in either dialect.
    static QString readingInto(const QString& variable);
    /// Reads the settings table in the given transaction; nothing chosen when there is none.
    static DatabaseOptions read(IBDatabase& database, IBTransaction& transaction);

    /// Whether the database has the settings table (read from the system tables).
    static bool hasSettingsTable(IBDatabase& database, IBTransaction& transaction);
    /// Makes the settings table, readable by every user, and commits (retaining).
    static void createSettingsTable(IBDatabase& database, IBTransaction& transaction);
    /// Whether CLIENTE.ID_CPF and HORARIOS.ID_CLIENTE are both BIGINT already.
    static bool cpfColumnsWide(IBDatabase& database, IBTransaction& transaction);
    /// The statements that widen CLIENTE.ID_CPF and HORARIOS.ID_CLIENTE to BIGINT and record the
    /// choice, to run in one transaction. A primary key or unique constraint on either column
    /// is dropped first and made again, under the same name and index, after the change (the
    /// server changes no type under a constraint); plain indexes follow the new type by
    /// themselves. Needs the settings table.
    static QStringList formatosAtuaisStatements(IBDatabase& database, IBTransaction& transaction);
};
