#include "common/TestDatabase.h"
#include "data/text/Errors.h"
#include "data/rows/IBDataSet.h"
#include "data/rows/LookupIndex.h"
#include "data/rows/LookupResolver.h"
#include "data/clinic/RecordSets.h"

#include <gtest/gtest.h>

namespace {

/// The four record sets of the program over one database, as the windows hold them: through the
/// embedded engine, or over the test server's network link.
class LookupTest : public ::testing::Test {
protected:
    explicit LookupTest(bool overServer = false) : overServer(overServer) {}

    bool overServer;
    TestDatabase db;
    std::unique_ptr<TDataModule1> dm = connect();
    /// The second desk, over the same link (the server keeps the file to itself).
    Probe probe{overServer && TestServer::available() ? TestServer::settingsFor(db.path())
                                                      : db.settings()};
    IBDataSet clientes{QStringLiteral("IBDataSet1"), connection(), transaction()};
    IBDataSet exames{QStringLiteral("IBDataSet1"), connection(), transaction()};
    IBDataSet funcionarios{QStringLiteral("IBDataSet1"), connection(), transaction()};
    IBDataSet horarios{QStringLiteral("IBDataSet1"), connection(), transaction()};

    std::unique_ptr<TDataModule1> connect() const {
        if (!overServer)
            return db.connect();
        if (!TestServer::available())
            return nullptr;
        return std::make_unique<TDataModule1>(TestServer::settingsFor(db.path()));
    }
    IBDatabase* connection() const { return dm ? &dm->IBDatabase1 : nullptr; }
    IBTransaction* transaction() const { return dm ? &dm->IBTransaction1 : nullptr; }

    void SetUp() override {
        if (!dm)
            GTEST_SKIP() << "no test server";
        probe.exec("insert into FUNCIONARIOS values (1, 'ANA', 'ATENDENTE')");
        probe.exec("insert into FUNCIONARIOS values (2, 'BETO', 'MEDICO')");
        probe.exec("insert into FUNCIONARIOS values (3, "
                   "'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWX', 'MEDICO')");
        probe.exec("insert into CLIENTE values (123, 'CARLOS', 'SUS', null, null, 'R', '1', "
                   "'B', 'C', '50000-000', '(81)3333-4444')");
        probe.exec("insert into HORARIOS values (1, '2024-05-02', '10:30', 1, 123, 2, null)");
        RecordSets::setupClientes(clientes);
        RecordSets::setupExames(exames);
        RecordSets::setupFuncionarios(funcionarios);
        RecordSets::setupHorarios(horarios, &funcionarios, &clientes, &exames);
    }
    Value lookup(const char* field) {
        return horarios.FieldByName(QString::fromLatin1(field))->value();
    }
    /// Reads the appointments again with another select text.
    void reopenWith(const QString& select) {
        horarios.Close();
        horarios.setSelectSQL({select});
        horarios.Open();
    }
};

/// The same over either link.
class LookupWays : public LookupTest, public ::testing::WithParamInterface<bool> {
protected:
    LookupWays() : LookupTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Links, LookupWays, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OverTheServer" : "OnAFileOfThisComputer";
                         });

/// The windows' own select, whose rows bring the names, and one the server cannot join (it
/// names a column twice), whose names are read by key.
const char* const JoinedSelect = "select *from HORARIOS";
const char* const UnjoinedSelect = "select HORARIOS.*, ID from HORARIOS";

