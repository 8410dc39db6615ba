#pragma once

#include "FieldDef.h"
#include "LookupIndex.h"
#include "Value.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class IBDataSet;
class RowBuffer;

/// The lookups of a record set. Each lookup field takes, for the value of its key field, the
/// result field of the first row of another record set (its source) whose key field holds that
/// value. For the record sets that look values up in this one, it also keeps indexes of this
/// record set's rows by key, fetching only until the key is found.
class LookupResolver {
public:
    /// Lookup values are cut to this many characters.
    static constexpr int ValueLength = 40;

    /// A lookup's value as the source found it: Windows-1252 text already cut to ValueLength
    /// characters (the bytes as held), NULL, or any other value, to be read from the source's
    /// row.
    struct Result {
        enum Kind : std::uint8_t { InRow, Null, Text };
        Kind kind = InRow;
        int length = 0;
        char bytes[ValueLength] = {};
    };

    /// The record set a resolver works for, as its lookups need it.
    class Host {
    public:
        /// The rows held so far.
        virtual RowBuffer& heldRows() = 0;
        virtual const FieldDef& fieldDef(int fieldIndex) const = 0;
        /// The data field of that name; -1 when none.
        virtual int dataFieldIndex(const QString& name) const = 0;
        /// Makes sure the row at `pos` is held, fetching as needed.
        virtual bool ensureRow(int pos) = 0;
        /// Fetches rows while `more` (told how many came so far) says so.
        virtual void fetchRowsWhile(const std::function<bool(int fetched)>& more) = 0;
        /// Changes whenever rows move, change or go (not when more are fetched).
        virtual std::uint64_t layoutVersion() const = 0;
        /// As a source: the row whose `keyIndex` field equals `key` and whose `resultIndex`
        /// field gives the lookup's value, which `result` gets as the search found it; -1
        /// when none.
        virtual int lookupRow(int keyIndex, const Value& key, int resultIndex, Result* result) = 0;

    protected:
        ~Host() = default;
    };

    explicit LookupResolver(Host& host) : m_host(host) {}

    /// `source` (with `sourceHost`, its own side) feeds the lookup field `lookupField`.
    void setSource(int lookupField, IBDataSet* source, Host* sourceHost);
    bool empty() const noexcept { return m_links.empty(); }
    /// The lookup fields given a source with setSource, in field order.
    std::vector<int> lookupFields() const;
    /// Opens every source that is closed.
    void openSources();
    /// Computes every lookup field of the row at `pos`.
    void compute(int pos);

    /// The first row whose `keyIndex` field equals `key`, fetching more rows as needed, with
    /// its `resultIndex` value in `result`; -1 when none.
    int locate(int keyIndex, const Value& key, int resultIndex, Result* result);
    /// Forgets the indexes (the rows are gone).
    void clearIndexes() { m_indexes.clear(); }

private:
    /// A lookup field with its key field here and its columns in the source, found once.
    struct Link {
        IBDataSet* source = nullptr;
        Host* sourceHost = nullptr;
        int keyField = -1;
        int sourceKey = -1;
        int sourceResult = -1;
    };

    /// A key's first row with its value, when the value is text short enough to lie beside
    /// it: the usual name, found in one memory read.
    static constexpr int ShortTextLength = 27;
    struct ShortText {
        int row = -1; ///< -1: none here (look in the index)
        std::uint8_t length = 0;
        char bytes[ShortTextLength] = {};
    };
    /// The index of one key field with the values of one result field beside it: each
    /// row's value, as the search gives it, is kept as it is indexed, so that finding a key's
    /// row and its value costs no walk through the row. Small keys with a short text keep
    /// both in `byKey`, at the key's place.
    struct KeyIndex {
        LookupIndex index;
        /// For each other indexed row held as text: its length in one byte, then its bytes.
        std::string texts;
        std::vector<ShortText> byKey;
    };
    /// The value kept with a row: where its text starts in `texts`, or one of these.
    static constexpr std::uint32_t inByKey = 0xfffffffd;
    static constexpr std::uint32_t nullValue = 0xfffffffe;
    static constexpr std::uint32_t valueInRow = 0xffffffff;
    /// Indexes the next held row of `keyed`.
    static void indexNext(KeyIndex& keyed, const RowBuffer& rows, int keyIndex, int resultIndex);

    Host& m_host;
    std::map<int, Link> m_links;                       ///< by lookup field index
    std::map<std::pair<int, int>, KeyIndex> m_indexes; ///< by key and result field index
};
