/*
 * Exercises the record set's whole working cycle against a real test database: open, edit, post,
 * cancel, delete, navigate, fetch and close. make() builds a record set from one of the setup
 * functions and logs each statement it sends; takeSent() returns the first lines and empties the
 * log, so a test can show both what was sent and that nothing was. The probe works over its own
 * connection, to prepare data, to play another user, and to read results, which it sees only after
 * a commit. The tests also cover refused statements, missing permissions and the reuse of prepared
 * statements.
 */
#include "common/TestDatabase.h"
#include "data/rows/ControlLink.h"
#include "data/text/Errors.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/IBTransaction.h"
#include "data/clinic/RecordSets.h"
#include "data/sql/StatementTexts.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

/// A bound control as the record set sees it: pending text and whether it can take the focus.
class FakeLink : public ControlLink {
public:
    FakeLink(Field* field, bool canFocus) : m_field(field), m_canFocus(canFocus) {}
    Field* linkedField() const override { return m_field; }
    // Without pending text the field is left alone, so a control nobody typed in does not wipe a
    // value set elsewhere.
    void collectPendingText() override {
        if (!pending.isEmpty())
            m_field->setText(pending);
        pending.clear();
    }
    void discardPendingText() override {
        pending.clear();
        ++discarded;
    }
    // The answer tells the record set whether to try the next link of the same field.
    bool takeFocus() override {
        focused = m_canFocus;
        return m_canFocus;
    }
    QString pending;
    bool focused = false;
    int discarded = 0;

private:
    // Not owned: the field belongs to the record set.
    Field* m_field;
    bool m_canFocus;
};

class RecordSetTest : public ::testing::Test {
protected:
    TestDatabase db;
    std::unique_ptr<TDataModule1> dm = db.connect();
    Probe probe{db.settings()};
    QStringList sent;

    // The observer writes into the fixture's log, so the record set must not outlive the fixture.
    std::unique_ptr<IBDataSet> make(void (*setup)(IBDataSet&)) {
        auto ds = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &dm->IBDatabase1,
                                              &dm->IBTransaction1);
        setup(*ds);
        ds->setStatementObserver([this](const QString& sql) { sent << sql; });
        return ds;
    }
    /// The first line of every statement sent since the last call.
    QStringList takeSent() {
        QStringList heads;
        // The statement texts separate their lines with CR LF, so the head of a multi-line insert
        // is just 'insert into EXAMES'.
        for (const QString& s : sent)
            heads << s.section(QStringLiteral("\r\n"), 0, 0);
        sent.clear();
        return heads;
    }
    // The retaining commit publishes the changes but keeps the transaction going, so record sets
    // that are open can be used further.
    void commit() { dm->IBTransaction1.CommitRetaining(); }
    static void set(IBDataSet& ds, const char* field, const Value& v) {
        ds.FieldByName(QString::fromLatin1(field))->setValue(v);
    }
    static Value get(IBDataSet& ds, const char* field) {
        return ds.FieldByName(QString::fromLatin1(field))->value();
    }
    // Leaves out the two columns between CONVENIO and RUA, which accept null.
    static void fillClient(IBDataSet& ds, int cpf, const QString& name) {
        set(ds, "ID_CPF", cpf);
        set(ds, "NOME_CLIENTE", name);
        set(ds, "CONVENIO", QStringLiteral("UNIMED"));
        set(ds, "RUA", QStringLiteral("RUA A"));
        set(ds, "NUMERO_CASA", QStringLiteral("10"));
        set(ds, "BAIRRO", QStringLiteral("CENTRO"));
        set(ds, "CIDADE", QStringLiteral("RECIFE"));
        set(ds, "CEP", QStringLiteral("50000-000"));
        set(ds, "TELEFONE", QStringLiteral("(81)3333-4444"));
    }
};

