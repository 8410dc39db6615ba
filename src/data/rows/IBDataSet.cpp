#include "data/rows/IBDataSet.h"

#include "data/client/CallWatchdog.h"
#include "data/rows/ControlLink.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/rows/LookupResolver.h"
#include "data/rows/RecordSetStatements.h"
#include "data/rows/RowBuffer.h"
#include "data/rows/RowReader.h"
#include "data/sql/StatementTexts.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

using Kind = RecordSetStatements::Kind;

/// Blocks fetched at a time off the window thread while every row is fetched: each time the
/// calls go to the other thread and back costs about as much as a few hundred rows.
constexpr int FetchAllBlocks = 8;

static_assert(IBDataSet::BufferChunks == RowBuffer::DefaultBlockRows,
              "the rows are held in blocks of the record set's own");

} // namespace

/// The state machine of a record set: the rows held, the current row and the pending record.
/// Its statements, the reading of their rows and its lookups are collaborators of their own.
struct IBDataSet::Impl final : LookupResolver::Host {
    IBDataSet* q;
    QString name;
    IBDatabase* database;
    IBTransaction* transaction;

    FieldList fields;
    RecordSetStatements statements{name, database, transaction, fields};
    RowReader reader{fields, statements.columnOfField()};
    LookupResolver lookups{*this};
    std::vector<ControlLink*> links;
    std::function<void()> beforePost;    ///< the check that may stop a post
    std::function<void(bool)> afterPost; ///< told whether the post that passed it stored the row
    std::function<void()> afterDelete;   ///< after a delete's statement ran

    State state = State::Inactive;
    bool modified = false;
    RowBuffer rows;
    int current = -1;
    int currentBeforeNew = -1; ///< the row current before the pending new row began
    bool bof = true, eof = true;
    /// The current row before the edit that is pending, as it was held (times to the database's
    /// own precision), one row of the same width.
    RowBuffer oldRow{0, 1};
    /// Changes whenever rows move, change or go (not when more are fetched), so that lookup
    /// indexes over these rows know when to start again.
    std::uint64_t layout = 0;

    Impl(IBDataSet* owner, QString n, IBDatabase* db, IBTransaction* tr)
        : q(owner), name(std::move(n)), database(db), transaction(tr) {}

