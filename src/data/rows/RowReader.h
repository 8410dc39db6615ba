#pragma once

#include "data/rows/Field.h"
#include "data/text/Value.h"

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

class FbStatement;
class RowBuffer;

/// Reads rows into a record set's data fields (and the lookups whose names the select brings;
/// the others are left alone), refusing text longer than its field: the rows of the select's
/// cursor onto the end of the held rows, and a row read back after a post.
class RowReader {
public:
    /// `columnOfField`: the select column of each field, kept up to date by its owner.
    RowReader(const FieldList& fields, const std::vector<int>& columnOfField);

    /// The select's cursor was opened: its rows are read until it ends.
    void started() noexcept {
        m_cursorOpen = true;
        m_failure = nullptr;
    }
    /// Closes the select's cursor when it is open, and forgets a row that could not be read.
    void stop(FbStatement& select) noexcept;
    bool cursorOpen() const noexcept { return m_cursorOpen; }
    /// Whether more rows may come: false at the end of the cursor and once a row could not be
    /// read.
    bool canFetchMore() const noexcept { return m_cursorOpen && !m_failure; }
    /// Fetches one row from the cursor onto the end of `rows`; false at the end of the cursor.
    /// A row that cannot be read stops the reading there: it and every later fetch until the
    /// next start raise its error, so no row is ever skipped without a message.
    bool fetchOne(FbStatement& select, RowBuffer& rows);

    /// As fetchOne() for up to `count` rows, the cursor's calls made off the window thread while
    /// it waits (FbStatement::fetchEach): the rows are read into a buffer of their own there,
    /// and appended to `rows` here once the calls are done, so that nothing the window thread
    /// may paint meanwhile changes under it. Returns how many came; the rows read before a
    /// failure are appended before its error is raised.
    int fetchBlock(FbStatement& select, RowBuffer& rows, int count);

    /// Fetches the select's next row into a new row at the end of `rows`: false at the end of
    /// the rows, the cursor closed. A row that cannot be read is not kept.
    bool readRow(FbStatement& select, RowBuffer& rows) const;
    /// Packs the select's current row as the next row of `rows` (RowBuffer::startPacked): text
    /// is kept as the database sent it, so a fetched row costs no allocation of its own.
    void packInto(FbStatement& s, RowBuffer& rows) const;
    /// Reads another statement's current row into `row` (one value per field), its columns
    /// found by name; times also go to `times` (field, ticks) with their full precision.
    void readRow(FbStatement& s, Value* row,
                 std::vector<std::pair<int, std::uint32_t>>& times) const;

    /// Raises "Size Mismatch" when `length` characters do not fit the field.
    static void checkSize(const Field& field, qsizetype length);

private:
    const FieldList& m_fields;
    const std::vector<int>& m_columnOfField;
    bool m_cursorOpen = false;
    std::exception_ptr m_failure; ///< the error of the row that could not be read
};
