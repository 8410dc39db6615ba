/*
 * Fetches a single value in one call, with no statement prepared and no cursor to close. text()
 * and integer() each describe one output variable of the type they want, and run() executes the
 * query into it and throws on failure. A negative null indicator becomes an empty Value.
 */
#include "SingletonSelect.h"

#include "CallWatchdog.h"
#include "DbText.h"
#include "FbClient.h"
#include "IBDatabase.h"
#include "IBTransaction.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

/// Runs `sql`, whose one row's one column the server converts to `out`'s one variable.
void run(IBDatabase& database, IBTransaction& transaction, const QString& sql, XSQLDA& out) {
    const QByteArray text = DbText::encode(sql);
    CallWatchdog::Call call(*database.handle());
    ISC_STATUS_ARRAY status{};
    FbClient::api().dsql_exec_immed2(status, database.handle(), transaction.handle(),
                                     static_cast<unsigned short>(text.size()), text.constData(),
                                     database.SQLDialect(), nullptr, &out);
    FbClient::check(status);
}

} // namespace

Value SingletonSelect::text(IBDatabase& database, IBTransaction& transaction, const QString& sql,
                            int maxBytes) {
    XSQLDA out{};
    out.version = SQLDA_VERSION1;
    out.sqln = 1;
    out.sqld = 1;
    // Two bytes more than the text, for the length that a VARYING carries in front: maxBytes 40
    // needs 42. `sqllen` counts the text alone.
    std::vector<char> buffer(static_cast<size_t>(maxBytes) + 2);
    short nullFlag = 0;
    XSQLVAR& v = out.sqlvar[0];
    // The low bit marks the variable as nullable, so that NULL is reported through `sqlind`.
    v.sqltype = SQL_VARYING | 1;
    v.sqllen = static_cast<ISC_SHORT>(maxBytes);
    v.sqldata = buffer.data();
    v.sqlind = &nullFlag;
    run(database, transaction, sql, out);
    if (nullFlag < 0)
        return {};
    short length = 0;
    // Copied out because a char buffer may not be read as a short directly.
    std::memcpy(&length, buffer.data(), sizeof length);
    return DbText::decode(buffer.data() + 2, length);
}

Value SingletonSelect::integer(IBDatabase& database, IBTransaction& transaction,
                               const QString& sql) {
    // The row comes back as the client describes it: a nullable BIGINT, which the server
    // converts the column to.
    XSQLDA out{};
    out.version = SQLDA_VERSION1;
    out.sqln = 1;
    out.sqld = 1;
    ISC_INT64 number = 0;
    short nullFlag = 0;
    XSQLVAR& v = out.sqlvar[0];
    v.sqltype = SQL_INT64 | 1;
    v.sqllen = sizeof number;
    v.sqldata = reinterpret_cast<char*>(&number);
    v.sqlind = &nullFlag;
    run(database, transaction, sql, out);
    if (nullFlag < 0)
        return {};
    // 2147483647 is returned as an integer, 2147483648 as a double. Beyond 2^53 a double cannot
    // hold every whole number, so such values may be rounded.
    if (number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(number);
    return static_cast<double>(number);
}
