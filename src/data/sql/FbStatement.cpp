/*
 * Runs SQL through the Firebird client library and converts between its raw buffers and Value.
 * Preparing describes the columns and parameters and gives each a buffer; parameters are then
 * written into the input buffers, a run sends them, and every fetch overwrites the output buffers
 * that the column readers look at. The handle belongs to the attachment it was allocated on, and
 * once that attachment has changed the handle is discarded without a call to the server. A failed
 * prepare, run or cursor close also drops the statement, so it has to be prepared again.
 */
#include "data/sql/FbStatement.h"

#include "data/client/CallWatchdog.h"
#include "data/text/DbText.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Firebird dates count days from 17 November 1858 (the modified Julian day); times count
// ten-thousandths of a second from midnight.
constexpr qint64 julianDayOfFirebirdEpoch = 2400001;

// The lowest bit of sqltype tells whether the column may be null and is masked off before
// comparing. A varying text carries a two-byte length before its characters, so a VARCHAR of 60
// bytes needs 62.
int dataBytes(const XSQLVAR& v) {
    switch (v.sqltype & ~1) {
    case SQL_VARYING: return v.sqllen + 2;
    case SQL_TEXT: return v.sqllen;
    default: return v.sqllen > 0 ? v.sqllen : 8;
    }
}

void checkStatus(const ISC_STATUS* status) { FbClient::check(status); }

// Gives 1 for zero or less. Results fit 64 bits up to n = 18.
qint64 pow10(int n) {
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

// The descriptor has a variable length, with room for n entries in one zeroed block, and at least
// one entry even when none is asked for. The data buffers go too, so allocateBuffers() must follow
// before a value is read or written.
void FbSqlda::reset(int count) {
    const int n = count < 1 ? 1 : count;
    m_sqlda.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n))));
    if (!m_sqlda)
        throw std::bad_alloc();
    m_sqlda->version = SQLDA_VERSION1;
    m_sqlda->sqln = static_cast<ISC_SHORT>(n);
    m_data.clear();
    m_nulls.clear();
}

void FbSqlda::allocateBuffers() {
    const int n = count();
    // Both outer vectors get their final size before pointers into them are handed out; growing
    // them later would leave sqldata and sqlind dangling.
    m_data.assign(static_cast<size_t>(n), {});
    m_nulls.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = var(i);
        m_data[static_cast<size_t>(i)].assign(static_cast<size_t>(dataBytes(v)), 0);
        v.sqldata = m_data[static_cast<size_t>(i)].data();
        v.sqlind = &m_nulls[static_cast<size_t>(i)];
    }
}

// Grows a buffer and does not shrink it. A resize may move the bytes, so sqldata is set again each
// time.
void FbSqlda::ensureCapacity(int i, int bytes) {
    auto& buffer = m_data[static_cast<size_t>(i)];
    if (static_cast<int>(buffer.size()) < bytes)
        buffer.resize(static_cast<size_t>(bytes));
    var(i).sqldata = buffer.data();
}

FbStatement::FbStatement(IBDatabase& database, IBTransaction& transaction)
    : m_database(database), m_transaction(transaction) {}

FbStatement::~FbStatement() { free(); }

bool FbStatement::isPrepared() const noexcept { return m_prepared && !stale(); }

// Without a handle nothing can be stale.
bool FbStatement::stale() const noexcept {
    return m_handle && m_attachment != m_database.attachment();
}

// Throws when the status vector starts with an error code other than 0. The error is built before
// free(), which makes a client call of its own.
void FbStatement::checkOrFree(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0) {
        const DatabaseError err = FbClient::error(status);
        free();
        throw err;
    }
}

