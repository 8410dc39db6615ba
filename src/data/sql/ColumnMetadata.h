#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class IBDatabase;
class IBTransaction;
struct DatabaseOptions;

/// What a connection knows of the tables' columns and of its user's rights on them: read for
/// every table of the database in one query, the first time a record set opens, and kept while
/// attached. Over a slow link each look-up at the server costs a round trip; this is the one.
class ColumnMetadata {
public:
    struct Column {
        bool computed = false;
        bool hasDefault = false;
        short type = 0; ///< RDB$FIELD_TYPE; -1 for an array
    };

    bool loaded() const noexcept { return m_loaded; }
    /// Reads the metadata of every user table in `transaction`, unless it was read already.
    void load(IBDatabase& database, IBTransaction& transaction);
    /// The connection's first read, made before any record set opens: the metadata as above,
    /// and in the same call the database's own choices (its settings table, as
    /// DatabaseOptions::read reads them) into `options`, and the next value of each generator of
    /// `drawAhead`, which the connection holds for that generator's first draw
    /// (IBDatabase::takeHeldGeneratorValue). A generator the read cannot draw (missing, not
    /// granted, not a plain upper-case name) is left to be drawn when it is needed. A database
    /// whose metadata is read row by row has its choices read on their own and nothing drawn.
    void loadFirst(IBDatabase& database, IBTransaction& transaction, const QStringList& drawAhead,
                   DatabaseOptions& options);
    /// Forgets it all, when the connection detaches.
    void clear() noexcept;

    /// The column of a table, or null when the read did not see it.
    const Column* column(const QString& table, const QString& name) const;
    /// Whether the read saw the table, and it is a table and not a view.
    bool isTable(const QString& table) const;
    /// Whether the user holds a right on the whole table ('S', 'I', 'U' or 'D'): the owner of
    /// the table or SYSDBA, or granted to the user or to PUBLIC. False is no answer: a role or
    /// column grants may still allow it.
    bool holds(const QString& table, char privilege) const;
    /// Whether the server would prepare a plain statement over these columns of the table that
    /// needs `privilege` (and reading, to match rows), writing them when `writes`: a table, not a
    /// view, every column there and comparable (no blob or array), none computed when written,
    /// and the rights held. False when the read cannot tell.
    bool accepts(const QString& table, const QStringList& columns, char privilege,
                 bool writes) const;
    /// Whether the table has a primary key and every column of it is among `columns`: rows
    /// matched on all those columns are then one row at most.
    bool keyWithin(const QString& table, const QStringList& columns) const;

private:
    /// The longest text the one-call read takes; more is read row by row.
    static constexpr int OneTextBytes = 16000;

    struct Table {
        bool view = false;
        bool owned = false;
        QString privileges;
        QStringList primaryKey;
        QHash<QString, Column> columns;
    };
    /// One row of the read: kind, table, name and three numbers.
    void add(const QStringList& row);
    /// The read in one call; false when it does not fit or the server does not take it.
    /// `options` and `drawAhead` as for loadFirst, when options is not null.
    bool loadInOneCall(IBDatabase& database, IBTransaction& transaction,
                       const QStringList& drawAhead, DatabaseOptions* options);
    /// The read row by row.
    void loadRows(IBDatabase& database, IBTransaction& transaction);

    bool m_loaded = false;
    int m_dialect = 0; ///< the database's, 0 until read
    QHash<QString, Table> m_tables;
};
