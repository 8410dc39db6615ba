/*
 * Reads what a database chose for itself and builds the SQL that changes it. Reading goes through
 * one PSQL block that copes with a database lacking the settings table, then through a count of
 * the name search indexes. Changing is left to the caller: formatosAtuaisStatements() queries the
 * system tables and returns statements without running them. They end by writing the settings row,
 * so the table must have been created and committed before they run.
 */
#include "data/sql/DatabaseOptions.h"

#include "data/sql/FbStatement.h"
#include "data/sql/IBTransaction.h"
#include "data/sql/InsensitiveSearch.h"
#include "data/sql/SingletonSelect.h"

#include <map>

namespace {

// A value that wholeNumber() does not accept counts as 0, so a missing count reads as "none
// there".
std::int64_t numberOf(const Value& v) {
    std::int64_t n = 0;
    return wholeNumber(v, &n) ? n : 0;
}

// Names in the system tables are CHAR columns padded with blanks; without the trim they would not
// compare equal to plain names. A value that is not text, null included, gives an empty string.
QString textOf(const Value& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? s->trimmed() : QString();
}

// Collects the whole result before returning, so a caller may run further queries while it walks
// the rows.
std::vector<std::vector<Value>> rowsOf(IBDatabase& database, IBTransaction& transaction,
                                       const QString& sql) {
    FbStatement st(database, transaction);
    st.prepare(sql);
    std::vector<std::vector<Value>> rows;
    // The run and the fetches wait on the server: off the window thread.
    st.executeAndFetchEach([&] {
        // Each row is copied out here because the next fetch overwrites the statement's buffers.
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(st.columnCount()));
        for (int c = 0; c < st.columnCount(); ++c)
            row.push_back(st.column(c));
        rows.push_back(std::move(row));
        return true;
    });
    st.closeCursor();
    return rows;
}

/// The two columns the option widens.
const char* const WidenedColumns = "((RC.RDB$RELATION_NAME = 'CLIENTE' and "
                                   "S.RDB$FIELD_NAME = 'ID_CPF') or "
                                   "(RC.RDB$RELATION_NAME = 'HORARIOS' and "
                                   "S.RDB$FIELD_NAME = 'ID_CLIENTE'))";

} // namespace

bool DatabaseOptions::hasSettingsTable(IBDatabase& database, IBTransaction& transaction) {
    return numberOf(SingletonSelect::integer(
               database, transaction,
               QStringLiteral("select count(*) from RDB$RELATIONS "
                              "where RDB$RELATION_NAME = 'AGENDA_OPCOES'"))) > 0;
}

DatabaseOptions DatabaseOptions::fromValues(const QString& formatosAtuais) {
    DatabaseOptions options;
    // " sim " turns the formats on; an empty text or any other word leaves them off.
    options.formatosAtuais =
        formatosAtuais.trimmed().compare(QStringLiteral("SIM"), Qt::CaseInsensitive) == 0;
    return options;
}

// The inner select is a string run by execute statement, so its table is looked up at run time,
// after the exists test. Written as a plain select, it would make the server refuse the whole
// block on a database without the table. Being a literal inside PSQL, its own quotes are doubled.
QString DatabaseOptions::readingInto(const QString& variable) {
    // A database made without any option has no settings table, which is looked for first, so
    // that no statement fails.
    return QStringLiteral(
               "if (exists(select 1 from RDB$RELATIONS where RDB$RELATION_NAME = "
               "'AGENDA_OPCOES')) then execute statement 'select VALOR from AGENDA_OPCOES where "
               "NOME = ''FORMATOS_ATUAIS''' into :%1; ")
        .arg(variable);
}

DatabaseOptions DatabaseOptions::read(IBDatabase& database, IBTransaction& transaction) {
    // One call, made at every start.
    const Value chosen = SingletonSelect::text(
        database, transaction,
        QStringLiteral("execute block returns (V varchar(60) character set none) as begin ") +
            readingInto(QStringLiteral("V")) + QStringLiteral("suspend; end"),
        60, 3);
    // The block suspends once whether or not the table is there; with no table V is still null,
    // which textOf() turns into an empty text and so into no choice.
    DatabaseOptions options = fromValues(textOf(chosen));
    options.nameSearchIndexes = InsensitiveSearch::allIndexes(static_cast<int>(numberOf(
        SingletonSelect::integer(database, transaction, InsensitiveSearch::countIndexesSql()))));
    return options;
}

