#pragma once

#include "Value.h"

#include <QHash>
#include <cstdint>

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
    int find(std::int32_t key) const { return m_first.value(key, -1); }

private:
    std::uint64_t m_version = ~std::uint64_t{0};
    int m_indexed = 0;
    QHash<std::int32_t, int> m_first;
};
