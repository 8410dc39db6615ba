/*
 * Checks how a record set behaves when a row's key isn't unique, both in a database that enforces
 * keys and in one that doesn't. A table of cases drives the first two tests: one row is stored
 * through the probe, a second is typed through the record set, and its post must fail or go
 * through depending on the keys. The fixture then edits and deletes one of two identical rows,
 * expecting an error while the transaction's earlier work survives. Results are read back through
 * the probe after a commit on the record set's own transaction.
 */
#include "common/TestDatabase.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <gtest/gtest.h>

namespace {

using Row = std::vector<Value>;

void set(IBDataSet& ds, const char* field, const Value& v) {
    ds.FieldByName(QString::fromLatin1(field))->setValue(v);
}

/// The values of the current row, lookups left out.
Row current(IBDataSet& ds) {
    Row row;
    for (Field* f : ds.fields())
        if (!f->isLookup())
            row.push_back(f->value());
    return row;
}

/// One table's record set over a database with the schema's keys or without any, as an
/// existing database made before the keys may be.
struct Desk {
    // The members are built in the order declared, and that order matters: the connection and the
    // probe both need the database, and the record set holds pointers into the data module.
    // Destruction runs in reverse, so the record set goes before what it points to.
    explicit Desk(TestDatabase::Keys keys) : db(keys) {}
    TestDatabase db;
    std::unique_ptr<TDataModule1> dm = db.connect();
    Probe probe{db.settings()};
    IBDataSet ds{QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1};
    void commit() { dm->IBTransaction1.CommitRetaining(); }
};

/// A row stored elsewhere, then a new row typed with the same key: a client's taxpayer number
/// typed again, an ID from a generator that was set back.
struct DuplicateCase {
    const char* table;
    void (*setup)(IBDataSet&);
    const char* stored;
    void (*type)(IBDataSet&);
    const char* constraint;
};

// The case table holds setup functions that take only the record set, so this wrapper supplies the
// three lookup sources as null.
void noLookups(IBDataSet& ds) { RecordSets::setupHorarios(ds, nullptr, nullptr, nullptr); }

// Only the CLIENTE case types its key, 123. The other three type no ID: the stored row takes 1 by
// a literal value, and the new row is given 1 too, which is what makes them collide.
const DuplicateCase duplicateCases[] = {
    {"CLIENTE", RecordSets::setupClientes,
     "insert into CLIENTE values (123, 'ANA', 'SUS', null, null, 'R', '1', 'B', 'C', "
     "'50000-000', '(81)3333-4444')",
     [](IBDataSet& ds) {
         set(ds, "ID_CPF", std::int32_t{123});
         set(ds, "NOME_CLIENTE", QStringLiteral("BRUNO"));
         set(ds, "CONVENIO", QStringLiteral("UNIMED"));
         set(ds, "RG", QStringLiteral("77"));
         set(ds, "DATA_NASCIMENTO", QDate(1980, 2, 3));
         set(ds, "RUA", QStringLiteral("RUA X"));
         set(ds, "NUMERO_CASA", QStringLiteral("9"));
         set(ds, "BAIRRO", QStringLiteral("CENTRO"));
         set(ds, "CIDADE", QStringLiteral("RECIFE"));
         set(ds, "CEP", QStringLiteral("50000-111"));
         set(ds, "TELEFONE", QStringLiteral("(81)3333-5555"));
     },
     "PK_CLIENTE"},
    {"EXAMES", RecordSets::setupExames, "insert into EXAMES values (1, 'RAIO X', 50)",
     [](IBDataSet& ds) {
         set(ds, "NOME_EXAME", QStringLiteral("HEMOGRAMA"));
         set(ds, "VALOR_UNITARIO", 35.5);
     },
     "PK_EXAMES"},
    {"FUNCIONARIOS", RecordSets::setupFuncionarios,
     "insert into FUNCIONARIOS values (1, 'ANA', 'ATENDENTE')",
     [](IBDataSet& ds) {
         set(ds, "NOME_FUNCIONARIO", QStringLiteral("BETO"));
         set(ds, "TIPO_FUNCIONARIO", QStringLiteral("MEDICO"));
     },
     "PK_FUNCIONARIOS"},
    {"HORARIOS", noLookups,
     "insert into HORARIOS values (1, '2024-05-02', '10:30', 1, 123, 2, null)",
     [](IBDataSet& ds) {
         set(ds, "DATA", QDate(2024, 5, 3));
         set(ds, "HORA", QTime(11, 0));
         set(ds, "ID_MEDICO", std::int32_t{2});
     },
     "PK_HORARIOS"},
};

/// Stores the case's row, then opens its record set and types the new row, still unposted.
void typeOverStored(Desk& desk, const DuplicateCase& c) {
    // The stored row has to be in the table before the new one is posted, and the post is left to
    // the caller because the two tests expect opposite outcomes from it.
    desk.probe.exec(QString::fromLatin1(c.stored));
    c.setup(desk.ds);
    desk.ds.Open();
    desk.ds.Insert();
    c.type(desk.ds);
}

TEST(Keys, ASecondRowWithAStoredKeyIsRefusedWithTheServersMessageAndKeepsItsValues) {
    for (const DuplicateCase& c : duplicateCases) {
        SCOPED_TRACE(c.table);
        Desk desk(TestDatabase::Keys::Schema);
        typeOverStored(desk, c);
        // Taken before the post, so it also holds any value the record set filled in itself, and
        // the comparison after the failure covers the whole record.
        const Row typed = current(desk.ds);
        try {
            desk.ds.Post();
            ADD_FAILURE() << "the post went through";
        } catch (const DatabaseError& e) {
            const QString table = QString::fromLatin1(c.table);
            // Only the start of the message is compared, so further text from the server doesn't
            // matter. For the first case it must begin: violation of PRIMARY or UNIQUE KEY
            // constraint "PK_CLIENTE" on table "CLIENTE".
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral(
                    "violation of PRIMARY or UNIQUE KEY constraint \"%1\" on table \"%2\"")
                    .arg(QString::fromLatin1(c.constraint), table)))
                << e.message().toStdString();
        }
        EXPECT_EQ(desk.ds.state(), IBDataSet::State::Insert);
        EXPECT_EQ(current(desk.ds), typed);
        // Committing after the refused post shows that the transaction is still usable, and the
        // count of 1 that the new row left nothing behind.
        desk.commit();
        EXPECT_EQ(desk.probe.count(QString::fromLatin1(c.table)), 1);
    }
}

