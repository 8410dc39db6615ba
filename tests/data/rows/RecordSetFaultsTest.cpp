/*
 * Puts record sets in front of data and tables that do not fit them and checks both the error and
 * what is left standing afterwards. The probe prepares the database over its own connection, the
 * record sets work through the module's shared transaction, and a CommitRetaining makes their
 * changes visible to the probe. For unreadable rows, exames(count, longId) swaps in a select that
 * spoils one row as it is read while the stored row stays sound. Each failure must leave the
 * record set in a state that can still be used.
 */
#include "common/TestDatabase.h"
#include "data/text/Errors.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// The record set at the edges real databases reach: rows that cannot be read, values other
/// programs stored, generators near their end.
class RecordSetFaultsTest : public ::testing::Test {
protected:
    TestDatabase db;
    Probe probe{db.settings()};
    std::unique_ptr<TDataModule1> dm = db.connect();

    std::unique_ptr<IBDataSet> exames() {
        auto ds = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &dm->IBDatabase1,
                                              &dm->IBTransaction1);
        RecordSets::setupExames(*ds);
        return ds;
    }
    /// EXAMES with IDs 1..count, the name of `longId` too long for its field when read.
    std::unique_ptr<IBDataSet> exames(int count, int longId) {
        probe.storeExams(count, QStringLiteral(":i"));
        auto ds = exames();
        // The suffix has 19 characters, so 'EXAME 3' becomes 26 and no longer fits the field's
        // twenty. The order by ID fixes which rows are read before the bad one.
        ds->setSelectSQL({QStringLiteral("select ID, case when ID = %1 then NOME_EXAME || "
                                         "'-LONGER-THAN-TWENTY' else NOME_EXAME end as NOME_EXAME, "
                                         "VALOR_UNITARIO from EXAMES order by ID")
                              .arg(longId)});
        return ds;
    }
    std::vector<int> storedIds() {
        // Without this commit the probe would not see the deletes made in the module's
        // transaction.
        dm->IBTransaction1.CommitRetaining();
        std::vector<int> ids;
        for (const auto& row : probe.rows("select ID from EXAMES order by ID"))
            ids.push_back(std::get<std::int32_t>(row[0]));
        return ids;
    }
    // Reads only the rows already held and fetches none, so it can be called after a failed fetch
    // without causing another.
    static std::vector<int> heldIds(IBDataSet& ds) {
        std::vector<int> ids;
        ids.reserve(ds.rowCount());
        for (int r = 0; r < ds.rowCount(); ++r)
            ids.push_back(std::get<std::int32_t>(ds.rowValue(r, 0)));
        return ids;
    }
};

const QString sizeMismatch =
    QStringLiteral("Size Mismatch - Field NOME_EXAME size is too small for data");

// Takes AppError only: any other exception escapes and fails the test. A statement that throws
// nothing is reported by its source text.
#define EXPECT_MESSAGE(statement, text)                                                            \
    try {                                                                                          \
        statement;                                                                                 \
        ADD_FAILURE() << "no error from " #statement;                                              \
    } catch (const AppError& e) {                                                                  \
        EXPECT_EQ(e.message(), text);                                                              \
    }