// May be called repeatedly, and from the destructor: without a handle it does nothing, and a
// failure while dropping is swallowed. The fields end up cleared on either path.
void FbStatement::free() noexcept {
    if (!m_handle)
        return;
    // A handle of an attachment that is gone is never handed to the client library again:
    // it may by now name another statement.
    if (stale()) {
        m_handle = 0;
        m_prepared = false;
        m_cursorOpen = false;
        return;
    }
    try {
        CallWatchdog::Call call(*m_database.handle());
        ISC_STATUS_ARRAY status{};
        FbClient::api().dsql_free_statement(status, &m_handle, DSQL_drop);
    } catch (...) {
    }
    m_handle = 0;
    m_prepared = false;
    m_cursorOpen = false;
}

void FbStatement::prepare(const QString& sql) {
    CallWatchdog::runWaiting([&] { prepareHere(sql); });
}

// Drops the previous statement first, so one object can be prepared again with another text.
void FbStatement::prepareHere(const QString& sql) {
    const FbApi& fb = FbClient::api();
    free();
    m_sql = sql;
    const QByteArray text = DbText::encode(sql);
    const unsigned short dialect = m_database.SQLDialect();
    CallWatchdog::Call call(*m_database.handle());
    ISC_STATUS_ARRAY status{};
    fb.dsql_allocate_statement(status, m_database.handle(), &m_handle);
    checkStatus(status);
    // Remembered as soon as the handle exists, since stale() compares against it from here on,
    // even if a later step throws.
    m_attachment = m_database.attachment();

    // Room for 16 columns is a first guess. With 20, the server reports sqld = 20 against sqln =
    // 16, and the descriptor is made again with 20 entries and described a second time. The
    // parameters below follow the same pattern.
    m_out.reset(16);
    fb.dsql_prepare(status, m_transaction.handle(), &m_handle, 0, text.constData(), dialect,
                    m_out.get());
    checkOrFree(status);
    if (m_out.get()->sqld > m_out.get()->sqln) {
        const int n = m_out.get()->sqld;
        m_out.reset(n);
        fb.dsql_describe(status, &m_handle, dialect, m_out.get());
        checkStatus(status);
    }
    // Sizes come from the described types, so this waits until the description is complete.
    m_out.allocateBuffers();

    m_in.reset(16);
    fb.dsql_describe_bind(status, &m_handle, dialect, m_in.get());
    checkStatus(status);
    if (m_in.get()->sqld > m_in.get()->sqln) {
        const int n = m_in.get()->sqld;
        m_in.reset(n);
        fb.dsql_describe_bind(status, &m_handle, dialect, m_in.get());
        checkStatus(status);
    }
    // Kept apart from the descriptor because setParam() overwrites sqllen; the column's own limit
    // would be lost after the first text sent.
    m_textLimits.assign(static_cast<size_t>(m_in.count()), MaxTextParamBytes);
    for (int i = 0; i < m_in.count(); ++i) {
        XSQLVAR& v = m_in.var(i);
        v.sqltype |= 1; // every parameter may be sent as NULL
        // A text parameter holds at most its column's bytes; any other takes text up to what
        // the wire carries.
        const int type = v.sqltype & ~1;
        if ((type == SQL_TEXT || type == SQL_VARYING) && v.sqllen >= 0)
            m_textLimits[static_cast<size_t>(i)] = std::min<int>(v.sqllen, MaxTextParamBytes);
    }
    m_in.allocateBuffers();

    // The answer is one byte naming the item, two bytes of length, then the value of that length.
    // If another item comes back, the type stays 0 and no cursor is expected after a run.
    const char items[] = {isc_info_sql_stmt_type, isc_info_end};
    char result[16]{};
    fb.dsql_sql_info(status, &m_handle, sizeof items, items, sizeof result, result);
    checkStatus(status);
    m_type = 0;
    if (result[0] == isc_info_sql_stmt_type) {
        const short len = static_cast<short>(fb.vax_integer(result + 1, 2));
        m_type = static_cast<int>(fb.vax_integer(result + 3, len));
    }
    // Set last: if a step above throws, isPrepared() stays false.
    m_prepared = true;
}

