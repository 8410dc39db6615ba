/*
 * Packs rows of typed values into compact byte records and hands them back by position and column.
 * A position goes through `m_order` to a slot, and the slot number divided by `m_blockRows` gives
 * the block and the index of its record pointer. Reads decode straight from the record, except for
 * the one row held unpacked in `m_open`, whose record is out of date until `pack()` runs. Writes
 * go through `open()`, which packs the previous row first; fetched rows skip that step and are
 * built in `m_packed`. Code that reads or moves records directly must therefore call `pack()`
 * beforehand.
 */
#include "data/rows/RowBuffer.h"

#include "data/text/DbText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

/// Int64 is a 64-bit integer; it and Date64 keep their 8 bytes where the others keep a date's
/// julian day (`julianDay`).
enum Tag : std::uint8_t { Null, Integer, Float, Date, Date64, Time, Text, Utf8, Int64 };

/// A text shorter than 128 bytes, the usual case, is packed as one byte holding this mark and
/// its length, then its bytes.
constexpr std::uint8_t shortText = 0x80;

/// Text lengths are written in 7-bit groups, so a short text costs one byte for its length.
void putLength(std::string& out, std::uint32_t n) {
    // The high bit means another group follows, lowest group first: 300 is written as 0xAC (44
    // with the mark), then 0x02.
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7f) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

// Undoes `putLength()`: 0xAC 0x02 gives 44 + (2 << 7) = 300. It stops only at a byte without the
// high bit, so `p` must stand at the start of a length.
std::uint32_t takeLength(const char*& p) {
    std::uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*p++);
        n |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
    }
}

// Copied bytewise because a value follows its tag byte at any address, so it cannot be written or
// read through an aligned pointer.
template <typename T> void put(std::string& out, T v) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T> T take(const char*& p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
}

} // namespace

/// One value as read: its kind, and the value or where its text lies.
struct RowBuffer::Cell {
    Tag tag = Null;
    // Also carries the ticks of a Time.
    std::int32_t integer = 0;
    double real = 0;
    qint64 julianDay = 0;
    // Borrowed, not owned: it points into a block's store or into a string of `m_open`.
    const char* text = nullptr;
    std::uint32_t length = 0;
};

/// One value of the unpacked row; its text buffer keeps its capacity from row to row.
struct RowBuffer::OpenCell {
    Tag tag = Null;
    std::int32_t integer = 0;
    double real = 0;
    qint64 julianDay = 0;
    std::string text;
};

/// The packed records of a block's rows and the store they lie in. The store only grows: a
/// record replaced by a changed row stays until the block goes.
struct RowBuffer::Block {
    explicit Block(size_t rows) : records(rows, nullptr) {}
    std::vector<const char*> records; ///< per slot; nullptr for a row of NULLs
    std::vector<std::unique_ptr<char[]>> chunks;
    // Both counts describe the last chunk only; what is left in earlier chunks is not used again.
    size_t chunkUsed = 0;
    size_t chunkSize = 0;

