#include "RowBuffer.h"

RowBuffer::RowBuffer(int width, int blockRows) : m_width(width), m_blockRows(blockRows) {}

void RowBuffer::reset(int width) {
    m_width = width;
    m_slotsUsed = 0;
    m_blocks.clear();
    m_order.clear();
    m_freeSlots.clear();
}

Value* RowBuffer::slot(int s) {
    return m_blocks[static_cast<size_t>(s / m_blockRows)].get() +
           static_cast<size_t>(s % m_blockRows) * static_cast<size_t>(m_width);
}

const Value* RowBuffer::slot(int s) const {
    return m_blocks[static_cast<size_t>(s / m_blockRows)].get() +
           static_cast<size_t>(s % m_blockRows) * static_cast<size_t>(m_width);
}

int RowBuffer::takeSlot() {
    if (!m_freeSlots.empty()) {
        const int s = m_freeSlots.back();
        m_freeSlots.pop_back();
        Value* v = slot(s);
        for (int c = 0; c < m_width; ++c)
            v[c] = Value{};
        return s;
    }
    if (m_slotsUsed == static_cast<int>(m_blocks.size()) * m_blockRows)
        m_blocks.push_back(std::make_unique<Value[]>(static_cast<size_t>(m_blockRows) *
                                                     static_cast<size_t>(m_width ? m_width : 1)));
    return m_slotsUsed++;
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
    Value* v = slot(s);
    for (int c = 0; c < m_width; ++c)
        v[c] = Value{}; // release strings now rather than when the slot is reused
    m_freeSlots.push_back(s);
}

void RowBuffer::move(int from, int to) {
    if (from == to)
        return;
    const int s = m_order[static_cast<size_t>(from)];
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, s);
}
