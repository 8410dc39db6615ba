/*
 * Keeps a record set's select prepared together with its insert, update, delete and refresh, and
 * runs them with values taken from a row buffer. Preparing starts with the select, because its
 * described columns decide how fields are matched, which of the other texts can wait for their
 * first run, and whether a posted row is read back. Running goes through one path: a waiting
 * statement is prepared, its parameters are bound, the text is reported, then it executes.
 * Changing a text, the joins or the connection drops the prepared state, so a new prepare must
 * come before the next run. The select is discarded at that point, while the other four go back to
 * the connection's cache if it is still alive and connected.
 */
#include "data/rows/RecordSetStatements.h"

#include "data/sql/ColumnMetadata.h"
#include "data/sql/ConnectionContext.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/rows/RowBuffer.h"
#include "data/sql/Savepoint.h"
#include "data/sql/SingletonSelect.h"
#include "data/sql/StatementCache.h"
#include "data/sql/StatementTexts.h"

#include <optional>

namespace {

// The one SQL code that makes prepareStatement leave a statement out; other database errors are
// rethrown.
constexpr long permissionDenied = -551;

/// The type name of a described column, as the mismatch message gives it.
QString columnTypeName(short type, short scale) {
    // A scaled integer is reported as BCD whatever its storage size: a NUMERIC(9,2), held as
    // SQL_LONG with scale -2, gives "BCD", while the same type with scale 0 gives "Integer".
    switch (type) {
    case SQL_SHORT: return scale ? QStringLiteral("BCD") : QStringLiteral("SmallInt");
    case SQL_LONG: return scale ? QStringLiteral("BCD") : QStringLiteral("Integer");
    case SQL_INT64: return scale ? QStringLiteral("BCD") : QStringLiteral("LargeInt");
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return QStringLiteral("Float");
    case SQL_TEXT:
    case SQL_VARYING: return QStringLiteral("String");
    case SQL_TYPE_DATE: return QStringLiteral("Date");
    case SQL_TYPE_TIME: return QStringLiteral("Time");
    case SQL_TIMESTAMP: return QStringLiteral("DateTime");
    case SQL_BLOB: return QStringLiteral("Blob");
    case SQL_BOOLEAN: return QStringLiteral("Boolean");
    default: return QStringLiteral("Unknown");
    }
}

/// Whether a column of this type can feed a field of this kind.
bool sameFamily(FieldKind kind, short type, short scale) {
    // Widening is accepted, narrowing is not: a SQL_SHORT column feeds an Integer or LargeInt
    // field, but a SQL_INT64 column does not feed an Integer one. Integers with a scale match no
    // kind, so a column held as SQL_LONG with scale -2 ends in the mismatch message of bindFields.
    switch (kind) {
    case FieldKind::Integer: return (type == SQL_LONG || type == SQL_SHORT) && scale == 0;
    case FieldKind::LargeInt:
        return (type == SQL_INT64 || type == SQL_LONG || type == SQL_SHORT) && scale == 0;
    case FieldKind::Float: return type == SQL_DOUBLE || type == SQL_FLOAT;
    case FieldKind::String: return type == SQL_VARYING || type == SQL_TEXT;
    case FieldKind::Date: return type == SQL_TYPE_DATE;
    case FieldKind::Time: return type == SQL_TYPE_TIME;
    case FieldKind::Lookup: return false;
    }
    return false;
}

// Lines holding only spaces count as empty; a text holding only an SQL comment does not, and goes
// on to be prepared.
bool isBlank(const QStringList& lines) {
    return StatementTexts::joinLines(lines).trimmed().isEmpty();
}

/// The message of an operation that has no statement of its kind: the missing right first,
/// when the server named it.
QString missingMessage(RecordSetStatements::Kind kind, const QString& refusal) {
    using Kind = RecordSetStatements::Kind;
    // Stands for both Refresh and Select, whose cases below leave it unchanged.
    const char* message = "Cannot refresh row. (No refresh query)";
    switch (kind) {
    case Kind::Insert: message = "Cannot insert into dataset. (No insert query)"; break;
    case Kind::Modify: message = "Cannot update. (No update query)"; break;
    case Kind::Delete: message = "Cannot delete from dataset. (No delete query)"; break;
    case Kind::Select:
    case Kind::Refresh: break;
    }
    return refusal.isEmpty() ? QString::fromLatin1(message)
                             : refusal + QStringLiteral("\r\n") + QString::fromLatin1(message);
}

} // namespace