// Compares as UTF-8 standard strings, so accented messages match the literals and a failure prints
// readable text. Exceptions other than AppError escape and fail the test.
#define EXPECT_ERROR(statement, text)                                                              \
    try {                                                                                          \
        statement;                                                                                 \
        ADD_FAILURE() << "no error from " #statement;                                              \
    } catch (const AppError& e) {                                                                  \
        EXPECT_EQ(e.message().toStdString(), std::string(text));                                   \
    }

// The comparison is exact, so the two blanks before 'from' matter.
const QString selectExames = QStringLiteral("select *  from EXAMES");

TEST_F(RecordSetTest, InsertPostSendsGeneratorInsertAndRefresh) {
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    EXPECT_EQ(takeSent(), QStringList{selectExames});
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    // No rows, hence no current row.
    EXPECT_EQ(ds->currentRow(), -1);

    ds->Insert();
    // The ID is drawn when the insert begins, not at the post, so it can be shown while the row is
    // being filled in.
    EXPECT_EQ(takeSent(), QStringList{"SELECT GEN_ID(\"GEN_EXAMES_ID\", 1) FROM RDB$DATABASE"});
    EXPECT_EQ(ds->state(), IBDataSet::State::Insert);
    EXPECT_EQ(get(*ds, "ID"), Value{std::int32_t{1}});
    EXPECT_FALSE(ds->Modified()); // a row holding only its generated ID counts as unchanged

    set(*ds, "NOME_EXAME", QStringLiteral("HEMOGRAMA"));
    set(*ds, "VALOR_UNITARIO", 35.5);
    EXPECT_TRUE(ds->Modified());
    ds->Post();
    // The post reads the row back after storing it, so that values the server changed would show.
    // The head 'Select ' ends in a blank because the column list starts on the next line.
    EXPECT_EQ(takeSent(), (QStringList{"insert into EXAMES", "Select "}));
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    EXPECT_FALSE(ds->Modified());
    // The probe would find an empty table without this.
    commit();
    const auto rows = probe.rows("select ID, NOME_EXAME, VALOR_UNITARIO from EXAMES");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<Value>{std::int32_t{1}, QStringLiteral("HEMOGRAMA"), 35.5}));
}

TEST_F(RecordSetTest, InsertTwiceUntouchedCancelsTheFirstAndUsesTwoIds) {
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    takeSent();
    ds->Insert();
    // The first row was not touched, so this drops it instead of posting it. Its ID 1 is lost.
    ds->Insert();
    EXPECT_EQ(takeSent().size(), 2); // the two generator reads, nothing else
    EXPECT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(get(*ds, "ID"), Value{std::int32_t{2}});
    ds->Cancel();
    EXPECT_EQ(ds->rowCount(), 0);
    ds->Edit(); // no rows: an insert with a generated ID
    EXPECT_EQ(ds->state(), IBDataSet::State::Insert);
    EXPECT_EQ(get(*ds, "ID"), Value{std::int32_t{3}});
    ds->Delete(); // while inserting: a cancel, nothing sent
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    // The one statement is the generator read of the Edit; the delete sent none.
    EXPECT_EQ(takeSent().size(), 1);
    commit();
    EXPECT_EQ(probe.count("EXAMES"), 0);
}

TEST_F(RecordSetTest, AMissingGeneratorRemovesTheNewRow) {
    probe.exec("insert into EXAMES values (1, 'A', 1)");
    // The open still succeeds, because the generator is first read by Insert.
    probe.exec("drop sequence GEN_EXAMES_ID");
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    try {
        ds->Insert();
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("GEN_EXAMES_ID")) << e.message().toStdString();
    }
    // The row added for the insert must be gone again and the old current row restored, or the
    // user would be left on a row without an ID.
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    EXPECT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(ds->currentRow(), 0);
    // The failed insert did not close the record set, so its select cannot be changed.
    EXPECT_ERROR(ds->setSelectLine(4, "where 1 = 1"),
                 "IBDataSet1: Cannot perform this operation on an open dataset");
}