TEST(Keys, ADatabaseWithoutKeysTakesTheSameRows) {
    for (const DuplicateCase& c : duplicateCases) {
        SCOPED_TRACE(c.table);
        Desk desk(TestDatabase::Keys::None);
        typeOverStored(desk, c);
        desk.ds.Post();
        EXPECT_EQ(desk.ds.state(), IBDataSet::State::Browse);
        desk.commit();
        EXPECT_EQ(desk.probe.count(QString::fromLatin1(c.table)), 2);
    }
}

/// Two exams equal in every column, in a database without keys: one update or delete would
/// reach both.
class TwoEqualRows : public ::testing::Test {
protected:
    Desk desk{TestDatabase::Keys::None};
    void SetUp() override {
        desk.probe.exec("insert into EXAMES values (7, 'RAIO X', 50)");
        desk.probe.exec("insert into EXAMES values (7, 'RAIO X', 50)");
        desk.probe.exec("insert into EXAMES values (8, 'HEMOGRAMA', 30)");
        // The literal inserts set their own IDs, so the generator is placed at 8 by hand; the next
        // exam inserted then gets 9, as afterOtherWork expects.
        desk.probe.exec("set generator GEN_EXAMES_ID to 8");
        RecordSets::setupExames(desk.ds);
        desk.ds.Open();
    }
    // Sees the record set's work only once it is committed, so call desk.commit() first. The
    // ordering makes the result comparable with a fixed list.
    std::vector<Row> stored() {
        return desk.probe.rows(QStringLiteral(
            "select ID, NOME_EXAME, VALOR_UNITARIO from EXAMES order by ID, NOME_EXAME"));
    }
    /// Work of the same transaction sent before the failing statement, which must survive it.
    void sendOtherWork() {
        // The last row is exam 8, whose price goes from 30 to 31. The insert then adds exam 9, and
        // First() returns to a row with ID 7, the one the tests go on to change. Nothing is
        // committed here.
        desk.ds.Last();
        desk.ds.Edit();
        set(desk.ds, "VALOR_UNITARIO", 31.0);
        desk.ds.Post();
        desk.ds.Insert();
        set(desk.ds, "NOME_EXAME", QStringLiteral("GLICOSE"));
        set(desk.ds, "VALOR_UNITARIO", 12.0);
        desk.ds.Post();
        desk.ds.First();
    }
    const std::vector<Row> afterOtherWork = {
        {std::int32_t{7}, QStringLiteral("RAIO X"), 50.0},
        {std::int32_t{7}, QStringLiteral("RAIO X"), 50.0},
        {std::int32_t{8}, QStringLiteral("HEMOGRAMA"), 31.0},
        {std::int32_t{9}, QStringLiteral("GLICOSE"), 12.0},
    };
};

