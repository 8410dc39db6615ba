#pragma once

#include "data/text/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The rows a record set holds, in their order. Each row is one packed record (a tag byte per
/// value, then the value: 4 or 8 bytes for numbers, dates and times, the bytes for text, whose
/// length shares the tag byte when short), kept in the store of a block of `blockRows` rows.
/// Text stays as the database sent it (Windows-1252 bytes) and is decoded when read, so a held
/// row costs little more than its payload and no allocation of its own. The row being written
/// is held unpacked until another row is written, so filling a row value by value packs it
/// once. An order vector maps a row's position to its slot, so inserting or removing a row
/// moves no values.
class RowBuffer {
public:
    /// The rows of a block unless told otherwise: a record set's (IBDataSet::BufferChunks).
    static constexpr int DefaultBlockRows = 1000;

    explicit RowBuffer(int width = 0, int blockRows = DefaultBlockRows);
    ~RowBuffer();
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    /// Drops every row and block and sets the number of values per row.
    void reset(int width);
    void clear() { reset(m_width); }
    int width() const noexcept { return m_width; }
    int count() const noexcept { return static_cast<int>(m_order.size()); }
    /// Blocks allocated so far.
    int blockCount() const noexcept { return static_cast<int>(m_blocks.size()); }

    Value at(int pos, int column) const;
    void set(int pos, int column, const Value& value);
    /// Text as the database holds it, stored without decoding.
    void setText(int pos, int column, const char* bytes, int length);
    bool isNull(int pos, int column) const;
    /// A time as the database holds it, in ten-thousandths of a second from midnight: finer
    /// than a QTime, so that a stored time goes back to the database unchanged.
    void setTime(int pos, int column, std::uint32_t ticks);
    /// The stored ticks of a time; false when the value is not a time.
    bool timeTicks(int pos, int column, std::uint32_t* ticks) const;
    /// The bytes of a value held as Windows-1252 text, as the database sent them; false for any
    /// other value (NULL, a number, text kept as UTF-8).
    bool heldText(int pos, int column, const char** bytes, int* length) const;
    /// Copies a value from another buffer, text cut to `maxChars` characters, without decoding.
    void copyCell(int pos, int column, const RowBuffer& from, int fromPos, int fromColumn,
                  int maxChars);
    /// Copies a whole row from another buffer of the same width, every value as it is held.
    void copyRow(int pos, const RowBuffer& from, int fromPos);
    std::vector<Value> values(int pos) const;
    void setValues(int pos, const std::vector<Value>& values);

    /// Appends every row of `from` (of the same width), in its order, each record as it is
    /// held; `from` may be left empty (its blocks taken over whole when they fit).
    void appendRows(RowBuffer& from);

    /// A new row of NULLs after the last; returns its position.
    int append();
    /// A row packed cell by cell in column order, then appended in one go: startPacked(), one
    /// put for every column, appendPacked(). A fetched row so costs no unpacked copy of its own.
    void startPacked();
    void putNull();
    void putText(const char* bytes, int length);
    /// A time as the database holds it, in ten-thousandths of a second.
    void putTime(std::uint32_t ticks);
    void putValue(const Value& value);
    /// Appends the row packed since startPacked(); returns its position.
    int appendPacked();

    /// A new row of NULLs placed before the row at `pos` (at the end when pos == count()).
    void insert(int pos);
    void remove(int pos);
    /// Moves the row at `from` so that it ends at position `to` (positions after the removal).
    void move(int from, int to);

private:
    struct Cell;
    struct OpenCell;
    struct Block;
    int slotOf(int pos) const { return m_order[static_cast<size_t>(pos)]; }
    Cell cell(int pos, int column) const;
    /// Reads one value of a packed record at `p`, moving `p` past it.
    static Cell takeCell(const char*& p);
    /// Makes the row in `slot` the unpacked one, packing the one before; returns its cells.
    std::vector<OpenCell>& open(int slot);
    void pack();
    static void encode(std::string& out, const OpenCell& o);
    static void encodeText(std::string& out, const char* bytes, size_t length);
    static void toCell(OpenCell& o, const Value& value);
    int takeSlot();
    /// The packed record of the row in `slot` (nullptr for a row of NULLs) and its length.
    const char* record(int slot, size_t* length) const;

    int m_width;
    int m_blockRows;
    int m_slotsUsed = 0;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<int> m_order;
    std::vector<int> m_freeSlots;
    int m_openSlot = -1;
    std::vector<OpenCell> m_open;
    std::string m_packing; ///< reused while packing a row
    std::string m_packed;  ///< the row being packed for appendPacked()
    bool m_packedNull = true;
};