TEST_F(RecordSetFaultsTest, ADeleteWhoseNextRowCannotBeReadIsKeptAndSaysSo) {
    auto ds = exames(4, 3);
    ds->Open();
    ds->Next(); // rows 1 and 2 held; row 3 is the next to come
    EXPECT_MESSAGE(ds->Delete(),
                   QStringLiteral("IBDataSet1: O registro foi excluído, mas a leitura do "
                                  "registro seguinte falhou: ") +
                       sizeMismatch);
    // Row 2 is gone from the table although Delete threw: the error concerns row 3, which should
    // have taken its place. The current row therefore falls back to row 1, the one still held.
    EXPECT_EQ(storedIds(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    ASSERT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(ds->currentRow(), 0);
    // The current row is a held one: it can be edited and deleted with its own values.
    ds->Edit();
    EXPECT_EQ(ds->FieldByName("ID")->value(), Value{std::int32_t{1}});
    ds->Cancel();
    EXPECT_MESSAGE(ds->Delete(),
                   QStringLiteral("IBDataSet1: O registro foi excluído, mas a leitura do "
                                  "registro seguinte falhou: ") +
                       sizeMismatch);
    // Row 3 is still the next to come, so this delete ends with the same error. With no held row
    // left the record set counts as empty, though 3 and 4 are still stored.
    EXPECT_EQ(storedIds(), (std::vector<int>{3, 4}));
    EXPECT_EQ(ds->currentRow(), -1);
    EXPECT_TRUE(ds->IsEmpty());
}

TEST_F(RecordSetFaultsTest, ARowThatCannotBeReadStopsTheFetchingWithItsErrorEveryTime) {
    auto ds = exames(6, 4);
    std::vector<int> told;
    // Connected before the open so that row 1 is told too. Comparing first with the size of told
    // proves that the blocks follow one another without a gap or a repeat.
    QObject::connect(ds.get(), &IBDataSet::rowsFetched, [&](int first, int count) {
        EXPECT_EQ(first, int(told.size()));
        for (int r = first; r < first + count; ++r)
            told.push_back(std::get<std::int32_t>(ds->rowValue(r, 0)));
    });
    ds->Open();
    // Every way of reading on meets row 4 and reports it; rows 5 and 6 never take its place.
    struct Case {
        const char* what;
        std::function<void()> read;
    };
    // The first case takes rows 2 and 3 before it fails, and these two are still announced. The
    // later cases start right at row 4, so they add nothing and must give the same error again.
    const Case cases[] = {
        {"a block for the grid", [&] { ds->fetchMore(IBDataSet::BufferChunks); }},
        {"the next block", [&] { ds->fetchMore(IBDataSet::BufferChunks); }},
        {"Last", [&] { ds->Last(); }},
        {"every row", [&] { ds->fetchAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_MESSAGE(c.read(), sizeMismatch);
        EXPECT_EQ(heldIds(*ds), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    }
    ds->MoveTo(2);
    EXPECT_MESSAGE(ds->Next(), sizeMismatch);
    EXPECT_EQ(ds->currentRow(), 2);
    // Row 4 is known to exist, so failing to read it is not the end of the rows.
    EXPECT_FALSE(ds->Eof());
    // A reopen reads from the start again.
    told.clear();
    // told has to be empty by now: the reopen announces its first block from row 0, and the
    // handler compares that with told's size.
    ds->Close();
    ds->Open();
    EXPECT_EQ(heldIds(*ds), std::vector<int>{1});
}

TEST_F(RecordSetFaultsTest, AColumnGoneFromTheTableIsToldAsTheFieldWithoutAColumn) {
    struct Case {
        const char* change;
        const char* message;
    };
    const Case cases[] = {
        {"alter table EXAMES drop VALOR_UNITARIO", "IBDataSet1: Field 'VALOR_UNITARIO' not found"},
        {"alter table EXAMES alter NOME_EXAME to NOME", "IBDataSet1: Field 'NOME_EXAME' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The change to the table is permanent, so each case gets a database of its own and
        // connects only after the change is made.
        TestDatabase fresh;
        // The name's insensitive index holds the column: it goes first.
        Probe(fresh.settings()).exec(QStringLiteral("drop index IX_EXAMES_NOME_CI"));
        Probe(fresh.settings()).exec(QString::fromLatin1(c.change));
        auto module = fresh.connect();
        IBDataSet ds(QStringLiteral("IBDataSet1"), &module->IBDatabase1, &module->IBTransaction1);
        RecordSets::setupExames(ds);
        EXPECT_MESSAGE(ds.Open(), QString::fromLatin1(c.message));
        EXPECT_FALSE(ds.Active());
    }
}

TEST_F(RecordSetFaultsTest, AGeneratorValueGoesThroughTheIntegerFieldsConversion) {
    struct Case {
        qint64 before;       ///< the generator's value; the new row takes the next one
        const char* message; ///< nullptr: the row starts with that ID
    };
    // Each new row takes the value after the one set. 2147483646 gives 2147483647, the largest
    // 32-bit integer, and is accepted. The next case gives one more than that, and -2147483650
    // gives -2147483649, one below the smallest.
    const Case cases[] = {
        {2147483646, nullptr},
        {2147483647, "'2147483648' is not a valid integer value for field 'ID'"},
        {-2147483649LL - 1, "'-2147483649' is not a valid integer value for field 'ID'"},
        {5000000000LL, "'5000000001' is not a valid integer value for field 'ID'"},
    };
    // One stored exam gives the record set a row to return to when the insert is refused.
    probe.exec("insert into EXAMES values (1, 'A', 1)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        probe.exec(QStringLiteral("alter sequence GEN_EXAMES_ID restart with %1").arg(c.before));
        auto ds = exames();
        ds->Open();
        if (!c.message) {
            ds->Insert();
            EXPECT_EQ(ds->FieldByName("ID")->value(), Value{std::int32_t(c.before + 1)});
            // The new row is never posted, so it goes with its record set and the next case again
            // finds one exam.
            continue;
        }
        EXPECT_MESSAGE(ds->Insert(), QString::fromLatin1(c.message));
        // The row that was to be inserted has been removed again, and the current row is the
        // stored exam.
        EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
        EXPECT_EQ(ds->rowCount(), 1);
        EXPECT_EQ(ds->currentRow(), 0);
        EXPECT_EQ(ds->FieldByName("ID")->value(), Value{std::int32_t{1}});
    }
}

TEST_F(RecordSetFaultsTest, ATimeKeepsItsFourthDecimalSoItsRowCanBeChangedAndDeleted) {
    probe.exec("insert into HORARIOS values (5, '2024-05-02', '10:00:00.1234', 1, 123, 2, 3)");
    IBDataSet ds(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1);
    RecordSets::setupHorarios(ds, nullptr, nullptr, nullptr);
    ds.Open();
    // QTime counts whole milliseconds, so the field shows .123. The record set has to keep the
    // missing .0004 elsewhere for the row to be found and written unchanged.
    EXPECT_EQ(ds.FieldByName("HORA")->value(), Value{QTime(10, 0, 0, 123)});
    // Twice: once from the fetched row, once from the row the post read back.
    for (int client : {124, 125}) {
        SCOPED_TRACE(client);
        ds.Edit();
        ds.FieldByName("ID_CLIENTE")->setValue(std::int32_t(client));
        ds.Post();
        dm->IBTransaction1.CommitRetaining();
        // Thirteen characters show all four decimals, which a comparison through QTime would lose.
        EXPECT_EQ(probe.rows("select cast(HORA as varchar(13)), ID_CLIENTE from HORARIOS"),
                  (std::vector<std::vector<Value>>{
                      {QStringLiteral("10:00:00.1234"), std::int32_t(client)}}));
    }
    ds.Delete();
    dm->IBTransaction1.CommitRetaining();
    EXPECT_EQ(probe.count("HORARIOS"), 0);
}

TEST_F(RecordSetFaultsTest, CancelAfterEditKeepsTheNamesTheEditComputed) {
    probe.exec("insert into FUNCIONARIOS values (1, 'ANA', 'ATENDENTE')");
    probe.exec("insert into HORARIOS values (5, '2024-05-02', '10:00', 1, null, null, null)");
    IBDataSet funcionarios(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1);
    IBDataSet horarios(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1);
    RecordSets::setupFuncionarios(funcionarios);
    RecordSets::setupHorarios(horarios, &funcionarios, nullptr, nullptr);
    horarios.Open();
    EXPECT_EQ(horarios.FieldByName("ATENDENTE")->value(), Value{QStringLiteral("ANA")});
    // The employee's window renames her; the appointment still shows the name it read.
    funcionarios.Edit();
    funcionarios.FieldByName("NOME_FUNCIONARIO")->setValue(QStringLiteral("ANA MARIA"));
    funcionarios.Post();
    // Starting the edit looks the name up again, which replaces the ANA read at the open.
    horarios.Edit();
    EXPECT_EQ(horarios.FieldByName("ATENDENTE")->value(), Value{QStringLiteral("ANA MARIA")});
    horarios.Cancel();
    // Cancel puts back the values of the record, but the looked-up name is not one of them: going
    // back to ANA would show a name the employee no longer has.
    EXPECT_EQ(horarios.FieldByName("ATENDENTE")->value(), Value{QStringLiteral("ANA MARIA")});
    EXPECT_EQ(horarios.rowValue(0, horarios.FieldByName("ATENDENTE")->index()),
              Value{QStringLiteral("ANA MARIA")});
}

TEST_F(RecordSetFaultsTest, AnUnassignedByteReadsBackWithTheRestAndItsRowCanBeChanged) {
    // Another program stored 0x81 and 0x9D beside a euro sign (0x80) in the NONE column.
    probe.exec("insert into EXAMES values (1, 'A' || ascii_char(129) || ascii_char(128) || "
               "ascii_char(157) || 'Z', 10)");
    // The two bytes Windows-1252 leaves unassigned come back as the control characters of the same
    // number, and 0x80 as the euro sign, so five bytes give five characters.
    const QString stored = QStringLiteral("A\u0081\u20AC\u009DZ");
    auto ds = exames();
    ds->Open();
    EXPECT_EQ(ds->FieldByName("NOME_EXAME")->value(), Value{stored});
    // Another field changed: the old name goes back as the bytes it was.
    ds->Edit();
    ds->FieldByName("VALOR_UNITARIO")->setValue(20.0);
    ds->Post();
    dm->IBTransaction1.CommitRetaining();
    // Five bytes with 129 still in second place: the name was neither replaced by question marks
    // nor widened by the update.
    EXPECT_EQ(probe.rows("select octet_length(NOME_EXAME), ascii_val(substring(NOME_EXAME from 2 "
                         "for 1)), VALOR_UNITARIO from EXAMES"),
              (std::vector<std::vector<Value>>{{std::int32_t{5}, std::int32_t{129}, 20.0}}));
    ds->Delete();
    dm->IBTransaction1.CommitRetaining();
    EXPECT_EQ(probe.count("EXAMES"), 0);
}

} // namespace