TEST_F(RecordSetTest, EditPostCancelAndDeleteReachTheDatabase) {
    probe.exec("insert into EXAMES values (7, 'RAIO X', 80)");
    probe.exec("insert into EXAMES values (8, 'ECG', 60)");
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    takeSent();
    ds->Edit();
    set(*ds, "NOME_EXAME", QStringLiteral("RAIO-X"));
    ds->Post();
    EXPECT_EQ(takeSent(), (QStringList{"update EXAMES", "Select "}));

    ds->Edit();
    set(*ds, "VALOR_UNITARIO", 1.0);
    ds->Cancel();
    // Back to the 80 read from the table, without asking the server again.
    EXPECT_EQ(get(*ds, "VALOR_UNITARIO"), Value{80.0});
    EXPECT_TRUE(takeSent().isEmpty());

    ds->Edit();
    set(*ds, "VALOR_UNITARIO", 1.0);
    ds->Delete(); // uses the values from before the edit
    // The held copy already has the name RAIO-X from the first post, and the price sent has to be
    // 80, not the 1.0 just typed: a delete looking for values that were never stored would match
    // no row.
    EXPECT_EQ(takeSent(), QStringList{"delete from EXAMES"});
    EXPECT_EQ(ds->rowCount(), 1);
    // Only row 7 was held after the open, so row 8 was fetched to take its place.
    EXPECT_EQ(get(*ds, "ID"), Value{std::int32_t{8}});
    commit();
    const auto rows = probe.rows("select ID, NOME_EXAME from EXAMES");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value{std::int32_t{8}});
}

TEST_F(RecordSetTest, RequiredCheckStopsThePostAndFocusesTheControl) {
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    ds->Insert();
    // Two controls show the same field. The first cannot take the focus, so the record set must go
    // on to the second.
    FakeLink hidden(ds->FieldByName("NOME_EXAME"), false);
    FakeLink visible(ds->FieldByName("NOME_EXAME"), true);
    ds->addControlLink(&hidden);
    ds->addControlLink(&visible);
    takeSent();
    // The price is empty too, but the check stops at the first field without a value.
    EXPECT_ERROR(ds->Post(), "Field 'NOME_EXAME' must have a value");
    EXPECT_TRUE(visible.focused);
    EXPECT_EQ(ds->state(), IBDataSet::State::Insert);
    // The check runs before the database is involved: not even a refused insert is sent.
    EXPECT_TRUE(takeSent().isEmpty());

    // Pending control text is collected by the post.
    visible.pending = QStringLiteral("GLICOSE");
    set(*ds, "VALOR_UNITARIO", 12.0);
    // The typed text has to reach the field before the required check runs, or this post would
    // fail like the first one.
    ds->Post();
    EXPECT_EQ(get(*ds, "NOME_EXAME"), Value{QStringLiteral("GLICOSE")});
    // The links are local objects that are destroyed before the record set, so it must let go of
    // their addresses first.
    ds->removeControlLink(&hidden);
    ds->removeControlLink(&visible);
}

TEST_F(RecordSetTest, MessagesOfOperationsThatCannotRun) {
    auto ds = make(RecordSets::setupExames);
    struct Case {
        const char* what;
        std::function<void()> op;
        const char* message;
    };
    const char* closed = "IBDataSet1: Cannot perform this operation on a closed dataset";
    // Moving and changing complain about the closed record set, while Post complains about its
    // mode, since there is no record to post.
    const Case closedCases[] = {
        {"Insert", [&] { ds->Insert(); }, closed},
        {"Edit", [&] { ds->Edit(); }, closed},
        {"Delete", [&] { ds->Delete(); }, closed},
        {"First", [&] { ds->First(); }, closed},
        {"Next", [&] { ds->Next(); }, closed},
        {"Prior", [&] { ds->Prior(); }, closed},
        {"Last", [&] { ds->Last(); }, closed},
        {"Post", [&] { ds->Post(); }, "IBDataSet1: Dataset not in edit or insert mode"},
    };
    for (const Case& c : closedCases) {
        SCOPED_TRACE(c.what);
        EXPECT_ERROR(c.op(), c.message);
        // The refused call must not open the record set as a side effect.
        EXPECT_FALSE(ds->Active());
    }
    ds->Open();
    EXPECT_ERROR(ds->Post(), "IBDataSet1: Dataset not in edit or insert mode");
    EXPECT_ERROR(ds->Delete(), "IBDataSet1: Cannot perform this operation on an empty dataset");
    // Values can be set only during an edit or insert, so a stray assignment while browsing cannot
    // alter a held row.
    EXPECT_ERROR(set(*ds, "NOME_EXAME", QStringLiteral("X")),
                 "IBDataSet1: Dataset not in edit or insert mode");
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
}