TEST_F(LookupTest, NamesComeFromTheSourcesCurrentRows) {
    clientes.Open();
    clientes.Insert(); // the blank record a register window starts with
    horarios.Open();   // opens the closed sources and ends the untouched new record
    EXPECT_TRUE(exames.Active());
    EXPECT_EQ(clientes.state(), IBDataSet::State::Browse);
    EXPECT_EQ(lookup("ATENDENTE"), Value{QStringLiteral("ANA")});
    EXPECT_EQ(lookup("MEDICO"), Value{QStringLiteral("BETO")});
    EXPECT_EQ(lookup("CLIENTE"), Value{QStringLiteral("CARLOS")});
    EXPECT_TRUE(isNull(lookup("EXAMES")));

    // A data field changing recomputes, names are cut to 40 characters.
    horarios.Edit();
    horarios.FieldByName("ID_MEDICO")->setValue(std::int32_t{3});
    EXPECT_EQ(lookup("MEDICO"), Value{QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN")});
    horarios.FieldByName("ID_MEDICO")->setValue(Value{});
    EXPECT_TRUE(isNull(lookup("MEDICO")));

    // A filter in the source's window hides no name: the name is the database's.
    horarios.Cancel();
    clientes.Close();
    clientes.setSelectLine(4, QStringLiteral("where CLIENTE.ID_CPF <> 123"));
    clientes.Open();
    horarios.Edit();
    EXPECT_EQ(lookup("CLIENTE"), Value{QStringLiteral("CARLOS")});
}

TEST_F(LookupTest, AChangedSourceRecordIsPostedAndABadOneStopsTheLookup) {
    probe.exec("alter sequence GEN_FUNCIONARIOS_ID restart with 10");
    horarios.Open();
    funcionarios.Insert();
    funcionarios.FieldByName("NOME_FUNCIONARIO")->setValue(QStringLiteral("DORA"));
    funcionarios.FieldByName("TIPO_FUNCIONARIO")->setValue(QStringLiteral("MEDICO"));
    const Value newId = funcionarios.FieldByName("ID")->value();
    horarios.Edit(); // computes the lookups, posting the employee first
    EXPECT_EQ(funcionarios.state(), IBDataSet::State::Browse);
    // The posted employee is found at once.
    horarios.FieldByName("ID_ATENDENTE")->setValue(newId);
    EXPECT_EQ(lookup("ATENDENTE"), Value{QStringLiteral("DORA")});
    horarios.Cancel();
    dm->IBTransaction1.CommitRetaining();
    EXPECT_EQ(probe.count("FUNCIONARIOS"), 4);

    // A deleted one is no longer found.
    funcionarios.First();
    funcionarios.Delete(); // ANA
    horarios.Edit();
    EXPECT_TRUE(isNull(lookup("ATENDENTE")));
    horarios.Cancel();

    // A changed record the required check refuses: its error reaches the appointments.
    clientes.Insert();
    clientes.FieldByName("NOME_CLIENTE")->setValue(QStringLiteral("DAVI"));
    try {
        horarios.Edit();
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'ID_CPF' must have a value"));
    }
    EXPECT_EQ(clientes.state(), IBDataSet::State::Insert);
}

// The source keeps each row's name beside its index of keys: every way a held row can change
// (a post, a cancel, a change left pending that the lookup posts, a changed key, a delete, a
// refetch) shows at the next lookup, as reading the row would.
TEST_F(LookupTest, EveryChangeOfASourceRowShowsAtTheNextLookup) {
    probe.exec("insert into CLIENTE values (456, 'DORA', 'SUS', null, null, 'R', '1', "
               "'B', 'C', '50000-000', '(81)3333-4444')");
    horarios.Open();
    auto clientName = [&] {
        horarios.Edit(); // computes the lookups again
        Value v = lookup("CLIENTE");
        horarios.Cancel();
        return v;
    };
    auto setName = [&](const QString& name) {
        clientes.Edit();
        clientes.FieldByName("NOME_CLIENTE")->setValue(name);
    };
    ASSERT_EQ(clientName(), Value{QStringLiteral("CARLOS")});
    clientes.First();

    setName(QStringLiteral("JOÃO DA CONCEIÇÃO"));
    clientes.Post();
    EXPECT_EQ(clientName(), Value{QStringLiteral("JOÃO DA CONCEIÇÃO")});

    setName(QStringLiteral("NOME QUE NÃO FICA"));
    clientes.Cancel();
    EXPECT_EQ(clientName(), Value{QStringLiteral("JOÃO DA CONCEIÇÃO")});

    setName(QStringLiteral("NOME DE CINQUENTA LETRAS ABCDEFGHIJKLMNOPQRSTUVWXY"));
    // Left pending: the lookup posts it, then finds its new name, cut to 40 characters.
    EXPECT_EQ(clientName(), Value{QStringLiteral("NOME DE CINQUENTA LETRAS ABCDEFGHIJKLMNO")});
    EXPECT_EQ(clientes.state(), IBDataSet::State::Browse);

    // The key changed: the old one finds nothing, the new one the row.
    clientes.Edit();
    clientes.FieldByName("ID_CPF")->setValue(std::int32_t{789});
    clientes.Post();
    EXPECT_TRUE(isNull(clientName()));
    horarios.Edit();
    horarios.FieldByName("ID_CLIENTE")->setValue(std::int32_t{789});
    EXPECT_EQ(lookup("CLIENTE"), Value{QStringLiteral("NOME DE CINQUENTA LETRAS ABCDEFGHIJKLMNO")});
    horarios.FieldByName("ID_CLIENTE")->setValue(std::int32_t{456});
    EXPECT_EQ(lookup("CLIENTE"), Value{QStringLiteral("DORA")});
    horarios.Post();

    // Deleted, then stored again as a new row after the held ones.
    clientes.Last();
    ASSERT_EQ(clientes.FieldByName("ID_CPF")->value(), Value{std::int32_t{456}});
    clientes.Delete();
    EXPECT_TRUE(isNull(clientName()));
    clientes.Insert();
    clientes.FieldByName("ID_CPF")->setValue(std::int32_t{456});
    for (const auto& [field, text] : {std::pair{"NOME_CLIENTE", "DORA LÚCIA"},
                                      {"CONVENIO", "SUS"},
                                      {"RUA", "R"},
                                      {"NUMERO_CASA", "1"},
                                      {"BAIRRO", "B"},
                                      {"CIDADE", "C"},
                                      {"CEP", "50000-000"},
                                      {"TELEFONE", "(81)3333-4444"}})
        clientes.FieldByName(QString::fromLatin1(field))->setText(QString::fromUtf8(text));
    clientes.Post();
    EXPECT_EQ(clientName(), Value{QStringLiteral("DORA LÚCIA")});
}

TEST_F(LookupTest, TheSourceReturnsToItsRowExceptAfterANewRow) {
    funcionarios.Open();
    horarios.Open(); // attendant ANA (first employee), doctor BETO (second)

    // A stored row stays current.
    funcionarios.Next();
    horarios.Edit();
    EXPECT_EQ(funcionarios.currentRow(), 1);
    horarios.Cancel();

    // After a new row the source stays where the first search left it: ANA.
    funcionarios.Insert();
    EXPECT_EQ(funcionarios.currentRow(), 1);
    horarios.Edit();
    EXPECT_EQ(funcionarios.state(), IBDataSet::State::Browse);
    EXPECT_EQ(funcionarios.rowCount(), 2); // the new row is gone; the third is not read yet
    EXPECT_EQ(funcionarios.currentRow(), 0);
    EXPECT_EQ(funcionarios.rowValue(0, 1), Value{QStringLiteral("ANA")});
}

// A key is read by key, whatever the source holds: far past its first block, filtered out of
// it, gone from the table, or with a name longer than the field. The source reads none of its
// rows for it, and each lookup is one statement at most.
TEST_F(LookupTest, NamesAreReadByKeyWithoutReadingTheSource) {
    // The name's insensitive index would keep the column's old width: it goes first.
    probe.exec("drop index IX_FUNCIONARIOS_NOME_CI");
    probe.exec("alter table FUNCIONARIOS alter NOME_FUNCIONARIO type varchar(80)");
    probe.exec("execute block as declare i int = 10; begin while (i < 3000) do begin "
               "insert into FUNCIONARIOS values (:i, 'F' || :i, 'X'); i = i + 1; end end");
    probe.exec(
        "update FUNCIONARIOS set NOME_FUNCIONARIO = "
        "'FUNCIONARIO DE NOME LONGO DEMAIS PARA O CAMPO DE CINQUENTA LETRAS' where ID = 500");
    funcionarios.Close();
    funcionarios.setSelectLine(4, QStringLiteral("where FUNCIONARIOS.ID <> 2599"));
    funcionarios.Open();
    ASSERT_EQ(funcionarios.rowCount(), 1);
    horarios.Open(); // ANA is the first employee, BETO the second
    EXPECT_EQ(lookup("ATENDENTE"), Value{QStringLiteral("ANA")});
    EXPECT_EQ(lookup("MEDICO"), Value{QStringLiteral("BETO")});
    const struct {
        std::int32_t key;
        Value name;
    } cases[] = {
        {2999, QStringLiteral("F2999")}, // past the first block
        {2599, QStringLiteral("F2599")}, // filtered out
        {500,
         QStringLiteral("FUNCIONARIO DE NOME LONGO DEMAIS PARA O CAMPO").left(40)}, // cut to 40
        {99999, Value{}},                                                           // no such row
        {1, QStringLiteral("ANA")},
    };
    horarios.Edit();
    for (const auto& c : cases) {
        const long before = horarios.lookupStatements();
        horarios.FieldByName("ID_MEDICO")->setValue(c.key);
        EXPECT_EQ(lookup("MEDICO"), c.name) << "key " << c.key;
        EXPECT_LE(horarios.lookupStatements() - before, 1) << "key " << c.key;
        EXPECT_EQ(funcionarios.rowCount(), 1) << "key " << c.key;
    }
    EXPECT_TRUE(funcionarios.canFetchMore());
    EXPECT_EQ(funcionarios.currentRow(), 0);
}

// The rows of a block bring their names, or read them in one statement; over a register larger
// than the names kept, the names held stay bounded and every one is still right. Over the server
// the rows bring every name; on a file of this computer, where a statement costs no round trip,
// only those of a lookup whose keys were seen to be mostly new (the clients here, once the first
// open has read them by key), while the two employees, who repeat, are read by key once.
TEST_P(LookupWays, ABlockReadsItsNamesInOneStatementAndTheNamesKeptStayBounded) {
    const int count = LookupResolver::KnownLimit + 3500;
    probe.exec(QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do begin "
                              "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (1000 + :i, "
                              "'C' || (1000 + :i), 'S', 'R', '1', 'B', 'C', '1', '2'); "
                              "insert into HORARIOS values (10 + :i, '2024-05-03', '10:00', 1, "
                              "1000 + mod(:i * 7919, %1), 2, null); i = i + 1; end end")
                   .arg(count));
    clientes.Open();
    const struct {
        const char* select;
        long firstBlock, nextBlock; ///< statements of the lookups
        bool descending;            ///< the rows come by ID from the last
    } cases[] = {
        {JoinedSelect, overServer ? 0 : 1, overServer ? 0 : 1, false},
        {JoinedSelect, overServer ? 0 : 1, 0, false},
        // Joined too: a parameter (NULL, with no current row), an order of its own.
        {"select *from HORARIOS where ID <> coalesce(cast(:ID as integer), -1)", overServer ? 0 : 1,
         0, false},
        {"select *from HORARIOS\r\norder by ID desc", overServer ? 0 : 1, 0, true},
        {UnjoinedSelect, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        horarios.Close();
        horarios.setSelectSQL({QString::fromLatin1(c.select)});
        // The blank record a register window starts with, which the lookup drops: no stored
        // row changes.
        clientes.Insert();
        const long opened = horarios.lookupStatements();
        horarios.Open(IBDataSet::BufferChunks); // its first block, as a grid shown reads it
        EXPECT_EQ(horarios.rowCount(), IBDataSet::BufferChunks);
        EXPECT_EQ(horarios.lookupStatements() - opened, c.firstBlock);
        horarios.fetchMore(IBDataSet::BufferChunks);
        EXPECT_EQ(horarios.lookupStatements() - opened, c.firstBlock + c.nextBlock);
        horarios.Last();
        const int client = horarios.FieldByName("ID_CLIENTE")->index();
        const int name = horarios.FieldByName("CLIENTE")->index();
        const int doctor = horarios.FieldByName("MEDICO")->index();
        ASSERT_EQ(horarios.rowCount(), count + 1);
        for (int r = 1; r < horarios.rowCount(); ++r) {
            std::int64_t id = 0, before = 0;
            ASSERT_TRUE(wholeNumber(horarios.rowValue(r, 0), &id));
            ASSERT_TRUE(wholeNumber(horarios.rowValue(r - 1, 0), &before));
            ASSERT_EQ(id < before, c.descending) << "row " << r;
            if (id == 1)
                continue; // CARLOS's, of the fixture
            std::int64_t k = 0;
            ASSERT_TRUE(wholeNumber(horarios.rowValue(r, client), &k));
            ASSERT_EQ(horarios.rowValue(r, name), Value{QStringLiteral("C%1").arg(k)})
                << "row " << r;
            ASSERT_EQ(horarios.rowValue(r, doctor), Value{QStringLiteral("BETO")}) << "row " << r;
        }
        // One statement a block of rows at most.
        EXPECT_LE(horarios.lookupStatements() - opened,
                  c.nextBlock * (count / IBDataSet::BufferChunks) + 2);
        EXPECT_LE(horarios.lookupKeysKnown(), LookupResolver::KnownLimit + 2);
        EXPECT_LE(clientes.rowCount(), IBDataSet::BufferChunks);
    }
}

// Names follow the database: what another desk added, renamed or deleted shows once the
// appointments are read again, whether the rows brought the names or they were read by key.
TEST_P(LookupWays, NamesFollowTheDatabaseWhenTheAppointmentsAreReadAgain) {
    probe.exec("insert into HORARIOS values (2, '2024-05-02', '11:00', 1, 456, 2, null)");
    clientes.Open();
    const int name = horarios.FieldByName("CLIENTE")->index();
    for (const char* select : {JoinedSelect, UnjoinedSelect}) {
        SCOPED_TRACE(select);
        probe.exec("delete from CLIENTE where ID_CPF in (123, 456)");
        probe.exec("insert into CLIENTE values (123, 'CARLOS', 'SUS', null, null, 'R', '1', "
                   "'B', 'C', '50000-000', '(81)3333-4444')");
        dm->IBTransaction1.CommitRetaining();
        reopenWith(QString::fromLatin1(select));
        ASSERT_EQ(horarios.rowValue(0, name), Value{QStringLiteral("CARLOS")});
        horarios.Last();
        ASSERT_TRUE(isNull(horarios.rowValue(1, name)));
        dm->IBTransaction1.CommitRetaining();
        probe.exec("update CLIENTE set NOME_CLIENTE = 'CARLOS ALBERTO' where ID_CPF = 123");
        probe.exec("insert into CLIENTE values (456, 'DORA', 'SUS', null, null, 'R', '1', "
                   "'B', 'C', '50000-000', '(81)3333-4444')");
        dm->IBTransaction1.CommitRetaining();
        horarios.Close();
        horarios.Open();
        horarios.Last();
        EXPECT_EQ(horarios.rowValue(0, name), Value{QStringLiteral("CARLOS ALBERTO")});
        EXPECT_EQ(horarios.rowValue(1, name), Value{QStringLiteral("DORA")});
        probe.exec("delete from CLIENTE where ID_CPF = 123");
        dm->IBTransaction1.CommitRetaining();
        horarios.Close();
        horarios.Open();
        EXPECT_TRUE(isNull(horarios.rowValue(0, name)));
        EXPECT_EQ(clientes.rowCount(), 1); // the clients' list as it was read
    }
}

// A row the clients' record set changes while the appointments are being read: the rows read
// after it show the name as it is now, though the server had sent them with the old one
// already (the client library asks for the next rows before the first block is read).
TEST_P(LookupWays, ARowTheSourceChangesShowsRightInTheRowsReadAfterIt) {
    const int count = 3 * IBDataSet::BufferChunks;
    probe.exec(QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do begin "
                              "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (1000 + :i, "
                              "'C' || (1000 + :i), 'S', 'R', '1', 'B', 'C', '1', '2'); "
                              "insert into HORARIOS values (10 + :i, '2024-05-03', '10:00', 1, "
                              "1000 + :i, 2, null); i = i + 1; end end")
                   .arg(count));
    clientes.Open();
    horarios.Open(IBDataSet::BufferChunks);
    ASSERT_EQ(horarios.rowCount(), IBDataSet::BufferChunks);
    // Two clients whose appointments come in the second block: one renamed, one deleted.
    clientes.MoveTo(1000);
    ASSERT_EQ(clientes.FieldByName("ID_CPF")->value(), Value{std::int32_t{1999}});
    clientes.Edit();
    clientes.FieldByName("NOME_CLIENTE")->setValue(QStringLiteral("C1999 RENOMEADO"));
    clientes.Post();
    clientes.MoveTo(1501);
    ASSERT_EQ(clientes.FieldByName("ID_CPF")->value(), Value{std::int32_t{2500}});
    clientes.Delete();
    horarios.Last();
    ASSERT_EQ(horarios.rowCount(), count + 1);
    const int client = horarios.FieldByName("ID_CLIENTE")->index();
    const int name = horarios.FieldByName("CLIENTE")->index();
    for (int r = 1; r < horarios.rowCount(); ++r) {
        std::int64_t k = 0;
        ASSERT_TRUE(wholeNumber(horarios.rowValue(r, client), &k));
        const Value expected = k == 1999   ? Value{QStringLiteral("C1999 RENOMEADO")}
                               : k == 2500 ? Value{}
                                           : Value{QStringLiteral("C%1").arg(k)};
        ASSERT_EQ(horarios.rowValue(r, name), expected) << "row " << r;
    }
}
} // namespace

