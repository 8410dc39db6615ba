/*
 * Runs a table of short scenarios, each on a freshly filled EXAMES and a new connection, and
 * compares the current row, the number of held rows, Bof and Eof at the end. How many rows are
 * held matters as much as the position, because Eof also depends on whether more may come. A case
 * therefore says whether fetchAll() runs before its steps. The steps are closures that receive the
 * open record set.
 */
#include "common/TestDatabase.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// Where the current row stands after the operations that place it rather than move it: a
/// new row, a post, a cancel, a delete and a reopen. At the start means the first row; at the
/// end means the last row with no more rows to come.
class RecordSetPositionTest : public ::testing::Test {
protected:
    TestDatabase db;
    Probe probe{db.settings()};
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<IBDataSet> ds;

    /// A new connection over EXAMES holding `rows` exams, the record set opened.
    void open(int rows) {
        // The record set goes before the module it points into, and both go before the probe
        // empties the table.
        ds.reset();
        dm.reset();
        probe.exec("delete from EXAMES");
        probe.storeExams(rows, QStringLiteral(":i - 1"));
        // New rows get IDs well past the stored ones: with three exams the first is 104.
        probe.exec(QStringLiteral("alter sequence GEN_EXAMES_ID restart with %1").arg(rows + 100));
        dm = db.connect();
        ds = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &dm->IBDatabase1,
                                         &dm->IBTransaction1);
        RecordSets::setupExames(*ds);
        ds->Open();
    }
    // Gives the new or edited row the two values a post requires; the ID has come from the
    // generator.
    void fill() {
        ds->FieldByName("NOME_EXAME")->setValue(QStringLiteral("NOVO"));
        ds->FieldByName("VALOR_UNITARIO")->setValue(1.0);
    }
};

TEST_F(RecordSetPositionTest, FlagsFollowTheRowsRealPlace) {
    struct Case {
        const char* what;
        int rows;      ///< stored exams
        bool fetchAll; ///< every row held (the cursor is done) before the steps
        std::function<void(IBDataSet&)> steps;
        int current, count;
        bool bof, eof;
    };
    // The cases hold this closure by reference, so it has to be declared before them.
    auto post = [this] {
        fill();
        ds->Post();
    };
    // An open holds one row, so three stored exams start as row 0 of 1, with Bof set and Eof not.
    const Case cases[] = {
        {"opened", 3, false, [](IBDataSet&) {}, 0, 1, true, false},
        {"insert at the start", 3, true, [](IBDataSet& d) { d.Insert(); }, 0, 4, true, false},
        {"insert at the start, posted: after the held rows", 3, true,
         [&](IBDataSet& d) {
             // The new row stands at 0 while it is edited, and the post moves it behind the three
             // held ones, to 3 of 4.
             d.Insert();
             post();
         },
         3, 4, false, true},
        {"posted while more rows may come", 3, false,
         [&](IBDataSet& d) {
             // Here only one row is held, so the posted row becomes 1 of 2. It is last among the
             // held rows, but two stored ones are still to come and Eof stays false.
             d.Insert();
             post();
         },
         1, 2, false, false},
        {"insert before the last", 3, true,
         [](IBDataSet& d) {
             // The new row takes index 2 and pushes the old last row to 3, so the current row is
             // no longer at the end.
             d.Last();
             d.Insert();
         },
         2, 4, false, false},
        {"insert before the last, posted", 3, true,
         [&](IBDataSet& d) {
             d.Last();
             d.Insert();
             post();
         },
         3, 4, false, true},
        {"insert before the last, cancelled", 3, true,
         [](IBDataSet& d) {
             d.Last();
             d.Insert();
             d.Cancel();
         },
         2, 3, false, true},
        {"insert in the middle, cancelled", 3, true,
         [](IBDataSet& d) {
             d.Next();
             d.Insert();
             d.Cancel();
         },
         1, 3, false, false},
        {"insert at the start, cancelled", 3, true,
         [](IBDataSet& d) {
             d.Next();
             d.Prior();
             d.Insert();
             d.Cancel();
         },
         0, 3, true, false},
        {"append", 3, false, [](IBDataSet& d) { d.Append(); }, 3, 4, false, true},
        {"append, cancelled", 3, false,
         [](IBDataSet& d) {
             // The append had to fetch all three rows. They stay held after the cancel, which
             // returns to row 0.
             d.Append();
             d.Cancel();
         },
         0, 3, true, false},
        {"append, posted", 3, false,
         [&](IBDataSet& d) {
             d.Append();
             post();
         },
         3, 4, false, true},
        {"edit posted and refreshed", 3, true,
         [&](IBDataSet& d) {
             d.Next();
             d.Edit();
             post();
         },
         1, 3, false, false},
        {"last deleted: the new last", 3, true,
         [](IBDataSet& d) {
             d.Last();
             d.Delete();
         },
         1, 2, false, true},
        {"last held deleted: the next one is fetched", 3, false, [](IBDataSet& d) { d.Delete(); },
         0, 1, true, false},
        {"middle deleted", 4, true,
         [](IBDataSet& d) {
             d.Next();
             d.Delete();
         },
         1, 3, false, false},
        {"the one before the last deleted", 3, true,
         [](IBDataSet& d) {
             // The last row moves up from 2 to 1, into the place of the deleted one, and brings
             // Eof with it.
             d.Next();
             d.Delete();
         },
         1, 2, false, true},
        {"reopened after Last", 3, false,
         [](IBDataSet& d) {
             // Closing lets the fetched rows go, so the reopen holds one row again.
             d.Last();
             d.Close();
             d.Open();
         },
         0, 1, true, false},
        {"empty: insert", 0, false, [](IBDataSet& d) { d.Insert(); }, 0, 1, true, true},
        {"empty: insert posted", 0, false,
         [&](IBDataSet& d) {
             d.Insert();
             post();
         },
         0, 1, true, true},
        {"empty: insert cancelled", 0, false,
         [](IBDataSet& d) {
             // Without rows both flags are set and the current row is -1.
             d.Insert();
             d.Cancel();
         },
         -1, 0, true, true},
        {"only row deleted", 1, true, [](IBDataSet& d) { d.Delete(); }, -1, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.rows);
        // Holds the remaining rows without moving off the first one.
        if (c.fetchAll)
            ds->fetchAll();
        c.steps(*ds);
        EXPECT_EQ(ds->currentRow(), c.current);
        EXPECT_EQ(ds->rowCount(), c.count);
        EXPECT_EQ(ds->Bof(), c.bof);
        EXPECT_EQ(ds->Eof(), c.eof);
    }
}

} // namespace
