/*
 * Fills lookup fields from other record sets and answers the same kind of search for record sets
 * that look values up here. compute takes the key from a row, asks the source's host for the
 * matching row and writes the value it gets into the cell. locate is the searching side: it
 * indexes the held rows through indexNext, each with its result value, and fetches more until the
 * key turns up. An index serves one layout version and starts again when that changes.
 */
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
        // Column places are found at the first compute and kept in the link. setSource puts a
        // fresh Link in place, so a new source has its columns found again.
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

void LookupResolver::indexNext(KeyIndex& keyed, const RowBuffer& rows, int keyIndex,
                               int resultIndex) {
    const int r = keyed.index.indexedRows();
    const Value key = rows.at(r, keyIndex);
    const char* bytes = nullptr;
    int length = 0;
    if (!rows.heldText(r, resultIndex, &bytes, &length)) {
        keyed.index.add(key, rows.isNull(r, resultIndex) ? nullValue : valueInRow);
        return;
    }
    // Windows-1252 text has a byte per character, so the cut is a cut of bytes, as copyCell's.
    length = std::min(length, ValueLength);
    // At row 10 the limit is 1024 + 4 * 10 = 1064: key 1063 with a 12-byte text goes to byKey, key
    // 1064 with the same text goes to texts.
    std::int64_t k = 0;
    // At most a few places per row, as the index's table of small keys.
    if (length <= ShortTextLength && wholeNumber(key, &k) && k >= 0 &&
        k < 1024 + 4 * std::int64_t{r}) {
        keyed.index.add(key, inByKey);
        // A repeated key finds its earlier row here, and that row's entry must not be overwritten.
        if (keyed.index.find(k) == r) { // the key's first row
            if (static_cast<size_t>(k) >= keyed.byKey.size())
                keyed.byKey.resize(static_cast<size_t>(k) + 1);
            ShortText& t = keyed.byKey[static_cast<size_t>(k)];
            t.row = r;
            t.length = static_cast<std::uint8_t>(length);
            std::memcpy(t.bytes, bytes, static_cast<size_t>(length));
        }
        return;
    }
    // Offsets must stay below the three marker values, or the start of a text would be read as a
    // marker. Past that point the value is left in its row.
    if (keyed.texts.size() + static_cast<size_t>(length) + 1 >= inByKey) {
        keyed.index.add(key, valueInRow);
        return;
    }
    // The offset is taken before the append. A 30-byte text put at 0 fills 31 bytes with its
    // length, so the next one starts at 31.
    keyed.index.add(key, static_cast<std::uint32_t>(keyed.texts.size()));
    keyed.texts.push_back(static_cast<char>(length));
    keyed.texts.append(bytes, static_cast<size_t>(length));
}

int LookupResolver::locate(int keyIndex, const Value& key, int resultIndex, Result* result) {
    const RowBuffer& rows = m_host.heldRows();
    // This kind stands for a value left in the row, and also when no row is found, so callers test
    // the returned row first.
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
    // This must come before sync, which takes over the new version: compared afterwards the two
    // would be equal, and byKey would go on giving rows of the old layout.
    if (index.version() != version) {
        keyed.texts.clear();
        keyed.byKey.clear();
    }
    index.sync(version);
    auto indexHeldRows = [&] {
        while (index.indexedRows() < rows.count())
            indexNext(keyed, rows, keyIndex, resultIndex);
        if (intKey >= 0 && static_cast<std::uint64_t>(intKey) < keyed.byKey.size()) {
            const int row = keyed.byKey[static_cast<size_t>(intKey)].row;
            if (row >= 0)
                return LookupIndex::Entry{row, inByKey};
        }
        return index.findEntry(intKey);
    };
    // This covers the rows already held, so the fetch callback skips the search at n == 0, when
    // nothing new has come.
    LookupIndex::Entry found = indexHeldRows();
    // Rows are fetched only until the match: what lies after it is not read.
    if (found.row < 0)
        m_host.fetchRowsWhile([&](int n) { return n == 0 || (found = indexHeldRows()).row < 0; });
    // Catches rows that came in after the callback's last look.
    if (found.row < 0)
        found = indexHeldRows();
    // An entry marked inByKey had its text put in byKey when its row was indexed, so the place
    // exists.
    if (found.row >= 0 && found.value == inByKey) {
        const ShortText& t = keyed.byKey[static_cast<size_t>(intKey)];
        result->kind = Result::Text;
        result->length = t.length;
        std::memcpy(result->bytes, t.bytes, t.length);
    } else if (found.row >= 0 && found.value == nullValue) {
        result->kind = Result::Null;
    } else if (found.row >= 0 && found.value != valueInRow) {
        const char* at = keyed.texts.data() + found.value;
        result->kind = Result::Text;
        result->length = static_cast<std::uint8_t>(at[0]);
        std::memcpy(result->bytes, at + 1, static_cast<size_t>(result->length));
    }
    return found.row;
}
