#include "IBDataSet.h"

#include "ControlLink.h"
#include "Errors.h"
#include "FbStatement.h"
#include "IBDatabase.h"
#include "IBTransaction.h"
#include "LookupIndex.h"
#include "RowBuffer.h"
#include "Savepoint.h"
#include "SqlParams.h"
#include "StatementTexts.h"

#include <QHash>
#include <algorithm>
#include <exception>
#include <map>

namespace {

/// Lookup values are cut to this many characters.
constexpr int lookupLength = 40;
constexpr long permissionDenied = -551;

const char* const noInsertQuery = "Cannot insert into dataset. (No insert query)";
const char* const noUpdateQuery = "Cannot update. (No update query)";
const char* const noDeleteQuery = "Cannot delete from dataset. (No delete query)";
const char* const noRefreshQuery = "Cannot refresh row. (No refresh query)";

/// The type name of a described column, as the mismatch message gives it.
QString columnTypeName(short type, short scale) {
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
    switch (kind) {
    case FieldKind::Integer: return (type == SQL_LONG || type == SQL_SHORT) && scale == 0;
    case FieldKind::Float: return type == SQL_DOUBLE || type == SQL_FLOAT;
    case FieldKind::String: return type == SQL_VARYING || type == SQL_TEXT;
    case FieldKind::Date: return type == SQL_TYPE_DATE;
    case FieldKind::Time: return type == SQL_TYPE_TIME;
    case FieldKind::Lookup: return false;
    }
    return false;
}

/// One of the record set's own statements, prepared with its named parameters resolved.
struct Prepared {
    QString text; ///< as the record set holds it, with its named parameters
    SqlParams parsed;
    std::unique_ptr<FbStatement> statement;
    /// Per parameter: the data field it takes its value from, or -1 (left unbound).
    std::vector<int> fieldOfParam;
};

} // namespace

struct IBDataSet::Impl {
    IBDataSet* q;
    QString name;
    IBDatabase* database;
    IBTransaction* transaction;

    QStringList selectSql, insertSql, modifySql, deleteSql, refreshSql;
    QString generator, generatorField;
    bool forcedRefresh = false;
    std::function<void(const QString&)> observer;

    std::vector<std::unique_ptr<Field>> fields;
    /// A lookup field with its key field here and its columns in the source, found once.
    struct LookupLink {
        IBDataSet* source = nullptr;
        int keyField = -1;
        int sourceKey = -1;
        int sourceResult = -1;
    };
    std::map<int, LookupLink> lookupSources; ///< by lookup field index
    std::vector<ControlLink*> links;

    // Prepared statements and bindings; dropped when a statement text changes.
    bool prepared = false;
    Prepared select, insert, modify, remove, refresh;
    std::weak_ptr<StatementCache> cache; ///< the connection's, while it lives
    bool insertMissing = false, modifyMissing = false, deleteMissing = false,
         refreshMissing = false;
    std::vector<int> columnOfField; ///< select column of each data field, -1 for lookups
    bool refreshAfterPost = true;
    std::unique_ptr<FbStatement> generatorStatement;
    QString generatorText;

    State state = State::Inactive;
    bool modified = false;
    bool cursorOpen = false;
    std::exception_ptr fetchFailure; ///< the error of the row that could not be read
    RowBuffer rows;
    int current = -1;
    int insertedAt = -1; ///< position of the pending new row
    int currentBeforeNew = -1; ///< the row current before the pending new row began
    bool bof = true, eof = true;
    /// The current row before the edit that is pending, as it was held (times to the database's
    /// own precision), one row of the same width.
    RowBuffer oldRow{0, 1};
    /// Changes whenever rows move, change or go (not when more are fetched), so that lookup
    /// indexes over these rows know when to start again.
    std::uint64_t layoutVersion = 0;
    std::map<int, LookupIndex> lookupIndexes; ///< by key field index

    Impl(IBDataSet* owner, QString n, IBDatabase* db, IBTransaction* tr)
        : q(owner), name(std::move(n)), database(db), transaction(tr) {}