// The name and the field list are held by reference and the connection objects by plain pointer,
// so all of them must outlive this object. Field indexes are stored while preparing, so a changed
// field list needs unprepare before the next prepare.
RecordSetStatements::RecordSetStatements(const QString& name, IBDatabase* database,
                                         IBTransaction* transaction, const FieldList& fields)
    : m_name(name), m_database(database), m_transaction(transaction), m_fields(fields) {}

// Defined here, where FbStatement is a complete type, because the header only declares it and the
// unique_ptr members need its destructor. It hands nothing to the cache: statements not released
// before are destroyed with the object.
RecordSetStatements::~RecordSetStatements() = default;

// The order matters: unprepare gives statements back through the old cache and asks the old
// database whether it is connected, so both must still be in place when it runs.
void RecordSetStatements::setConnection(IBDatabase* database, IBTransaction* transaction) {
    unprepare();
    m_cache.reset();
    m_database = database;
    m_transaction = transaction;
}

// All statements are dropped, not just this one, because deferring and the one-row check for the
// others are derived from the select.
void RecordSetStatements::setLines(Kind kind, const QStringList& lines) {
    m_lines[at(kind)] = lines;
    unprepare();
}

// The flag is read only while preparing, so what is prepared has to go for the change to take
// effect.
void RecordSetStatements::setForcedRefresh(bool on) {
    m_forcedRefresh = on;
    unprepare();
}

void RecordSetStatements::setGenerator(const QString& generator, const QString& field) {
    m_generator = generator;
    m_generatorField = field;
    // The text is built from the generator's name, so a kept one would go on drawing from the
    // former generator.
    m_generatorText.clear();
}

void RecordSetStatements::setObserver(std::function<void(const QString&)> observer) {
    m_observer = std::move(observer);
}

QString RecordSetStatements::missingMessage(Kind kind) const {
    // The leading :: picks the free function above; without it the name would resolve to this
    // member.
    return ::missingMessage(kind, entry(kind).refusal);
}

// A deferred statement counts as present although it is not prepared yet. If the server then
// refuses it for a missing right, the caller learns so from the exception thrown by run.
bool RecordSetStatements::has(Kind kind) const {
    return entry(kind).statement != nullptr || entry(kind).deferred;
}

// Requires a prepared statement: for a deferred one the pointer stays null until its first run.
FbStatement& RecordSetStatements::statement(Kind kind) { return *entry(kind).statement; }

void RecordSetStatements::report(const QString& text) const {
    // Calling an empty std::function would throw, so no observer means no report.
    if (m_observer)
        m_observer(text);
}

void RecordSetStatements::setJoins(std::vector<SelectJoin> joins) {
    // Setting equal joins again keeps what is prepared, so a caller may pass them before each open
    // without paying for a new prepare.
    if (joins == m_joins)
        return;
    m_joins = std::move(joins);
    unprepare();
}

// Clears what prepare derived, but keeps the texts, the joins, the cache reference and the refused
// joined text. Keeping the last one spares a reopen from sending the server a text it has already
// turned down.
void RecordSetStatements::unprepare() {
    m_prepared = false;
    m_joined = false;
    m_selectColumns = 0;
    m_oneRowAtMost = {};
    entry(Kind::Select) = {};
    release();
    m_columnOfField.clear();
    m_generatorText.clear();
}

void RecordSetStatements::release() noexcept {
    // The lock holds the cache alive for the whole loop. When the connection's cache is already
    // gone, this is null and the database pointer below is not touched.
    const std::shared_ptr<StatementCache> kept = m_cache.lock();
    for (Kind kind : {Kind::Insert, Kind::Modify, Kind::Delete, Kind::Refresh}) {
        PreparedStatement* p = &entry(kind);
        try {
            // A statement that cannot be handed back is destroyed by the reset below. Exceptions
            // are swallowed because this runs during cleanup and is noexcept; losing a cached
            // statement only costs a later prepare.
            if (p->statement && kept && m_database->Connected())
                kept->give(std::move(p->statement));
        } catch (...) {
        }
        *p = {};
    }
}

