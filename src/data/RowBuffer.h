#pragma once

#include "Value.h"

#include <memory>
#include <vector>

/// The rows a record set holds, in their order. Values live in blocks of `blockRows` rows of
/// `width` values each, allocated as the rows arrive; an order vector maps a row's position to
/// its slot, so inserting or removing a row moves no values.
class RowBuffer {
public:
    explicit RowBuffer(int width = 0, int blockRows = 1000);

    /// Drops every row and block and sets the number of values per row.
    void reset(int width);
    void clear() { reset(m_width); }
    int width() const noexcept { return m_width; }
    int count() const noexcept { return static_cast<int>(m_order.size()); }
    /// Blocks allocated so far.
    int blockCount() const noexcept { return static_cast<int>(m_blocks.size()); }

    Value* row(int pos) { return slot(m_order[static_cast<size_t>(pos)]); }
    const Value* row(int pos) const { return slot(m_order[static_cast<size_t>(pos)]); }
    Value& at(int pos, int column) { return row(pos)[column]; }
    const Value& at(int pos, int column) const { return row(pos)[column]; }

    /// A new row of NULLs after the last; returns its position.
    int append();
    /// A new row of NULLs placed before the row at `pos` (at the end when pos == count()).
    void insert(int pos);
    void remove(int pos);
    /// Moves the row at `from` so that it ends at position `to` (positions after the removal).
    void move(int from, int to);

private:
    Value* slot(int s);
    const Value* slot(int s) const;
    int takeSlot();

    int m_width;
    int m_blockRows;
    int m_slotsUsed = 0;
    std::vector<std::unique_ptr<Value[]>> m_blocks;
    std::vector<int> m_order;
    std::vector<int> m_freeSlots;
};