TEST_F(RecordSetTest, OpenChecksTheColumnsAgainstTheFields) {
    // The name has exactly twenty characters and fills its field, so the 'X' added in the last
    // case makes it one too long. That case needs a stored row, because the length is checked as
    // rows are read.
    probe.exec("insert into EXAMES values (1, 'ABCDEFGHIJKLMNOPQRST', 10)");
    struct Case {
        const char* select;
        const char* message;
    };
    const Case cases[] = {
        {"select ID, NOME_EXAME from EXAMES", "IBDataSet1: Field 'VALOR_UNITARIO' not found"},
        {"select ID, NOME_EXAME, NOME_EXAME as VALOR_UNITARIO from EXAMES",
         "IBDataSet1: Type mismatch for field 'VALOR_UNITARIO', expecting: Float actual: String"},
        {"select cast(ID as timestamp) as ID, NOME_EXAME, VALOR_UNITARIO from EXAMES",
         nullptr}, // refused by the server itself; any message will do
        {"select ID, NOME_EXAME || 'X' as NOME_EXAME, VALOR_UNITARIO from EXAMES",
         "Size Mismatch - Field NOME_EXAME size is too small for data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        // A new record set for each case, since the select is replaced before the open.
        auto ds = make(RecordSets::setupExames);
        ds->setSelectSQL({QString::fromLatin1(c.select)});
        try {
            ds->Open();
            ADD_FAILURE() << "opened";
        } catch (const AppError& e) {
            if (c.message) {
                EXPECT_EQ(e.message().toStdString(), c.message);
            }
        }
        // Also after an error found in the first row, when the statement had already run, the
        // record set must be closed again.
        EXPECT_FALSE(ds->Active());
    }
    // Within a family: SMALLINT for an integer field, CHAR for a string field (padded).
    auto ds = make(RecordSets::setupExames);
    ds->setSelectSQL({"select cast(ID as smallint) as ID, cast(NOME_EXAME as char(20)) as "
                      "NOME_EXAME, cast(VALOR_UNITARIO as float) as VALOR_UNITARIO from EXAMES"});
    ds->Open();
    EXPECT_EQ(get(*ds, "ID"), Value{std::int32_t{1}});
    // 10 is exact in single precision, so widening the float to a double gives exactly 10.0; a
    // price such as 0.1 would not compare equal.
    EXPECT_EQ(get(*ds, "VALOR_UNITARIO"), Value{10.0});
}

TEST_F(RecordSetTest, NavigationEndsThePendingRecord) {
    probe.exec("insert into EXAMES values (1, 'A', 1)");
    probe.exec("insert into EXAMES values (2, 'B', 2)");
    // IDs 1 and 2 are taken, so the rows inserted below start at 3.
    probe.exec("set generator GEN_EXAMES_ID to 2");
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    EXPECT_TRUE(ds->Bof());
    ds->Next();
    EXPECT_EQ(ds->currentRow(), 1);
    // There is no third row: the move stays on row 1 and only sets Eof.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->currentRow(), 1);

    // Unchanged: cancelled without a statement.
    ds->Edit();
    // Empties the log, so the next check concerns only what First sends.
    takeSent();
    ds->First();
    EXPECT_TRUE(takeSent().isEmpty());
    EXPECT_EQ(ds->state(), IBDataSet::State::Browse);
    EXPECT_EQ(ds->currentRow(), 0);

    // Changed: posted before moving.
    ds->Edit();
    set(*ds, "NOME_EXAME", QStringLiteral("A2"));
    ds->Next();
    // The update and its read back are complete before the current row changes; a failure here
    // would have kept it in place.
    EXPECT_EQ(takeSent(), (QStringList{"update EXAMES", "Select "}));
    EXPECT_EQ(ds->currentRow(), 1);

    // A new row goes before the current one and, once posted, after the rows held so far.
    ds->First();
    ds->Insert();
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_EQ(ds->rowCount(), 3);
    set(*ds, "NOME_EXAME", QStringLiteral("C"));
    set(*ds, "VALOR_UNITARIO", 3.0);
    ds->Post();
    // The post takes C from index 0 to the end, which puts A2 and B back at 0 and 1.
    EXPECT_EQ(ds->currentRow(), 2);
    EXPECT_EQ(ds->rowValue(0, 1), Value{QStringLiteral("A2")});
    EXPECT_EQ(ds->rowValue(2, 1), Value{QStringLiteral("C")});

    // A changed record that cannot be posted stops the move and stays.
    ds->Insert();
    set(*ds, "NOME_EXAME", QStringLiteral("D"));
    // D has no price, so the post that Last starts is refused and the move does not happen.
    EXPECT_ERROR(ds->Last(), "Field 'VALOR_UNITARIO' must have a value");
    EXPECT_EQ(ds->state(), IBDataSet::State::Insert);

    // Close drops it without a statement.
    takeSent();
    ds->Close();
    EXPECT_TRUE(takeSent().isEmpty());
    commit();
    // A2, B and C; the unfinished D was dropped by the close.
    EXPECT_EQ(probe.count("EXAMES"), 3);
}

TEST_F(RecordSetTest, OpeningABigTableFetchesOnlyTheFirstRows) {
    // One statement stores all 2500 rows, with IDs 0 to 2499.
    probe.exec("execute block as declare i int = 0; begin while (i < 2500) do begin "
               "insert into EXAMES values (:i, 'E' || :i, :i); i = i + 1; end end");
    auto ds = make(RecordSets::setupExames);
    int fetchedSignals = 0;
    // Connected before the open, so the first row is counted as well.
    QObject::connect(ds.get(), &IBDataSet::rowsFetched, [&](int, int n) { fetchedSignals += n; });
    ds->Open();
    EXPECT_LE(ds->rowCount(), IBDataSet::BufferChunks);
    EXPECT_EQ(ds->rowCount(), 1);
    EXPECT_TRUE(ds->canFetchMore());
    // fetchMore returns how many rows it added, which makes 1 + 1000 = 1001 held.
    EXPECT_EQ(ds->fetchMore(1000), 1000);
    EXPECT_EQ(ds->rowCount(), 1001);
    ds->Last();
    EXPECT_EQ(ds->rowCount(), 2500);
    // The row of the open, the block of 1000 and the 1499 fetched by Last add up to 2500, so no
    // row was announced twice or left out.
    EXPECT_EQ(fetchedSignals, 2500);
    EXPECT_FALSE(ds->canFetchMore());
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->currentRow(), 2499);

    // The statements are prepared once and reused: a reopen prepares nothing new but works.
    ds->Close();
    // The select can be changed only while closed. IDs start at 0, so the condition leaves ten
    // rows.
    ds->setSelectLine(4, QStringLiteral("where ID < 10"));
    ds->Open();
    ds->Last();
    EXPECT_EQ(ds->rowCount(), 10);
}

