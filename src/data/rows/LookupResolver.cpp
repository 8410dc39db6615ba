#include "data/rows/LookupResolver.h"

#include "data/sql/FbStatement.h"
#include "data/sql/ConnectionContext.h"
#include "data/sql/IBDatabase.h"
#include "data/rows/RowBuffer.h"
#include "data/sql/SingletonSelect.h"
#include "data/sql/StatementCache.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

/// Rows computed with one statement at most (the record set's block).
constexpr int BlockRows = RowBuffer::DefaultBlockRows;
/// The bytes of every list of keys one statement takes together: its input message stays well
/// under the server's limit of 64 KB.
constexpr int KeyTextBudget = 60000;
/// The longest list of keys of one source in one statement.
constexpr int KeyTextLimit = 32000;
/// Keys read by a select of one row written for them (one round trip, with no prepare) rather
/// than by the prepared block: a row's own keys.
constexpr size_t FewKeys = 8;
/// The bytes of a row of names the block sends back.
constexpr int NamesRowBytes = 8000;
/// Keys a lookup meets before how often they repeat decides whether the select brings its names.
constexpr double RepeatEvidence = 256;
/// Past this many keys met, what was met counts half: the choice follows what the rows are now.
constexpr double KeysMetMemory = 1e6;

/// A name of the program's own schema as it stands; anything else quoted.
QString identifier(const QString& name) {
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
    });
    if (plain)
        return name;
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

/// The table and column of a field's origin ("CLIENTE.ID_CPF"); false when it has none.
bool splitOrigin(const QString& origin, QString* table, QString* column) {
    const qsizetype dot = origin.indexOf(u'.');
    if (dot <= 0 || dot + 1 >= origin.size())
        return false;
    *table = identifier(origin.left(dot));
    *column = identifier(origin.mid(dot + 1));
    return true;
}

} // namespace

void LookupResolver::Group::forget() {
    known.clear();
    names.clear();
    others.clear();
}

LookupResolver::LookupResolver(Host& host) : m_host(host) {}

LookupResolver::~LookupResolver() = default;

void LookupResolver::setSource(int lookupField, Host* source) {
    m_links[lookupField] = Link{source};
    m_groups.clear();
    m_resolved = false;
}

std::vector<int> LookupResolver::lookupFields() const {
    std::vector<int> out;
    for (const auto& [fieldIndex, link] : m_links)
        out.push_back(fieldIndex);
    return out;
}

void LookupResolver::openSources() {
    for (auto& [index, link] : m_links)
        if (link.source && !link.source->isOpen())
            link.source->open();
}

void LookupResolver::forgetNames() {
    for (Group& g : m_groups)
        g.forget();
}

int LookupResolver::keysKnown() const noexcept {
    int n = 0;
    for (const Group& g : m_groups)
        n += static_cast<int>(g.names.size());
    return n;
}

void LookupResolver::resolveLinks() {
    if (m_resolved)
        return;
    m_groups.clear();
    for (auto& [fieldIndex, link] : m_links) {
        link.group = -1;
        if (!link.source)
            continue;
        Host& source = *link.source;
        const FieldDef& def = m_host.fieldDef(fieldIndex);
        link.keyField = m_host.dataFieldIndex(def.keyField);
        const int key = source.dataFieldIndex(def.lookupKey);
        const int result = source.dataFieldIndex(def.lookupResult);
        if (link.keyField < 0 || key < 0 || result < 0)
            continue;
        const auto same = [&](const Group& g) {
            return g.source == &source && g.sourceKey == key && g.sourceResult == result;
        };
        auto it = std::find_if(m_groups.begin(), m_groups.end(), same);
        if (it == m_groups.end()) {
            Group g;
            g.source = &source;
            g.sourceKey = key;
            g.sourceResult = result;
            g.wideKey = source.fieldDef(key).kind == FieldKind::LargeInt;
            g.textResult = source.fieldDef(result).kind == FieldKind::String;
            QString resultTable;
            if (!splitOrigin(source.fieldDef(key).origin, &g.table, &g.keyColumn) ||
                !splitOrigin(source.fieldDef(result).origin, &resultTable, &g.resultColumn) ||
                resultTable != g.table)
                continue;
            m_groups.push_back(std::move(g));
            it = m_groups.end() - 1;
        }
        link.group = static_cast<int>(it - m_groups.begin());
    }
    m_resolved = true;
}

