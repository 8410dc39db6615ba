#pragma once

#include "Value.h"

#include <cstdint>
#include <unordered_map>

/// Where the first row holding each key value sits in a record set: the record set's rows are
/// indexed as they arrive, and the whole index starts again when rows move, change or go.
class LookupIndex {
public:
    /// Forgets everything unless `version` is the one the index was built for.
    void sync(std::uint64_t version) {
        if (version != m_version) {
            m_version = version;
            m_first.clear();
            m_indexed = 0;
        }
    }
    /// Rows indexed so far (they are the record set's first rows).
    int indexedRows() const noexcept { return m_indexed; }
    /// Indexes the next row; only the first row of a key counts.
    void add(const Value& key) {
        if (const auto* k = std::get_if<std::int32_t>(&key))
            m_first.try_emplace(*k, m_indexed);
        ++m_indexed;
    }
    /// The first row holding the key, or -1.
    int find(std::int32_t key) const {
        const auto it = m_first.find(key);
        return it == m_first.end() ? -1 : it->second;
    }

private:
    std::uint64_t m_version = ~std::uint64_t{0};
    int m_indexed = 0;
    std::unordered_map<std::int32_t, int> m_first;
};
