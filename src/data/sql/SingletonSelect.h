#pragma once

#include "data/text/Value.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

class IBDatabase;
class IBTransaction;

/// A select of one row and one column (a generator's next value), prepared, run and
/// read by the server in one call: one round trip, where a prepared statement takes one for its
/// prepare and one for its execute and fetch.
namespace SingletonSelect {

/// The value of the row's column: a whole number, 32 bits when it fits, else 64 (NULL when it
/// is NULL or the select finds no row). Throws DatabaseError.
Value integer(IBDatabase& database, IBTransaction& transaction, const QString& sql);
/// The value of the row's one text column, of at most `maxBytes` bytes as the database holds
/// it (NULL when there is none), in `dialect` (0: the connection's). Throws DatabaseError, also
/// when the text is longer.
Value text(IBDatabase& database, IBTransaction& transaction, const QString& sql, int maxBytes,
           unsigned short dialect = 0);

/// The row's `columns` text columns, each of at most `maxBytes` bytes, as the database holds
/// them (none for a NULL, and every one none when the select finds no row). Throws
/// DatabaseError.
std::vector<std::optional<std::string>> texts(IBDatabase& database, IBTransaction& transaction,
                                              const QString& sql, int columns, int maxBytes);

} // namespace SingletonSelect