    // --- Messages -----------------------------------------------------------------------
    [[noreturn]] void namedError(const QString& message) const {
        throw DataError(QStringLiteral("%1: %2").arg(name, message));
    }
    void checkActive() const {
        if (state == State::Inactive)
            namedError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    // --- Statements ---------------------------------------------------------------------
    void report(const QString& text) const {
        if (observer)
            observer(text);
    }

    /// Statement texts change only while closed: the prepared statements hold the open cursor.
    void checkClosed() const {
        if (state != State::Inactive)
            namedError(QStringLiteral("Cannot perform this operation on an open dataset"));
    }

    void unprepare() {
        prepared = false;
        select = {};
        releaseStatements();
        insertMissing = modifyMissing = deleteMissing = refreshMissing = false;
        columnOfField.clear();
        generatorStatement.reset();
    }

    /// The insert, update, delete and refresh texts stay the same from open to open: the
    /// connection keeps their statements prepared for the next one.
    void releaseStatements() noexcept {
        const std::shared_ptr<StatementCache> kept = cache.lock();
        for (Prepared* p : {&insert, &modify, &remove, &refresh}) {
            try {
                if (p->statement && kept && database->Connected())
                    kept->give(std::move(p->statement));
            } catch (...) {
            }
            *p = {};
        }
    }

    int dataFieldIndex(const QString& column) const {
        for (const auto& f : fields)
            if (!f->isLookup() && f->FieldName().compare(column, Qt::CaseInsensitive) == 0)
                return f->index();
        return -1;
    }

    /// Prepares one statement; returns false when the server refused it for lack of permission.
    bool prepareStatement(Prepared& p, const QStringList& lines) {
        p = {};
        p.text = joinLines(lines);
        p.parsed = SqlParams::parse(p.text);
        p.statement = database->statementCache().take(transaction, p.parsed.sql);
        if (!p.statement)
            p.statement = std::make_unique<FbStatement>(*database, *transaction);
        try {
            if (!p.statement->isPrepared())
                p.statement->prepare(p.parsed.sql);
        } catch (const DatabaseError& e) {
            p.statement.reset();
            if (e.sqlCode() == permissionDenied)
                return false;
            throw;
        }
        for (const SqlParam& param : p.parsed.params)
            p.fieldOfParam.push_back(dataFieldIndex(param.column));
        return true;
    }

    static bool isBlank(const QStringList& lines) { return joinLines(lines).trimmed().isEmpty(); }

    void prepareAll() {
        if (isBlank(selectSql))
            namedError(QStringLiteral("Empty query"));
        select = {};
        cache = database->statementCacheRef();
        select.text = joinLines(selectSql);
        select.parsed = SqlParams::parse(select.text);
        select.statement = std::make_unique<FbStatement>(*database, *transaction);
        select.statement->prepare(select.parsed.sql); // any refusal fails the open
        for (const SqlParam& param : select.parsed.params)
            select.fieldOfParam.push_back(dataFieldIndex(param.column));
        // The fields are matched first: a column gone from the table is then told as the
        // field it leaves without a column, not as the server's refusal of the other statements.
        bindFields();
        auto optional = [&](Prepared& p, const QStringList& lines, bool& missing) {
            missing = isBlank(lines) || !prepareStatement(p, lines);
        };
        optional(remove, deleteSql, deleteMissing);
        optional(insert, insertSql, insertMissing);
        optional(modify, modifySql, modifyMissing);
        optional(refresh, refreshSql, refreshMissing);
        std::optional<bool> needed = database->statementCache().refreshNeeded(select.parsed.sql);
        if (!needed) {
            needed = selectNeedsRefresh();
            database->statementCache().setRefreshNeeded(select.parsed.sql, *needed);
        }
        refreshAfterPost = forcedRefresh || *needed;
        prepared = true;
    }

    /// Matches every data field to the select column of its name.
    void bindFields() {
        FbStatement& s = *select.statement;
        columnOfField.assign(fields.size(), -1);
        for (const auto& f : fields) {
            if (f->isLookup())
                continue;
            int column = -1;
            for (int c = 0; c < s.columnCount() && column < 0; ++c)
                if (s.columnName(c).compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                    column = c;
            if (column < 0)
                namedError(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
            if (!sameFamily(f->kind(), s.sqlType(column), s.sqlScale(column)))
                namedError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                               .arg(f->FieldName(), fieldKindName(f->kind()),
                                    columnTypeName(s.sqlType(column), s.sqlScale(column))));
            columnOfField[static_cast<size_t>(f->index())] = column;
        }
    }

    /// Whether a posted row must be read back: some column of the select is computed or has no
    /// default, so the server may hold other values than those sent.
    bool selectNeedsRefresh() {
        FbStatement& s = *select.statement;
        FbStatement meta(*database, *transaction);
        meta.prepare(QStringLiteral(
            "SELECT CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
            "CASE WHEN RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL "
            "THEN 0 ELSE 1 END "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
            "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ? AND RF.RDB$FIELD_NAME = ?"));
        for (int c = 0; c < s.columnCount(); ++c) {
            if (s.relationName(c).isEmpty())
                return true; // an expression is computed
            meta.setParam(0, s.relationName(c));
            meta.setParam(1, s.fieldName(c));
            meta.execute();
            const bool found = meta.fetch();
            const bool computed = found && meta.column(0) == Value{std::int32_t{1}};
            const bool hasDefault = found && meta.column(1) == Value{std::int32_t{1}};
            meta.closeCursor();
            if (!found || computed || !hasDefault)
                return true;
        }
        return false;
    }

    /// Binds every parameter by name from the current row (old values for OLD_ names).
    void bindParams(Prepared& p, bool allOld) {
        const bool haveRow = current >= 0;
        for (size_t i = 0; i < p.fieldOfParam.size(); ++i) {
            const int f = p.fieldOfParam[i];
            const int param = static_cast<int>(i);
            if (f < 0 || !haveRow) {
                p.statement->setParam(param, Value{});
                continue;
            }
            const bool old = (allOld || p.parsed.params[i].old) && state == State::Edit;
            const RowBuffer& from = old ? oldRow : rows;
            const int pos = old ? 0 : current;
            std::uint32_t ticks = 0;
            if (from.timeTicks(pos, f, &ticks))
                p.statement->setTimeParam(param, ticks);
            else
                p.statement->setParam(param, from.at(pos, f));
        }
    }

    void run(Prepared& p, bool allOld) {
        bindParams(p, allOld);
        report(p.text);
        p.statement->execute();
    }

    /// Runs the update or delete, which may change one row at most: rows equal in every column
    /// would all be changed, so more than one is undone back to a savepoint set just before it
    /// and reported, leaving the rest of the shared transaction as it was. Returns the count.
    long runOnOneRow(Prepared& p, bool allOld, const char* verb) {
        Savepoint savepoint(*database, *transaction);
        run(p, allOld);
        const long changed = p.statement->rowsAffected();
        if (changed > 1) {
            savepoint.rollback();
            namedError(QStringLiteral("%1 affected %2 records instead of one and was undone")
                           .arg(QLatin1String(verb))
                           .arg(changed));
        }
        return changed;
    }

    // --- Rows ---------------------------------------------------------------------------
    int width() const { return static_cast<int>(fields.size()); }

    [[noreturn]] void sizeMismatch(const Field& f) {
        throw DataError(QStringLiteral("Size Mismatch - Field %1 size is too small for data")
                            .arg(f.FieldName()));
    }

    /// Reads the select's current row straight into the held row at `pos`: text is kept as
    /// the database sent it, so a fetched row costs no allocation of its own.
    void fetchInto(FbStatement& s, int pos) {
        for (const auto& f : fields) {
            if (f->isLookup())
                continue;
            const int idx = f->index();
            const int c = columnOfField[static_cast<size_t>(idx)];
            if (c < 0)
                continue;
            const char* bytes = nullptr;
            int length = 0;
            if (f->kind() == FieldKind::String && s.rawText(c, &bytes, &length)) {
                // One byte per character in the database's character set.
                if (length > f->def().size)
                    sizeMismatch(*f);
                rows.setText(pos, idx, bytes, length);
            } else if (std::uint32_t ticks = 0; s.rawTime(c, &ticks)) {
                rows.setTime(pos, idx, ticks);
            } else {
                rows.set(pos, idx, s.column(c));
            }
        }
    }

    /// Reads the refresh's current row into `row`; times also go to `times` (field, ticks)
    /// with their full precision.
    void readRow(FbStatement& s, Value* row, bool sameColumns,
                 std::vector<std::pair<int, std::uint32_t>>& times) {
        for (const auto& f : fields) {
            if (f->isLookup())
                continue;
            const int idx = f->index();
            const int column = sameColumns ? columnOfField[static_cast<size_t>(idx)] : -1;
            int c = column;
            if (!sameColumns)
                for (int k = 0; k < s.columnCount() && c < 0; ++k)
                    if (s.columnName(k).compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                        c = k;
            if (c < 0)
                continue;
            Value v = s.column(c);
            if (f->kind() == FieldKind::String) {
                if (const auto* text = std::get_if<QString>(&v); text && text->size() > f->def().size)
                    throw DataError(QStringLiteral("Size Mismatch - Field %1 size is too small for data")
                                        .arg(f->FieldName()));
            }
            row[idx] = std::move(v);
            if (std::uint32_t ticks = 0; s.rawTime(c, &ticks))
                times.emplace_back(idx, ticks);
        }
    }

    /// Fetches one row from the cursor onto the end; false at the end of the cursor. A row
    /// that cannot be read stops the fetching there: it and every later fetch until the next
    /// open raise its error, so no row is ever skipped without a message.
    bool fetchOne() {
        if (!cursorOpen)
            return false;
        if (fetchFailure)
            std::rethrow_exception(fetchFailure);
        FbStatement& s = *select.statement;
        try {
            if (!s.fetch()) {
                s.closeCursor();
                cursorOpen = false;
                return false;
            }
        } catch (...) {
            fetchFailure = std::current_exception();
            throw;
        }
        const int pos = rows.append();
        try {
            fetchInto(s, pos);
        } catch (...) {
            rows.remove(pos);
            fetchFailure = std::current_exception();
            throw;
        }
        if (!lookupSources.empty())
            computeLookups(pos);
        return true;
    }

    /// Fetches rows while `more` says so, then tells the views of those that came, failure or
    /// not; returns how many came.
    template <class More> int fetchWhile(More&& more) {
        const int first = rows.count();
        int n = 0;
        try {
            while (more(n) && fetchOne())
                ++n;
        } catch (...) {
            // A row whose lookups failed is held all the same.
            if (rows.count() > first)
                emit q->rowsFetched(first, rows.count() - first);
            throw;
        }
        if (n > 0)
            emit q->rowsFetched(first, n);
        return n;
    }

    int fetch(int count) {
        return fetchWhile([count](int n) { return n < count; });
    }

    /// Makes sure the row at `pos` is held, fetching as needed.
    bool ensureRow(int pos) {
        if (pos < rows.count())
            return true;
        fetch(pos - rows.count() + 1);
        return pos < rows.count();
    }

    /// Moves the current row and sets Bof and Eof, then tells the views once, so that a view
    /// looking at Bof and Eof on the signal sees the new ones.
    void setCurrent(int pos, bool atStart, bool atEnd) {
        const bool same = pos == current && atStart == bof && atEnd == eof;
        current = pos;
        bof = atStart;
        eof = atEnd;
        if (!same)
            emit q->currentRowChanged(pos);
    }

    /// Makes `pos` current after an operation that placed the row there rather than moved to
    /// it (a new row, a post, a cancel, a delete), with Bof and Eof telling its real place: at
    /// the start on the first row, at the end on the last row when no more rows can come.
    void placeCurrent(int pos) {
        current = pos;
        bof = pos <= 0;
        eof = pos >= rows.count() - 1 && !cursorOpen;
        emit q->currentRowChanged(pos);
    }

    void setState(State s) {
        if (s == state)
            return;
        state = s;
        emit q->stateChanged();
    }

    void layoutChanged() { ++layoutVersion; }

    /// Keeps the current row as it is held now, for the OLD_ parameters and a cancel.
    void saveOldRow() {
        oldRow.reset(width());
        oldRow.append();
        if (current >= 0)
            oldRow.copyRow(0, rows, current);
    }

    void discardControlText() {
        for (ControlLink* link : links)
            link->discardPendingText();
    }

    // --- Lookups ------------------------------------------------------------------------
    /// Computes every lookup field of the row at `pos`.
    void computeLookups(int pos) {
        for (auto& [fieldIndex, link] : lookupSources) {
            if (!link.source) {
                rows.set(pos, fieldIndex, Value{});
                continue;
            }
            Impl& source = *link.source->d;
            if (link.sourceKey < 0) {
                const FieldDef& def = fields[static_cast<size_t>(fieldIndex)]->def();
                link.keyField = dataFieldIndex(def.keyField);
                link.sourceKey = source.dataFieldIndex(def.lookupKey);
                link.sourceResult = source.dataFieldIndex(def.lookupResult);
            }
            const Value key = link.keyField >= 0 ? rows.at(pos, link.keyField) : Value{};
            const int found = source.lookupRow(link.sourceKey, key, link.sourceResult);
            if (found >= 0)
                rows.copyCell(pos, fieldIndex, source.rows, found, link.sourceResult, lookupLength);
            else
                rows.set(pos, fieldIndex, Value{});
        }
    }

    void computeCurrentLookups() {
        if (lookupSources.empty() || current < 0)
            return;
        computeLookups(current);
        emit q->rowChanged(current);
        for (auto& [fieldIndex, link] : lookupSources)
            emit q->fieldChanged(fields[static_cast<size_t>(fieldIndex)].get());
    }

    /// The first row whose `keyColumn` equals `key`, whose `resultIndex` column gives the
    /// lookup's value; -1 when none. Ends this record set's pending record first, without
    /// control text.
    int lookupRow(int keyIndex, const Value& key, int resultIndex) {
        if (state == State::Inactive)
            return -1;
        const bool wasNew = state == State::Insert;
        endPending(false);
        if (keyIndex < 0 || resultIndex < 0)
            return -1;
        const int found = isNull(key) ? -1 : locate(keyIndex, key);
        // A stored row stays current; after a new row the search's place is kept.
        if (wasNew) {
            const int pos = found >= 0 ? found : (rows.count() > 0 ? 0 : -1);
            setCurrent(pos, pos <= 0, rows.count() == 0);
        }
        return found;
    }

    /// The first row whose field equals `key`, fetching more rows as needed; -1 when none.
    int locate(int keyIndex, const Value& key) {
        const auto* intKey = std::get_if<std::int32_t>(&key);
        if (!intKey) { // keys are integers here; anything else is searched row by row
            for (int r = 0; ensureRow(r); ++r)
                if (rows.at(r, keyIndex) == key)
                    return r;
            return -1;
        }
        LookupIndex& index = lookupIndexes[keyIndex];
        index.sync(layoutVersion);
        auto indexHeldRows = [&] {
            while (index.indexedRows() < rows.count())
                index.add(rows.at(index.indexedRows(), keyIndex));
            return index.find(*intKey);
        };
        int found = indexHeldRows();
        // Rows are fetched only until the match: what lies after it is not read.
        if (found < 0)
            fetchWhile([&](int n) { return n == 0 || (found = indexHeldRows()) < 0; });
        return found >= 0 ? found : indexHeldRows();
    }

    // --- Operations ---------------------------------------------------------------------
    /// Ends the pending record: posted when changed, cancelled otherwise.
    void endPending(bool withControlText) {
        if (state != State::Edit && state != State::Insert)
            return;
        if (withControlText)
            q->collectControlText();
        if (modified)
            post(false);
        else
            cancel();
    }

    void post(bool collect) {
        if (collect && state != State::Inactive)
            q->collectControlText();
        if (state != State::Edit && state != State::Insert)
            namedError(QStringLiteral("Dataset not in edit or insert mode"));
        for (const auto& f : fields) {
            if (f->Required() && !f->isLookup() && rows.isNull(current, f->index())) {
                for (ControlLink* link : links)
                    if (link->linkedField() == f.get() && link->takeFocus())
                        break;
                throw DataError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
            }
        }
        const bool inserting = state == State::Insert;
        if (inserting) {
            if (!insert.statement)
                throw DataError(QString::fromLatin1(noInsertQuery));
            run(insert, false);
        } else {
            if (!modify.statement)
                throw DataError(QString::fromLatin1(noUpdateQuery));
            if (runOnOneRow(modify, false, "Update") == 0)
                namedError(QStringLiteral("Record not found or changed by another user"));
        }
        if (refreshAfterPost)
            refreshCurrent();
        modified = false;
        saveOldRow();
        layoutChanged();
        if (inserting) {
            // A posted new row goes after the rows held so far, whatever the select's order.
            const int to = rows.count() - 1;
            insertedAt = -1;
            if (current != to) {
                const int from = current;
                rows.move(from, to);
                current = to;
                emit q->rowRemoved(from);
                emit q->rowInserted(to);
            }
            placeCurrent(to);
        }
        setState(State::Browse);
        emit q->rowChanged(current);
    }

    /// Reads the current row back with the refresh statement.
    void refreshCurrent() {
        if (!refresh.statement)
            throw DataError(QString::fromLatin1(noRefreshQuery));
        // The refresh looks for the values just sent: its parameters are plain names.
        run(refresh, false);
        FbStatement& s = *refresh.statement;
        if (s.fetch()) {
            std::vector<Value> values = rows.values(current);
            std::vector<std::pair<int, std::uint32_t>> times;
            try {
                readRow(s, values.data(), false, times);
            } catch (...) {
                s.closeCursor();
                throw;
            }
            rows.setValues(current, values);
            for (const auto& [field, ticks] : times)
                rows.setTime(current, field, ticks);
            if (!lookupSources.empty())
                computeLookups(current);
        }
        s.closeCursor();
    }

    void cancel() {
        if (state != State::Edit && state != State::Insert)
            return;
        if (state == State::Edit) {
            rows.copyRow(current, oldRow, 0);
            emit q->rowChanged(current);
        } else {
            const int pos = current;
            rows.remove(pos);
            emit q->rowRemoved(pos);
            insertedAt = -1;
            // Back to the row that was current before the new row began.
            current = std::clamp(currentBeforeNew, -1, rows.count() - 1);
            currentBeforeNew = -1;
            placeCurrent(current);
        }
        layoutChanged();
        discardControlText();
        modified = false;
        setState(State::Browse);
    }
};

// --- IBDataSet ----------------------------------------------------------------------------

IBDataSet::IBDataSet(const QString& name, IBDatabase* database, IBTransaction* transaction,
                     QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, name, database, transaction)) {
    setObjectName(name);
}

IBDataSet::~IBDataSet() {
    // Closing must not throw here; a pending record is simply dropped.
    d->links.clear();
    if (d->cursorOpen && d->select.statement)
        d->select.statement->closeCursor();
    d->releaseStatements();
}

const QString& IBDataSet::name() const noexcept { return d->name; }

int IBDataSet::selectLineCount() const { return static_cast<int>(d->selectSql.size()); }
QString IBDataSet::selectLine(int line) const { return d->selectSql.value(line); }

void IBDataSet::setSelectLine(int line, const QString& text) {
    if (line < 0 || line >= d->selectSql.size())
        throw DataError(QStringLiteral("List index out of bounds (%1)").arg(line));
    d->checkClosed();
    d->selectSql[line] = text;
    d->unprepare();
}

void IBDataSet::setSelectSQL(const QStringList& lines) {
    d->checkClosed();
    d->selectSql = lines;
    d->unprepare();
}
void IBDataSet::setInsertSQL(const QStringList& lines) {
    d->checkClosed();
    d->insertSql = lines;
    d->unprepare();
}
void IBDataSet::setModifySQL(const QStringList& lines) {
    d->checkClosed();
    d->modifySql = lines;
    d->unprepare();
}
void IBDataSet::setDeleteSQL(const QStringList& lines) {
    d->checkClosed();
    d->deleteSql = lines;
    d->unprepare();
}
void IBDataSet::setRefreshSQL(const QStringList& lines) {
    d->checkClosed();
    d->refreshSql = lines;
    d->unprepare();
}
const QStringList& IBDataSet::SelectSQL() const { return d->selectSql; }
const QStringList& IBDataSet::InsertSQL() const { return d->insertSql; }
const QStringList& IBDataSet::ModifySQL() const { return d->modifySql; }
const QStringList& IBDataSet::DeleteSQL() const { return d->deleteSql; }
const QStringList& IBDataSet::RefreshSQL() const { return d->refreshSql; }

QString IBDataSet::joinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void IBDataSet::setGenerator(const QString& generator, const QString& field) {
    d->generator = generator;
    d->generatorField = field;
    d->generatorStatement.reset();
}

void IBDataSet::setForcedRefresh(bool on) {
    d->checkClosed();
    d->forcedRefresh = on;
    d->unprepare();
}

void IBDataSet::setStatementObserver(std::function<void(const QString&)> observer) {
    d->observer = std::move(observer);
}

Field* IBDataSet::addField(const FieldDef& def) {
    d->checkClosed();
    const int index = static_cast<int>(d->fields.size());
    d->fields.push_back(std::make_unique<Field>(this, def, index));
    d->unprepare();
    return d->fields.back().get();
}

std::vector<Field*> IBDataSet::fields() const {
    std::vector<Field*> out;
    for (const auto& f : d->fields)
        out.push_back(f.get());
    return out;
}

Field* IBDataSet::FindField(const QString& name) const {
    for (const auto& f : d->fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* IBDataSet::FieldByName(const QString& name) const {
    Field* f = FindField(name);
    if (!f)
        d->namedError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

void IBDataSet::setLookupSource(const QString& lookupField, IBDataSet* source) {
    Field* f = FieldByName(lookupField);
    d->lookupSources[f->index()] = Impl::LookupLink{source};
}

void IBDataSet::Open() {
    if (d->state != State::Inactive)
        return;
    if (!d->database || !d->database->Connected())
        d->namedError(QStringLiteral("Database not assigned or not connected"));
    if (!d->transaction)
        d->namedError(QStringLiteral("Transaction not assigned"));
    if (!d->transaction->InTransaction())
        d->transaction->StartTransaction();
    if (!d->prepared) {
        try {
            d->prepareAll();
        } catch (...) {
            d->unprepare();
            throw;
        }
    }
    for (auto& [index, link] : d->lookupSources)
        if (link.source && !link.source->Active())
            link.source->Open();
    d->rows.reset(d->width());
    d->fetchFailure = nullptr;
    d->current = -1;
    d->modified = false;
    d->layoutChanged();
    d->bindParams(d->select, false);
    d->report(d->select.text);
    d->select.statement->execute();
    d->cursorOpen = true;
    d->bof = true;
    d->state = State::Browse;
    try {
        d->eof = !d->ensureRow(0);
    } catch (...) {
        d->select.statement->closeCursor();
        d->cursorOpen = false;
        d->rows.clear();
        d->state = State::Inactive;
        throw;
    }
    d->current = d->rows.count() > 0 ? 0 : -1;
    emit activeChanged(true);
    emit stateChanged();
    emit currentRowChanged(d->current);
}

void IBDataSet::Close() {
    if (d->state == State::Inactive)
        return;
    if (d->cursorOpen)
        d->select.statement->closeCursor();
    d->cursorOpen = false;
    d->fetchFailure = nullptr;
    d->rows.clear();
    d->current = -1;
    d->insertedAt = -1;
    d->modified = false;
    d->oldRow.clear();
    d->layoutChanged();
    d->lookupIndexes.clear();
    d->state = State::Inactive;
    d->bof = d->eof = true;
    d->discardControlText();
    emit activeChanged(false);
    emit stateChanged();
    emit currentRowChanged(-1);
}

void IBDataSet::Insert() { startNewRow(false); }

void IBDataSet::Append() { startNewRow(true); }

void IBDataSet::startNewRow(bool atEnd) {
    d->checkActive();
    if (!d->insert.statement)
        throw DataError(QString::fromLatin1(noInsertQuery));
    d->endPending(true);
    // The last row is only known once every row is held.
    if (atEnd)
        fetchAll();
    const int before = d->current;
    const int pos = atEnd ? d->rows.count() : std::max(d->current, 0);
    d->rows.insert(pos);
    d->layoutChanged();
    d->insertedAt = pos;
    d->currentBeforeNew = before;
    d->modified = false;
    d->current = pos;
    emit rowInserted(pos);
    d->placeCurrent(pos);
    d->state = State::Insert;
    emit stateChanged();
    if (!d->generator.isEmpty()) {
        Field* f = FindField(d->generatorField);
        if (f && f->isNull()) {
            try {
                if (!d->generatorStatement) {
                    d->generatorText = StatementTexts::generatorSql(d->generator, 1,
                                                                    d->database->SQLDialect());
                    d->generatorStatement =
                        std::make_unique<FbStatement>(*d->database, *d->transaction);
                    d->generatorStatement->prepare(d->generatorText);
                }
                FbStatement& g = *d->generatorStatement;
                d->report(d->generatorText);
                g.execute();
                Value id;
                if (g.fetch())
                    id = g.column(0);
                g.closeCursor();
                // Through the field's own conversion: a value past its range is refused.
                f->setValue(id);
            } catch (...) {
                d->generatorStatement.reset();
                d->modified = false;
                d->cancel();
                throw;
            }
        }
    }
    d->modified = false;
}

void IBDataSet::Edit() {
    d->checkActive();
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    if (!d->modify.statement)
        throw DataError(QString::fromLatin1(noUpdateQuery));
    d->saveOldRow();
    d->modified = false;
    d->setState(State::Edit);
    d->computeCurrentLookups();
    // The names just computed are the row's own now: a cancel keeps them.
    for (const auto& [fieldIndex, link] : d->lookupSources)
        d->oldRow.copyCell(0, fieldIndex, d->rows, d->current, fieldIndex, lookupLength);
}

void IBDataSet::Post() { d->post(true); }

void IBDataSet::Cancel() { d->cancel(); }

void IBDataSet::Delete() {
    d->checkActive();
    if (d->state == State::Insert) {
        d->cancel();
        return;
    }
    if (IsEmpty())
        d->namedError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!d->remove.statement)
        throw DataError(QString::fromLatin1(noDeleteQuery));
    if (d->runOnOneRow(d->remove, true, "Delete") == 0)
        d->namedError(QStringLiteral("Record not found or changed by another user"));
    const int pos = d->current;
    d->rows.remove(pos);
    d->layoutChanged();
    d->modified = false;
    // The row is gone: a held row (or none) is current before anything else runs.
    d->current = std::min(pos, d->rows.count() - 1);
    d->discardControlText();
    emit rowRemoved(pos);
    // The following row becomes current, fetched when the last held row went; without one,
    // the new last row does.
    std::exception_ptr failure;
    if (pos >= d->rows.count()) {
        try {
            d->ensureRow(pos);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    d->placeCurrent(std::min(pos, d->rows.count() - 1));
    d->setState(State::Browse);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError& e) {
            d->namedError(QStringLiteral("O registro foi excluído, mas a leitura do registro "
                                         "seguinte falhou: %1")
                              .arg(e.message()));
        }
    }
}

void IBDataSet::First() {
    d->checkActive();
    d->endPending(true);
    d->setCurrent(d->rows.count() > 0 ? 0 : -1, true, d->rows.count() == 0);
}

void IBDataSet::Prior() {
    d->checkActive();
    d->endPending(true);
    const bool none = d->current <= 0;
    d->setCurrent(none ? d->current : d->current - 1, none, d->rows.count() == 0);
}

void IBDataSet::Next() {
    d->checkActive();
    d->endPending(true);
    const bool found = d->current >= 0 && d->ensureRow(d->current + 1);
    d->setCurrent(found ? d->current + 1 : d->current, d->rows.count() == 0, !found);
}

void IBDataSet::Last() {
    d->checkActive();
    d->endPending(true);
    fetchAll();
    d->setCurrent(d->rows.count() - 1, d->rows.count() == 0, true);
}

void IBDataSet::MoveTo(int row) {
    d->checkActive();
    d->endPending(true);
    if (row < 0 || !d->ensureRow(row))
        return;
    d->setCurrent(row, false, false);
}

bool IBDataSet::Active() const noexcept { return d->state != State::Inactive; }
IBDataSet::State IBDataSet::state() const noexcept { return d->state; }
bool IBDataSet::Modified() const noexcept { return d->modified; }
bool IBDataSet::Bof() const noexcept { return d->bof; }
bool IBDataSet::Eof() const noexcept { return d->eof; }
bool IBDataSet::IsEmpty() const { return d->rows.count() == 0; }

int IBDataSet::rowCount() const { return d->rows.count(); }
int IBDataSet::currentRow() const { return d->current; }
bool IBDataSet::canFetchMore() const { return d->cursorOpen && !d->fetchFailure; }

int IBDataSet::fetchMore(int count) { return d->fetch(count); }

void IBDataSet::fetchAll(const std::function<bool(int)>& progress) {
    d->fetchWhile([&](int n) {
        return !progress || n == 0 || n % BufferChunks != 0 || progress(d->rows.count());
    });
}

Value IBDataSet::rowValue(int row, int fieldIndex) const {
    if (row < 0 || row >= d->rows.count() || fieldIndex < 0 || fieldIndex >= d->width())
        return {};
    return d->rows.at(row, fieldIndex);
}

void IBDataSet::addControlLink(ControlLink* link) {
    if (std::find(d->links.begin(), d->links.end(), link) == d->links.end())
        d->links.push_back(link);
}

void IBDataSet::removeControlLink(ControlLink* link) {
    d->links.erase(std::remove(d->links.begin(), d->links.end(), link), d->links.end());
}

void IBDataSet::collectControlText() {
    // A control may remove itself while writing; walk a copy.
    const auto links = d->links;
    for (ControlLink* link : links)
        link->collectPendingText();
}

Value IBDataSet::currentValue(const Field& field) const {
    if (d->current < 0 || d->current >= d->rows.count())
        return {};
    return d->rows.at(d->current, field.index());
}

void IBDataSet::setCurrentValue(const Field& field, const Value& value) {
    if (d->state != State::Edit && d->state != State::Insert)
        d->namedError(QStringLiteral("Dataset not in edit or insert mode"));
    d->rows.set(d->current, field.index(), value);
    Field* f = d->fields[static_cast<size_t>(field.index())].get();
    if (!field.isLookup()) {
        d->modified = true;
        d->layoutChanged();
    }
    emit rowChanged(d->current);
    emit fieldChanged(f);
    if (!field.isLookup())
        d->computeCurrentLookups();
}