TEST_F(RecordSetTest, RowsWithNullAreChangedAndDeleted) {
    // Two columns are null. In SQL a comparison with '=' against null is not true, so an update or
    // delete that looks for the old values has to match nulls in another way to find this row.
    probe.exec("insert into CLIENTE values (111, 'ANA', 'SUS', null, null, 'R', '1', 'B', 'C', "
               "'50000-000', '(81)3333-4444')");
    auto ds = make(RecordSets::setupClientes);
    ds->Open();
    ds->Edit();
    set(*ds, "NOME_CLIENTE", QStringLiteral("ANA MARIA"));
    ds->Post();
    commit();
    EXPECT_EQ(probe.scalar("select NOME_CLIENTE from CLIENTE"), Value{QStringLiteral("ANA MARIA")});
    // Works from the values read back by the post, in which the two columns are still null.
    ds->Delete();
    commit();
    EXPECT_EQ(probe.count("CLIENTE"), 0);
}

TEST_F(RecordSetTest, ARowRemovedElsewhereIsReported) {
    probe.exec("insert into EXAMES values (5, 'A', 1)");
    probe.exec("insert into EXAMES values (6, 'B', 1)");
    const char* const changedElsewhere =
        "IBDataSet1: Outro posto alterou ou excluiu este registro depois que ele foi lido aqui: "
        "nada foi gravado nem excluído. Cancele e busque o registro de novo para vê-lo como está "
        "agora";
    auto ds = make(RecordSets::setupExames);
    ds->Open();
    // Plays the other workstation: the probe removes the rows behind the record set's back, after
    // it has read exam 5.
    probe.exec("delete from EXAMES");
    ds->Edit();
    set(*ds, "NOME_EXAME", QStringLiteral("A2"));
    EXPECT_ERROR(ds->Post(), changedElsewhere);
    // The failed post leaves the edit open with the typed text, so nothing the user entered is
    // lost until he cancels.
    EXPECT_EQ(ds->state(), IBDataSet::State::Edit);
    EXPECT_EQ(get(*ds, "NOME_EXAME"), Value{QStringLiteral("A2")});
    ds->Cancel();
    // The count has to be the same afterwards: a row may leave the held rows only when the server
    // has really deleted it.
    const int held = ds->rowCount();
    EXPECT_ERROR(ds->Delete(), changedElsewhere);
    EXPECT_EQ(ds->rowCount(), held);
    EXPECT_EQ(get(*ds, "ID"), Value{std::int32_t{5}});
}