std::vector<SelectJoin> LookupResolver::selectJoins() {
    resolveLinks();
    const auto whole = [](FieldKind kind) {
        return kind == FieldKind::Integer || kind == FieldKind::LargeInt;
    };
    std::vector<SelectJoin> joins;
    IBDatabase* database = m_host.connection();
    for (const auto& [fieldIndex, link] : m_links) {
        if (link.group < 0)
            continue;
        const Group& g = m_groups[static_cast<size_t>(link.group)];
        const FieldDef& key = m_host.fieldDef(link.keyField);
        // Keys of another kind find no name (see LookupIndex): the server is not asked to
        // compare them.
        if (!whole(key.kind) || !whole(g.source->fieldDef(g.sourceKey).kind))
            continue;
        // The select runs on this record set's connection and transaction.
        if (!database || g.source->connection() != database ||
            g.source->sharedTransaction() != m_host.sharedTransaction())
            continue;
        // Over a link the names come with the rows, whatever they are: a statement of their
        // own is a round trip. On a file of this computer it is not, and keys read by key are
        // read once a block however often they come, where the join looks one up in every
        // row: the rows bring the names only of a lookup whose keys were seen to be mostly new
        // to it (the clients of a day's appointments), not of one whose keys repeat (a doctor
        // on each of his appointments), nor before enough keys were seen.
        if (!database->reachesServer()) {
            const ConnectionContext::KeysMet& met =
                ConnectionContext::of(*database).keysMet(g.table, g.keyColumn);
            if (met.keys < RepeatEvidence || met.fresh * 2 <= met.keys)
                continue;
        }
        SelectJoin join;
        join.lookupField = fieldIndex;
        // The field is matched to its column whatever the case of its name.
        const QString upper = key.name.toUpper();
        join.keyName = identifier(identifier(upper) == upper ? upper : key.name);
        join.table = g.table;
        join.keyColumn = g.keyColumn;
        join.resultColumn = g.resultColumn;
        join.cut = g.textResult ? ValueLength : 0;
        joins.push_back(std::move(join));
    }
    return joins;
}

void LookupResolver::selectRan(const std::vector<int>& columnOfField) {
    resolveLinks();
    for (auto& [fieldIndex, link] : m_links) {
        link.joined = link.group >= 0 && fieldIndex < static_cast<int>(columnOfField.size()) &&
                      columnOfField[static_cast<size_t>(fieldIndex)] >= 0;
        if (link.joined) {
            Group& g = m_groups[static_cast<size_t>(link.group)];
            g.ranAt = g.source->layoutVersion();
        }
    }
}

void LookupResolver::computeRows(int from, int to, bool fetched) {
    if (from >= to)
        return;
    resolveLinks();
    // Each source ends its pending record first, as a lookup into it always has.
    for (Group& g : m_groups) {
        g.endedNewRow = false;
        bool stored = false;
        const std::uint64_t before = g.source->layoutVersion();
        g.active = g.source->startLookup(&g.endedNewRow, &stored);
        // An untouched record dropped changed no stored row: the names the rows bring hold.
        if (g.active && !stored && g.ranAt == before)
            g.ranAt = g.source->layoutVersion();
        // Its rows changed (a post, a delete, a reopen): what it held may have gone with them.
        if (g.active && g.version != g.source->layoutVersion()) {
            g.version = g.source->layoutVersion();
            g.forget();
        }
    }
    for (int at = from; at < to; at += BlockRows)
        computeBlock(at, std::min(to, at + BlockRows), fetched);
    // A source whose new row ended stays on the first row's match, when it holds it.
    RowBuffer& rows = m_host.heldRows();
    for (int gi = 0; gi < static_cast<int>(m_groups.size()); ++gi) {
        Group& g = m_groups[static_cast<size_t>(gi)];
        if (!g.endedNewRow)
            continue;
        Value key;
        for (const auto& [fieldIndex, link] : m_links)
            if (link.group == gi) {
                key = rows.at(from, link.keyField);
                break;
            }
        g.source->placeAfterLookup(g.sourceKey, key);
    }
}

