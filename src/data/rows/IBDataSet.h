#pragma once

#include "data/rows/Field.h"
#include "data/text/FieldDef.h"
#include "data/text/Value.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class ControlLink;
class IBDatabase;
class IBTransaction;

/// An editable, SQL-backed list of rows with a current row and a state: the record set every
/// data window edits. Every statement runs in the shared transaction it is given.
class IBDataSet : public QObject, public Field::Host {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    /// Rows are kept in blocks of this many; the block is the unit by which memory grows.
    static constexpr int BufferChunks = 1000;
    /// What Insert adds to the lost-link error when the new record could not draw its number:
    /// the record stays pending without it, and the reconnect draws it.
    static constexpr const char* NewRecordWithoutNumber =
        "O novo registro foi aberto: ele recebe o seu número quando a conexão voltar.";

    IBDataSet(const QString& name, IBDatabase* database, IBTransaction* transaction,
              QObject* parent = nullptr);
    ~IBDataSet() override; ///< closes, dropping a pending record

    /// Puts a closed record set on a connection and transaction (it may be made with none, and
    /// its window's controls bound to it, before the connection is there).
    void setConnection(IBDatabase* database, IBTransaction* transaction);

    /// The component name that prefixes the record set's own messages ("IBDataSet1").
    const QString& name() const noexcept override;
    /// The caption of the window the record set belongs to (its name when none).
    QString ownerCaption() const;
    /// Closes and drops every prepared statement: the connection they were made on is gone.
    void forgetStatements();

    // Query text (SelectSQL) and the other statements, each a list of lines.
    int selectLineCount() const;
    QString selectLine(int line) const;
    /// Replaces one existing line; discards the prepared statements and field bindings.
    void setSelectLine(int line, const QString& text);
    void setSelectSQL(const QStringList& lines);
    void setInsertSQL(const QStringList& lines);
    void setModifySQL(const QStringList& lines);
    void setDeleteSQL(const QStringList& lines);
    void setRefreshSQL(const QStringList& lines);
    const QStringList& SelectSQL() const;
    const QStringList& InsertSQL() const;
    const QStringList& ModifySQL() const;
    const QStringList& DeleteSQL() const;
    const QStringList& RefreshSQL() const;
    /// Lines joined, each followed by CR LF.
    static QString joinLines(const QStringList& lines);
    /// The field filled from a generator when a new row starts.
    void setGenerator(const QString& generator, const QString& field);
    void setForcedRefresh(bool on);
    /// Told the text of every statement the record set sends, as it sends it (not the
    /// savepoint around an update or delete).
    void setStatementObserver(std::function<void(const QString& sql)> observer);
    /// Runs before every post's statement (GRAVAR, and ending a changed pending record by a
    /// move, an insert or a grid), once the pending values are collected and the required
    /// fields checked. What it throws stops the post: the record stays pending as it is.
    void setBeforePost(std::function<void()> check);
    /// Called after every post that passed the check above: `posted` tells whether the row was
    /// stored (false: a statement failed and the post threw).
    void setAfterPost(std::function<void(bool posted)> done);
    const std::function<void(bool posted)>& afterPost() const noexcept;
    /// Called after every delete whose statement ran, once the row has left the list.
    void setAfterDelete(std::function<void()> done);

    // Fields, in their fixed order.
    Field* addField(const FieldDef& def);
    std::vector<Field*> fields() const;
    Field* FindField(const QString& name) const; ///< nullptr when there is none
    /// Throws "Field '%s' not found" (named) when there is none.
    Field* FieldByName(const QString& name) const;
    /// The record set a lookup field takes its values from.
    void setLookupSource(const QString& lookupField, IBDataSet* source);

    // Operations.
    /// Opens on the first row, `firstRows` rows read at once (a grid shown reads its first
    /// block at once: the names of its lookups are then read in one statement with the first
    /// row's).
    void Open(int firstRows = 1);
    void Close();
    void Insert();
    /// As Insert, but the new row goes after the last row (every row is fetched first).
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void First();
    void Prior();
    void Next();
    void Last();
    /// Selecting a row in a grid: ends the pending record, then makes `row` current; `row`
    /// counts in the list as it is once the pending record has ended.
    void MoveTo(int row);

    bool Active() const noexcept;
    State state() const noexcept;
    bool Modified() const noexcept;
    bool Bof() const noexcept; ///< at the start: just opened, after First, or Prior found none
    bool Eof() const noexcept; ///< at the end: after Last, or Next found none
    bool IsEmpty() const;

    // Rows, for grids. Rows are those fetched so far plus rows inserted since the last open.
    int rowCount() const;
    int currentRow() const; ///< -1 when there is no current row
    /// Whether more rows may come: false at the end of the cursor, and once a row could not be
    /// read (reading on raises its error again, until the next open).
    bool canFetchMore() const;
    /// Fetches up to `count` more rows from the open cursor; returns how many came.
    int fetchMore(int count);
    /// Fetches every remaining row; `progress` is told the count fetched so far and may return
    /// false to stop early.
    void fetchAll(const std::function<bool(int fetched)>& progress = {});
    /// A row's value of a field (lookup fields included).
    Value rowValue(int row, int fieldIndex) const;
    /// Statements the lookups have run to read names, since the record set was made.
    long lookupStatements() const;
    /// Keys whose names the lookups hold now.
    int lookupKeysKnown() const;

    // Bound controls.
    void addControlLink(ControlLink* link);
    void removeControlLink(ControlLink* link);
    /// Writes the pending text of every bound control into its field.
    void collectControlText();

    // Used by Field.
    Value currentValue(const Field& field) const override;
    void setCurrentValue(const Field& field, const Value& value) override;

signals:
    void activeChanged(bool active); ///< after Open and Close: views start again
    void stateChanged();
    void currentRowChanged(int row);
    void rowsFetched(int first, int count);
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);        ///< values of a row changed
    void fieldChanged(Field* field); ///< a field of the current row was written

private:
    /// Insert and Append: a new row before the current one or after the last.
    void startNewRow(bool atEnd);

    struct Impl;
    std::unique_ptr<Impl> d;
};