// The message must match in full. A missing error is recorded without ending the test, so the
// state checks that follow still run; an exception not derived from AppError passes through.
#define EXPECT_ERROR(statement, text)                                                              \
    try {                                                                                          \
        statement;                                                                                 \
        ADD_FAILURE() << "no error from " #statement;                                              \
    } catch (const AppError& e) {                                                                  \
        EXPECT_EQ(e.message().toStdString(), std::string(text));                                   \
    }

TEST_F(TwoEqualRows, AnUpdateReachingBothIsUndoneAndReportedAndThePendingRecordStays) {
    sendOtherWork();
    desk.ds.Edit();
    set(desk.ds, "NOME_EXAME", QStringLiteral("RAIO X TORAX"));
    EXPECT_ERROR(desk.ds.Post(),
                 "IBDataSet1: Update affected 2 records instead of one and was undone");
    EXPECT_EQ(desk.ds.state(), IBDataSet::State::Edit);
    // The typed name is still in the record although the table kept the old one, so the user could
    // correct it or cancel.
    EXPECT_EQ(current(desk.ds), (Row{std::int32_t{7}, QStringLiteral("RAIO X TORAX"), 50.0}));
    // Nothing else the transaction holds was undone, and it goes on.
    desk.ds.Cancel();
    desk.commit();
    EXPECT_EQ(stored(), afterOtherWork);
    // The last row is now exam 9, the only one with its values, so the same kind of update reaches
    // one record and is accepted.
    desk.ds.Last();
    desk.ds.Edit();
    set(desk.ds, "NOME_EXAME", QStringLiteral("GLICEMIA"));
    desk.ds.Post();
    desk.commit();
    EXPECT_EQ(desk.probe.scalar("select NOME_EXAME from EXAMES where ID = 9"),
              Value{QStringLiteral("GLICEMIA")});
}

TEST_F(TwoEqualRows, ADeleteReachingBothIsUndoneAndReportedAndTheRowStays) {
    sendOtherWork();
    // Taken after the other work, so it includes the inserted exam; the failed delete must not
    // drop the row from the rows held.
    const int held = desk.ds.rowCount();
    EXPECT_ERROR(desk.ds.Delete(),
                 "IBDataSet1: Delete affected 2 records instead of one and was undone");
    EXPECT_EQ(desk.ds.rowCount(), held);
    EXPECT_EQ(desk.ds.currentRow(), 0);
    EXPECT_EQ(current(desk.ds), (Row{std::int32_t{7}, QStringLiteral("RAIO X"), 50.0}));
    desk.commit();
    EXPECT_EQ(stored(), afterOtherWork);
    // A row that is alone in the table is still deleted.
    desk.ds.Last();
    // Removes exam 9, leaving the two equal rows and exam 8: three of the four.
    desk.ds.Delete();
    desk.commit();
    EXPECT_EQ(desk.probe.count("EXAMES"), 3);
}

} // namespace