void LookupResolver::computeBlock(int from, int to, bool fetched) {
    RowBuffer& rows = m_host.heldRows();
    for (Group& g : m_groups) {
        g.wanted.clear();
        if (g.active && static_cast<int>(g.names.size()) + 2 * (to - from) > KnownLimit)
            g.forget();
    }
    // Each row's keys, read once a row and a lookup (a row is read cell by cell from its start).
    std::vector<const Link*> links;
    std::vector<int> fieldOf;
    for (const auto& [fieldIndex, link] : m_links) {
        links.push_back(&link);
        fieldOf.push_back(fieldIndex);
    }
    const size_t width = links.size();
    // The lookups whose names these rows brought, right as long as their source has changed no
    // row since the select ran: each name met is kept, and the row keeps it as it came.
    std::vector<char> brought(width);
    for (size_t li = 0; li < width; ++li) {
        const Link& link = *links[li];
        if (fetched && link.joined && link.group >= 0) {
            const Group& g = m_groups[static_cast<size_t>(link.group)];
            brought[li] = g.active && g.ranAt == g.source->layoutVersion() ? 1 : 0;
        }
    }
    std::vector<std::int64_t> keys(width * static_cast<size_t>(to - from));
    std::vector<char> keyed(keys.size());
    // Per group, the fetched rows' keys and those not known when met.
    std::vector<ConnectionContext::KeysMet> met(m_groups.size());
    for (int pos = from; pos < to; ++pos)
        for (size_t li = 0; li < width; ++li) {
            const Link& link = *links[li];
            if (link.group < 0 || !m_groups[static_cast<size_t>(link.group)].active)
                continue;
            Group& g = m_groups[static_cast<size_t>(link.group)];
            ConnectionContext::KeysMet& counted = met[static_cast<size_t>(link.group)];
            ++counted.keys;
            const size_t at = static_cast<size_t>(pos - from) * width + li;
            std::int64_t& k = keys[at];
            if (!wholeNumber(rows.at(pos, link.keyField), &k))
                continue;
            keyed[at] = 1;
            if (g.known.find(k) >= 0)
                continue;
            ++counted.fresh;
            g.known.addKey(k);
            if (brought[li]) {
                g.names.push_back(heldName(g, rows, pos, fieldOf[li]));
                continue;
            }
            // The keys not known yet, each once; until read, and when no row has it: no name.
            g.names.emplace_back();
            const bool fits = g.wideKey || (k >= std::numeric_limits<std::int32_t>::min() &&
                                            k <= std::numeric_limits<std::int32_t>::max());
            if (fits)
                g.wanted.push_back(k);
        }
    if (IBDatabase* database = m_host.connection(); fetched && database)
        for (size_t gi = 0; gi < m_groups.size(); ++gi) {
            if (met[gi].keys == 0)
                continue;
            ConnectionContext::KeysMet& kept = ConnectionContext::of(*database).keysMet(
                m_groups[gi].table, m_groups[gi].keyColumn);
            kept.keys += met[gi].keys;
            kept.fresh += met[gi].fresh;
            if (kept.keys > KeysMetMemory) {
                kept.keys /= 2;
                kept.fresh /= 2;
            }
        }
    // In key order, the index's pages are read in their order.
    for (Group& g : m_groups)
        std::sort(g.wanted.begin(), g.wanted.end());
    // One statement a connection for every source's keys.
    std::vector<int> pending(m_groups.size());
    for (size_t gi = 0; gi < m_groups.size(); ++gi) {
        if (m_groups[gi].wanted.empty() || pending[gi])
            continue;
        IBDatabase* database = m_groups[gi].source->connection();
        IBTransaction* transaction = m_groups[gi].source->sharedTransaction();
        if (!database || !transaction)
            continue;
        std::vector<int> together;
        for (size_t gj = 0; gj < m_groups.size(); ++gj)
            if (m_groups[gj].source->connection() == database &&
                m_groups[gj].source->sharedTransaction() == transaction && !pending[gj] &&
                m_groups[gj].active) {
                together.push_back(static_cast<int>(gj));
                pending[gj] = 1;
            }
        readWanted(*database, *transaction, together);
    }
    // A row's lookups written together: the row is unpacked and packed again once.
    for (int pos = from; pos < to; ++pos)
        for (size_t li = 0; li < width; ++li) {
            if (brought[li])
                continue;
            const Link& link = *links[li];
            const int fieldIndex = fieldOf[li];
            const size_t at = static_cast<size_t>(pos - from) * width + li;
            const Group* g = link.group >= 0 && m_groups[static_cast<size_t>(link.group)].active
                                 ? &m_groups[static_cast<size_t>(link.group)]
                                 : nullptr;
            const int place = g && keyed[at] ? g->known.find(keys[at]) : -1;
            const Name* name = place >= 0 ? &g->names[static_cast<size_t>(place)] : nullptr;
            if (!name || name->kind == Name::Null)
                rows.set(pos, fieldIndex, Value{});
            else if (name->kind == Name::Text)
                rows.setText(pos, fieldIndex, name->bytes, name->length);
            else
                rows.set(pos, fieldIndex, g->others[name->other]);
        }
}

