#include "common/TestDatabase.h"
#include "data/sql/ColumnMetadata.h"
#include "data/sql/ConnectionContext.h"
#include "data/sql/DatabaseOptions.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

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
    EXPECT_FALSE(owner.keyWithin("EXAMES", {"NOME_EXAME", "VALOR_UNITARIO"}));
    EXPECT_FALSE(owner.keyWithin("V_EXAMES", {"ID", "NOME_EXAME"}));

    const QStringList plain = {"ID", "NOME_EXAME", "VALOR_UNITARIO"};
    struct Case {
        const char* what;
        const ColumnMetadata& meta;
        QStringList columns;
        char privilege;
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
        const QString table = QString::fromLatin1(
            c.columns == QStringList{"ID", "NOME_EXAME"} ? "V_EXAMES" : "EXAMES");
        EXPECT_EQ(c.meta.accepts(table, c.columns, c.privilege, c.writes), c.accepted);
    }
}

/// Makes the metadata too long for the one-call read, so that it is read row by row.
void widen(Probe& probe) {
    QStringList columns;
    for (int i = 0; i < 700; ++i)
        columns << QStringLiteral("COLUMN_WITH_A_LONG_NAME_%1 SMALLINT").arg(i);
    probe.exec(QStringLiteral("create table WIDE (") + columns.join(u',') + u')');
}

// A database whose metadata is too long for the one-call read is read row by row, to the same
// answers.
TEST(ColumnMetadata, ManyColumnsAreReadRowByRow) {
    TestDatabase db;
    Probe probe(db.settings());
    widen(probe);
    auto module = db.connect();
    ColumnMetadata meta;
    meta.load(module->IBDatabase1, module->IBTransaction1);
    ASSERT_TRUE(meta.loaded());
    EXPECT_NE(meta.column("WIDE", "COLUMN_WITH_A_LONG_NAME_699"), nullptr);
    EXPECT_TRUE(meta.accepts("EXAMES", {"ID", "NOME_EXAME", "VALOR_UNITARIO"}, 'I', true));
    EXPECT_TRUE(meta.isTable("WIDE"));
    EXPECT_FALSE(meta.keyWithin("WIDE", {"COLUMN_WITH_A_LONG_NAME_0"})); // no primary key
    EXPECT_TRUE(meta.keyWithin("CLIENTE", {"ID_CPF"}));
}