TEST_F(RecordSetTest, TextIsStoredAsWindows1252) {
    auto ds = make(RecordSets::setupClientes);
    ds->Open();
    ds->Insert();
    // Fifty accented characters fit the fifty-character column.
    const QString name = QStringLiteral("JOÃO CONCEIÇÃO ÁÉÍÓÚ ÂÊÔ ÀÜ ÇÑ ").repeated(2).left(50);
    fillClient(*ds, 222, name);
    // Refused as soon as it is set, not at the post, and the field keeps its earlier value.
    // Windows-1252 has no Omega.
    EXPECT_ERROR(set(*ds, "RUA", QStringLiteral("RUA Ω")),
                 "The character 'Ω' (U+03A9) cannot be stored in field 'RUA'");
    EXPECT_EQ(get(*ds, "RUA"), Value{QStringLiteral("RUA A")});
    ds->Post();
    commit();
    EXPECT_EQ(probe.scalar("select NOME_CLIENTE from CLIENTE"), Value{name});
    // Fifty bytes for fifty characters: one byte each, where UTF-8 would need two for each
    // accented letter.
    EXPECT_EQ(probe.scalar("select octet_length(NOME_CLIENTE) from CLIENTE"),
              Value{std::int32_t{50}});
    // The reopen checks the way back, from stored bytes to text.
    ds->Close();
    ds->Open();
    EXPECT_EQ(get(*ds, "NOME_CLIENTE"), Value{name});
}