// The alias is the name in the result set; fieldName() and relationName() give the underlying
// column and table.
QString FbStatement::columnName(int i) const {
    const XSQLVAR& v = m_out.var(i);
    return DbText::decode(v.aliasname, v.aliasname_length);
}
QString FbStatement::fieldName(int i) const {
    const XSQLVAR& v = m_out.var(i);
    return DbText::decode(v.sqlname, v.sqlname_length);
}
QString FbStatement::relationName(int i) const {
    const XSQLVAR& v = m_out.var(i);
    return DbText::decode(v.relname, v.relname_length);
}
short FbStatement::sqlType(int i) const { return static_cast<short>(m_out.var(i).sqltype & ~1); }
short FbStatement::sqlLen(int i) const { return m_out.var(i).sqllen; }
short FbStatement::sqlScale(int i) const { return m_out.var(i).sqlscale; }
short FbStatement::paramSqlType(int i) const {
    return static_cast<short>(m_in.var(i).sqltype & ~1);
}
// Ignores case. With duplicate names the first column wins, and -1 means none.
int FbStatement::columnIndex(const QString& name) const {
    for (int c = 0; c < columnCount(); ++c)
        if (columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Writes one parameter into its input buffer; the statement must be prepared. Where the value does
// not suit the described type, the descriptor is changed to the value's own type and the server
// converts. That change stays for later calls, so each branch checks the current type again.
void FbStatement::setParam(int i, const Value& value) {
    XSQLVAR& v = m_in.var(i);
    // A null needs just the indicator; type and buffer keep what they had.
    if (isNull(value)) {
        *v.sqlind = -1;
        return;
    }
    *v.sqlind = 0;
    const int type = v.sqltype & ~1;
    // Keeps the nullable bit, clears the scale, and reserves at least one byte so that an empty
    // text still has a buffer.
    auto coerce = [&](int newType, int len) {
        v.sqltype = static_cast<ISC_SHORT>(newType | 1);
        v.sqllen = static_cast<ISC_SHORT>(len);
        v.sqlscale = 0;
        m_in.ensureCapacity(i, len > 0 ? len : 1);
    };
    if (const auto* n = std::get_if<std::int32_t>(&value)) {
        // A number outside the 16-bit range, such as 40000 for a SMALLINT, falls through to the
        // last branch and goes as 32 bits, leaving the range check to the server.
        if (type == SQL_SHORT && v.sqlscale == 0 && *n >= std::numeric_limits<short>::min() &&
            *n <= std::numeric_limits<short>::max()) {
            const short s = static_cast<short>(*n);
            std::memcpy(v.sqldata, &s, sizeof s);
        } else if (type == SQL_INT64 && v.sqlscale <= 0) {
            // A scaled column holds the number times a power of ten: 15 for scale -2 is stored as
            // 1500.
            const qint64 s = static_cast<qint64>(*n) * pow10(-v.sqlscale);
            std::memcpy(v.sqldata, &s, sizeof s);
        } else if (type == SQL_DOUBLE) {
            const double d = *n;
            std::memcpy(v.sqldata, &d, sizeof d);
        } else {
            // Also taken for a 32-bit column with a scale: the number goes unscaled with scale 0,
            // and the server applies the column's scale.
            if (type != SQL_LONG || v.sqlscale != 0)
                coerce(SQL_LONG, 4);
            const ISC_LONG l = *n;
            std::memcpy(v.sqldata, &l, sizeof l);
        }
    } else if (const auto* big = std::get_if<std::int64_t>(&value)) {
        if (type == SQL_LONG && v.sqlscale == 0 && *big >= std::numeric_limits<ISC_LONG>::min() &&
            *big <= std::numeric_limits<ISC_LONG>::max()) {
            const ISC_LONG l = static_cast<ISC_LONG>(*big);
            std::memcpy(v.sqldata, &l, sizeof l);
        } else {
            // Sent as it is: the server converts and checks the range of a narrower column.
            if (type != SQL_INT64 || v.sqlscale != 0)
                coerce(SQL_INT64, 8);
            const qint64 l = *big;
            std::memcpy(v.sqldata, &l, sizeof l);
        }
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (type == SQL_FLOAT) {
            const float f = static_cast<float>(*d);
            std::memcpy(v.sqldata, &f, sizeof f);
        } else {
            if (type != SQL_DOUBLE)
                coerce(SQL_DOUBLE, 8);
            std::memcpy(v.sqldata, d, sizeof *d);
        }
    } else if (const auto* date = std::get_if<QDate>(&value)) {
        if (type != SQL_TYPE_DATE)
            coerce(SQL_TYPE_DATE, 4);
        // Qt's Julian day less the epoch: 1 January 2000 is 2451545 - 2400001 = 51544.
        const ISC_DATE days = static_cast<ISC_DATE>(date->toJulianDay() - julianDayOfFirebirdEpoch);
        std::memcpy(v.sqldata, &days, sizeof days);
    } else if (const auto* time = std::get_if<QTime>(&value)) {
        if (type != SQL_TYPE_TIME)
            coerce(SQL_TYPE_TIME, 4);
        // Milliseconds to ten-thousandths: 08:30 is 30600000 ms, stored as 306000000.
        const ISC_TIME t = static_cast<ISC_TIME>(time->msecsSinceStartOfDay()) * 10;
        std::memcpy(v.sqldata, &t, sizeof t);
    } else if (const auto* s = std::get_if<QString>(&value)) {
        // Text goes as exactly its own length; the server converts it. Its length travels in
        // 16 bits: a longer text would be cut short of its bytes inside the client library.
        const QByteArray bytes = DbText::encode(*s);
        // The limit counts encoded bytes, not characters, and is checked before the buffer is
        // touched.
        const int limit = m_textLimits[static_cast<size_t>(i)];
        if (bytes.size() > limit)
            throw DataError(QStringLiteral("Texto longo demais para o parâmetro %1 da instrução: "
                                           "%2 bytes, o máximo é %3")
                                .arg(i + 1)
                                .arg(bytes.size())
                                .arg(limit));
        // An empty text goes with length 0 and stays distinct from null.
        coerce(SQL_TEXT, static_cast<int>(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(v.sqldata, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
}

// setParam() goes first, to set the type and clear the null indicator. The exact ticks then
// replace what it stored, since a QTime holds whole milliseconds: 306000007 would otherwise arrive
// as 306000000.
void FbStatement::setTimeParam(int i, std::uint32_t ticks) {
    setParam(i, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ticks / 10)));
    const ISC_TIME t = ticks;
    std::memcpy(m_in.var(i).sqldata, &t, sizeof t);
}

// isPrepared() is false for a handle of an earlier attachment too, so such a statement is refused
// here before any call.
void FbStatement::execute() {
    if (!isPrepared())
        throw DataError(QStringLiteral("Statement not prepared"));
    CallWatchdog::runWaiting([this] { executeHere(); });
}

// Closes a cursor left from the last run, because the server refuses to run a statement whose
// cursor is open.
void FbStatement::executeHere() {
    closeOpenCursor();
    ISC_STATUS_ARRAY status{};
    {
        // The watched call ends with this block, before checkOrFree() below may begin another one
        // inside free().
        CallWatchdog::Call call(*m_database.handle());
        FbClient::api().dsql_execute(status, m_transaction.handle(), &m_handle,
                                     m_database.SQLDialect(), m_in.count() ? m_in.get() : nullptr);
    }
    // Whatever the server made of a run that failed halfway (a cancel, a lost answer), the
    // statement is not trusted again: it is prepared afresh at its next use.
    checkOrFree(status);
    // Other statement types leave this false, and fetch() then reports no row without asking the
    // server.
    m_cursorOpen = m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

// Returns true when the rows ran out, and false when the callback stopped the loop or an exception
// was stored in failure. With no failure pointer the exception is passed on. Rows already handed
// to the callback are not undone.
bool FbStatement::fetchEach(const std::function<bool()>& row, bool closeAtEnd,
                            std::exception_ptr* failure) {
    bool ended = false;
    CallWatchdog::runWaiting([&] {
        try {
            for (;;) {
                if (!fetch()) {
                    ended = true;
                    if (closeAtEnd)
                        closeCursor();
                    return;
                }
                // Stopping here leaves the cursor open after the current row, so a later call goes
                // on with the next one.
                if (!row())
                    return;
            }
        } catch (...) {
            if (!failure)
                throw;
            *failure = std::current_exception();
        }
    });
    return ended;
}

// Runs and fetches within a single wait. The cursor stays open at the end, whatever stopped the
// loop, and closing it is left to the caller.
void FbStatement::executeAndFetchEach(const std::function<bool()>& row) {
    if (!isPrepared())
        throw DataError(QStringLiteral("Statement not prepared"));
    CallWatchdog::runWaiting([&] {
        executeHere();
        while (fetch() && row()) {
        }
    });
}

// Brings the next row into the output buffers, overwriting the last one. False means no open
// cursor or no more rows.
bool FbStatement::fetch() {
    if (!m_cursorOpen)
        return false;
    // Freeing clears the cursor flag, so after this one exception further calls simply return
    // false.
    if (stale()) {
        free();
        throw DataError(QStringLiteral("Statement not prepared"));
    }
    CallWatchdog::Call call(*m_database.handle());
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS rc =
        FbClient::api().dsql_fetch(status, &m_handle, m_database.SQLDialect(), m_out.get());
    // The client library returns 100 past the last row. The cursor still counts as open until it
    // is closed.
    if (rc == 100)
        return false;
    checkStatus(status);
    return true;
}

// Length in bytes as the server sent it: the full declared width for a CHAR, the two-byte prefix
// for a VARCHAR, and 0 for a null or another type.
int FbStatement::textLength(int i) const {
    const XSQLVAR& v = m_out.var(i);
    if (*v.sqlind < 0)
        return 0;
    switch (v.sqltype & ~1) {
    case SQL_TEXT: return v.sqllen;
    case SQL_VARYING: {
        short len = 0;
        std::memcpy(&len, v.sqldata, sizeof len);
        return len;
    }
    default: return 0;
    }
}

// Hands out a pointer into the row buffer without copying. It holds until the next fetch or
// prepare, and the text has no terminator to rely on, so the length must be used. On false both
// outputs are left untouched.
bool FbStatement::rawText(int i, const char** data, int* length) const {
    const XSQLVAR& v = m_out.var(i);
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return false;
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
        *data = v.sqldata;
        *length = v.sqllen;
        return true;
    case SQL_VARYING: {
        short len = 0;
        std::memcpy(&len, v.sqldata, sizeof len);
        *data = v.sqldata + 2;
        *length = len;
        return true;
    }
    default: return false;
    }
}

// Gives the time in ten-thousandths of a second, which column() would cut to milliseconds.
bool FbStatement::rawTime(int i, std::uint32_t* ticks) const {
    const XSQLVAR& v = m_out.var(i);
    if ((v.sqltype & ~1) != SQL_TYPE_TIME || ((v.sqltype & 1) && *v.sqlind < 0))
        return false;
    ISC_TIME t = 0;
    std::memcpy(&t, v.sqldata, sizeof t);
    *ticks = t;
    return true;
}

// Copies a column of the current row into a Value, with null as the empty Value. Buffers are read
// with memcpy because they are plain bytes with no typed object in them.
Value FbStatement::column(int i) const {
    const XSQLVAR& v = m_out.var(i);
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return {};
    switch (v.sqltype & ~1) {
    case SQL_TEXT: return DbText::decode(v.sqldata, v.sqllen);
    case SQL_VARYING: {
        short len = 0;
        std::memcpy(&len, v.sqldata, sizeof len);
        return DbText::decode(v.sqldata + 2, len);
    }
    case SQL_SHORT: {
        short s = 0;
        std::memcpy(&s, v.sqldata, sizeof s);
        if (v.sqlscale == 0)
            return std::int32_t{s};
        // The scale is zero or negative: 1250 with scale -2 becomes 12.5, as a double.
        return s * std::pow(10.0, v.sqlscale);
    }
    case SQL_LONG: {
        ISC_LONG l = 0;
        std::memcpy(&l, v.sqldata, sizeof l);
        if (v.sqlscale == 0)
            return std::int32_t{l};
        return l * std::pow(10.0, v.sqlscale);
    }
    case SQL_INT64: {
        qint64 l = 0;
        std::memcpy(&l, v.sqldata, sizeof l);
        // A whole number past 32 bits stays exact.
        if (v.sqlscale == 0)
            return wholeValue(l);
        return static_cast<double>(l) * std::pow(10.0, v.sqlscale);
    }
    case SQL_FLOAT: {
        float f = 0;
        std::memcpy(&f, v.sqldata, sizeof f);
        return static_cast<double>(f);
    }
    case SQL_DOUBLE: {
        double d = 0;
        std::memcpy(&d, v.sqldata, sizeof d);
        return d;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE days = 0;
        std::memcpy(&days, v.sqldata, sizeof days);
        return QDate::fromJulianDay(days + julianDayOfFirebirdEpoch);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t = 0;
        std::memcpy(&t, v.sqldata, sizeof t);
        // Ten ticks make a millisecond; the remainder is dropped.
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10));
    }
    // A type without a case above, such as a blob, gives the same empty Value as a null.
    default: return {};
    }
}

// For callers that cannot handle an error: a failed close has already dropped the statement in
// checkOrFree(), so swallowing the exception leaves a consistent object.
void FbStatement::closeCursor() noexcept {
    try {
        closeOpenCursor();
    } catch (...) {
    }
}

// DSQL_close ends the cursor and keeps the statement prepared, so it can run again without another
// prepare.
void FbStatement::closeOpenCursor() {
    if (!m_cursorOpen || !m_handle)
        return;
    if (stale()) {
        free();
        return;
    }
    ISC_STATUS_ARRAY status{};
    {
        CallWatchdog::Call call(*m_database.handle());
        FbClient::api().dsql_free_statement(status, &m_handle, DSQL_close);
    }
    m_cursorOpen = false;
    // A cursor the server may still hold open would refuse every later run ("Attempt to
    // reopen an open cursor"): the statement goes, and is prepared afresh at its next use.
    checkOrFree(status);
}

// Asks the server for the record counts of the statement's last run, so it belongs after execute()
// and before the handle is freed.
long FbStatement::rowsAffected() {
    const FbApi& fb = FbClient::api();
    const char items[] = {isc_info_sql_records, isc_info_end};
    char result[64]{};
    FbClient::runWatched(*m_database.handle(), [&](ISC_STATUS* status) {
        fb.dsql_sql_info(status, &m_handle, sizeof items, items, sizeof result, result);
    });
    if (result[0] != isc_info_sql_records)
        return 0;
    long updates = 0, inserts = 0, deletes = 0, selects = 0;
    // Skips the item byte and the two-byte total length. What follows is a series of counts, each
    // an item byte, a two-byte length and the value: a four-byte count takes 7 bytes in all.
    const char* p = result + 3;
    const char* end = result + sizeof result;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(fb.vax_integer(p, 2));
        p += 2;
        const long count = fb.vax_integer(p, len);
        p += len;
        switch (item) {
        case isc_info_req_update_count: updates = count; break;
        case isc_info_req_insert_count: inserts = count; break;
        case isc_info_req_delete_count: deletes = count; break;
        case isc_info_req_select_count: selects = count; break;
        default: break;
        }
    }
    // A plain update, delete or insert reports its own count; every other type reports the sum of
    // the four.
    switch (m_type) {
    case isc_info_sql_stmt_update: return updates;
    case isc_info_sql_stmt_delete: return deletes;
    case isc_info_sql_stmt_insert: return inserts;
    default: return updates + inserts + deletes + selects;
    }
}