LookupResolver::Name LookupResolver::heldName(Group& g, const RowBuffer& rows, int pos,
                                              int fieldIndex) {
    Name name;
    const char* bytes = nullptr;
    int length = 0;
    if (rows.heldText(pos, fieldIndex, &bytes, &length)) {
        name.kind = Name::Text;
        name.length = static_cast<std::uint8_t>(std::min(length, ValueLength));
        std::memcpy(name.bytes, bytes, name.length);
    } else if (!rows.isNull(pos, fieldIndex)) {
        name.kind = Name::Other;
        name.other = static_cast<std::uint32_t>(g.others.size());
        g.others.push_back(rows.at(pos, fieldIndex));
    }
    return name;
}

void LookupResolver::readFew(IBDatabase& database, IBTransaction& transaction,
                             const std::vector<int>& groups) {
    // A column for each key: its name, cut on the server already, or NULL.
    QStringList columns;
    std::vector<std::pair<Group*, std::int64_t>> asked;
    for (int gi : groups) {
        Group& g = m_groups[static_cast<size_t>(gi)];
        for (std::int64_t k : g.wanted) {
            columns << QStringLiteral("(SELECT FIRST 1 SUBSTRING(%1 FROM 1 FOR %2) FROM %3 WHERE "
                                      "%4 = %5)")
                           .arg(g.resultColumn)
                           .arg(ValueLength)
                           .arg(g.table, g.keyColumn)
                           .arg(k);
            asked.emplace_back(&g, k);
        }
    }
    const QString sql =
        QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(columns.join(QStringLiteral(", ")));
    const std::vector<std::optional<std::string>> names = SingletonSelect::texts(
        database, transaction, sql, static_cast<int>(asked.size()), ValueLength);
    ++m_statementsRun;
    for (size_t i = 0; i < asked.size(); ++i) {
        const auto& [g, k] = asked[i];
        if (!names[i])
            continue;
        Name& name = g->names[static_cast<size_t>(g->known.find(k))];
        name.kind = Name::Text;
        name.length = static_cast<std::uint8_t>(std::min<size_t>(names[i]->size(), ValueLength));
        std::memcpy(name.bytes, names[i]->data(), name.length);
    }
}