TEST_F(RecordSetTest, StatementsRefusedForLackOfPermissionAreLeftOut) {
    probe.exec("insert into EXAMES values (1, 'A', 1)");
    // The clerk may read but not write, so the open can succeed while the other statements are
    // refused.
    probe.exec("grant select on EXAMES to CLERK");
    ConnectionSettings clerk = db.settings();
    clerk.user_name = QStringLiteral("CLERK");
    // A second connection under the clerk's name, next to the fixture's own.
    TDataModule1 module(clerk);
    IBDataSet ds(QStringLiteral("IBDataSet1"), &module.IBDatabase1, &module.IBTransaction1);
    RecordSets::setupExames(ds);
    // A refusal for lack of permission does not fail the open. It surfaces when the user starts
    // the operation concerned.
    ds.Open();
    EXPECT_EQ(ds.rowCount(), 1);
    // The right that is missing is named first, in the desk's language.
    EXPECT_ERROR(ds.Insert(), "Sem permissão: falta o direito de incluir (INSERT) na tabela "
                              "EXAMES\r\nCannot insert into dataset. (No insert query)");
    EXPECT_ERROR(ds.Edit(), "Sem permissão: falta o direito de alterar (UPDATE) na tabela "
                            "EXAMES\r\nCannot update. (No update query)");
    EXPECT_ERROR(ds.Delete(), "Sem permissão: falta o direito de excluir (DELETE) na tabela "
                              "EXAMES\r\nCannot delete from dataset. (No delete query)");
    // Each refusal comes before a row is added, edited or removed, so the record set is still
    // browsing.
    EXPECT_EQ(ds.state(), IBDataSet::State::Browse);
}

