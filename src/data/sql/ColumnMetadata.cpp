#include "data/sql/ColumnMetadata.h"

#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/DatabaseOptions.h"
#include "data/sql/InsensitiveSearch.h"
#include "data/sql/SingletonSelect.h"

#include <cmath>
#include <optional>

namespace {

// Five kinds of rows, one query: a column of a table (C), a table with whether it is a view and
// whether the user owns it (R), a right granted on a whole table to the user or to PUBLIC (P), a
// column of a table's primary key (K), and the database's SQL dialect (D), which the connection
// would otherwise ask for on its own. Read in either dialect alike.
const char* const metadataSql =
    "SELECT CAST('C' AS CHAR(1)), TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
    "CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
    "CASE WHEN RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL THEN 0 ELSE 1 END, "
    "CAST(CASE WHEN F.RDB$DIMENSIONS IS NULL THEN F.RDB$FIELD_TYPE ELSE -1 END AS INTEGER) "
    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
    "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'R', TRIM(R.RDB$RELATION_NAME), '', "
    "CASE WHEN R.RDB$VIEW_BLR IS NULL THEN 0 ELSE 1 END, "
    "CASE WHEN CURRENT_USER = 'SYSDBA' OR R.RDB$OWNER_NAME = CURRENT_USER THEN 1 ELSE 0 END, 0 "
    "FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'P', TRIM(R.RDB$RELATION_NAME), TRIM(P.RDB$PRIVILEGE), 0, 0, 0 "
    // From the few user tables (an outer join is read in its order), not from the many rights
    // PUBLIC holds on the system tables.
    "FROM RDB$RELATIONS R LEFT JOIN RDB$USER_PRIVILEGES P ON P.RDB$RELATION_NAME = "
    "R.RDB$RELATION_NAME AND P.RDB$USER IN (CURRENT_USER, 'PUBLIC') AND P.RDB$USER_TYPE = 8 "
    "AND P.RDB$OBJECT_TYPE = 0 AND P.RDB$FIELD_NAME IS NULL "
    "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND P.RDB$PRIVILEGE IS NOT NULL "
    "UNION ALL "
    "SELECT 'K', TRIM(RC.RDB$RELATION_NAME), TRIM(S.RDB$FIELD_NAME), 0, 0, 0 "
    "FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = "
    "RC.RDB$INDEX_NAME WHERE RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
    "UNION ALL "
    "SELECT 'D', '', '', 0, 0, CAST(MON$SQL_DIALECT AS INTEGER) FROM MON$DATABASE";

// RDB$FIELD_TYPE of the kinds a plain comparison refuses.
constexpr short blobType = 261;
constexpr short arrayType = -1; // the query's mark for a column with dimensions

QString text(const Value& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

/// Whether a generator's name reads the same unquoted in either dialect: upper case, no blank
/// or quote, so that the text drawing it ahead names the generator the quoted draw names.
bool plainName(const QString& name) {
    if (name.isEmpty() || name.size() > 63 || name[0] < u'A' || name[0] > u'Z')
        return false;
    for (const QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'))
            return false;
    return true;
}

/// A whole number as the server writes a generator's value into text: digits, or a
/// floating-point text of a whole number where the value came as a double.
std::optional<std::int64_t> wholeText(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.trimmed().toDouble(&ok);
    if (ok && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return static_cast<std::int64_t>(d);
    return std::nullopt;
}

} // namespace

void ColumnMetadata::add(const QStringList& row) {
    if (row.size() < 6)
        return;
    if (row[0] == QLatin1String("D")) {
        m_dialect = row[5].toInt();
        return;
    }
    Table& t = m_tables[row[1]];
    if (row[0] == QLatin1String("C")) {
        Column c;
        c.computed = row[3] == QLatin1String("1");
        c.hasDefault = row[4] == QLatin1String("1");
        c.type = static_cast<short>(row[5].toInt());
        t.columns.insert(row[2], c);
    } else if (row[0] == QLatin1String("R")) {
        t.view = row[3] == QLatin1String("1");
        t.owned = row[4] == QLatin1String("1");
    } else if (row[0] == QLatin1String("K")) {
        t.primaryKey << row[2];
    } else {
        t.privileges += row[2];
    }
}

void ColumnMetadata::load(IBDatabase& database, IBTransaction& transaction) {
    if (m_loaded)
        return;
    if (!loadInOneCall(database, transaction, {}, nullptr))
        loadRows(database, transaction);
    m_loaded = true;
}

void ColumnMetadata::loadFirst(IBDatabase& database, IBTransaction& transaction,
                               const QStringList& drawAhead, DatabaseOptions& options) {
    if (m_loaded) {
        options = DatabaseOptions::read(database, transaction);
        return;
    }
    options = {};
    if (!loadInOneCall(database, transaction, drawAhead, &options)) {
        loadRows(database, transaction);
        options = DatabaseOptions::read(database, transaction);
    }
    m_loaded = true;
}

bool ColumnMetadata::loadInOneCall(IBDatabase& database, IBTransaction& transaction,
                                   const QStringList& drawAhead, DatabaseOptions* options) {
    m_tables.clear();
    m_dialect = 0;
    // Every row in one text, prepared, run and read in one call: one round trip. A database
    // whose rows do not fit is read row by row. Until the read brings the database's dialect,
    // the query runs in dialect 1, which every database takes.
    QString sql =
        QStringLiteral("SELECT CAST(LIST(K || ASCII_CHAR(1) || REL || ASCII_CHAR(1) || NAME || "
                       "ASCII_CHAR(1) || A || ASCII_CHAR(1) || B || ASCII_CHAR(1) || C, "
                       "ASCII_CHAR(2)) AS VARCHAR(%1) CHARACTER SET NONE) FROM (%2) AS "
                       "X (K, REL, NAME, A, B, C)")
            .arg(OneTextBytes)
            .arg(QString::fromLatin1(metadataSql));
    if (options) {
        // The first read of a connection brings more rows in the same call: the settings
        // table's choice (O, empty when the database has no such table), as
        // DatabaseOptions::read reads it, and a value of each generator drawn ahead (G). A draw the
        // server refuses is left for later. The block reads the same in either dialect.
        QString more;
        for (const QString& generator : drawAhead) {
            if (!plainName(generator))
                continue;
            more += QStringLiteral(
                        "BEGIN EXECUTE STATEMENT 'SELECT GEN_ID(%1, 1) FROM RDB$DATABASE' INTO "
                        ":G; V = V || ASCII_CHAR(2) || 'G' || ASCII_CHAR(1) || '%1' || "
                        "ASCII_CHAR(1) || G || ASCII_CHAR(1) || '0' || ASCII_CHAR(1) || '0' || "
                        "ASCII_CHAR(1) || '0'; WHEN ANY DO G = NULL; END ")
                        .arg(generator);
        }
        // Also how many of the names' insensitive search indexes the database has (I).
        more += QStringLiteral("%1 INTO :N; V = V || ASCII_CHAR(2) || 'I' || ASCII_CHAR(1) || "
                               "'' || ASCII_CHAR(1) || N || ASCII_CHAR(1) || '0' || "
                               "ASCII_CHAR(1) || '0' || ASCII_CHAR(1) || '0'; ")
                    .arg(InsensitiveSearch::countIndexesSql());
        sql = QStringLiteral(
                  "EXECUTE BLOCK RETURNS (V VARCHAR(%1) CHARACTER SET NONE) AS DECLARE O "
                  "VARCHAR(60) CHARACTER SET NONE; DECLARE G VARCHAR(40) CHARACTER SET NONE; "
                  "DECLARE N INTEGER; "
                  "BEGIN %2 INTO :V; V = COALESCE(V, ''); %3V = V || ASCII_CHAR(2) || 'O' || "
                  "ASCII_CHAR(1) || '' || ASCII_CHAR(1) || COALESCE(O, '') || ASCII_CHAR(1) || "
                  "'0' || ASCII_CHAR(1) || '0' || ASCII_CHAR(1) || '0'; %4SUSPEND; END")
                  .arg(OneTextBytes)
                  .arg(sql, DatabaseOptions::readingInto(QStringLiteral("O")), more);
    }
    try {
        const Value all =
            SingletonSelect::text(database, transaction, sql, OneTextBytes,
                                  database.knownDialect() ? database.knownDialect() : 1);
        if (const auto* text = std::get_if<QString>(&all)) {
            for (const QString& line : text->split(QChar(2), Qt::SkipEmptyParts)) {
                const QStringList row = line.split(QChar(1));
                if (row.size() >= 6 && row[0] == QLatin1String("O")) {
                    if (options) {
                        const bool indexes = options->nameSearchIndexes;
                        *options = DatabaseOptions::fromValues(row[2]);
                        options->nameSearchIndexes = indexes;
                    }
                } else if (row.size() >= 6 && row[0] == QLatin1String("I")) {
                    if (options)
                        options->nameSearchIndexes = InsensitiveSearch::allIndexes(row[2].toInt());
                } else if (row.size() >= 6 && row[0] == QLatin1String("G")) {
                    if (const std::optional<std::int64_t> n = wholeText(row[2]))
                        database.holdGeneratorValue(row[1], *n);
                } else {
                    add(row);
                }
            }
        }
        if (m_dialect != 0 && database.knownDialect() == 0)
            database.takeDialect(m_dialect);
        return true;
    } catch (const DatabaseError& e) {
        // Too long (-802), or a server that does not take the query (-104); anything else,
        // a connection lost say, is the open's own error.
        constexpr long tooLong = -802, notTaken = -104;
        if (e.sqlCode() != tooLong && e.sqlCode() != notTaken)
            throw;
        m_tables.clear();
        m_dialect = 0;
        if (options)
            *options = {};
        return false;
    }
}

void ColumnMetadata::loadRows(IBDatabase& database, IBTransaction& transaction) {
    FbStatement st(database, transaction);
    st.prepare(QString::fromLatin1(metadataSql));
    st.execute();
    // The rows' fetches wait on the server: off the window thread, with what they fill.
    st.fetchEach([&] {
        QStringList row;
        for (int c = 0; c < 6; ++c) {
            const Value v = st.column(c);
            const auto* n = std::get_if<std::int32_t>(&v);
            row << (n ? QString::number(*n) : text(v));
        }
        add(row);
        return true;
    });
}

void ColumnMetadata::clear() noexcept {
    m_tables.clear();
    m_dialect = 0;
    m_loaded = false;
}

const ColumnMetadata::Column* ColumnMetadata::column(const QString& table,
                                                     const QString& name) const {
    const auto t = m_tables.constFind(table);
    if (t == m_tables.constEnd())
        return nullptr;
    const auto c = t->columns.constFind(name);
    return c == t->columns.constEnd() ? nullptr : &*c;
}

bool ColumnMetadata::isTable(const QString& table) const {
    const auto t = m_tables.constFind(table);
    return t != m_tables.constEnd() && !t->view;
}

bool ColumnMetadata::holds(const QString& table, char privilege) const {
    const auto t = m_tables.constFind(table);
    return t != m_tables.constEnd() && (t->owned || t->privileges.contains(QLatin1Char(privilege)));
}

bool ColumnMetadata::accepts(const QString& table, const QStringList& columns, char privilege,
                             bool writes) const {
    if (!isTable(table) || !holds(table, privilege) || !holds(table, 'S') || columns.isEmpty())
        return false;
    for (const QString& name : columns) {
        const Column* c = column(table, name);
        if (!c || c->type == blobType || c->type == arrayType || (writes && c->computed))
            return false;
    }
    return true;
}

bool ColumnMetadata::keyWithin(const QString& table, const QStringList& columns) const {
    const auto t = m_tables.constFind(table);
    if (t == m_tables.constEnd() || t->view || t->primaryKey.isEmpty())
        return false;
    for (const QString& key : t->primaryKey)
        if (!columns.contains(key))
            return false;
    return true;
}
