/*
 * Checks how an appended row enters and leaves an open record set over EXAMES. Each test starts
 * with open(), which stores the exams through the probe, sets the generator, connects, and opens
 * the record set with an observer that logs the first line of each statement. The test then
 * appends, posts or cancels and compares rows, flags and the log, which takeSent() empties as it
 * returns it. A stored result is committed before the probe, a separate connection, reads it.
 */
#include "common/TestDatabase.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <gtest/gtest.h>

namespace {

class RecordSetAppendTest : public ::testing::Test {
protected:
    TestDatabase db;
    Probe probe{db.settings()};
    std::unique_ptr<TDataModule1> dm;
    // Declared after dm and so destroyed before it: the record set holds pointers to the module's
    // database and transaction.
    std::unique_ptr<IBDataSet> ds;
    QStringList sent;

    /// EXAMES with `rows` exams (IDs 1..rows, the generator past them), opened.
    void open(int rows) {
        probe.storeExams(rows, QStringLiteral(":i - 1"));
        // The generator is left on the last stored ID, so the next read gives rows + 1: after
        // three exams the first new row gets 4.
        probe.exec(QStringLiteral("alter sequence GEN_EXAMES_ID restart with %1").arg(rows));
        dm = db.connect();
        ds = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &dm->IBDatabase1,
                                         &dm->IBTransaction1);
        RecordSets::setupExames(*ds);
        ds->setStatementObserver(
            [this](const QString& sql) { sent << sql.section(QStringLiteral("\r\n"), 0, 0); });
        ds->Open();
        // Forgets the statements of the open itself, so that the log starts with what the test
        // does.
        sent.clear();
    }
    QStringList takeSent() { return std::exchange(sent, {}); }
    Value get(const char* field) const {
        return ds->FieldByName(QString::fromLatin1(field))->value();
    }
    void set(const char* field, const Value& v) {
        ds->FieldByName(QString::fromLatin1(field))->setValue(v);
    }
    void commit() { dm->IBTransaction1.CommitRetaining(); }
};

const QString generatorRead =
    QStringLiteral("SELECT GEN_ID(\"GEN_EXAMES_ID\", 1) FROM RDB$DATABASE");

TEST_F(RecordSetAppendTest, NewRowGoesAfterTheLastRowAndCancelReturnsToTheCurrentOne) {
    // Three thousand rows: only the first is held after the open, so Append fetches the rest.
    struct Case {
        int rows;
        int currentBefore;
    };
    for (const Case& c : {Case{0, -1}, Case{3, 1}, Case{3000, 0}}) {
        SCOPED_TRACE(c.rows);
        open(c.rows);
        // In the other cases the open has already left the current row where the case wants it: -1
        // without rows, 0 with some.
        if (c.currentBefore > 0)
            ds->MoveTo(c.currentBefore);
        ds->Append();
        // The remaining rows come from the cursor that is already open, so fetching them adds no
        // statement to the log.
        EXPECT_EQ(takeSent(), QStringList{generatorRead});
        EXPECT_EQ(ds->rowCount(), c.rows + 1);
        EXPECT_EQ(ds->currentRow(), c.rows);
        EXPECT_EQ(ds->state(), IBDataSet::State::Insert);
        EXPECT_EQ(get("ID"), Value{std::int32_t{c.rows + 1}});
        EXPECT_TRUE(isNull(get("NOME_EXAME")));
        EXPECT_FALSE(ds->Modified());
        EXPECT_TRUE(ds->Eof());
        if (c.rows > 0) {
            EXPECT_EQ(ds->rowValue(c.rows - 1, 1), Value{QStringLiteral("EXAME %1").arg(c.rows)});
        }

        ds->Cancel();
        EXPECT_EQ(ds->rowCount(), c.rows);
        EXPECT_EQ(ds->currentRow(), c.currentBefore);
        EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
        EXPECT_TRUE(takeSent().isEmpty());
        // The record set goes before the module it points into. Emptying the table lets the next
        // case store its IDs from 1 again.
        ds.reset();
        dm.reset();
        probe.exec(QStringLiteral("delete from EXAMES"));
    }
}

TEST_F(RecordSetAppendTest, EndsThePendingRecordFirst) {
    open(2);
    // An untouched new row is dropped: only the two generator reads reach the server.
    ds->Append();
    ds->Append();
    EXPECT_EQ(takeSent(), (QStringList{generatorRead, generatorRead}));
    EXPECT_EQ(ds->rowCount(), 3);
    // ID 3 went with the dropped row; a generator does not take a value back.
    EXPECT_EQ(get("ID"), Value{std::int32_t{4}});

    // A changed one is stored, and the next new row comes after it.
    set("NOME_EXAME", QStringLiteral("GLICEMIA"));
    set("VALOR_UNITARIO", 12.0);
    ds->Append();
    // The post's insert and read back come first, and only then is the ID of the next new row
    // drawn.
    EXPECT_EQ(takeSent(), (QStringList{"insert into EXAMES", "Select ", generatorRead}));
    ASSERT_EQ(ds->rowCount(), 4);
    EXPECT_EQ(ds->rowValue(2, 1), Value{QStringLiteral("GLICEMIA")});
    EXPECT_EQ(ds->currentRow(), 3);
    ds->Cancel();
    EXPECT_EQ(ds->currentRow(), 2); // the stored row was current when the new one began
    commit();
    EXPECT_EQ(probe.count("EXAMES"), 3);
    EXPECT_EQ(probe.scalar("select NOME_EXAME from EXAMES where ID = 4"),
              Value{QStringLiteral("GLICEMIA")});
}

TEST_F(RecordSetAppendTest, PostedAppendedRowStaysLast) {
    open(3);
    ds->Append();
    set("NOME_EXAME", QStringLiteral("UREIA"));
    set("VALOR_UNITARIO", 8.5);
    ds->Post();
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_EQ(ds->rowValue(3, 1), Value{QStringLiteral("UREIA")});
    commit();
    EXPECT_EQ(probe.count("EXAMES"), 4);
}

TEST_F(RecordSetAppendTest, BofAndEofAreSetWhenTheMoveIsTold) {
    open(3);
    struct Seen {
        int row;
        bool bof, eof;
    };
    std::vector<Seen> seen;
    QObject::connect(ds.get(), &IBDataSet::currentRowChanged, [&](int row) {
        seen.push_back({row, ds->Bof(), ds->Eof()});
    });
    struct Step {
        const char* name;
        std::function<void()> move;
        Seen expected;
    };
    // The steps share one record set, so each starts where the one before ended. MoveTo onto the
    // last row leaves Eof false; it is the Next that finds no further row that sets it, and the
    // signal is sent although the row stays 2.
    const Step steps[] = {
        {"Last", [&] { ds->Last(); }, {2, false, true}},
        {"Prior", [&] { ds->Prior(); }, {1, false, false}},
        {"First", [&] { ds->First(); }, {0, true, false}},
        {"MoveTo", [&] { ds->MoveTo(2); }, {2, false, false}},
        {"Next past the end", [&] { ds->Next(); }, {2, false, true}},
        {"First again", [&] { ds->First(); }, {0, true, false}},
        {"Append", [&] { ds->Append(); }, {3, false, true}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        seen.clear();
        s.move();
        ASSERT_FALSE(seen.empty());
        // Only the last signal of a step is compared, so a step may send more than one.
        EXPECT_EQ(seen.back().row, s.expected.row);
        EXPECT_EQ(seen.back().bof, s.expected.bof);
        EXPECT_EQ(seen.back().eof, s.expected.eof);
    }
}

} // namespace
