#pragma once

#include "data/rows/LookupIndex.h"
#include "data/rows/RecordSetStatements.h"
#include "data/text/FieldDef.h"
#include "data/text/Value.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class IBDatabase;
class IBTransaction;
class RowBuffer;

/// The lookups of a record set. Each lookup field takes, for the value of its key field, the
/// result column of the row of another record set's table (its source) whose key column holds
/// that value, as the database holds it now. The record set's select brings the names with its
/// rows where it can (selectJoins: its source's table joined on the key); otherwise the keys of
/// a block of rows not known yet are read by key, through the key's index, in one statement.
/// The source's own rows are never read for them. The names met are kept for the next rows
/// until this record set opens again or the source's rows change, at most KnownLimit keys a
/// source; the names a fetched row brought are taken as they came until the source changes a
/// row.
class LookupResolver {
public:
    /// Lookup values are cut to this many characters.
    static constexpr int ValueLength = 40;
    /// Keys kept a source; past it the names known are forgotten and read again as needed.
    static constexpr int KnownLimit = 16384;

    /// The record set a resolver works for, as its lookups need it.
    class Host {
    public:
        /// The rows held so far.
        virtual RowBuffer& heldRows() = 0;
        virtual const FieldDef& fieldDef(int fieldIndex) const = 0;
        /// The data field of that name; -1 when none.
        virtual int dataFieldIndex(const QString& name) const = 0;
        /// Changes whenever rows move, change or go (not when more are fetched).
        virtual std::uint64_t layoutVersion() const = 0;
        virtual IBDatabase* connection() const = 0;
        virtual IBTransaction* sharedTransaction() const = 0;
        /// As a source, before a lookup reads its table: ends its pending record (without
        /// control text) and tells whether that was a new row and whether ending it stored a
        /// row (a changed record posted); false when it is closed.
        virtual bool startLookup(bool* endedNewRow, bool* stored) = 0;
        /// As a source whose new row a lookup ended: the held row whose `keyIndex` field is
        /// `key` becomes current, else the first.
        virtual void placeAfterLookup(int keyIndex, const Value& key) = 0;
        /// As a source: whether it is open, and opening it.
        virtual bool isOpen() const = 0;
        virtual void open() = 0;

    protected:
        ~Host() = default;
    };

    explicit LookupResolver(Host& host);
    ~LookupResolver();
    LookupResolver(const LookupResolver&) = delete;
    LookupResolver& operator=(const LookupResolver&) = delete;

    /// The record set `source` feeds the lookup field `lookupField`.
    void setSource(int lookupField, Host* source);
    bool empty() const noexcept { return m_links.empty(); }
    /// The lookup fields given a source with setSource, in field order.
    std::vector<int> lookupFields() const;
    /// Opens every source that is closed.
    void openSources();
    /// Computes every lookup field of the row at `pos`.
    void compute(int pos) { computeRows(pos, pos + 1); }
    /// Computes every lookup field of the rows from `from` up to `to`, one statement for the
    /// keys of each block of rows not known yet.
    void computeRows(int from, int to) { computeRows(from, to, false); }
    /// The same for rows just fetched by the select: the names they brought are taken as they
    /// came, while their source has changed no row since the select ran.
    void computeFetched(int from, int to) { computeRows(from, to, true); }
    /// The tables the record set's select joins for its lookups' names, in field order: those of
    /// whole-number keys whose source's columns are known, on the select's connection and
    /// transaction; over a link every one, on a file of this computer those whose keys the
    /// fetched rows showed to be mostly new (ConnectionContext::keysMet).
    std::vector<SelectJoin> selectJoins();
    /// The select ran: `columnOfField` tells the lookups whose names its rows bring.
    void selectRan(const std::vector<int>& columnOfField);
    /// Forgets the names known: the next lookups read them again.
    void forgetNames();
    /// Statements read since this resolver was made (for tests and benchmarks).
    long statementsRun() const noexcept { return m_statementsRun; }
    /// Keys known now, over every source.
    int keysKnown() const noexcept;

private:
    /// A source's name as read: NULL (or no row), text cut to ValueLength, or another value.
    struct Name {
        enum Kind : std::uint8_t { Null, Text, Other };
        Kind kind = Null;
        std::uint8_t length = 0;
        char bytes[ValueLength] = {};
        std::uint32_t other = 0; ///< an Other value's place in Group::others
    };
    /// The lookups of one source table by one key column giving one result column, with the
    /// names of the keys known.
    struct Group {
        Host* source = nullptr;
        int sourceKey = -1;
        int sourceResult = -1;
        bool wideKey = false; ///< a 64-bit key column; else keys past 32 bits find nothing
        bool textResult = false;
        QString table, keyColumn, resultColumn;
        std::uint64_t version = ~std::uint64_t{0};
        LookupIndex known; ///< each key's place in `names`
        std::vector<Name> names;
        std::vector<Value> others;        ///< the values of another kind than text
        std::vector<std::int64_t> wanted; ///< keys of the rows being computed not known yet
        bool active = false;
        bool endedNewRow = false;
        /// The source's layout when the select bringing its names ran (or since, when the
        /// lookup only dropped an untouched record): the names the rows bring are right while
        /// it stays so.
        std::uint64_t ranAt = ~std::uint64_t{0};
        void forget();
    };
    /// A lookup field with its key field here and its group.
    struct Link {
        Host* source = nullptr;
        int keyField = -1;
        int group = -1;
        bool joined = false; ///< the select's rows bring its names
    };
    void resolveLinks();
    void computeRows(int from, int to, bool fetched);
    /// One block of at most BlockRows rows.
    void computeBlock(int from, int to, bool fetched);
    /// The name a row holds in a lookup field, as kept for its key.
    static Name heldName(Group& g, const RowBuffer& rows, int pos, int fieldIndex);
    /// Reads the wanted keys of the groups on one connection.
    void readWanted(IBDatabase& database, IBTransaction& transaction,
                    const std::vector<int>& groups);
    /// The same for a few keys, all of text results: one select of one row, with no prepare.
    void readFew(IBDatabase& database, IBTransaction& transaction, const std::vector<int>& groups);

    Host& m_host;
    std::map<int, Link> m_links; ///< by lookup field index
    std::vector<Group> m_groups;
    bool m_resolved = false;
    long m_statementsRun = 0;
};
