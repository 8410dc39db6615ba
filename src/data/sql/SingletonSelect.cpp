/*
 * Runs selects that return at most one row in a single client call, with output buffers described
 * up front instead of by a prepare. text and integer share the one-column run helper, while texts
 * lays out several columns itself. In both paths the lambda turns the end-of-stream status into an
 * ordinary "no row" before runWatched checks it; other errors go on to the caller.
 */
#include "data/sql/SingletonSelect.h"

#include "data/text/DbText.h"
#include "data/client/FbClient.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"

#include <cstring>
#include <vector>

namespace {

/// Runs `sql`, whose one row's one column the server converts to the type given (nullable)
/// into `data`; returns whether it was NULL.
bool run(IBDatabase& database, IBTransaction& transaction, const QString& sql, short type,
         short length, void* data, unsigned short dialect = 0) {
    // XSQLDA already holds one XSQLVAR, so a single column needs no larger allocation.
    XSQLDA out{};
    out.version = SQLDA_VERSION1;
    out.sqln = 1;
    out.sqld = 1;
    short nullFlag = 0;
    XSQLVAR& v = out.sqlvar[0];
    // The low bit of the type says the column is nullable; with it set the server reports NULL
    // through sqlind.
    v.sqltype = static_cast<ISC_SHORT>(type | 1);
    v.sqllen = length;
    v.sqldata = static_cast<char*>(data);
    v.sqlind = &nullFlag;
    const QByteArray text = DbText::encode(sql);
    const unsigned short speaks = dialect ? dialect : database.SQLDialect();
    bool noRow = false;
    FbClient::runWatched(*database.handle(), [&](ISC_STATUS* status) {
        FbClient::api().dsql_exec_immed2(status, database.handle(), transaction.handle(),
                                         static_cast<unsigned short>(text.size()), text.constData(),
                                         speaks, nullptr, &out);
        // A select that finds no row: the server says its stream ended, which is no error here
        // (the status is cleared before it is checked).
        if (status[0] == 1 && status[1] == isc_stream_eof) {
            noRow = true;
            status[1] = 0;
        }
    });
    if (noRow)
        return true;
    // The server writes a negative indicator for NULL and leaves the data without meaning, so
    // callers must not read the buffer when this returns true.
    return nullFlag < 0;
}

} // namespace

Value SingletonSelect::text(IBDatabase& database, IBTransaction& transaction, const QString& sql,
                            int maxBytes, unsigned short dialect) {
    // A SQL_VARYING value is a two-byte length followed by the text, hence the 2 extra bytes;
    // sqllen counts the text alone. With maxBytes 60 the buffer is 62 bytes, and "ANA" arrives as
    // the length 3 with its letters at offsets 2 to 4.
    std::vector<char> buffer(static_cast<size_t>(maxBytes) + 2);
    if (run(database, transaction, sql, SQL_VARYING, static_cast<short>(maxBytes), buffer.data(),
            dialect))
        return {};
    short length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    return DbText::decode(buffer.data() + 2, length);
}

Value SingletonSelect::integer(IBDatabase& database, IBTransaction& transaction,
                               const QString& sql) {
    // The row comes back as the client describes it: a nullable BIGINT, which the server
    // converts the column to.
    ISC_INT64 number = 0;
    if (run(database, transaction, sql, SQL_INT64, sizeof number, &number))
        return {};
    return wholeValue(number);
}

std::vector<std::optional<std::string>> SingletonSelect::texts(IBDatabase& database,
                                                               IBTransaction& transaction,
                                                               const QString& sql, int columns,
                                                               int maxBytes) {
    // A descriptor for several columns is a header with a run of XSQLVAR behind it, so it is
    // carved out of a zeroed byte buffer of the size the macro gives.
    std::vector<char> sqlda(XSQLDA_LENGTH(columns));
    auto* out = reinterpret_cast<XSQLDA*>(sqlda.data());
    out->version = SQLDA_VERSION1;
    out->sqln = static_cast<ISC_SHORT>(columns);
    out->sqld = static_cast<ISC_SHORT>(columns);
    // Each column gets its own slot of length prefix plus text: with maxBytes 30 the stride is 32
    // and three columns start at 0, 32 and 64.
    const size_t stride = static_cast<size_t>(maxBytes) + 2;
    std::vector<char> data(stride * static_cast<size_t>(columns));
    std::vector<short> nulls(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        v.sqltype = SQL_VARYING | 1;
        v.sqllen = static_cast<ISC_SHORT>(maxBytes);
        v.sqldata = data.data() + stride * static_cast<size_t>(i);
        // The descriptor keeps raw pointers into data and nulls, so neither vector may be resized
        // before the call has returned.
        v.sqlind = &nulls[static_cast<size_t>(i)];
    }
    const QByteArray text = DbText::encode(sql);
    std::vector<std::optional<std::string>> values(static_cast<size_t>(columns));
    bool noRow = false;
    const unsigned short dialect = database.SQLDialect();
    FbClient::runWatched(*database.handle(), [&](ISC_STATUS* status) {
        FbClient::api().dsql_exec_immed2(status, database.handle(), transaction.handle(),
                                         static_cast<unsigned short>(text.size()), text.constData(),
                                         dialect, nullptr, out);
        // No row: no error here (the status is cleared before it is checked).
        if (status[0] == 1 && status[1] == isc_stream_eof) {
            noRow = true;
            status[1] = 0;
        }
    });
    // The values are still all unset here, which is how a missing row reads the same as a row of
    // NULLs.
    if (noRow)
        return values;
    for (int i = 0; i < columns; ++i) {
        if (nulls[static_cast<size_t>(i)] < 0)
            continue;
        const char* at = data.data() + stride * static_cast<size_t>(i);
        short length = 0;
        // Copied rather than read through a short pointer, since an odd maxBytes puts later slots
        // at odd addresses.
        std::memcpy(&length, at, sizeof length);
        // An empty text gives a present string of length 0, distinct from the unset entry of a
        // NULL.
        values[static_cast<size_t>(i)].emplace(at + 2, static_cast<size_t>(length));
    }
    return values;
}
