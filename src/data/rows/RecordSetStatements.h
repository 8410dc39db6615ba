#pragma once

#include "data/rows/Field.h"
#include "data/sql/SqlParams.h"
#include "data/text/Value.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class FbStatement;
class IBDatabase;
class IBTransaction;
class RowBuffer;
class StatementCache;

/// One of a record set's own statements, prepared with its named parameters resolved.
struct PreparedStatement {
    QString text; ///< as the record set holds it, with its named parameters
    SqlParams parsed;
    std::unique_ptr<FbStatement> statement;
    /// Per parameter: the data field it takes its value from, or -1 (left unbound).
    std::vector<int> fieldOfParam;
    /// When the server refused it for lack of permission: the right that is missing, in words.
    QString refusal;
    /// Prepared at its first run: the connection's metadata showed that preparing it at the
    /// open could not have been refused.
    bool deferred = false;
};

/// A table the select joins for the names of one lookup field, so that its rows bring them.
struct SelectJoin {
    int lookupField = -1;                   ///< the lookup field the joined column feeds
    QString keyName;                        ///< the select's column holding the key, as an SQL name
    QString table, keyColumn, resultColumn; ///< the source's, as SQL names
    int cut = 0; ///< a text result is cut to this many characters on the server; 0: none
    bool operator==(const SelectJoin&) const = default;
};

/// The row a statement's named parameters take their values from.
struct ParamRow {
    const RowBuffer& rows;
    int pos; ///< -1 when there is no current row
    /// The row before the pending edit (one row), for the OLD_ parameters; null unless editing.
    const RowBuffer* old;
};

/// The statements of a record set: the select, insert, update, delete and refresh texts and the
/// generator that numbers new rows; preparing them (the connection keeps the four besides the
/// select between opens), matching the select's columns to the fields, binding the named
/// parameters from a row and running them.
class RecordSetStatements {
public:
    enum class Kind { Select, Insert, Modify, Delete, Refresh };

    /// `name` prefixes the messages; `fields` are the record set's, matched by name.
    RecordSetStatements(const QString& name, IBDatabase* database, IBTransaction* transaction,
                        const FieldList& fields);
    ~RecordSetStatements();
    RecordSetStatements(const RecordSetStatements&) = delete;
    RecordSetStatements& operator=(const RecordSetStatements&) = delete;

    /// Drops what was prepared on the connection before.
    void setConnection(IBDatabase* database, IBTransaction* transaction);

    // Texts, each a list of lines. Changing one drops what was prepared.
    const QStringList& lines(Kind kind) const { return m_lines[at(kind)]; }
    void setLines(Kind kind, const QStringList& lines);
    void setForcedRefresh(bool on);
    /// The field filled from a generator when a new row starts.
    void setGenerator(const QString& generator, const QString& field);
    const QString& generator() const noexcept { return m_generator; }
    const QString& generatorField() const noexcept { return m_generatorField; }
    /// Told the text of every statement as it is sent.
    void setObserver(std::function<void(const QString& sql)> observer);
    /// The lookups whose names the select brings: it runs as a derived table LEFT JOINed to each
    /// one's table on its key, the joined columns after its own (which alone feed the data
    /// fields), or as it is written when the server refuses that text. Changing them drops what
    /// was prepared.
    void setJoins(std::vector<SelectJoin> joins);

    bool prepared() const noexcept { return m_prepared; }
    /// Prepares the select, matches its columns to the fields, then prepares the others (an
    /// empty text, or one the user may not run, leaves that statement out). Nothing stays
    /// prepared when it fails.
    void prepare();
    /// Drops every statement and the field bindings.
    void unprepare();
    /// The insert, update, delete and refresh texts stay the same from open to open: the
    /// connection keeps their statements prepared for the next one.
    void release() noexcept;