namespace {

// The index gives the first row of each key, whether the key is found by its place in the table
// of small keys or through the hash, and whichever way it was met first.
TEST(LookupIndexTable, TheFirstRowOfEveryKeyIsFound) {
    const int farKey = 5000; // above the table's limit while few rows are indexed
    std::vector<Value> keys{std::int32_t{3}, std::int32_t{farKey},    std::int32_t{-7}, Value{},
                            std::int32_t{3}, std::int32_t{123456789}, std::int32_t{0}};
    for (int i = 0; i < 2000; ++i) // enough rows to bring farKey within the table's limit
        keys.emplace_back(std::int32_t{10000 + i});
    keys.emplace_back(std::int32_t{farKey}); // met again once it would fit the table
    keys.emplace_back(std::int32_t{-7});
    LookupIndex index;
    index.sync(1);
    for (const Value& k : keys)
        index.add(k);
    const struct {
        std::int32_t key;
        int row;
    } cases[] = {{3, 0},     {farKey, 1},   {-7, 2}, {123456789, 5}, {0, 6},
                 {10000, 7}, {11999, 2006}, {4, -1}, {-1, -1},       {2147483647, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(index.find(c.key), c.row) << "key " << c.key;
    index.sync(2); // rows moved: everything starts again
    EXPECT_EQ(index.find(3), -1);
    EXPECT_EQ(index.indexedRows(), 0);
}

} // namespace