// Only a statement whose preparing could not have been refused waits for its first run: any
// other is prepared at the open, and a refusal there, for any reason but permission, fails the
// open with the server's message.
TEST_F(RecordSetTest, AStatementTheServerRefusesFailsTheOpen) {
    probe.exec("alter table EXAMES add DOBRO computed by (VALOR_UNITARIO * 2)");
    struct Case {
        const char* what;
        std::function<void(IBDataSet&)> change;
    };
    // DOBRO is computed by the server and cannot be written, so an insert or update that names it
    // is refused when it is prepared.
    const QStringList withComputed = {"ID", "NOME_EXAME", "VALOR_UNITARIO", "DOBRO"};
    const Case cases[] = {
        {"an insert naming a missing column",
         [](IBDataSet& ds) {
             ds.setInsertSQL({"insert into EXAMES (ID, NOME) values (:ID, :NOME_EXAME)"});
         }},
        {"a refresh of a missing table",
         [](IBDataSet& ds) { ds.setRefreshSQL({"select * from EXAMES_X where ID = :ID"}); }},
        {"a delete that is not SQL",
         [](IBDataSet& ds) { ds.setDeleteSQL({"delete EXAMES where"}); }},
        // The texts the record set makes itself, over a computed column it may not write.
        {"the plain insert and update over a computed column",
         [&](IBDataSet& ds) {
             // The record set needs a field for the added column, since the texts built below name
             // it.
             FieldDef dobro;
             dobro.name = QStringLiteral("DOBRO");
             dobro.kind = FieldKind::Float;
             dobro.origin = QStringLiteral("EXAMES.DOBRO");
             ds.addField(dobro);
             ds.setInsertSQL(StatementTexts::insertSql(QStringLiteral("EXAMES"), withComputed));
             ds.setModifySQL(StatementTexts::modifySql(QStringLiteral("EXAMES"), withComputed));
             ds.setDeleteSQL(StatementTexts::deleteSql(QStringLiteral("EXAMES"), withComputed));
             ds.setRefreshSQL(StatementTexts::refreshSql(QStringLiteral("EXAMES"), withComputed));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the regular setup, so the statement it replaces is the cause of
        // the refusal.
        auto ds = make(RecordSets::setupExames);
        c.change(*ds);
        // DatabaseError rather than AppError in general: the message has to be the server's, not
        // one of the record set's own checks.
        EXPECT_THROW(ds->Open(), DatabaseError);
        EXPECT_FALSE(ds->Active());
    }
}

// The row read back after a post finds its columns by name, in any case and order, leaves the
// fields it does not name as they were, and refuses text longer than its field.
TEST_F(RecordSetTest, TheRowReadBackAfterAPostIsMatchedByName) {
    struct Case {
        const char* refresh;
        const char* message; ///< nullptr: the post succeeds
        const char* name;    ///< NOME_EXAME held afterwards
    };
    // The first refresh swaps the columns, changes the case of their names and omits the price;
    // its 15 characters fit the field. The second adds 21 characters to the nine of HEMOGRAMA, and
    // 30 do not fit into twenty.
    const Case cases[] = {
        {"select NOME_EXAME || ' (LAB)' as \"nome_exame\", ID as \"Id\" from EXAMES "
         "where ID = :ID",
         nullptr, "HEMOGRAMA (LAB)"},
        {"select NOME_EXAME || '-ABCDEFGHIJKLMNOPQRST' as NOME_EXAME from EXAMES where ID = :ID",
         "Size Mismatch - Field NOME_EXAME size is too small for data", "HEMOGRAMA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refresh);
        auto ds = make(RecordSets::setupExames);
        ds->setRefreshSQL({QString::fromLatin1(c.refresh)});
        ds->Open();
        ds->Insert();
        set(*ds, "NOME_EXAME", QStringLiteral("HEMOGRAMA"));
        set(*ds, "VALOR_UNITARIO", 35.5);
        if (c.message) {
            // The insert has already run when the row read back turns out too long, so the error
            // concerns the reading and the row keeps the name that was typed.
            EXPECT_ERROR(ds->Post(), c.message);
        } else {
            ds->Post();
        }
        EXPECT_EQ(get(*ds, "NOME_EXAME"), Value{QString::fromLatin1(c.name)});
        // Neither refresh names the price, so it must still be the one typed.
        EXPECT_EQ(get(*ds, "VALOR_UNITARIO"), Value{35.5});
    }
}

} // namespace

// The connection keeps the statements a record set lets go for the next one that prepares the
// same texts, but only in the same transaction: a record set of another transaction writes in
// its own, and one whose transaction ended gets fresh statements.
TEST_F(RecordSetTest, KeptStatementsServeOnlyTheirOwnTransaction) {
    // Ends with a close, which hands the prepared statements back to the connection for the next
    // record set with the same texts.
    auto insertExam = [&](IBDataSet& ds, const char* name) {
        ds.Open();
        ds.Insert();
        set(ds, "NOME_EXAME", QString::fromLatin1(name));
        set(ds, "VALOR_UNITARIO", 10.0);
        ds.Post();
        ds.Close();
    };
    // Statements prepared in the shared transaction, let go at close and at destruction.
    insertExam(*make(RecordSets::setupExames), "HEMOGRAMA");
    {
        // Runs beside the shared transaction on the same connection, which still holds HEMOGRAMA
        // uncommitted.
        IBTransaction other(&dm->IBDatabase1);
        other.StartTransaction();
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &other);
        RecordSets::setupExames(ds);
        insertExam(ds, "GLICEMIA");
        // A full commit, not a retaining one: it ends the transaction, and what was prepared in it
        // must not be used afterwards.
        other.Commit();
        // Only the exam of the committed transaction is stored for other connections.
        EXPECT_EQ(probe.rows("select NOME_EXAME from EXAMES"),
                  (std::vector<std::vector<Value>>{{QStringLiteral("GLICEMIA")}}));
        // The same transaction object begins anew, so this open also shows that nothing left from
        // before the commit gets in the way.
        other.StartTransaction();
        IBDataSet again(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &other);
        RecordSets::setupExames(again);
        again.Open(); // takes the statements the first one let go in this transaction
    }
    // The other transaction has ended: its statements went with it.
    auto ds = make(RecordSets::setupExames);
    insertExam(*ds, "UREIA");
    ds->Open();
    // UREIA was stored last and is read last, so the price change below falls on it.
    ds->Last();
    ds->Edit();
    set(*ds, "VALOR_UNITARIO", 12.0);
    ds->Post();
    commit();
    // The IDs follow the order of the inserts across both transactions, because a generator counts
    // outside them. HEMOGRAMA appears only now, with the commit of the shared transaction.
    EXPECT_EQ(probe.rows("select NOME_EXAME, VALOR_UNITARIO from EXAMES order by ID"),
              (std::vector<std::vector<Value>>{{QStringLiteral("HEMOGRAMA"), 10.0},
                                               {QStringLiteral("GLICEMIA"), 10.0},
                                               {QStringLiteral("UREIA"), 12.0}}));
}