void LookupResolver::readWanted(IBDatabase& database, IBTransaction& transaction,
                                const std::vector<int>& groups) {
    size_t few = 0;
    bool texts = true;
    for (int gi : groups) {
        few += m_groups[static_cast<size_t>(gi)].wanted.size();
        texts = texts && m_groups[static_cast<size_t>(gi)].textResult;
    }
    if (few <= FewKeys && texts) {
        try {
            readFew(database, transaction, groups);
        } catch (...) {
            for (int gi : groups)
                m_groups[static_cast<size_t>(gi)].forget();
            throw;
        }
        return;
    }
    // One selectable block for every source on this connection, the same text each time so that
    // it stays prepared: per source a list of keys ("12,345,"), each looked up through the key
    // column's index; a row comes back for each key found, with its source's number.
    const int n = static_cast<int>(groups.size());
    const int listBytes = std::min(KeyTextLimit, KeyTextBudget / n);
    QString inputs, outputs, body;
    for (int i = 0; i < n; ++i) {
        const Group& g = m_groups[static_cast<size_t>(groups[static_cast<size_t>(i)])];
        const QString k = QStringLiteral("K%1").arg(i), r = QStringLiteral("R%1").arg(i),
                      v = QStringLiteral("V%1").arg(i);
        inputs += QStringLiteral("%1%2 VARCHAR(%3) CHARACTER SET NONE = ?")
                      .arg(i ? QStringLiteral(", ") : QString(), k)
                      .arg(listBytes);
        outputs += QStringLiteral(", %1 TYPE OF COLUMN %2.%3, %4 TYPE OF COLUMN %2.%5")
                       .arg(r, g.table, g.keyColumn, v, g.resultColumn);
        // A text's names go many to a row (its key, its length, its bytes: "12,5,MARIA"; "12,-,"
        // for none), so that a block's names come in one network batch; another value a row
        // a key.
        const QString found =
            g.textResult
                ? QStringLiteral(
                      "FOR SELECT FIRST 1 SUBSTRING(%1 FROM 1 FOR %2) FROM %3 WHERE %4 = "
                      ":%5 INTO :S DO BEGIN\n"
                      "IF (CHAR_LENGTH(T) > %6) THEN BEGIN SUSPEND; T = ''; END\n"
                      "T = T || %5 || ',' || COALESCE(CHAR_LENGTH(S) || ',' || S, "
                      "'-,');\n"
                      "END\n")
                      .arg(g.resultColumn)
                      .arg(ValueLength)
                      .arg(g.table, g.keyColumn, r)
                      .arg(NamesRowBytes - 64)
                : QStringLiteral("FOR SELECT FIRST 1 %1 FROM %2 WHERE %3 = :%4 INTO :%5 DO "
                                 "SUSPEND;\n")
                      .arg(g.resultColumn, g.table, g.keyColumn, r, v);
        body +=
            QStringLiteral("G = %1; T = ''; P = 1;\n"
                           "WHILE (P < CHAR_LENGTH(:%2)) DO BEGIN\n"
                           "Q = POSITION(',', :%2, P);\n"
                           "%3 = CAST(SUBSTRING(:%2 FROM P FOR Q - P) AS TYPE OF COLUMN %4.%5);\n"
                           "P = Q + 1;\n%6"
                           "END\n"
                           "%3 = NULL; %7 = NULL;\n"
                           "IF (T <> '') THEN SUSPEND;\n")
                .arg(i)
                .arg(k, r, g.table, g.keyColumn, found, v);
    }
    const QString sql =
        QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (G INTEGER, T VARCHAR(%2) CHARACTER SET "
                       "NONE%3)\nAS\nDECLARE P INTEGER;\nDECLARE Q INTEGER;\nDECLARE S VARCHAR(%4) "
                       "CHARACTER SET NONE;\nBEGIN\n%5END")
            .arg(inputs)
            .arg(NamesRowBytes)
            .arg(outputs)
            .arg(ValueLength)
            .arg(body);

    // The names of the rows that came back; a key with no row keeps no name.
    const auto setText = [](Name& name, const char* bytes, size_t length) {
        // A byte a character in the database's character set: the cut is of bytes.
        name.kind = Name::Text;
        name.length = static_cast<std::uint8_t>(std::min<size_t>(length, ValueLength));
        std::memcpy(name.bytes, bytes, name.length);
    };
    const auto readNames = [&](Group& g, const char* at, const char* end) {
        while (at < end) {
            std::int64_t key = 0;
            const auto k = std::from_chars(at, end, key);
            if (k.ec != std::errc() || k.ptr >= end || *k.ptr != ',')
                return;
            at = k.ptr + 1;
            std::size_t length = 0;
            bool none = false;
            if (at < end && *at == '-') {
                none = true;
                ++at;
            } else {
                const auto l = std::from_chars(at, end, length);
                if (l.ec != std::errc())
                    return;
                at = l.ptr;
            }
            if (at >= end || *at != ',' || static_cast<std::size_t>(end - at - 1) < length)
                return;
            ++at;
            const int place = g.known.find(key);
            if (place >= 0 && !none)
                setText(g.names[static_cast<size_t>(place)], at, length);
            at += length;
        }
    };
    const auto read = [&](FbStatement& st) {
        st.execute();
        ++m_statementsRun;
        // A loaded server may take long over the names: they are read off the window thread.
        st.fetchEach([&] {
            std::int64_t gi = -1;
            if (!wholeNumber(st.column(0), &gi) || gi < 0 || gi >= n)
                return true;
            Group& g = m_groups[static_cast<size_t>(groups[static_cast<size_t>(gi)])];
            const char* bytes = nullptr;
            int length = 0;
            if (st.rawText(1, &bytes, &length)) {
                readNames(g, bytes, bytes + length);
                return true;
            }
            const int keyColumn = 2 + 2 * static_cast<int>(gi);
            std::int64_t key = 0;
            if (!wholeNumber(st.column(keyColumn), &key))
                return true;
            const int at = g.known.find(key);
            if (at < 0)
                return true;
            Name& name = g.names[static_cast<size_t>(at)];
            if (st.rawText(keyColumn + 1, &bytes, &length)) {
                setText(name, bytes, static_cast<size_t>(length));
            } else if (Value v = st.column(keyColumn + 1); !isNull(v)) {
                name.kind = Name::Other;
                name.other = static_cast<std::uint32_t>(g.others.size());
                g.others.push_back(std::move(v));
            }
            return true;
        });
        st.closeCursor();
    };
    std::vector<size_t> next(static_cast<size_t>(n), 0);
    const auto anyLeft = [&] {
        for (int i = 0; i < n; ++i)
            if (next[static_cast<size_t>(i)] <
                m_groups[static_cast<size_t>(groups[static_cast<size_t>(i)])].wanted.size())
                return true;
        return false;
    };
    // Keys marked as having no name are read again next time when the read fails.
    try {
        while (anyLeft()) {
            std::unique_ptr<FbStatement> kept =
                ConnectionContext::keptOrPrepared(database, transaction, sql);
            FbStatement& st = *kept;
            for (int i = 0; i < n; ++i) {
                const std::vector<std::int64_t>& wanted =
                    m_groups[static_cast<size_t>(groups[static_cast<size_t>(i)])].wanted;
                size_t& at = next[static_cast<size_t>(i)];
                std::string list;
                char digits[24];
                while (at < wanted.size()) {
                    const auto end = std::to_chars(digits, digits + sizeof digits, wanted[at]).ptr;
                    *end = ',';
                    const auto length = static_cast<size_t>(end - digits) + 1;
                    if (list.size() + length > static_cast<size_t>(listBytes))
                        break;
                    list.append(digits, length);
                    ++at;
                }
                st.setParam(i,
                            QString::fromLatin1(list.data(), static_cast<qsizetype>(list.size())));
            }
            read(st);
            ConnectionContext::of(database).statements().give(std::move(kept));
        }
    } catch (...) {
        for (int gi : groups)
            m_groups[static_cast<size_t>(gi)].forget();
        throw;
    }
}