bool RecordSetStatements::prepareStatement(PreparedStatement& p, const QStringList& lines) {
    p = {};
    p.text = StatementTexts::joinLines(lines);
    p.parsed = SqlParams::parse(p.text);
    // The cache may hand back a statement still prepared from an earlier open, in which case the
    // prepare below is skipped. The lookup uses the parsed SQL, not the text with its named
    // parameters.
    p.statement = ConnectionContext::of(*m_database).statements().take(m_transaction, p.parsed.sql);
    if (!p.statement)
        p.statement = std::make_unique<FbStatement>(*m_database, *m_transaction);
    try {
        if (!p.statement->isPrepared())
            p.statement->prepare(p.parsed.sql);
    } catch (const DatabaseError& e) {
        // With the statement gone, has() answers false, and the stored refusal explains why in
        // missingMessage.
        p.statement.reset();
        if (e.sqlCode() == permissionDenied) {
            p.refusal = FbClient::missingRight(e.message());
            return false;
        }
        throw;
    }
    // Entries are in parameter order, so position i here is parameter i in bindParams. A name
    // matching no data field gives -1 and is later bound to an empty value.
    for (const SqlParam& param : p.parsed.params)
        p.fieldOfParam.push_back(dataFieldIndex(m_fields, param.column));
    return true;
}

void RecordSetStatements::prepare() {
    if (m_prepared)
        return;
    try {
        prepareAll();
    } catch (...) {
        // A failure partway, for example a type mismatch after the select was prepared, must not
        // leave some statements ready and others not.
        unprepare();
        throw;
    }
}

void RecordSetStatements::prepareAll() {
    if (isBlank(lines(Kind::Select)))
        throwNamed(m_name, QStringLiteral("Empty query"));
    // Read before the select is prepared: the read also brings the dialect the prepare speaks,
    // which the connection would otherwise ask for in a round trip of its own.
    ConnectionContext::of(*m_database).columns().load(*m_database, *m_transaction);
    PreparedStatement& select = entry(Kind::Select);
    // Set before anything is prepared, so that when a later step throws, the statements already
    // prepared can still go back to the cache.
    m_cache = ConnectionContext::of(*m_database).statementsRef();
    prepareSelect(select);
    // The fields are matched first: a column gone from the table is then told as the
    // field it leaves without a column, not as the server's refusal of the other statements.
    bindFields();
    // A statement left empty, or one the user may not run, is left out. One whose preparing
    // cannot be refused waits for its first run: over a slow link each prepare is a round trip.
    for (Kind kind : {Kind::Delete, Kind::Modify})
        m_oneRowAtMost[at(kind)] = !isBlank(lines(kind)) && reachesOneRowAtMost(kind);
    // The one-row flags were settled just before and do not depend on deferring: a plain update
    // the metadata cannot vouch for is prepared here and still runs without a savepoint.
    for (Kind kind : {Kind::Delete, Kind::Insert, Kind::Modify, Kind::Refresh}) {
        if (isBlank(lines(kind)))
            continue;
        if (canDefer(kind)) {
            entry(kind) = {};
            entry(kind).deferred = true;
        } else {
            prepareStatement(entry(kind), lines(kind));
        }
    }
    StatementCache& cache = ConnectionContext::of(*m_database).statements();
    // The answer is kept per select text, so a reopen skips the column check. The forced flag is
    // added afterwards and stays out of the cache, where it would affect other users of the same
    // select.
    std::optional<bool> needed = cache.refreshNeeded(select.parsed.sql);
    if (!needed) {
        needed = selectNeedsRefresh();
        cache.setRefreshNeeded(select.parsed.sql, *needed);
    }
    m_refreshAfterPost = m_forcedRefresh || *needed;
    m_prepared = true;
}