    // Copies a record into the last chunk, or into a new one when it does not fit: with 16000
    // bytes used, 500 more start a new chunk. A record over 16384 bytes gets a chunk of its own
    // size. Growing `chunks` moves only the owning pointers, so addresses already returned stay
    // valid.
    const char* store(const char* bytes, size_t length) {
        if (chunks.empty() || chunkUsed + length > chunkSize) {
            const size_t size = std::max<size_t>(length, 16384);
            // Written over at once: the 127 MB of a million rows are not zeroed first.
            chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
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

// Defined here because the header only declares Block and OpenCell, and destroying their
// containers needs the complete types.
RowBuffer::~RowBuffer() = default;

void RowBuffer::reset(int width) {
    m_width = width;
    m_slotsUsed = 0;
    m_blocks.clear();
    m_order.clear();
    m_freeSlots.clear();
    // A slot left open would make the next `pack()` write to a block that is gone.
    m_openSlot = -1;
    m_open.clear();
}

RowBuffer::Cell RowBuffer::cell(int pos, int column) const {
    const int s = slotOf(pos);
    Cell c;
    // The unpacked row is looked at first, since its record still holds the values from before it
    // was opened.
    if (s == m_openSlot) {
        const OpenCell& o = m_open[static_cast<size_t>(column)];
        c.tag = o.tag;
        c.integer = o.integer;
        c.real = o.real;
        c.julianDay = o.julianDay;
        c.text = o.text.data();
        c.length = static_cast<std::uint32_t>(o.text.size());
        return c;
    }
    // With 1000 rows per block, slot 2345 is record 345 of block 2.
    const char* p = m_blocks[static_cast<size_t>(s / m_blockRows)]
                        ->records[static_cast<size_t>(s % m_blockRows)];
    if (!p)
        return c;
    // Values differ in size and no offsets are kept, so reaching column k means stepping over the
    // k values before it.
    for (int k = 0;; ++k) {
        c = takeCell(p);
        if (k == column)
            return c;
    }
}

// Must mirror `encode()` byte for byte: a record carries neither its length nor its column count,
// so one misread value shifts all that follow.
RowBuffer::Cell RowBuffer::takeCell(const char*& p) {
    Cell c;
    const auto byte = static_cast<std::uint8_t>(*p++);
    // Tags are all below 0x80, so the high bit alone tells a short text: 0x83 is a text of 3
    // bytes.
    if (byte & shortText) {
        c.tag = Text;
        c.length = byte & ~shortText;
        c.text = p;
        p += c.length;
        return c;
    }
    c.tag = static_cast<Tag>(byte);
    switch (c.tag) {
    case Null: break;
    case Integer:
    case Time: c.integer = take<std::int32_t>(p); break;
    case Float: c.real = take<double>(p); break;
    case Date: c.julianDay = take<std::int32_t>(p); break;
    case Date64:
    case Int64: c.julianDay = take<qint64>(p); break;
    case Text:
    case Utf8:
        c.length = takeLength(p);
        c.text = p;
        p += c.length;
        break;
    }
    return c;
}

// Writes the unpacked row back as a new record and leaves no row open. `m_open` keeps its cells so
// that their text buffers can be reused.
void RowBuffer::pack() {
    if (m_openSlot < 0)
        return;
    const int s = m_openSlot;
    m_openSlot = -1;
    m_packing.clear();
    // A row holding only NULLs takes no room in the store; its null pointer says it all.
    bool allNull = true;
    for (const OpenCell& o : m_open) {
        encode(m_packing, o);
        allNull = allNull && o.tag == Null;
    }
    Block& b = *m_blocks[static_cast<size_t>(s / m_blockRows)];
    b.records[static_cast<size_t>(s % m_blockRows)] =
        allNull ? nullptr : b.store(m_packing.data(), m_packing.size());
}

void RowBuffer::encodeText(std::string& out, const char* bytes, size_t length) {
    // 127 bytes cost one byte of overhead (0xFF); 128 bytes cost three: the tag, then 0x80 0x01.
    // An empty text is the single byte 0x80, so it stays distinct from NULL.
    if (length < shortText) {
        out.push_back(static_cast<char>(shortText | length));
    } else {
        out.push_back(static_cast<char>(Text));
        putLength(out, static_cast<std::uint32_t>(length));
    }
    out.append(bytes, length);
}

void RowBuffer::encode(std::string& out, const OpenCell& o) {
    if (o.tag == Text) {
        encodeText(out, o.text.data(), o.text.size());
        return;
    }
    out.push_back(static_cast<char>(o.tag));
    switch (o.tag) {
    case Null: break;
    case Integer:
    case Time: put(out, o.integer); break;
    case Float: put(out, o.real); break;
    case Date: put(out, static_cast<std::int32_t>(o.julianDay)); break;
    case Date64:
    case Int64: put(out, o.julianDay); break;
    case Text:
    case Utf8:
        putLength(out, static_cast<std::uint32_t>(o.text.size()));
        out.append(o.text);
        break;
    }
}

void RowBuffer::startPacked() {
    m_packed.clear();
    m_packedNull = true;
}

// Leaves `m_packedNull` as it is: it turns false only once some other value is put.
void RowBuffer::putNull() { m_packed.push_back(static_cast<char>(Null)); }

void RowBuffer::putText(const char* bytes, int length) {
    encodeText(m_packed, bytes, static_cast<size_t>(length));
    m_packedNull = false;
}

void RowBuffer::putTime(std::uint32_t ticks) {
    m_packed.push_back(static_cast<char>(Time));
    // A full day is 864,000,000 ticks, which fits a signed 32-bit integer.
    put(m_packed, static_cast<std::int32_t>(ticks));
    m_packedNull = false;
}

// Goes through `toCell()`, so an invalid date or time counts as a NULL here too.
void RowBuffer::putValue(const Value& value) {
    OpenCell o;
    toCell(o, value);
    encode(m_packed, o);
    m_packedNull = m_packedNull && o.tag == Null;
}

// Needs exactly `m_width` values put since `startPacked()`, because `open()` and `record()` read
// that many from the record unchecked. The unpacked row is not disturbed.
int RowBuffer::appendPacked() {
    const int s = takeSlot();
    Block& b = *m_blocks[static_cast<size_t>(s / m_blockRows)];
    b.records[static_cast<size_t>(s % m_blockRows)] =
        m_packedNull ? nullptr : b.store(m_packed.data(), m_packed.size());
    m_order.push_back(s);
    return count() - 1;
}

// The returned cells are valid for this slot only until another row is opened. Each switch between
// rows packs a record anew, so writing row by row is cheaper than alternating.
std::vector<RowBuffer::OpenCell>& RowBuffer::open(int slot) {
    if (slot == m_openSlot)
        return m_open;
    // Changes to the previous row exist only in `m_open`, so they must be packed before its cells
    // are overwritten.
    pack();
    m_open.resize(static_cast<size_t>(m_width));
    const char* p = m_blocks[static_cast<size_t>(slot / m_blockRows)]
                        ->records[static_cast<size_t>(slot % m_blockRows)];
    for (OpenCell& o : m_open) {
        const Cell c = p ? takeCell(p) : Cell{};
        o.tag = c.tag;
        o.integer = c.integer;
        o.real = c.real;
        o.julianDay = c.julianDay;
        // The empty literal stands in for a null pointer, which `assign()` does not accept even
        // with length 0.
        o.text.assign(c.text ? c.text : "", c.length);
    }
    // Set last, so that an exception while filling the cells leaves no half-read row marked as
    // open.
    m_openSlot = slot;
    return m_open;
}

Value RowBuffer::at(int pos, int column) const {
    const Cell c = cell(pos, column);
    switch (c.tag) {
    case Null: return {};
    case Integer: return c.integer;
    case Int64: return std::int64_t{c.julianDay};
    case Float: return c.real;
    case Date:
    case Date64: return QDate::fromJulianDay(c.julianDay);
    // Drops the tenths of a millisecond: 123456789 ticks read as 12345678 ms. `timeTicks()` gives
    // the full value.
    case Time: return QTime::fromMSecsSinceStartOfDay(c.integer / 10);
    case Text: return DbText::decode(c.text, static_cast<int>(c.length));
    case Utf8: return QString::fromUtf8(c.text, static_cast<qsizetype>(c.length));
    }
    return {};
}

bool RowBuffer::isNull(int pos, int column) const { return cell(pos, column).tag == Null; }

// The bytes are not null-terminated in a record. Those of the unpacked row last only until that
// value is written or another row is opened; those in a store last until its block goes. On false
// the outputs are untouched.
bool RowBuffer::heldText(int pos, int column, const char** bytes, int* length) const {
    const Cell c = cell(pos, column);
    if (c.tag != Text)
        return false;
    *bytes = c.text;
    *length = static_cast<int>(c.length);
    return true;
}

void RowBuffer::setTime(int pos, int column, std::uint32_t ticks) {
    OpenCell& o = open(slotOf(pos))[static_cast<size_t>(column)];
    o.text.clear();
    o.tag = Time;
    o.integer = static_cast<std::int32_t>(ticks);
}

bool RowBuffer::timeTicks(int pos, int column, std::uint32_t* ticks) const {
    const Cell c = cell(pos, column);
    if (c.tag != Time)
        return false;
    *ticks = static_cast<std::uint32_t>(c.integer);
    return true;
}

// When another row is open, `bytes` must not point into it, as `open()` overwrites those cells
// before the text is copied.
void RowBuffer::setText(int pos, int column, const char* bytes, int length) {
    OpenCell& o = open(slotOf(pos))[static_cast<size_t>(column)];
    o.tag = Text;
    o.text.assign(bytes, static_cast<size_t>(length));
}

void RowBuffer::set(int pos, int column, const Value& value) {
    toCell(open(slotOf(pos))[static_cast<size_t>(column)], value);
}

// Sets the tag and the one member that goes with it; the other numeric members may keep old
// values, which is harmless because readers choose by tag.
void RowBuffer::toCell(OpenCell& o, const Value& value) {
    o.text.clear();
    if (const auto* s = std::get_if<QString>(&value)) {
        // Text that has no Windows-1252 form never reaches the database (fields refuse it), but
        // the buffer keeps it all the same.
        const bool encodable = DbText::canEncode(*s);
        const QByteArray bytes = encodable ? DbText::encode(*s) : s->toUtf8();
        o.tag = encodable ? Text : Utf8;
        o.text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
        o.tag = Integer;
        o.integer = *i;
    } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
        o.tag = Int64;
        o.julianDay = *n;
    } else if (const auto* d = std::get_if<double>(&value)) {
        o.tag = Float;
        o.real = *d;
    } else if (const auto* date = std::get_if<QDate>(&value)) {
        o.julianDay = date->toJulianDay();
        // 1 January 2000 is julian day 2451545 and takes 4 bytes; only days outside the 32-bit
        // range need the 8 of Date64.
        const bool small = o.julianDay >= std::numeric_limits<std::int32_t>::min() &&
                           o.julianDay <= std::numeric_limits<std::int32_t>::max();
        o.tag = !date->isValid() ? Null : small ? Date : Date64;
    } else if (const auto* time = std::get_if<QTime>(&value)) {
        // Times are held as the database holds them, in ten-thousandths of a second.
        o.tag = time->isValid() ? Time : Null;
        // Noon is 43,200,000 ms and is held as 432,000,000 ticks.
        o.integer = time->msecsSinceStartOfDay() * 10;
    } else {
        o.tag = Null;
    }
}

void RowBuffer::copyCell(int pos, int column, const RowBuffer& from, int fromPos, int fromColumn,
                         int maxChars) {
    const Cell src = from.cell(fromPos, fromColumn);
    if (src.tag == Utf8) {
        // Cut after decoding, since a cut in the UTF-8 bytes could split a character. Going
        // through `set()` lets the shortened text become Text if what remains can be encoded.
        QString text = QString::fromUtf8(src.text, static_cast<qsizetype>(src.length));
        text.truncate(maxChars);
        set(pos, column, text);
        return;
    }
    // The source's text may lie in the unpacked row of this very buffer, which opening
    // another row reuses: take it first.
    const std::string text =
        src.tag == Text
            ? std::string(src.text,
                          std::min<std::uint32_t>(src.length, static_cast<std::uint32_t>(maxChars)))
            : std::string();
    OpenCell& o = open(slotOf(pos))[static_cast<size_t>(column)];
    o.tag = src.tag;
    o.integer = src.integer;
    o.real = src.real;
    o.julianDay = src.julianDay;
    o.text = text;
}

// The first copied value opens the target row and the others find it open, so it is packed once.
// Columns beyond the narrower of the two widths keep their values.
void RowBuffer::copyRow(int pos, const RowBuffer& from, int fromPos) {
    for (int c = 0; c < m_width && c < from.m_width; ++c)
        copyCell(pos, c, from, fromPos, c, std::numeric_limits<int>::max());
}

std::vector<Value> RowBuffer::values(int pos) const {
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(m_width));
    for (int c = 0; c < m_width; ++c)
        out.push_back(at(pos, c));
    return out;
}

// With fewer values than columns, the remaining columns stay as they were.
void RowBuffer::setValues(int pos, const std::vector<Value>& values) {
    for (int c = 0; c < m_width && c < static_cast<int>(values.size()); ++c)
        set(pos, c, values[static_cast<size_t>(c)]);
}

// Finds the length by stepping over `m_width` values. It does not look at `m_open`, so the row
// must have been packed.
const char* RowBuffer::record(int slot, size_t* length) const {
    const char* const start = m_blocks[static_cast<size_t>(slot / m_blockRows)]
                                  ->records[static_cast<size_t>(slot % m_blockRows)];
    *length = 0;
    if (!start)
        return nullptr;
    const char* p = start;
    for (int k = 0; k < m_width; ++k)
        takeCell(p);
    *length = static_cast<size_t>(p - start);
    return start;
}

void RowBuffer::appendRows(RowBuffer& from) {
    // Both ways below use the records as they lie, so the unpacked row's changes must be in them
    // first.
    from.pack();
    // Whole blocks change hands when this buffer's rows end at a block's end and `from` holds
    // its rows in its slots' order: a block read elsewhere then costs no copy.
    const bool inOrder = from.m_freeSlots.empty() && from.m_slotsUsed == from.count() &&
                         std::is_sorted(from.m_order.begin(), from.m_order.end()) &&
                         (from.m_order.empty() || from.m_order.back() == from.count() - 1);
    // Slots are computed from block numbers, so a partly filled last block here would leave a gap
    // in the numbering. With 2000 rows in two full blocks, a taken block's rows become slots 2000
    // onward.
    if (inOrder && from.m_blockRows == m_blockRows && from.m_width == m_width &&
        m_freeSlots.empty() && m_slotsUsed == static_cast<int>(m_blocks.size()) * m_blockRows) {
        for (auto& block : from.m_blocks)
            m_blocks.push_back(std::move(block));
        for (int pos = 0; pos < from.count(); ++pos)
            m_order.push_back(m_slotsUsed + pos);
        m_slotsUsed += from.count();
        // Its block pointers have been moved from, so its order and counts must go as well.
        from.reset(from.m_width);
        return;
    }
    // Otherwise each record is copied without decoding, and `from` keeps its rows. A row of NULLs
    // needs no copy, as `takeSlot()` has already left its record null.
    for (int pos = 0; pos < from.count(); ++pos) {
        size_t length = 0;
        const char* bytes = from.record(from.slotOf(pos), &length);
        const int s = takeSlot();
        m_order.push_back(s);
        if (bytes) {
            Block& b = *m_blocks[static_cast<size_t>(s / m_blockRows)];
            b.records[static_cast<size_t>(s % m_blockRows)] = b.store(bytes, length);
        }
    }
}

// Reuses the slot freed last, and adds a block only when no slot is free and the existing blocks
// are used up. The caller must enter the slot in `m_order`.
int RowBuffer::takeSlot() {
    int s;
    if (!m_freeSlots.empty()) {
        s = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        if (m_slotsUsed == static_cast<int>(m_blocks.size()) * m_blockRows)
            m_blocks.push_back(std::make_unique<Block>(static_cast<size_t>(m_blockRows)));
        s = m_slotsUsed++;
    }
    if (s == m_openSlot)
        m_openSlot = -1;
    // A reused slot still points to the removed row's record, whose values would otherwise show in
    // the new row.
    m_blocks[static_cast<size_t>(s / m_blockRows)]->records[static_cast<size_t>(s % m_blockRows)] =
        nullptr;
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
    // The unpacked values are dropped without packing, as the row is going; packing them later
    // could overwrite a new row given the same slot.
    if (s == m_openSlot)
        m_openSlot = -1;
    m_order.erase(m_order.begin() + pos);
    m_freeSlots.push_back(s);
}

void RowBuffer::move(int from, int to) {
    if (from == to)
        return;
    const int s = m_order[static_cast<size_t>(from)];
    m_order.erase(m_order.begin() + from);
    // `to` counts after the erase: in A B C D, moving 0 to 2 gives B C A D. The slot stays the
    // same, so an unpacked row remains open.
    m_order.insert(m_order.begin() + to, s);
}
