#include "data/rows/RowReader.h"

#include "data/client/CallWatchdog.h"
#include "data/rows/LookupResolver.h"
#include "data/rows/RowBuffer.h"
#include "data/sql/FbStatement.h"
#include "data/text/Errors.h"

#include <algorithm>

#include <algorithm>

namespace {

/// A 64-bit field holds 64-bit values only, whatever width the column's value came in, so that
/// equal keys compare equal.
Value ofKind(const Field& field, Value v) {
    if (const auto* n = std::get_if<std::int32_t>(&v); n && field.kind() == FieldKind::LargeInt)
        return std::int64_t{*n};
    return v;
}

} // namespace

RowReader::RowReader(const FieldList& fields, const std::vector<int>& columnOfField)
    : m_fields(fields), m_columnOfField(columnOfField) {}

void RowReader::checkSize(const Field& field, qsizetype length) {
    if (length > field.def().size)
        throw DataError(QStringLiteral("Size Mismatch - Field %1 size is too small for data")
                            .arg(field.FieldName()));
}

void RowReader::stop(FbStatement& select) noexcept {
    if (m_cursorOpen)
        select.closeCursor();
    m_cursorOpen = false;
    m_failure = nullptr;
}

bool RowReader::fetchOne(FbStatement& select, RowBuffer& rows) {
    if (!m_cursorOpen)
        return false;
    if (m_failure)
        std::rethrow_exception(m_failure);
    try {
        if (readRow(select, rows))
            return true;
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
    m_cursorOpen = false;
    return false;
}

int RowReader::fetchBlock(FbStatement& select, RowBuffer& rows, int count) {
    if (!m_cursorOpen || count <= 0)
        return 0;
    if (m_failure)
        std::rethrow_exception(m_failure);
    RowBuffer batch(rows.width());
    std::exception_ptr failure;
    int n = 0;
    const bool ended = select.fetchEach(
        [&] {
            // As readRow(): packed as it is read, then appended.
            batch.startPacked();
            packInto(select, batch);
            batch.appendPacked();
            return ++n < count;
        },
        true, &failure);
    const int got = batch.count();
    rows.appendRows(batch);
    if (ended)
        m_cursorOpen = false;
    if (failure) {
        m_failure = failure;
        std::rethrow_exception(failure);
    }
    return got;
}

bool RowReader::readRow(FbStatement& select, RowBuffer& rows) const {
    if (!select.fetch()) {
        select.closeCursor();
        return false;
    }
    // Packed as it is read, then appended: a row that cannot be read is not kept.
    rows.startPacked();
    packInto(select, rows);
    rows.appendPacked();
    return true;
}

void RowReader::packInto(FbStatement& s, RowBuffer& rows) const {
    // Fields are in column order of the rows; a lookup whose names the select brings takes its
    // joined column, cut as the lookups cut it, the others are computed later.
    for (const auto& f : m_fields) {
        const int c = m_columnOfField[static_cast<size_t>(f->index())];
        if (c < 0) {
            rows.putNull();
            continue;
        }
        const char* bytes = nullptr;
        int length = 0;
        if (f->isLookup()) {
            if (s.rawText(c, &bytes, &length))
                rows.putText(bytes, std::min(length, LookupResolver::ValueLength));
            else
                rows.putValue(s.column(c));
            continue;
        }
        if (f->kind() == FieldKind::String && s.rawText(c, &bytes, &length)) {
            // One byte per character in the database's character set.
            checkSize(*f, length);
            rows.putText(bytes, length);
        } else if (std::uint32_t ticks = 0; s.rawTime(c, &ticks)) {
            rows.putTime(ticks);
        } else {
            rows.putValue(ofKind(*f, s.column(c)));
        }
    }
}

void RowReader::readRow(FbStatement& s, Value* row,
                        std::vector<std::pair<int, std::uint32_t>>& times) const {
    for (const auto& f : m_fields) {
        if (f->isLookup())
            continue;
        const int idx = f->index();
        const int c = s.columnIndex(f->FieldName());
        if (c < 0)
            continue;
        Value v = ofKind(*f, s.column(c));
        if (f->kind() == FieldKind::String) {
            if (const auto* text = std::get_if<QString>(&v))
                checkSize(*f, text->size());
        }
        row[idx] = std::move(v);
        if (std::uint32_t ticks = 0; s.rawTime(c, &ticks))
            times.emplace_back(idx, ticks);
    }
}
