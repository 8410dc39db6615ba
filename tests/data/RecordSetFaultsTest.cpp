/*
 * Drives an IBDataSet over EXAMES with a select that lengthens one row's name beyond its field, so
 * that fetching fails at a known row. The fixture inserts rows through the probe, opens them
 * through the data module, and compares the rows held in memory with those stored. One test
 * deletes its way up to the unreadable row, the other reads on to it in several ways.
 */
#include "common/TestDatabase.h"
#include "data/Errors.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// The record set at the edges real databases reach: rows that cannot be read, values other
/// programs stored, generators near their end.
class RecordSetFaultsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the module goes first, then the
    // probe, and the database last.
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
        probe.exec(QStringLiteral("execute block as declare i int = 1; begin while (i <= %1) do "
                                  "begin insert into EXAMES values (:i, 'EXAME ' || :i, :i); "
                                  "i = i + 1; end end")
                       .arg(count));
        auto ds = exames();
        // Only the select makes the name too long: for longId 3, 'EXAME 3' has 7 characters and
        // the suffix 19, together 26 for a field of 20. The stored row stays short, so the insert
        // succeeds.
        ds->setSelectSQL({QStringLiteral("select ID, case when ID = %1 then NOME_EXAME || "
                                         "'-LONGER-THAN-TWENTY' else NOME_EXAME end as NOME_EXAME, "
                                         "VALOR_UNITARIO from EXAMES order by ID")
                              .arg(longId)});
        return ds;
    }
    std::vector<int> storedIds() {
        // Commits first, so that the probe, which reads outside this transaction, sees the
        // deletes. Retaining keeps the transaction's context, and the record set can go on
        // afterwards.
        dm->IBTransaction1.CommitRetaining();
        std::vector<int> ids;
        for (const auto& row : probe.rows("select ID from EXAMES order by ID"))
            ids.push_back(std::get<std::int32_t>(row[0]));
        return ids;
    }
    static std::vector<int> heldIds(IBDataSet& ds) {
        std::vector<int> ids;
        // rowCount() is the number of rows fetched so far: with six stored and the fourth
        // unreadable it stays at 3.
        for (int r = 0; r < ds.rowCount(); ++r)
            ids.push_back(std::get<std::int32_t>(ds.rowValue(r, 0)));
        return ids;
    }
};

const QString sizeMismatch =
    QStringLiteral("Size Mismatch - Field NOME_EXAME size is too small for data");

// Only AppError and its subclasses are caught here; another exception escapes and fails the test.
// The statement may hold no comma outside parentheses, or the preprocessor would split it.
#define EXPECT_MESSAGE(statement, text)                                                      \
    try {                                                                                    \
        statement;                                                                           \
        ADD_FAILURE() << "no error from " #statement;                                        \
    } catch (const AppError& e) {                                                            \
        EXPECT_EQ(e.message(), text);                                                        \
    }

TEST_F(RecordSetFaultsTest, ADeleteWhoseNextRowCannotBeReadIsKeptAndSaysSo) {
    auto ds = exames(4, 3);
    ds->Open();
    ds->Next(); // rows 1 and 2 held; row 3 is the next to come
    EXPECT_MESSAGE(ds->Delete(),
                   QStringLiteral("IBDataSet1: O registro foi excluído, mas a leitura do "
                                  "registro seguinte falhou: ") +
                       sizeMismatch);
    EXPECT_EQ(storedIds(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    // Row 2 has left both the server and memory, and row 3 could not take its place, so the
    // current index falls back from 1 to 0.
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
    EXPECT_EQ(storedIds(), (std::vector<int>{3, 4}));
    // Row 1 was the last one held, so no row is current although 3 and 4 are still stored.
    EXPECT_EQ(ds->currentRow(), -1);
    EXPECT_TRUE(ds->IsEmpty());
}

TEST_F(RecordSetFaultsTest, ARowThatCannotBeReadStopsTheFetchingWithItsErrorEveryTime) {
    auto ds = exames(6, 4);
    std::vector<int> told;
    // Connected before Open() so that its first row is told too. A block that repeated or skipped
    // rows would start at an index other than the number already told.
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
    // The cases share one record set, so their order counts: the first call fetches rows 2 and 3
    // before it fails, and the later ones find nothing new to tell.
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
    // An error is not the end of the rows: the position stays on index 2, which is ID 3, and Eof()
    // stays false.
    EXPECT_FALSE(ds->Eof());
    // A reopen reads from the start again.
    told.clear();
    // The handler compares each block's start with the size of told, which therefore had to be
    // emptied before the rows count from 0 again.
    ds->Close();
    ds->Open();
    EXPECT_EQ(heldIds(*ds), std::vector<int>{1});
}

} // namespace