    /// Whether the statement was prepared (the select always is once prepared).
    bool has(Kind kind) const;
    /// The message of an operation the record set has no statement for: first why it was left
    /// out, when the server refused it for a missing right.
    QString missingMessage(Kind kind) const;
    FbStatement& statement(Kind kind);
    /// The select column of each data field; for a lookup, the joined column bringing its names,
    /// else -1.
    const std::vector<int>& columnOfField() const noexcept { return m_columnOfField; }
    /// Whether a posted row is read back with the refresh.
    bool refreshAfterPost() const noexcept { return m_refreshAfterPost; }

    /// Binds every parameter by name from `row` (old values for OLD_ names, or for all of them
    /// with `allOld`) and runs the statement.
    void run(Kind kind, const ParamRow& row, bool allOld);
    /// Runs the update or delete, which may change one row at most: rows equal in every column
    /// would all be changed, so more than one is undone back to a savepoint set just before it
    /// and reported, leaving the rest of the shared transaction as it was. Returns the count.
    long runOnOneRow(Kind kind, const ParamRow& row, bool allOld, const char* verb);

    /// The generator's next value (NULL when it gives none).
    Value nextGeneratorValue();
    /// Forgets the generator's statement text, made again at its next use.
    void dropGenerator() noexcept;

private:
    static std::size_t at(Kind kind) noexcept { return static_cast<std::size_t>(kind); }
    PreparedStatement& entry(Kind kind) { return m_statements[at(kind)]; }
    const PreparedStatement& entry(Kind kind) const { return m_statements[at(kind)]; }
    void report(const QString& text) const;
    void prepareAll();
    /// Prepares one statement; returns false when the server refused it for lack of permission.
    bool prepareStatement(PreparedStatement& p, const QStringList& lines);
    /// Prepares the select, joined when it has joins and the server takes that text.
    void prepareSelect(PreparedStatement& select);
    /// The select's column of that name among its own (not the joined ones); -1 when none.
    int selectColumn(const QString& name) const;
    /// Matches every data field to the select column of its name, and every joined lookup to its
    /// column.
    void bindFields();
    /// Whether a posted row must be read back: some column of the select is computed or has no
    /// default, so the server may hold other values than those sent.
    bool selectNeedsRefresh();
    void bindParams(PreparedStatement& p, const ParamRow& row, bool allOld);
    /// Whether preparing the statement at the open can report nothing: it is the plain text
    /// made for the select's one table and the fields' columns, and the metadata shows the
    /// server would take it.
    bool canDefer(Kind kind) const;
    /// Whether the statement is the plain text made for the select's one table (`table`) and
    /// the fields' columns (`columns`), as the server just described them.
    bool isPlainText(Kind kind, QString* table, QStringList* columns) const;
    /// Whether the update or delete can change two rows at most: its plain text matches every
    /// column of a table whose primary key is among them.
    bool reachesOneRowAtMost(Kind kind) const;
    /// Prepares a deferred statement before its first run; a refusal for lack of permission
    /// leaves it out as the open would have, with the message of the operation that needed it.
    void prepareDeferred(Kind kind);

    const QString& m_name;
    IBDatabase* m_database;
    IBTransaction* m_transaction;
    const FieldList& m_fields;

    std::array<QStringList, 5> m_lines; ///< by Kind
    QString m_generator, m_generatorField;
    bool m_forcedRefresh = false;
    std::function<void(const QString&)> m_observer;

    bool m_prepared = false;
    std::array<PreparedStatement, 5> m_statements; ///< by Kind
    std::array<bool, 5> m_oneRowAtMost{};          ///< by Kind: see reachesOneRowAtMost
    std::weak_ptr<StatementCache> m_cache;         ///< the connection's, while it lives
    std::vector<int> m_columnOfField;
    std::vector<SelectJoin> m_joins;
    int m_selectColumns = 0; ///< the select's own columns; the joined ones follow
    bool m_joined = false;   ///< the select prepared is the joined text
    QString m_refusedJoin;   ///< a joined text the server refused: not tried again
    bool m_refreshAfterPost = true;
    QString m_generatorText;
};
