/*
 * Holds rows as compact cells in blocks of a fixed number of rows. A position leads through
 * m_order to a slot, and the slot to a block and a place in it, so rows are inserted, moved and
 * removed by changing m_order alone. Writers keep numbers in the cell and copy text into the
 * block's store; at() turns a cell back into a Value. Replaced text stays in its block until
 * reset() or destruction. Positions and columns are not checked, so callers must pass ones that
 * exist.
 */
#include "RowBuffer.h"

#include "DbText.h"

#include <algorithm>
#include <cstring>

/// One value: its kind, and the value itself or where its text lies in the block's store.
struct RowBuffer::Cell {
    // The kind says which union member may be read. Text and Utf8 share `text` and differ only in
    // how at() decodes the bytes.
    enum Kind : std::uint8_t { Null, Integer, Float, Date, Time, Text, Utf8 };
    Kind kind = Null;
    std::uint32_t length = 0;
    union {
        std::int32_t integer;
        double real;
        qint64 julianDay;
        std::uint32_t ticks; ///< a time, in ten-thousandths of a second
        // Points into the store of the block holding this cell, with no terminating zero: `length`
        // is its only end.
        const char* text;
    };
    Cell() : integer(0) {}
};

/// The cells of a block's rows and the text they point into. Text is only ever added; a block's
/// store goes with the block.
struct RowBuffer::Block {
    explicit Block(size_t cells) : cells(cells) {}
    std::vector<Cell> cells;
    std::vector<std::unique_ptr<char[]>> chunks;
    size_t chunkUsed = 0;
    size_t chunkSize = 0;

    // Addresses handed out stay valid because a chunk never grows: text that does not fit starts
    // another. With 16380 bytes used, a 10-byte text opens a new chunk and the last 4 bytes stay
    // unused; a text above 16384 bytes gets a chunk of its own size.
    const char* store(const char* bytes, size_t length) {
        if (length == 0)
            return "";
        if (chunks.empty() || chunkUsed + length > chunkSize) {
            const size_t size = length > 16384 ? length : 16384;
            chunks.push_back(std::make_unique<char[]>(size));
            chunkUsed = 0;
            chunkSize = size;
        }
        char* at = chunks.back().get() + chunkUsed;
        std::memcpy(at, bytes, length);
        chunkUsed += length;
        return at;
    }
};

RowBuffer::RowBuffer(int width, int blockRows) : m_width(width), m_blockRows(blockRows) {}

RowBuffer::~RowBuffer() = default;

void RowBuffer::reset(int width) {
    m_width = width;
    m_slotsUsed = 0;
    m_blocks.clear();
    m_order.clear();
    m_freeSlots.clear();
}

// With 1000 rows to a block and a width of 5, slot 2003, column 2 is block 2, cell 3 * 5 + 2 = 17.
RowBuffer::Cell& RowBuffer::cell(int pos, int column) {
    const int s = m_order[static_cast<size_t>(pos)];
    return m_blocks[static_cast<size_t>(s / m_blockRows)]
        ->cells[static_cast<size_t>(s % m_blockRows) * static_cast<size_t>(m_width) +
                static_cast<size_t>(column)];
}

const RowBuffer::Cell& RowBuffer::cell(int pos, int column) const {
    return const_cast<RowBuffer*>(this)->cell(pos, column);
}

Value RowBuffer::at(int pos, int column) const {
    const Cell& c = cell(pos, column);
    switch (c.kind) {
    case Cell::Null: return {};
    case Cell::Integer: return c.integer;
    case Cell::Float: return c.real;
    case Cell::Date: return QDate::fromJulianDay(c.julianDay);
    // Ticks become milliseconds and the last digit is dropped: 36000009 reads as 01:00:00.000.
    // timeTicks() gives the full precision.
    case Cell::Time: return QTime::fromMSecsSinceStartOfDay(static_cast<int>(c.ticks / 10));
    case Cell::Text: return DbText::decode(c.text, static_cast<int>(c.length));
    case Cell::Utf8: return QString::fromUtf8(c.text, static_cast<qsizetype>(c.length));
    }
    return {};
}

bool RowBuffer::isNull(int pos, int column) const { return cell(pos, column).kind == Cell::Null; }

void RowBuffer::setTime(int pos, int column, std::uint32_t ticks) {
    Cell& c = cell(pos, column);
    c.kind = Cell::Time;
    c.length = 0;
    c.ticks = ticks;
}

bool RowBuffer::timeTicks(int pos, int column, std::uint32_t* ticks) const {
    const Cell& c = cell(pos, column);
    if (c.kind != Cell::Time)
        return false;
    *ticks = c.ticks;
    return true;
}

void RowBuffer::setText(int pos, int column, const char* bytes, int length) {
    const int s = m_order[static_cast<size_t>(pos)];
    Block& b = *m_blocks[static_cast<size_t>(s / m_blockRows)];
    Cell& c = cell(pos, column);
    c.kind = Cell::Text;
    c.length = static_cast<std::uint32_t>(length);
    c.text = b.store(bytes, static_cast<size_t>(length));
}