void RecordSetStatements::prepareSelect(PreparedStatement& select) {
    select = {};
    select.text = StatementTexts::joinLines(lines(Kind::Select));
    m_joined = false;
    if (!m_joins.empty()) {
        QString columns, joins;
        // For a first join with table CITY, keyColumn ID, resultColumn NAME, keyName CITY_ID and
        // cut 20, this adds ", SUBSTRING(L1.NAME FROM 1 FOR 20)" to the columns and "LEFT JOIN
        // CITY L1 ON L1.ID = B.CITY_ID" to the joins. Numbered aliases let the same table be
        // joined twice, and LEFT JOIN keeps rows whose key has no match.
        for (size_t i = 0; i < m_joins.size(); ++i) {
            const SelectJoin& j = m_joins[i];
            const QString alias = QStringLiteral("L%1").arg(i + 1);
            const QString column = alias + u'.' + j.resultColumn;
            columns += j.cut > 0
                           ? QStringLiteral(", SUBSTRING(%1 FROM 1 FOR %2)").arg(column).arg(j.cut)
                           : QStringLiteral(", ") + column;
            joins += QStringLiteral("\r\nLEFT JOIN %1 %2 ON %2.%3 = B.%4")
                         .arg(j.table, alias, j.keyColumn, j.keyName);
        }
        // The text as written, on lines of its own: a comment on its last line ends there.
        SqlParams joined = SqlParams::parse(
            QStringLiteral("SELECT B.*%1 FROM (\r\n%2) B%3").arg(columns, select.text, joins));
        // Only the latest refused text is remembered; a change of select or joins yields a
        // different text, which is tried.
        if (joined.sql != m_refusedJoin) {
            auto statement = std::make_unique<FbStatement>(*m_database, *m_transaction);
            try {
                statement->prepare(joined.sql);
                m_joined = statement->columnCount() > static_cast<int>(m_joins.size());
            } catch (const DatabaseError& e) {
                // The server refused the text; a lost link or a cancel is not that.
                if (e.linkLost() || e.gdsCode() == isc_cancelled)
                    throw;
            }
            // The statement is kept only once the server has described it with at least one column
            // besides the joined ones.
            if (m_joined) {
                select.parsed = std::move(joined);
                select.statement = std::move(statement);
            } else {
                // A text that cannot stand as a derived table (one naming a column twice, an
                // expression with no name, a lock): it runs as written, its names read by key.
                m_refusedJoin = joined.sql;
            }
        }
    }
    // Reached without joins, after a refusal now, or when the joined text was refused before.
    if (!m_joined) {
        select.parsed = SqlParams::parse(select.text);
        select.statement = std::make_unique<FbStatement>(*m_database, *m_transaction);
        select.statement->prepare(select.parsed.sql); // any refusal fails the open
    }
    // Joined columns come last, so subtracting them leaves the select's own: 7 described columns
    // with 2 joins give 5, at positions 0 to 4, with the joined ones at 5 and 6.
    m_selectColumns =
        select.statement->columnCount() - (m_joined ? static_cast<int>(m_joins.size()) : 0);
    for (const SqlParam& param : select.parsed.params)
        select.fieldOfParam.push_back(dataFieldIndex(m_fields, param.column));
}

int RecordSetStatements::selectColumn(const QString& name) const {
    // A joined column can carry a name that a field is looking for; cutting off at the own columns
    // keeps it from feeding a data field.
    const int column = entry(Kind::Select).statement->columnIndex(name);
    return column < m_selectColumns ? column : -1;
}

void RecordSetStatements::bindFields() {
    FbStatement& s = statement(Kind::Select);
    // Everything starts at -1, which lookups keep unless a join below brings their column.
    m_columnOfField.assign(m_fields.size(), -1);
    for (const auto& f : m_fields) {
        if (f->isLookup())
            continue;
        const int column = selectColumn(f->FieldName());
        if (column < 0)
            throwNamed(m_name, QStringLiteral("Field '%1' not found").arg(f->FieldName()));
        if (!sameFamily(f->kind(), s.sqlType(column), s.sqlScale(column)))
            throwNamed(m_name,
                       QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                           .arg(f->FieldName(), fieldKindName(f->kind()),
                                columnTypeName(s.sqlType(column), s.sqlScale(column))));
        m_columnOfField[static_cast<size_t>(f->index())] = column;
    }
    if (m_joined)
        for (size_t i = 0; i < m_joins.size(); ++i) {
            // Joined columns follow the order of m_joins: with 5 own columns, the join at position
            // 1 feeds its lookup from column 6. The range and kind checks skip a join whose index
            // no longer points at a lookup field.
            const int field = m_joins[i].lookupField;
            if (field >= 0 && field < static_cast<int>(m_fields.size()) &&
                m_fields[static_cast<size_t>(field)]->isLookup())
                m_columnOfField[static_cast<size_t>(field)] = m_selectColumns + static_cast<int>(i);
        }
}

