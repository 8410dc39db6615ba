#pragma once

#include "Field.h"
#include "Value.h"

#include <cstdint>
#include <utility>
#include <vector>

class FbStatement;
class RowBuffer;

/// Reads a statement's current row into a record set's data fields (lookups are left alone),
/// refusing text longer than its field.
class RowReader {
public:
    /// `columnOfField`: the select column of each field, kept up to date by its owner.
    RowReader(const FieldList& fields, const std::vector<int>& columnOfField);

    /// Reads the select's current row straight into the held row at `pos`: text is kept as
    /// the database sent it, so a fetched row costs no allocation of its own.
    void fetchInto(FbStatement& s, RowBuffer& rows, int pos) const;
    /// Reads another statement's current row into `row` (one value per field), its columns
    /// found by name unless `sameColumns` says they are the select's; times also go to
    /// `times` (field, ticks) with their full precision.
    void readRow(FbStatement& s, Value* row, bool sameColumns,
                 std::vector<std::pair<int, std::uint32_t>>& times) const;

    /// Raises "Size Mismatch" when `length` characters do not fit the field.
    static void checkSize(const Field& field, qsizetype length);

private:
    const FieldList& m_fields;
    const std::vector<int>& m_columnOfField;
};