void RowBuffer::set(int pos, int column, const Value& value) {
    Cell& c = cell(pos, column);
    if (const auto* s = std::get_if<QString>(&value)) {
        // Text that has no Windows-1252 form never reaches the database (fields refuse it), but
        // the buffer keeps it all the same.
        if (DbText::canEncode(*s)) {
            const QByteArray bytes = DbText::encode(*s);
            setText(pos, column, bytes.constData(), static_cast<int>(bytes.size()));
        } else {
            const QByteArray bytes = s->toUtf8();
            setText(pos, column, bytes.constData(), static_cast<int>(bytes.size()));
            // setText() has just marked the cell as Text, so the kind must be corrected after it,
            // or at() would decode UTF-8 bytes as Windows-1252.
            c.kind = Cell::Utf8;
        }
        return;
    }
    c.length = 0;
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        c.kind = Cell::Integer;
        c.integer = *i;
    } else if (const auto* d = std::get_if<double>(&value)) {
        c.kind = Cell::Float;
        c.real = *d;
    } else if (const auto* date = std::get_if<QDate>(&value)) {
        // An invalid date is held as NULL; the number stored beside it is then never read.
        c.kind = date->isValid() ? Cell::Date : Cell::Null;
        c.julianDay = date->toJulianDay();
    } else if (const auto* time = std::get_if<QTime>(&value)) {
        c.kind = time->isValid() ? Cell::Time : Cell::Null;
        c.ticks = static_cast<std::uint32_t>(time->msecsSinceStartOfDay()) * 10;
    } else {
        c.kind = Cell::Null;
    }
}

void RowBuffer::copyCell(int pos, int column, const RowBuffer& from, int fromPos, int fromColumn,
                         int maxChars) {
    const Cell& src = from.cell(fromPos, fromColumn);
    if (src.kind == Cell::Text) {
        // Windows-1252 has one byte per character, so cutting bytes cuts characters: 50 bytes with
        // maxChars 40 keep the first 40.
        setText(pos, column, src.text, static_cast<int>(std::min<std::uint32_t>(
                                           src.length, static_cast<std::uint32_t>(maxChars))));
    } else if (src.kind == Cell::Utf8) {
        // Decoded before the cut, since a cut among UTF-8 bytes could split a character. set()
        // then chooses the kind afresh: the shortened text may have a Windows-1252 form.
        QString text = QString::fromUtf8(src.text, static_cast<qsizetype>(src.length));
        text.truncate(maxChars);
        set(pos, column, text);
    } else {
        // No pointer into the other buffer's store here, so the cell can be copied whole.
        cell(pos, column) = src;
    }
}

void RowBuffer::copyRow(int pos, const RowBuffer& from, int fromPos) {
    for (int c = 0; c < m_width && c < from.m_width; ++c) {
        const Cell& src = from.cell(fromPos, c);
        if (src.kind == Cell::Text || src.kind == Cell::Utf8) {
            // The bytes are stored again here: a copied pointer would dangle once the source
            // buffer is reset. The source's kind is put back after setText(). Columns beyond the
            // narrower of the two widths keep what they held.
            setText(pos, c, src.text, static_cast<int>(src.length));
            cell(pos, c).kind = src.kind;
        } else {
            cell(pos, c) = src;
        }
    }
}

std::vector<Value> RowBuffer::values(int pos) const {
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(m_width));
    for (int c = 0; c < m_width; ++c)
        out.push_back(at(pos, c));
    return out;
}

// Surplus values are ignored, and columns without a value stay as they were.
void RowBuffer::setValues(int pos, const std::vector<Value>& values) {
    for (int c = 0; c < m_width && c < static_cast<int>(values.size()); ++c)
        set(pos, c, values[static_cast<size_t>(c)]);
}

int RowBuffer::takeSlot() {
    int s;
    if (!m_freeSlots.empty()) {
        s = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        // A block is added only when every slot so far has been handed out: with 1000 rows to a
        // block, slot 1000 brings the second.
        if (m_slotsUsed == static_cast<int>(m_blocks.size()) * m_blockRows)
            m_blocks.push_back(std::make_unique<Block>(static_cast<size_t>(m_blockRows) *
                                                       static_cast<size_t>(m_width)));
        s = m_slotsUsed++;
    }
    Cell* cells = m_blocks[static_cast<size_t>(s / m_blockRows)]->cells.data() +
                  static_cast<size_t>(s % m_blockRows) * static_cast<size_t>(m_width);
    // A reused slot still holds the removed row's cells, so they are set to NULL here.
    for (int c = 0; c < m_width; ++c)
        cells[c] = Cell{};
    return s;
}

int RowBuffer::append() {
    m_order.push_back(takeSlot());
    return count() - 1;
}

void RowBuffer::insert(int pos) {
    const int s = takeSlot();
    m_order.insert(m_order.begin() + pos, s);
}

void RowBuffer::remove(int pos) {
    const int s = m_order[static_cast<size_t>(pos)];
    m_order.erase(m_order.begin() + pos);
    // The cells are left as they are until takeSlot() hands the slot out again.
    m_freeSlots.push_back(s);
}

void RowBuffer::move(int from, int to) {
    if (from == to)
        return;
    // For rows A B C D, move(0, 2) takes A out, leaving B C D, and puts it at 2: B C A D.
    const int s = m_order[static_cast<size_t>(from)];
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, s);
}
