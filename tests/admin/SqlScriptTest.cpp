/*
 * Table-driven checks of two parsers: one cuts an SQL script into the statements to run, the other
 * splits a database location into server and path. Neither test needs a database.
 */
#include "admin/DatabaseLocation.h"
#include "admin/SqlScript.h"
#include "data/text/Errors.h"

#include <gtest/gtest.h>

TEST(SqlScript, SplitsAsIsqlReadsIt) {
    struct Case {
        const char* script;
        QStringList statements;
    };
    // With SET TERM ^ in force, the semicolon after NEW.X = 1 stays inside the trigger and the ^
    // after END closes it. SET TERM, SET names and commits are dropped, yet SET GENERATOR is a
    // real statement and is kept.
    const Case cases[] = {
        {"CREATE TABLE A (X INTEGER);\nCREATE GENERATOR G;",
         {"CREATE TABLE A (X INTEGER)", "CREATE GENERATOR G"}},
        {"/* a; b */ CREATE TABLE A (X INTEGER); -- c; d\nCOMMIT;", {"CREATE TABLE A (X INTEGER)"}},
        {"INSERT INTO A VALUES ('x;y', 'it''s; --not a comment');",
         {"INSERT INTO A VALUES ('x;y', 'it''s; --not a comment')"}},
        {"CREATE TABLE \"A;B\" (X INTEGER);", {"CREATE TABLE \"A;B\" (X INTEGER)"}},
        {"SET SQL DIALECT 3;\nSET AUTODDL ON;\nset names win1252;\ncommit work;\nSET GENERATOR G "
         "TO 5;",
         {"SET GENERATOR G TO 5"}},
        {"SET TERM ^ ;\nCREATE TRIGGER T FOR A BEFORE INSERT AS BEGIN NEW.X = 1; END^\nSET TERM ; "
         "^\n"
         "CREATE GENERATOR G;",
         {"CREATE TRIGGER T FOR A BEFORE INSERT AS BEGIN NEW.X = 1; END", "CREATE GENERATOR G"}},
        {"  \n;;  -- only a comment\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptStatements(QString::fromUtf8(c.script)), c.statements) << c.script;
}

TEST(DatabaseLocation, TellsFilesFromServers) {
    struct Case {
        const char* text;
        const char* server;
        const char* path;
    };
    const Case cases[] = {
        {"/srv/agenda.fdb", "", "/srv/agenda.fdb"},
        {"clinica:/var/lib/firebird/3.0/data/agenda.fdb", "clinica",
         "/var/lib/firebird/3.0/data/agenda.fdb"},
        {"127.0.0.1/3051:/tmp/a.fdb", "127.0.0.1/3051", "/tmp/a.fdb"},
        {"/tmp/a:b.fdb", "", "/tmp/a:b.fdb"},
    };
    for (const Case& c : cases) {
        const DatabaseLocation l = DatabaseLocation::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(l.server, QString::fromUtf8(c.server)) << c.text;
        EXPECT_EQ(l.path, QString::fromUtf8(c.path)) << c.text;
    }
    // A blank text, or one lacking either side of the colon, throws.
    for (const char* bad : {"", "  ", ":/x.fdb", "servidor:"})
        EXPECT_THROW(DatabaseLocation::parse(QString::fromUtf8(bad)), AppError) << bad;
}