bool RecordSetStatements::selectNeedsRefresh() {
    FbStatement& s = statement(Kind::Select);
    const ColumnMetadata& meta = ConnectionContext::of(*m_database).columns();
    // One doubtful column is enough to require the read-back, and a column the metadata does not
    // know counts as doubtful. Joined columns are not examined.
    for (int c = 0; c < m_selectColumns; ++c) {
        if (s.relationName(c).isEmpty())
            return true; // an expression is computed
        const ColumnMetadata::Column* column = meta.column(s.relationName(c), s.fieldName(c));
        if (!column || column->computed || !column->hasDefault)
            return true;
    }
    return false;
}

bool RecordSetStatements::isPlainText(Kind kind, QString* table, QStringList* columns) const {
    // Needs the select prepared, since the table and columns come from its description. Both
    // outputs may be filled even when the answer is false, so callers use them only after true.
    const FbStatement& s = *entry(Kind::Select).statement;
    *table = m_selectColumns > 0 ? s.relationName(0) : QString();
    for (int c = 1; c < m_selectColumns; ++c)
        if (s.relationName(c) != *table)
            return false;
    columns->clear();
    for (const auto& f : m_fields) {
        if (f->isLookup())
            continue;
        // The column as the server described it just now, under its own name.
        const int c = selectColumn(f->FieldName());
        // An aliased column fails here: its underlying name differs from the field's, and the made
        // texts use the field names.
        if (c < 0 || s.fieldName(c) != f->FieldName())
            return false;
        *columns << f->FieldName();
    }
    // The comparison is exact, so a single edited space makes a text count as custom and sends it
    // down the cautious path: prepared at the open and, for an update or delete, run under a
    // savepoint.
    const QString text = StatementTexts::joinLines(lines(kind));
    const auto same = [&](const QStringList& made) {
        return StatementTexts::joinLines(made) == text;
    };
    switch (kind) {
    case Kind::Insert:
        // The insert text can be laid out with its break at different places, so each is tried: 3
        // columns mean the values -1, 0, 1 and 2, four texts in all.
        for (int breakAfter = -1; breakAfter < columns->size(); ++breakAfter)
            if (same(StatementTexts::insertSql(*table, *columns, breakAfter)))
                return true;
        return false;
    case Kind::Modify: return same(StatementTexts::modifySql(*table, *columns));
    case Kind::Delete: return same(StatementTexts::deleteSql(*table, *columns));
    case Kind::Refresh: return same(StatementTexts::refreshSql(*table, *columns));
    case Kind::Select: break;
    }
    return false;
}

bool RecordSetStatements::canDefer(Kind kind) const {
    QString table;
    QStringList columns;
    if (!isPlainText(kind, &table, &columns))
        return false;
    // Plain text alone is not enough: the metadata must also accept this operation on the table,
    // or the statement is prepared at once so that a refusal shows at the open.
    const ColumnMetadata& meta = ConnectionContext::of(*m_database).columns();
    switch (kind) {
    case Kind::Insert: return meta.accepts(table, columns, 'I', true);
    case Kind::Modify: return meta.accepts(table, columns, 'U', true);
    case Kind::Delete: return meta.accepts(table, columns, 'D', false);
    case Kind::Refresh: return meta.accepts(table, columns, 'S', false);
    case Kind::Select: break;
    }
    return false;
}

bool RecordSetStatements::reachesOneRowAtMost(Kind kind) const {
    QString table;
    QStringList columns;
    return isPlainText(kind, &table, &columns) &&
           ConnectionContext::of(*m_database).columns().keyWithin(table, columns);
}

