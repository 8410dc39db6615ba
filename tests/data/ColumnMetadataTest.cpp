/*
 * Adds a computed column, a default, a blob, a view and some grants to EXAMES, then compares the
 * answers ColumnMetadata gives after a single load() for the owner and for a clerk. The first test
 * puts column(), isTable(), keyWithin() and accepts() to that one schema. The second makes a table
 * wide enough to need the other way of reading and repeats a sample of the same questions.
 */
#include "common/TestDatabase.h"
#include "data/ColumnMetadata.h"

#include <gtest/gtest.h>

namespace {

// What one read of the metadata tells a record set of the columns and of the user's rights, as
// the server itself would answer a prepare.
TEST(ColumnMetadata, TellsColumnsTablesAndRightsAsTheServerHoldsThem) {
    TestDatabase db;
    Probe probe(db.settings());
    probe.exec("alter table EXAMES add DOBRO computed by (VALOR_UNITARIO * 2)");
    probe.exec("alter table EXAMES add OBS varchar(10) default 'NADA'");
    probe.exec("alter table EXAMES add NOTA blob sub_type text");
    probe.exec("create view V_EXAMES as select ID, NOME_EXAME from EXAMES");
    probe.exec("grant select on EXAMES to CLERK");
    probe.exec("grant insert on EXAMES to PUBLIC");
    probe.exec("grant update (NOME_EXAME) on EXAMES to CLERK");

    // The module is destroyed on return, so the checks below are answered from what load() kept,
    // with no connection left to ask. Each call attaches anew, since rights belong to the user who
    // attached.
    const auto read = [&](const char* user) {
        ConnectionSettings s = db.settings();
        s.user_name = QString::fromLatin1(user);
        TDataModule1 module(s);
        ColumnMetadata meta;
        meta.load(module.IBDatabase1, module.IBTransaction1);
        return meta;
    };
    const ColumnMetadata owner = read("SYSDBA");
    const ColumnMetadata clerk = read("CLERK");

    ASSERT_TRUE(owner.loaded());
    ASSERT_NE(owner.column("EXAMES", "DOBRO"), nullptr);
    EXPECT_TRUE(owner.column("EXAMES", "DOBRO")->computed);
    EXPECT_FALSE(owner.column("EXAMES", "ID")->computed);
    EXPECT_TRUE(owner.column("EXAMES", "OBS")->hasDefault);
    EXPECT_FALSE(owner.column("EXAMES", "NOME_EXAME")->hasDefault);
    EXPECT_EQ(owner.column("EXAMES", "NOPE"), nullptr);
    EXPECT_EQ(owner.column("NOPE", "ID"), nullptr);
    EXPECT_TRUE(owner.isTable("EXAMES"));
    EXPECT_FALSE(owner.isTable("V_EXAMES"));
    EXPECT_FALSE(owner.isTable("RDB$DATABASE")); // system tables are not read
    // Rows matched on every column of the primary key are one row at most.
    EXPECT_TRUE(owner.keyWithin("EXAMES", {"ID", "NOME_EXAME"}));
    // The key of EXAMES is ID alone: a list with ID covers it whatever else it names, while this
    // one could match several rows.
    EXPECT_FALSE(owner.keyWithin("EXAMES", {"NOME_EXAME", "VALOR_UNITARIO"}));
    EXPECT_FALSE(owner.keyWithin("V_EXAMES", {"ID", "NOME_EXAME"}));

    const QStringList plain = {"ID", "NOME_EXAME", "VALOR_UNITARIO"};
    struct Case {
        const char* what;
        const ColumnMetadata& meta;
        QStringList columns;
        char privilege;
        // Tells storing a value from only comparing it: DOBRO is refused with 'I' and true,
        // accepted with 'S' and false.
        bool writes;
        bool accepted;
    };
    const Case cases[] = {
        {"the owner inserts", owner, plain, 'I', true, true},
        {"the owner deletes", owner, plain, 'D', false, true},
        {"nobody writes a computed column", owner, plain + QStringList{"DOBRO"}, 'I', true, false},
        {"a computed column is compared", owner, plain + QStringList{"DOBRO"}, 'S', false, true},
        {"a blob is not compared", owner, plain + QStringList{"NOTA"}, 'D', false, false},
        {"a missing column", owner, plain + QStringList{"NOPE"}, 'S', false, false},
        {"a view is not taken for a table", owner, {"ID", "NOME_EXAME"}, 'S', false, false},
        {"the clerk reads", clerk, plain, 'S', false, true},
        {"the clerk inserts, as PUBLIC may", clerk, plain, 'I', true, true},
        {"the clerk may not delete", clerk, plain, 'D', false, false},
        // A grant on some columns is no answer: the prepare tells.
        {"the clerk's update of one column", clerk, plain, 'U', true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two-column list selects the view, so a new case with exactly ID and NOME_EXAME would
        // be asked of V_EXAMES, not of EXAMES.
        const QString table = QString::fromLatin1(
            c.columns == QStringList{"ID", "NOME_EXAME"} ? "V_EXAMES" : "EXAMES");
        EXPECT_EQ(c.meta.accepts(table, c.columns, c.privilege, c.writes), c.accepted);
    }
}

// A database whose metadata is too long for the one-call read is read row by row, to the same
// answers.
TEST(ColumnMetadata, ManyColumnsAreReadRowByRow) {
    TestDatabase db;
    QStringList columns;
    // The names alone come to 18,790 characters: 10 of 25, 90 of 26 and 600 of 27.
    for (int i = 0; i < 700; ++i)
        columns << QStringLiteral("COLUMN_WITH_A_LONG_NAME_%1 SMALLINT").arg(i);
    Probe(db.settings()).exec(QStringLiteral("create table WIDE (") + columns.join(u',') + u')');
    auto module = db.connect();
    ColumnMetadata meta;
    meta.load(module->IBDatabase1, module->IBTransaction1);
    ASSERT_TRUE(meta.loaded());
    EXPECT_NE(meta.column("WIDE", "COLUMN_WITH_A_LONG_NAME_699"), nullptr);
    EXPECT_TRUE(meta.accepts("EXAMES", {"ID", "NOME_EXAME", "VALOR_UNITARIO"}, 'I', true));
    EXPECT_TRUE(meta.isTable("WIDE"));
    EXPECT_FALSE(meta.keyWithin("WIDE", {"COLUMN_WITH_A_LONG_NAME_0"})); // no primary key
    // Keys must come through this read too: ID_CPF alone covers the key of CLIENTE, while WIDE,
    // having none, must not pass as covered.
    EXPECT_TRUE(meta.keyWithin("CLIENTE", {"ID_CPF"}));
}

} // namespace
