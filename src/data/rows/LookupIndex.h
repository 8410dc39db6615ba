#pragma once

#include "data/text/Value.h"

#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <vector>

/// Where the first row holding each key value sits in a list of rows (the lookups' names known,
/// in the order they were met): rows are indexed as they arrive, and the whole index starts
/// again when they go. Each key's entry also carries a number its user gives with the row, so
/// that one memory read finds both.
class LookupIndex {
public:
    /// The first row of a key and the number given with it.
    struct Entry {
        int row = -1; ///< -1: none
        std::uint32_t value = 0;
    };

    /// Forgets everything unless `version` is the one the index was built for.
    void sync(std::uint64_t version) {
        if (version != m_version) {
            m_version = version;
            m_dense.clear();
            m_slots.clear();
            m_hashed = 0;
            m_indexed = 0;
        }
    }
    /// The version the index was built for.
    std::uint64_t version() const noexcept { return m_version; }
    /// Rows indexed so far (they are the record set's first rows).
    int indexedRows() const noexcept { return m_indexed; }
    /// Forgets everything.
    void clear() { sync(m_version + 1); }
    /// Indexes the next row; only the first row of a key counts. Keys are whole numbers of
    /// either width (a 32-bit ID, a 64-bit CPF); anything else is passed over.
    void add(const Value& key, std::uint32_t value = 0) {
        if (std::int64_t k = 0; wholeNumber(key, &k))
            addKey(k, value);
        else
            ++m_indexed;
    }
    /// As add(), for a key given as a number.
    void addKey(std::int64_t k, std::uint32_t value = 0) {
        if (k >= 0 && k < denseLimit()) {
            if (static_cast<size_t>(k) >= m_dense.size())
                m_dense.resize(static_cast<size_t>(k) + 1);
            // A key first met above the table's limit of that moment stays in the hash.
            Entry& e = m_dense[static_cast<size_t>(k)];
            if (e.row < 0 && (m_hashed == 0 || hashFind(k).row < 0))
                e = {m_indexed, value};
        } else {
            hashInsert(k, {m_indexed, value});
        }
        ++m_indexed;
    }
    /// The first row holding the key with its number; row -1 when none.
    Entry findEntry(std::int64_t key) const {
        if (key >= 0 && static_cast<size_t>(key) < m_dense.size() &&
            m_dense[static_cast<size_t>(key)].row >= 0)
            return m_dense[static_cast<size_t>(key)];
        return hashFind(key);
    }
    /// The first row holding the key, or -1.
    int find(std::int64_t key) const { return findEntry(key).row; }

private:
    /// Keys drawn from a generator run from 1 up, about as many as the rows: those are found by
    /// their place in a table, the others (a CPF, say) through the hash. The table holds at
    /// most a few entries per row indexed.
    std::int64_t denseLimit() const noexcept { return 1024 + 4 * std::int64_t{m_indexed}; }

    /// One entry of the hash of the other keys: open addressing, probed one slot after the
    /// other, at most half full, so that a CPF is found in about one memory read as a small key
    /// is in the table.
    struct Slot {
        std::int64_t key = 0;
        Entry entry; ///< row -1: empty
    };
    static std::size_t mix(std::int64_t key) noexcept {
        auto x = static_cast<std::uint64_t>(key);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }
    Entry hashFind(std::int64_t key) const noexcept {
        if (m_slots.empty())
            return {};
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (s.entry.row < 0 || s.key == key)
                return s.entry;
        }
    }
    /// Keeps the first row of a key.
    void hashInsert(std::int64_t key, Entry entry) {
        if ((m_hashed + 1) * 2 > m_slots.size()) {
            std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
            old.swap(m_slots);
            m_hashed = 0;
            for (const Slot& s : old)
                if (s.entry.row >= 0)
                    hashInsert(s.key, s.entry);
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (s.entry.row < 0) {
                s = {key, entry};
                ++m_hashed;
                return;
            }
            if (s.key == key)
                return;
        }
    }

    std::uint64_t m_version = ~std::uint64_t{0};
    int m_indexed = 0;
    std::vector<Entry> m_dense; ///< entry of each small key, row -1 where none
    std::vector<Slot> m_slots;
    std::size_t m_hashed = 0;
};
