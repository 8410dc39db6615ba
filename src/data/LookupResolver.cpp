#include "LookupResolver.h"

#include "IBDataSet.h"
#include "RowBuffer.h"

void LookupResolver::setSource(int lookupField, IBDataSet* source, Host* sourceHost) {
    m_links[lookupField] = Link{source, sourceHost};
}

std::vector<int> LookupResolver::lookupFields() const {
    std::vector<int> out;
    for (const auto& [fieldIndex, link] : m_links)
        out.push_back(fieldIndex);
    return out;
}

void LookupResolver::openSources() {
    for (auto& [index, link] : m_links)
        if (link.source && !link.source->Active())
            link.source->Open();
}

void LookupResolver::compute(int pos) {
    RowBuffer& rows = m_host.heldRows();
    for (auto& [fieldIndex, link] : m_links) {
        if (!link.source) {
            rows.set(pos, fieldIndex, Value{});
            continue;
        }
        Host& source = *link.sourceHost;
        if (link.sourceKey < 0) {
            const FieldDef& def = m_host.fieldDef(fieldIndex);
            link.keyField = m_host.dataFieldIndex(def.keyField);
            link.sourceKey = source.dataFieldIndex(def.lookupKey);
            link.sourceResult = source.dataFieldIndex(def.lookupResult);
        }
        const Value key = link.keyField >= 0 ? rows.at(pos, link.keyField) : Value{};
        const int found = source.lookupRow(link.sourceKey, key, link.sourceResult);
        if (found >= 0)
            rows.copyCell(pos, fieldIndex, source.heldRows(), found, link.sourceResult,
                          ValueLength);
        else
            rows.set(pos, fieldIndex, Value{});
    }
}

int LookupResolver::locate(int keyIndex, const Value& key) {
    const RowBuffer& rows = m_host.heldRows();
    std::int64_t intKey = 0;
    if (!wholeNumber(key, &intKey)) { // keys are integers here; anything else row by row
        for (int r = 0; m_host.ensureRow(r); ++r)
            if (rows.at(r, keyIndex) == key)
                return r;
        return -1;
    }
    LookupIndex& index = m_indexes[keyIndex];
    index.sync(m_host.layoutVersion());
    auto indexHeldRows = [&] {
        while (index.indexedRows() < rows.count())
            index.add(rows.at(index.indexedRows(), keyIndex));
        return index.find(intKey);
    };
    int found = indexHeldRows();
    // Rows are fetched only until the match: what lies after it is not read.
    if (found < 0)
        m_host.fetchRowsWhile([&](int n) { return n == 0 || (found = indexHeldRows()) < 0; });
    return found >= 0 ? found : indexHeldRows();
}
