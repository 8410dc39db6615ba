#pragma once

#include <QString>
#include <QStringList>

/// The insert, update, delete and refresh statements of a record set, generated from its table
/// and its column list. Rows are matched on every column with IS NOT DISTINCT FROM, so that a
/// row holding NULL in a nullable column is found like any other.
namespace StatementTexts {

/// A statement's text from its lines: each followed by CR LF.
QString joinLines(const QStringList& lines);

/// `breakAfter`: index of the column after which both lists continue on a second line
/// (the clients' insert breaks after NUMERO_CASA); -1 for one line each.
QStringList insertSql(const QString& table, const QStringList& columns, int breakAfter = -1);
QStringList modifySql(const QString& table, const QStringList& columns);
QStringList deleteSql(const QString& table, const QStringList& columns);
QStringList refreshSql(const QString& table, const QStringList& columns);
/// "SELECT GEN_ID(%s, %d) FROM RDB$DATABASE" with the name quoted for the SQL dialect.
QString generatorSql(const QString& generator, int increment, int dialect);

} // namespace StatementTexts