    // --- Messages -----------------------------------------------------------------------
    [[noreturn]] void namedError(const QString& message) const { throwNamed(name, message); }
    void checkActive() const {
        if (state == State::Inactive)
            namedError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    // --- Statements ---------------------------------------------------------------------
    /// Statement texts change only while closed: the prepared statements hold the open cursor.
    void checkClosed() const {
        if (state != State::Inactive)
            namedError(QStringLiteral("Cannot perform this operation on an open dataset"));
    }

    void setLines(Kind kind, const QStringList& lines) {
        checkClosed();
        statements.setLines(kind, lines);
    }

    /// The row the statements' named parameters are bound from.
    ParamRow paramRow() const { return {rows, current, state == State::Edit ? &oldRow : nullptr}; }
    /// Runs an update or delete of the current row; a row no longer there as it was read is an
    /// error.
    void runOnCurrentRow(Kind kind, bool allOld, const char* verb) {
        if (statements.runOnOneRow(kind, paramRow(), allOld, verb) == 0)
            namedError(QStringLiteral("Outro posto alterou ou excluiu este registro depois que "
                                      "ele foi lido aqui: nada foi gravado nem excluído. Cancele "
                                      "e busque o registro de novo para vê-lo como está agora"));
    }

    // --- Rows ---------------------------------------------------------------------------
    int width() const { return static_cast<int>(fields.size()); }

    /// Fetches one row from the cursor onto the end (its lookups are computed by the caller);
    /// false at the end of the cursor.
    bool fetchOne() {
        return reader.cursorOpen() && reader.fetchOne(statements.statement(Kind::Select), rows);
    }

    /// Computes the lookups of the rows fetched from `from` on: the names of a block of rows
    /// come with them or are read together.
    void computeLookups(int from) {
        if (!lookups.empty())
            lookups.computeFetched(from, rows.count());
    }

    /// Fetches rows while `more` says so, with their lookups a block at a time, then tells the
    /// views of those that came, failure or not; returns how many came.
    template <class More> int fetchWhile(More&& more) {
        return tellingViews([&] {
            int n = 0;
            int from = rows.count();
            bool inLookups = false;
            try {
                while (more(n) && fetchOne()) {
                    ++n;
                    if (rows.count() - from >= BufferChunks) {
                        inLookups = true;
                        computeLookups(from);
                        inLookups = false;
                        from = rows.count();
                    }
                }
            } catch (...) {
                // The rows read before a row that could not be read are held with their names.
                if (!inLookups)
                    computeLookups(from);
                throw;
            }
            computeLookups(from);
            return n;
        });
    }

    /// Runs `fetching`, which fetches rows and returns how many came, then tells the views of
    /// the rows that came, failure or not.
    template <class Fetching> int tellingViews(Fetching&& fetching) {
        const int first = rows.count();
        int n = 0;
        try {
            n = fetching();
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
        if (CallWatchdog::runsOffThread())
            return fetchBlocks(count, [](int) { return true; });
        return fetchWhile([count](int n) { return n < count; });
    }

    /// As fetchWhile(), on the window thread: the cursor's calls are made off it `blocks` blocks
    /// of BufferChunks rows at a time (RowReader::fetchBlock), `more` asked before each time,
    /// then the lookups of the rows that came are computed here.
    int fetchBlocks(int count, const std::function<bool(int)>& more, int blocks = 1) {
        return tellingViews([&] {
            int n = 0;
            while (n < count && reader.cursorOpen() && more(n)) {
                // Up to the end of the block the held rows end in: a whole block read off the
                // window thread is then taken over as it is.
                const int want =
                    std::min(count - n, blocks * BufferChunks - rows.count() % BufferChunks);
                const int before = rows.count();
                int got = 0;
                try {
                    got = reader.fetchBlock(statements.statement(Kind::Select), rows, want);
                } catch (...) {
                    computeLookups(before);
                    throw;
                }
                computeLookups(before);
                n += got;
                if (got < want)
                    break;
            }
            return n;
        });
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
        eof = pos >= rows.count() - 1 && !reader.cursorOpen();
        emit q->currentRowChanged(pos);
    }

    void setState(State s) {
        if (s == state)
            return;
        state = s;
        emit q->stateChanged();
    }

    void layoutChanged() { ++layout; }

    /// The shared transaction now holds work of this record set's window.
    void noteChange() {
        if (transaction)
            transaction->noteChange(q->ownerCaption());
    }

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
    RowBuffer& heldRows() override { return rows; }
    const FieldDef& fieldDef(int fieldIndex) const override {
        return fields[static_cast<size_t>(fieldIndex)]->def();
    }
    int dataFieldIndex(const QString& fieldName) const override {
        return ::dataFieldIndex(fields, fieldName);
    }
    std::uint64_t layoutVersion() const override { return layout; }
    IBDatabase* connection() const override { return database; }
    IBTransaction* sharedTransaction() const override { return transaction; }
    bool isOpen() const override { return q->Active(); }
    void open() override { q->Open(); }

    void computeCurrentLookups() {
        if (lookups.empty() || current < 0)
            return;
        lookups.compute(current);
        emit q->rowChanged(current);
        for (int fieldIndex : lookups.lookupFields())
            emit q->fieldChanged(fields[static_cast<size_t>(fieldIndex)].get());
    }

    /// Before a lookup reads this record set's table: its pending record ends, without
    /// control text.
    bool startLookup(bool* endedNewRow, bool* stored) override {
        *endedNewRow = false;
        *stored = false;
        if (state == State::Inactive)
            return false;
        *endedNewRow = state == State::Insert;
        *stored = (state == State::Insert || state == State::Edit) && modified;
        endPending(false);
        return true;
    }
    /// After a lookup ended the new row: the search's place is kept, as far as the rows held go.
    void placeAfterLookup(int keyIndex, const Value& key) override {
        int pos = rows.count() > 0 ? 0 : -1;
        std::int64_t wanted = 0;
        if (keyIndex >= 0 && wholeNumber(key, &wanted))
            for (int r = 0; r < rows.count(); ++r)
                if (std::int64_t k = 0; wholeNumber(rows.at(r, keyIndex), &k) && k == wanted) {
                    pos = r;
                    break;
                }
        setCurrent(pos, pos <= 0, rows.count() == 0);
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
        // Then each field's own check of its value, in field order; a refused value keeps the
        // record pending with the focus on its control.
        for (const auto& f : fields) {
            if (!f->def().check || f->isLookup() || rows.isNull(current, f->index()))
                continue;
            // A value still as it was read is not checked: a stored record that a later check
            // would refuse (an old client's key that is no valid CPF) stays editable.
            if (state == State::Edit && oldRow.count() > 0 &&
                rows.at(current, f->index()) == oldRow.at(0, f->index()))
                continue;
            try {
                f->def().check(rows.at(current, f->index()));
            } catch (...) {
                for (ControlLink* link : links)
                    if (link->linkedField() == f.get() && link->takeFocus())
                        break;
                throw;
            }
        }
        if (beforePost)
            beforePost();
        try {
            store();
        } catch (...) {
            if (afterPost)
                afterPost(false);
            throw;
        }
        if (afterPost)
            afterPost(true);
    }

    /// The statements of a post that passed its checks, and the rows moved after it.
    void store() {
        const bool inserting = state == State::Insert;
        if (inserting) {
            if (!statements.has(Kind::Insert))
                throw DataError(statements.missingMessage(Kind::Insert));
            statements.run(Kind::Insert, paramRow(), false);
        } else {
            if (!statements.has(Kind::Modify))
                throw DataError(statements.missingMessage(Kind::Modify));
            runOnCurrentRow(Kind::Modify, false, "Update");
        }
        noteChange();
        if (statements.refreshAfterPost())
            refreshCurrent();
        modified = false;
        saveOldRow();
        layoutChanged();
        if (inserting) {
            // A posted new row goes after the rows held so far, whatever the select's order.
            const int to = rows.count() - 1;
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
        if (!statements.has(Kind::Refresh))
            throw DataError(statements.missingMessage(Kind::Refresh));
        // The refresh looks for the values just sent: its parameters are plain names.
        statements.run(Kind::Refresh, paramRow(), false);
        FbStatement& s = statements.statement(Kind::Refresh);
        // The row's fetch waits on the server: off the window thread, as the run did.
        bool fetched = false;
        s.fetchEach([&] {
            fetched = true;
            return false;
        });
        if (fetched) {
            std::vector<Value> values = rows.values(current);
            std::vector<std::pair<int, std::uint32_t>> times;
            try {
                reader.readRow(s, values.data(), times);
            } catch (...) {
                s.closeCursor();
                throw;
            }
            rows.setValues(current, values);
            for (const auto& [field, ticks] : times)
                rows.setTime(current, field, ticks);
            if (!lookups.empty())
                lookups.compute(current);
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
    if (database)
        database->addDataSet(this);
}

IBDataSet::~IBDataSet() {
    // Closing must not throw here; a pending record is simply dropped.
    if (d->database)
        d->database->removeDataSet(this);
    d->links.clear();
    if (d->reader.cursorOpen() && d->statements.prepared())
        d->statements.statement(Kind::Select).closeCursor();
    d->statements.release();
}

void IBDataSet::setConnection(IBDatabase* database, IBTransaction* transaction) {
    d->checkClosed();
    d->statements.setConnection(database, transaction);
    if (d->database)
        d->database->removeDataSet(this);
    d->database = database;
    d->transaction = transaction;
    if (database)
        database->addDataSet(this);
}

const QString& IBDataSet::name() const noexcept { return d->name; }

int IBDataSet::selectLineCount() const { return static_cast<int>(SelectSQL().size()); }
QString IBDataSet::selectLine(int line) const { return SelectSQL().value(line); }

void IBDataSet::setSelectLine(int line, const QString& text) {
    if (line < 0 || line >= SelectSQL().size())
        throw DataError(QStringLiteral("List index out of bounds (%1)").arg(line));
    QStringList lines = SelectSQL();
    lines[line] = text;
    d->setLines(Kind::Select, lines);
}

void IBDataSet::setSelectSQL(const QStringList& lines) { d->setLines(Kind::Select, lines); }
void IBDataSet::setInsertSQL(const QStringList& lines) { d->setLines(Kind::Insert, lines); }
void IBDataSet::setModifySQL(const QStringList& lines) { d->setLines(Kind::Modify, lines); }
void IBDataSet::setDeleteSQL(const QStringList& lines) { d->setLines(Kind::Delete, lines); }
void IBDataSet::setRefreshSQL(const QStringList& lines) { d->setLines(Kind::Refresh, lines); }
const QStringList& IBDataSet::SelectSQL() const { return d->statements.lines(Kind::Select); }
const QStringList& IBDataSet::InsertSQL() const { return d->statements.lines(Kind::Insert); }
const QStringList& IBDataSet::ModifySQL() const { return d->statements.lines(Kind::Modify); }
const QStringList& IBDataSet::DeleteSQL() const { return d->statements.lines(Kind::Delete); }
const QStringList& IBDataSet::RefreshSQL() const { return d->statements.lines(Kind::Refresh); }

QString IBDataSet::joinLines(const QStringList& lines) { return StatementTexts::joinLines(lines); }

void IBDataSet::setGenerator(const QString& generator, const QString& field) {
    d->statements.setGenerator(generator, field);
}

void IBDataSet::setForcedRefresh(bool on) {
    d->checkClosed();
    d->statements.setForcedRefresh(on);
}

void IBDataSet::setStatementObserver(std::function<void(const QString&)> observer) {
    d->statements.setObserver(std::move(observer));
}

void IBDataSet::setBeforePost(std::function<void()> check) { d->beforePost = std::move(check); }

void IBDataSet::setAfterPost(std::function<void(bool)> done) { d->afterPost = std::move(done); }

const std::function<void(bool)>& IBDataSet::afterPost() const noexcept { return d->afterPost; }

void IBDataSet::setAfterDelete(std::function<void()> done) { d->afterDelete = std::move(done); }

Field* IBDataSet::addField(const FieldDef& def) {
    d->checkClosed();
    const int index = static_cast<int>(d->fields.size());
    d->fields.push_back(std::make_unique<Field>(this, def, index));
    d->statements.unprepare();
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
    d->lookups.setSource(f->index(), source ? source->d.get() : nullptr);
}

void IBDataSet::Open(int firstRows) {
    if (d->state != State::Inactive)
        return;
    if (!d->database || !d->database->Connected())
        d->namedError(QStringLiteral("Database not assigned or not connected"));
    if (!d->transaction)
        d->namedError(QStringLiteral("Transaction not assigned"));
    if (!d->transaction->InTransaction())
        d->transaction->StartTransaction();
    // The lookups' names come with the rows where the select can bring them.
    d->statements.setJoins(d->lookups.selectJoins());
    d->statements.prepare();
    d->lookups.openSources();
    // Names are read again from the database for the rows of this open.
    d->lookups.forgetNames();
    d->rows.reset(d->width());
    d->current = -1;
    d->modified = false;
    d->layoutChanged();
    d->statements.run(Kind::Select, d->paramRow(), false);
    d->lookups.selectRan(d->statements.columnOfField());
    d->reader.started();
    d->bof = true;
    d->state = State::Browse;
    try {
        d->fetch(std::max(firstRows, 1));
        d->eof = d->rows.count() == 0;
    } catch (...) {
        d->reader.stop(d->statements.statement(Kind::Select));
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
    d->reader.stop(d->statements.statement(Kind::Select));
    d->rows.clear();
    d->current = -1;
    d->modified = false;
    d->oldRow.clear();
    d->layoutChanged();
    d->lookups.forgetNames();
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
    if (!d->statements.has(Kind::Insert))
        throw DataError(d->statements.missingMessage(Kind::Insert));
    d->endPending(true);
    // The last row is only known once every row is held.
    if (atEnd)
        fetchAll();
    const int before = d->current;
    const int pos = atEnd ? d->rows.count() : std::max(d->current, 0);
    d->rows.insert(pos);
    d->layoutChanged();
    d->currentBeforeNew = before;
    d->modified = false;
    d->current = pos;
    emit rowInserted(pos);
    d->placeCurrent(pos);
    d->state = State::Insert;
    emit stateChanged();
    if (!d->statements.generator().isEmpty()) {
        Field* f = FindField(d->statements.generatorField());
        if (f && f->isNull()) {
            try {
                // Through the field's own conversion: a value past its range is refused.
                f->setValue(d->statements.nextGeneratorValue());
            } catch (const DatabaseError& e) {
                d->statements.dropGenerator();
                d->modified = false;
                // A lost link: the new record stays, without its number, which the reconnect
                // draws; what is typed next goes into it, never over the stored record that
                // was current.
                if (!e.linkLost()) {
                    d->cancel();
                    throw;
                }
                QString message = e.message();
                if (!message.endsWith(u'.'))
                    message += u'.';
                throw DatabaseError(message + QStringLiteral("\r\n") +
                                        QString::fromUtf8(NewRecordWithoutNumber),
                                    e.sqlCode(), e.gdsCode(), true);
            } catch (...) {
                d->statements.dropGenerator();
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
    if (!d->statements.has(Kind::Modify))
        throw DataError(d->statements.missingMessage(Kind::Modify));
    d->saveOldRow();
    d->modified = false;
    d->setState(State::Edit);
    d->computeCurrentLookups();
    // The names just computed are the row's own now: a cancel keeps them.
    for (int fieldIndex : d->lookups.lookupFields())
        d->oldRow.copyCell(0, fieldIndex, d->rows, d->current, fieldIndex,
                           LookupResolver::ValueLength);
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
    if (!d->statements.has(Kind::Delete))
        throw DataError(d->statements.missingMessage(Kind::Delete));
    d->runOnCurrentRow(Kind::Delete, true, "Delete");
    d->noteChange();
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
    if (d->afterDelete)
        d->afterDelete();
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
bool IBDataSet::canFetchMore() const { return d->reader.canFetchMore(); }

int IBDataSet::fetchMore(int count) { return d->fetch(count); }

void IBDataSet::fetchAll(const std::function<bool(int)>& progress) {
    const auto more = [&](int n) {
        return !progress || n == 0 || n % BufferChunks != 0 || progress(d->rows.count());
    };
    if (CallWatchdog::runsOffThread())
        // Asked before each FetchAllBlocks blocks of rows.
        d->fetchBlocks(
            std::numeric_limits<int>::max(),
            [&](int n) { return !progress || n == 0 || progress(d->rows.count()); },
            FetchAllBlocks);
    else
        d->fetchWhile(more);
}

long IBDataSet::lookupStatements() const { return d->lookups.statementsRun(); }

int IBDataSet::lookupKeysKnown() const { return d->lookups.keysKnown(); }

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

QString IBDataSet::ownerCaption() const {
    // A window's caption is its windowTitle; a record set of no window goes by its name.
    const QString caption = parent() ? parent()->property("windowTitle").toString() : QString();
    return caption.isEmpty() ? d->name : caption;
}

void IBDataSet::forgetStatements() {
    Close();
    d->statements.unprepare();
}
