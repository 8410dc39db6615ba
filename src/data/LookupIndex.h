#pragma once

#include "Value.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

/// Where the first row holding each key value sits in a record set: the record set's rows are
/// indexed as they arrive, and the whole index starts again when rows move, change or go.
class LookupIndex {
public:
    /// Forgets everything unless `version` is the one the index was built for.
    void sync(std::uint64_t version) {
        if (version != m_version) {
            m_version = version;
            m_dense.clear();
            m_first.clear();
            m_indexed = 0;
        }
    }
    /// Rows indexed so far (they are the record set's first rows).
    int indexedRows() const noexcept { return m_indexed; }
    /// Indexes the next row; only the first row of a key counts. Keys are whole numbers of
    /// either width (a 32-bit ID, a 64-bit CPF); anything else is passed over.
    void add(const Value& key) {
        if (std::int64_t k = 0; wholeNumber(key, &k)) {
            if (k >= 0 && k < denseLimit()) {
                if (static_cast<size_t>(k) >= m_dense.size())
                    m_dense.resize(static_cast<size_t>(k) + 1, -1);
                // A key first met above the table's limit of that moment stays in the hash.
                int& row = m_dense[static_cast<size_t>(k)];
                if (row < 0 && (m_first.empty() || !m_first.contains(k)))
                    row = m_indexed;
            } else {
                m_first.try_emplace(k, m_indexed);
            }
        }
        ++m_indexed;
    }
    /// The first row holding the key, or -1.
    int find(std::int64_t key) const {
        if (key >= 0 && static_cast<size_t>(key) < m_dense.size() &&
            m_dense[static_cast<size_t>(key)] >= 0)
            return m_dense[static_cast<size_t>(key)];
        const auto it = m_first.find(key);
        return it == m_first.end() ? -1 : it->second;
    }

private:
    /// Keys drawn from a generator run from 1 up, about as many as the rows: those are found by
    /// their place in a table, the others (a CPF, say) through the hash. The table holds at
    /// most a few entries per row indexed.
    std::int64_t denseLimit() const noexcept { return 1024 + 4 * std::int64_t{m_indexed}; }

    std::uint64_t m_version = ~std::uint64_t{0};
    int m_indexed = 0;
    std::vector<int> m_dense; ///< row of each small key, -1 where none
    std::unordered_map<std::int64_t, int> m_first;
};