// The data module's first read brings the database's choices with the metadata; they are what
// the settings table says, read on their own or in the one call alike.
TEST(ColumnMetadata, TheFirstReadBringsTheDatabasesChoices) {
    struct Case {
        const char* what;
        bool table;
        const char* value; ///< FORMATOS_ATUAIS's row, none when null
        bool rowByRow;
        bool chosen;
    };
    const Case cases[] = {
        {"no settings table", false, nullptr, false, false},
        {"a table without the row", true, nullptr, false, false},
        {"SIM", true, "SIM", false, true},
        {"sim with blanks", true, " sim ", false, true},
        {"NAO", true, "NAO", false, false},
        {"a NULL value", true, "", false, false},
        {"SIM, metadata read row by row", true, "SIM", true, true},
        {"no table, metadata read row by row", false, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase db;
        Probe probe(db.settings());
        if (c.table) {
            probe.exec("CREATE TABLE AGENDA_OPCOES (NOME VARCHAR(31) CHARACTER SET NONE NOT NULL, "
                       "VALOR VARCHAR(60) CHARACTER SET NONE, PRIMARY KEY (NOME))");
            if (c.value && *c.value)
                probe.exec(QStringLiteral("insert into AGENDA_OPCOES values ('FORMATOS_ATUAIS', "
                                          "'%1')")
                               .arg(QLatin1String(c.value)));
            else if (c.value)
                probe.exec("insert into AGENDA_OPCOES values ('FORMATOS_ATUAIS', null)");
        }
        if (c.rowByRow)
            widen(probe);
        auto module = db.connect();
        EXPECT_TRUE(ConnectionContext::of(module->IBDatabase1).columns().loaded());
        EXPECT_EQ(module->options().formatosAtuais, c.chosen);
        EXPECT_EQ(DatabaseOptions::read(module->IBDatabase1, module->IBTransaction1).formatosAtuais,
                  c.chosen);
        EXPECT_TRUE(ConnectionContext::of(module->IBDatabase1).columns().isTable("EXAMES"));
        EXPECT_EQ(module->IBDatabase1.SQLDialect(), 3);
    }
}

// A generator drawn ahead by the first read has given its next value, which the first new row
// takes without asking the server again; the next new row draws the next value as always. A
// generator the read cannot draw (missing, or named so that it would read otherwise unquoted)
// is left alone, and nothing is drawn where the metadata is read row by row.
TEST(ColumnMetadata, AKeyDrawnAheadIsTheGeneratorsNextAndIsTakenOnce) {
    for (const bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow ? "row by row" : "one call");
        TestDatabase db;
        Probe probe(db.settings());
        probe.exec("SET GENERATOR GEN_EXAMES_ID TO 41");
        probe.exec("CREATE SEQUENCE \"gen_minusculo\"");
        probe.exec("ALTER SEQUENCE \"gen_minusculo\" RESTART WITH 5");
        if (rowByRow)
            widen(probe);
        TDataModule1 module(db.settings(),
                            {QStringLiteral("GEN_EXAMES_ID"), QStringLiteral("GEN_NAO_EXISTE"),
                             QStringLiteral("gen_minusculo")});
        EXPECT_EQ(probe.generator(QStringLiteral("GEN_EXAMES_ID")), rowByRow ? 41 : 42);
        EXPECT_EQ(probe.generator(QStringLiteral("\"gen_minusculo\"")), 5);
        EXPECT_FALSE(module.IBDatabase1.takeHeldGeneratorValue(QStringLiteral("GEN_NAO_EXISTE")));
        EXPECT_FALSE(module.IBDatabase1.takeHeldGeneratorValue(QStringLiteral("gen_minusculo")));

        IBDataSet exams(QStringLiteral("IBDataSet1"), &module.IBDatabase1, &module.IBTransaction1);
        RecordSets::setupExames(exams);
        QStringList sent;
        exams.setStatementObserver([&](const QString& sql) { sent << sql; });
        exams.Open();
        sent.clear();
        exams.Insert();
        EXPECT_EQ(exams.FieldByName(QStringLiteral("ID"))->value(), Value{std::int32_t{42}});
        EXPECT_EQ(probe.generator(QStringLiteral("GEN_EXAMES_ID")), 42); // no second draw
        exams.Insert(); // the untouched row is dropped
        EXPECT_EQ(exams.FieldByName(QStringLiteral("ID"))->value(), Value{std::int32_t{43}});
        EXPECT_EQ(probe.generator(QStringLiteral("GEN_EXAMES_ID")), 43);
        // Each new row still tells of its generator read.
        EXPECT_EQ(sent, QStringList(2, "SELECT GEN_ID(\"GEN_EXAMES_ID\", 1) FROM RDB$DATABASE"));

        // A connection made again holds nothing of the old one's.
        module.IBDatabase1.holdGeneratorValue(QStringLiteral("GEN_EXAMES_ID"), 7);
        exams.Close();
        module.IBTransaction1.Commit();
        module.IBDatabase1.detach();
        EXPECT_FALSE(module.IBDatabase1.takeHeldGeneratorValue(QStringLiteral("GEN_EXAMES_ID")));
    }
}

// A user the generator is not granted to starts all the same: nothing is drawn ahead, and the
// first new row fails with the server's own message, as it would have anyway.
TEST(ColumnMetadata, AGeneratorNotGrantedIsNotDrawnAhead) {
    TestDatabase db;
    Probe probe(db.settings());
    probe.exec("grant all on EXAMES to CLERK");
    probe.exec("SET GENERATOR GEN_EXAMES_ID TO 41");
    ConnectionSettings clerk = db.settings();
    clerk.user_name = QStringLiteral("CLERK");
    TDataModule1 module(clerk, {QStringLiteral("GEN_EXAMES_ID")});
    EXPECT_EQ(probe.generator(QStringLiteral("GEN_EXAMES_ID")), 41);
    IBDataSet exams(QStringLiteral("IBDataSet1"), &module.IBDatabase1, &module.IBTransaction1);
    RecordSets::setupExames(exams);
    exams.Open();
    try {
        exams.Insert();
        FAIL() << "the generator was read without its grant";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlCode(), -551) << e.message().toStdString();
    }
    EXPECT_EQ(exams.state(), IBDataSet::State::Browse);
}

} // namespace