void RecordSetStatements::prepareDeferred(Kind kind) {
    PreparedStatement& p = entry(kind);
    // Does nothing for a statement prepared at the open or by an earlier run, so run can call it
    // each time.
    if (!p.deferred || p.statement)
        return;
    bool permitted = false;
    try {
        permitted = prepareStatement(p, lines(kind));
    } catch (...) {
        // prepareStatement has already reset the entry and with it the deferred mark; without
        // restoring it, has() would answer false after a passing failure.
        p = {};
        p.deferred = true; // tried again at the next run
        throw;
    }
    if (!permitted) {
        // Copied first, because resetting the entry clears the refusal that the message needs.
        const QString refusal = p.refusal;
        p = {};
        throw DataError(::missingMessage(kind, refusal));
    }
}

void RecordSetStatements::bindParams(PreparedStatement& p, const ParamRow& row, bool allOld) {
    const bool haveRow = row.pos >= 0;
    for (size_t i = 0; i < p.fieldOfParam.size(); ++i) {
        const int f = p.fieldOfParam[i];
        const int param = static_cast<int>(i);
        // An empty value is set rather than skipping the parameter, so a reused statement does not
        // carry over the value of its previous run.
        if (f < 0 || !haveRow) {
            p.statement->setParam(param, Value{});
            continue;
        }
        // While row 4 is edited, "SET A = :A WHERE A = :OLD_A" takes :A from row 4 of the record
        // set and :OLD_A from row 0 of the one-row old buffer. With allOld both come from the old
        // buffer; without an old buffer both come from row 4.
        const bool old = (allOld || p.parsed.params[i].old) && row.old;
        const RowBuffer& from = old ? *row.old : row.rows;
        const int pos = old ? 0 : row.pos;
        std::uint32_t ticks = 0;
        if (from.timeTicks(pos, f, &ticks))
            p.statement->setTimeParam(param, ticks);
        else
            p.statement->setParam(param, from.at(pos, f));
    }
}

void RecordSetStatements::run(Kind kind, const ParamRow& row, bool allOld) {
    // Comes first because it may create the statement used below. Callers must have checked
    // has(kind): an entry neither prepared nor deferred has no statement to run.
    prepareDeferred(kind);
    PreparedStatement& p = entry(kind);
    // A statement dropped after a failed run or close is prepared again from the same text.
    if (!p.statement->isPrepared())
        p.statement->prepare(p.parsed.sql);
    bindParams(p, row, allOld);
    // Reported before executing, so a statement that then fails has still been seen by the
    // observer.
    report(p.text);
    p.statement->execute();
}

long RecordSetStatements::runOnOneRow(Kind kind, const ParamRow& row, bool allOld,
                                      const char* verb) {
    // Matching every column of a table with a primary key, it cannot reach two rows: no
    // savepoint to set and release, two round trips fewer.
    if (m_oneRowAtMost[at(kind)]) {
        run(kind, row, allOld);
        return entry(kind).statement->rowsAffected();
    }
    Savepoint savepoint(*m_database, *m_transaction);
    run(kind, row, allOld);
    const long changed = entry(kind).statement->rowsAffected();
    // A count of 0 is not an error here; it is returned for the caller to judge. With verb
    // "Update" and 3 rows changed, the work is rolled back to the savepoint and the message reads
    // "Update affected 3 records instead of one and was undone".
    if (changed > 1) {
        savepoint.rollback();
        throwNamed(m_name, QStringLiteral("%1 affected %2 records instead of one and was undone")
                               .arg(QLatin1String(verb))
                               .arg(changed));
    }
    return changed;
}

Value RecordSetStatements::nextGeneratorValue() {
    // Built at first use and kept for later rows. It depends on the connection's dialect, which is
    // why unprepare, and so a change of connection, clears it.
    if (m_generatorText.isEmpty())
        m_generatorText = StatementTexts::generatorSql(m_generator, 1, m_database->SQLDialect());
    report(m_generatorText);
    // A value the connection drew ahead at its first read (the windows' first new rows) is
    // handed out once; every other draw is prepared, run and read in one call: one round trip.
    if (const std::optional<std::int64_t> held = m_database->takeHeldGeneratorValue(m_generator))
        return wholeValue(*held);
    return SingletonSelect::integer(*m_database, *m_transaction, m_generatorText);
}

void RecordSetStatements::dropGenerator() noexcept { m_generatorText.clear(); }
