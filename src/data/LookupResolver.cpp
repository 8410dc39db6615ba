#include "LookupResolver.h"

#include "IBDataSet.h"
#include "RowBuffer.h"

#include <algorithm>
#include <cstring>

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
        Result value;
        const int found = source.lookupRow(link.sourceKey, key, link.sourceResult, &value);
        if (found < 0 || value.kind == Result::Null)
            rows.set(pos, fieldIndex, Value{});
        else if (value.kind == Result::Text)
            rows.setText(pos, fieldIndex, value.bytes, value.length);
        else
            rows.copyCell(pos, fieldIndex, source.heldRows(), found, link.sourceResult,
                          ValueLength);
    }
}

std::uint32_t LookupResolver::keep(const RowBuffer& rows, int pos, int column, std::string& texts) {
    const char* bytes = nullptr;
    int length = 0;
    if (!rows.heldText(pos, column, &bytes, &length))
        return rows.isNull(pos, column) ? nullValue : valueInRow;
    // Windows-1252 text has a byte per character, so the cut is a cut of bytes, as copyCell's.
    length = std::min(length, ValueLength);
    if (texts.size() + static_cast<size_t>(length) + 1 >= nullValue)
        return valueInRow;
    const auto at = static_cast<std::uint32_t>(texts.size());
    texts.push_back(static_cast<char>(length));
    texts.append(bytes, static_cast<size_t>(length));
    return at;
}

int LookupResolver::locate(int keyIndex, const Value& key, int resultIndex, Result* result) {
    const RowBuffer& rows = m_host.heldRows();
    result->kind = Result::InRow;
    std::int64_t intKey = 0;
    if (!wholeNumber(key, &intKey)) { // keys are integers here; anything else row by row
        for (int r = 0; m_host.ensureRow(r); ++r)
            if (rows.at(r, keyIndex) == key)
                return r;
        return -1;
    }
    KeyIndex& keyed = m_indexes[{keyIndex, resultIndex}];
    LookupIndex& index = keyed.index;
    const std::uint64_t version = m_host.layoutVersion();
    if (index.version() != version)
        keyed.texts.clear();
    index.sync(version);
    auto indexHeldRows = [&] {
        while (index.indexedRows() < rows.count()) {
            const int r = index.indexedRows();
            index.add(rows.at(r, keyIndex), keep(rows, r, resultIndex, keyed.texts));
        }
        return index.findEntry(intKey);
    };
    LookupIndex::Entry found = indexHeldRows();
    // Rows are fetched only until the match: what lies after it is not read.
    if (found.row < 0)
        m_host.fetchRowsWhile([&](int n) { return n == 0 || (found = indexHeldRows()).row < 0; });
    if (found.row < 0)
        found = indexHeldRows();
    if (found.row >= 0 && found.value == nullValue) {
        result->kind = Result::Null;
    } else if (found.row >= 0 && found.value != valueInRow) {
        const char* at = keyed.texts.data() + found.value;
        result->kind = Result::Text;
        result->length = static_cast<std::uint8_t>(at[0]);
        std::memcpy(result->bytes, at + 1, static_cast<size_t>(result->length));
    }
    return found.row;
}
