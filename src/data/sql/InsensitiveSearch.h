#pragma once

#include <QString>
#include <QStringList>

/// Text compared as a front desk reads it: the database's 8-bit text (Windows-1252, held in
/// columns of character set NONE) read under the Brazilian Portuguese collation WIN_PTBR, which
/// ignores case and accents, so that "joao" finds JOÃO and "muller" MÜLLER.
namespace InsensitiveSearch {

/// The text compared is read as up to this many characters: more than any text column holds, so
/// that a column widened by hand is still read whole (a shorter cast would refuse its values,
/// in the search and in the index as a row is written).
inline constexpr int Width = 250;

/// The column as the search pages compare it. A name column's index is made on this same
/// expression, which the server matches to use it.
QString expression(const QString& column);

/// A name column the search pages filter on, with the index on its insensitive expression.
struct NameIndex {
    const char* index;
    const char* table;
    const char* column;
};
extern const NameIndex nameIndexes[3];

/// The statement that makes a name's index.
QString createIndex(const NameIndex& index);
/// A select of one integer: how many of the names' indexes the database holds, active.
QString countIndexesSql();
/// Whether that count means every index is there.
bool allIndexes(int count);

} // namespace InsensitiveSearch
