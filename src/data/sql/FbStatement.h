#pragma once

#include "data/text/Value.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <ibase.h>
#include <memory>
#include <vector>

class IBDatabase;
class IBTransaction;

/// An XSQLDA with the buffers of its variables, owned together.
class FbSqlda {
public:
    FbSqlda() = default;
    /// Room for `count` variables; buffers are made by allocateBuffers once described.
    void reset(int count);
    XSQLDA* get() noexcept { return m_sqlda.get(); }
    const XSQLDA* get() const noexcept { return m_sqlda.get(); }
    int count() const noexcept { return m_sqlda ? m_sqlda->sqld : 0; }
    XSQLVAR& var(int i) { return m_sqlda->sqlvar[i]; }
    const XSQLVAR& var(int i) const { return m_sqlda->sqlvar[i]; }
    void allocateBuffers();
    /// Makes variable i's buffer hold at least `bytes` data bytes.
    void ensureCapacity(int i, int bytes);

private:
    struct FreeDeleter {
        void operator()(XSQLDA* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<XSQLDA, FreeDeleter> m_sqlda;
    std::vector<std::vector<char>> m_data;
    std::vector<short> m_nulls;
};

/// A prepared DSQL statement of one connection and transaction.
class FbStatement {
public:
    FbStatement(IBDatabase& database, IBTransaction& transaction);
    ~FbStatement(); ///< frees the statement, ignoring errors
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    // The calls that wait on the server run through CallWatchdog::runWaiting: off the window
    // thread while it waits. fetch() and closeCursor() run where they are called; a loop of
    // fetches goes off the window thread with fetchEach().
    /// Prepares and describes the statement. Throws DatabaseError.
    void prepare(const QString& sql);
    /// False before prepare(), after a run or a cursor close that failed, and once the
    /// connection it was prepared on was let go (a reconnect attaches anew): the statement is
    /// then dropped, and its owner prepares it again before its next run.
    bool isPrepared() const noexcept;
    const QString& sql() const noexcept { return m_sql; }
    IBTransaction& transaction() const noexcept { return m_transaction; }
    /// isc_info_sql_stmt_type_* of the prepared statement.
    int statementType() const noexcept { return m_type; }

    int paramCount() const noexcept { return m_in.count(); }
    int columnCount() const noexcept { return m_out.count(); }
    QString columnName(int i) const;   ///< the column's alias (its name unless renamed)
    QString fieldName(int i) const;    ///< the underlying column name
    QString relationName(int i) const; ///< the table of the column, empty for expressions
    short sqlType(int i) const;        ///< without the null bit
    short sqlLen(int i) const;
    short sqlScale(int i) const;
    short paramSqlType(int i) const;
    /// The first column whose alias is `name` in any case; -1 when there is none.
    int columnIndex(const QString& name) const;

    /// The most bytes of text any parameter takes (its length goes in 16 bits).
    static constexpr int MaxTextParamBytes = 32767;

    /// Binds parameter i, converting the value to the parameter's described type where the
    /// value's own kind differs. NULL sets the null indicator. Text longer than a text
    /// parameter's column, or than MaxTextParamBytes, is refused (DataError) before any call.
    void setParam(int i, const Value& value);
    /// Binds parameter i to a time given as the database holds it (ten-thousandths of a second
    /// from midnight), finer than a QTime.
    void setTimeParam(int i, std::uint32_t ticks);
    /// Runs the statement; a select opens its cursor. A failed run drops the statement.
    void execute();
    /// Fetches the next row into the output buffers; false at the end of the cursor.
    bool fetch();
    /// Reads the cursor's rows: `row` is called after each one fetched, until the cursor ends
    /// or it returns false. The fetches wait on the server, so they run off the window thread
    /// while it waits, all of them in one go (a thread switch per row would cost more than the
    /// row); `row` runs there too, and touches only what its caller owns. Returns whether the
    /// cursor ended; with `closeAtEnd` it is then closed in the same go. With `failure`, what a
    /// fetch or `row` throws ends the reading and is kept there instead of thrown; what keeps
    /// the reading from starting at all (another call of the window thread still out) is thrown.
    bool fetchEach(const std::function<bool()>& row, bool closeAtEnd = false,
                   std::exception_ptr* failure = nullptr);
    /// execute() and then fetchEach(), in the same one go off the window thread.
    void executeAndFetchEach(const std::function<bool()>& row);
    /// Value of column i of the row last fetched.
    Value column(int i) const;
    /// Byte length of text column i of the row last fetched (for size checks).
    int textLength(int i) const;
    /// The bytes of text column i as the database sent them; false when the column is not
    /// text or is NULL. Valid until the next fetch.
    bool rawText(int i, const char** data, int* length) const;
    /// The time in column i of the row last fetched, in ten-thousandths of a second; false
    /// when the column is not a time or is NULL.
    bool rawTime(int i, std::uint32_t* ticks) const;
    /// Closes an open cursor; a close that fails drops the statement.
    void closeCursor() noexcept;
    /// Rows changed by the last insert, update or delete.
    long rowsAffected();

private:
    /// prepare() and execute() on the thread that runs them (CallWatchdog::runWaiting).
    void prepareHere(const QString& sql);
    void executeHere();
    void free() noexcept;
    /// Whether the handle belongs to an attachment that is gone: the client library let it go
    /// with the attachment, and it is never used again.
    bool stale() const noexcept;
    /// Throws the error of a call that failed, after dropping the statement.
    void checkOrFree(const ISC_STATUS* status);
    /// closeCursor() that throws the server's error after dropping the statement.
    void closeOpenCursor();

    IBDatabase& m_database;
    IBTransaction& m_transaction;
    isc_stmt_handle m_handle = 0;
    std::uint64_t m_attachment = 0; ///< the connection's attachment the handle belongs to
    QString m_sql;
    bool m_prepared = false;
    bool m_cursorOpen = false;
    int m_type = 0;
    FbSqlda m_in;
    FbSqlda m_out;
    std::vector<int> m_textLimits; ///< per parameter, the most bytes of text it takes
};