// Meant for a database where hasSettingsTable() is false, since creating a table that exists is an
// error. Each commit also makes permanent whatever else the transaction had pending, and keeps it
// usable for the caller.
void DatabaseOptions::createSettingsTable(IBDatabase& database, IBTransaction& transaction) {
    for (const QString& sql :
         {QStringLiteral("CREATE TABLE AGENDA_OPCOES (\n"
                         "    NOME  VARCHAR(31) CHARACTER SET NONE NOT NULL,\n"
                         "    VALOR VARCHAR(60) CHARACTER SET NONE,\n"
                         "    CONSTRAINT PK_AGENDA_OPCOES PRIMARY KEY (NOME))"),
          // Every desk reads it at start, whatever its user.
          QStringLiteral("GRANT SELECT ON AGENDA_OPCOES TO PUBLIC")}) {
        FbStatement st(database, transaction);
        st.prepare(sql);
        st.execute();
        // The grant needs the table committed.
        transaction.CommitRetaining();
    }
}

bool DatabaseOptions::cpfColumnsWide(IBDatabase& database, IBTransaction& transaction) {
    // BIGINT: type 16 with no scale (a NUMERIC(18) would have one).
    const Value wide = SingletonSelect::integer(
        database, transaction,
        QStringLiteral(
            "select count(*) from RDB$RELATION_FIELDS RF "
            "join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "where F.RDB$FIELD_TYPE = 16 and F.RDB$FIELD_SCALE = 0 and "
            "((RF.RDB$RELATION_NAME = 'CLIENTE' and RF.RDB$FIELD_NAME = 'ID_CPF') or "
            "(RF.RDB$RELATION_NAME = 'HORARIOS' and RF.RDB$FIELD_NAME = 'ID_CLIENTE'))"));
    // One matching row per column: 2 means both are wide, while 1, with a single column changed,
    // still gives false.
    return numberOf(wide) == 2;
}

// Works from the constraints as they stand now, so it must run before any of its statements do.
// The order of the result matters: all drops, both type changes, all constraints again, then the
// settings row.
QStringList DatabaseOptions::formatosAtuaisStatements(IBDatabase& database,
                                                      IBTransaction& transaction) {
    struct Constraint {
        QString table, type, index;
        QStringList columns;
    };
    // Keyed by constraint name. The join yields a row for each matching index segment, and the
    // distinct together with the key leaves one entry per constraint.
    std::map<QString, Constraint> constraints;
    for (const auto& row :
         rowsOf(database, transaction,
                QStringLiteral("select distinct RC.RDB$CONSTRAINT_NAME, RC.RDB$RELATION_NAME, "
                               "RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME "
                               "from RDB$RELATION_CONSTRAINTS RC "
                               "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                               "where RC.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE') and ") +
                    QLatin1String(WidenedColumns)))
        constraints[textOf(row[0])] = {textOf(row[1]), textOf(row[2]), textOf(row[3]), {}};
    // The first query matched constraints by the widened column alone. This one reads every
    // segment of the index in position order, so that a key over several columns is made again
    // with all of them in the same order.
    for (auto& [name, c] : constraints)
        for (const auto& row :
             rowsOf(database, transaction,
                    QStringLiteral("select RDB$FIELD_NAME from RDB$INDEX_SEGMENTS "
                                   "where RDB$INDEX_NAME = '%1' order by RDB$FIELD_POSITION")
                        .arg(QString(c.index).replace(u'\'', QStringLiteral("''")))))
            c.columns << textOf(row[0]);

    QStringList out;
    for (const auto& [name, c] : constraints)
        out << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(c.table, name);
    out << QStringLiteral("ALTER TABLE CLIENTE ALTER COLUMN ID_CPF TYPE BIGINT")
        << QStringLiteral("ALTER TABLE HORARIOS ALTER COLUMN ID_CLIENTE TYPE BIGINT");
    for (const auto& [name, c] : constraints) {
        // For a key X on HORARIOS over A and B this gives "ALTER TABLE HORARIOS ADD CONSTRAINT X
        // PRIMARY KEY (A, B)".
        QString add = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4)")
                          .arg(c.table, name, c.type, c.columns.join(QStringLiteral(", ")));
        // An index named apart from its constraint keeps its name; one the server named is
        // named by the server again.
        if (c.index != name && !c.index.startsWith(QStringLiteral("RDB$")))
            add += QStringLiteral(" USING INDEX ") + c.index;
        out << add;
    }
    // Matching on NOME, the primary key, updates a row already there instead of failing on a
    // duplicate.
    out << QStringLiteral("UPDATE OR INSERT INTO AGENDA_OPCOES (NOME, VALOR) "
                          "VALUES ('FORMATOS_ATUAIS', 'SIM') MATCHING (NOME)");
    return out;
}
