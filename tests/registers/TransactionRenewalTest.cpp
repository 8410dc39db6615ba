#include "ExamsRecoveryFixture.h"
#include "common/FailingWrites.h"
#include "data/clinic/DataModule.h"
#include "data/rows/IBDataSet.h"

#include <gtest/gtest.h>

namespace {

/// The exams window of a desk whose database file stops taking its writes for a moment.
class TransactionRenewal : public ExamsRecoveryFixture {
public:
    long stored(const char* where) { return storedExams(db->settings(), where); }
    /// Moves with the navigator to the exam with this name: Next, and First again at the end
    /// (the list places a row posted meanwhile where it belongs once the desk moves off it).
    void moveTo(const QString& name) {
        click(w->DBNavigator1->button(DBNavigator::nbFirst));
        for (int i = 0; i < 6 && field("NOME_EXAME") != Value(name); ++i) {
            QToolButton* next = w->DBNavigator1->button(DBNavigator::nbNext);
            click(next->isEnabled() ? next : w->DBNavigator1->button(DBNavigator::nbFirst));
        }
        ASSERT_EQ(field("NOME_EXAME"), Value(name));
    }
};

struct Case {
    const char* name;
    bool editing;          ///< the pending record is an edit of a saved exam, else a new exam
    bool saveWhileFailing; ///< GRAVAR is also pressed while the writes fail
    bool otherReads;       ///< another program reads the exams while the writes fail
};

const Case Cases[] = {
    {"a new exam typed", false, false, true},
    {"an edit, saved while the writes fail", true, true, true},
    // Nothing marks the transaction: its commit failed and is simply tried again.
    {"a new exam saved while the writes fail, nobody else reading", false, true, false},
};

// The desk has saved an exam, posted another without committing it and is typing a third (or an
// edit of the first) when its database file stops taking writes. Another program reads the
// exams meanwhile: the engine must write the desk's changed page for it, cannot, and marks the
// desk's shared transaction as one that can never commit. Once the file takes writes again, the
// next GRAVAR rolls that transaction back, starts a new one, opens the list again at its row and
// saves what was typed, saying once (as after a lost connection) that the posted work of the
// window went with the old transaction. Later saves work as usual. When nobody else read, the
// failed GRAVAR's commit is tried again by the next one and nothing is lost.
TEST_F(TransactionRenewal, OnceTheFileTakesWritesAgainTheNextGravarSavesWhatWasTyped) {
    const QString& notice = RenewedNotice;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        fresh();
        build();
        qsizetype boxesBefore = 0;
        session([&] {
            saveOneAndPostAnother();
            if (c.editing) {
                moveTo(QStringLiteral("SALVO"));
                click(w->BitBtn4); // ALTERAR
                typeInto(w->DBEdit3, QStringLiteral("15"));
            } else {
                typeAThird();
            }
            ASSERT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
            {
                FailingWrites readOnly(db->path());
                ASSERT_GT(readOnly.descriptors(), 0);
                // Another program reads what the desk changed.
                if (c.otherReads) {
                    EXPECT_EQ(Probe(db->settings()).count(QStringLiteral("EXAMES")), 1);
                }
                if (c.saveWhileFailing) {
                    click(w->BitBtn1);
                    EXPECT_FALSE(boxes.isEmpty());
                }
                EXPECT_GT(FailingWrites::refused(), 0);
            }
            boxesBefore = boxes.size();
            click(w->BitBtn1); // GRAVAR, the file writable again
            EXPECT_EQ(state(), IBDataSet::State::Browse);
            click(w->BitBtn6);
            typeInto(w->DBEdit2, QStringLiteral("DEPOIS"));
            typeInto(w->DBEdit3, QStringLiteral("13"));
            click(w->BitBtn1);
            EXPECT_EQ(state(), IBDataSet::State::Browse);
        });
        // Said once, at the failing GRAVAR or at the next one; after the writes came back
        // nothing else.
        const std::string seen = boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(boxes.count(notice), c.otherReads ? 1 : 0) << seen;
        for (const QString& box : boxes.mid(boxesBefore))
            EXPECT_EQ(box, notice) << seen;
        if (c.editing) {
            EXPECT_EQ(stored("NOME_EXAME = 'SALVO' and VALOR_UNITARIO = 15"), 1);
        } else {
            EXPECT_EQ(stored("NOME_EXAME = 'SALVO' and VALOR_UNITARIO = 10"), 1);
            EXPECT_EQ(stored("NOME_EXAME = 'DIGITADO' and VALOR_UNITARIO = 12"), 1);
        }
        EXPECT_EQ(stored("NOME_EXAME = 'POSTADO'"), c.otherReads ? 0 : 1);
        EXPECT_EQ(stored("NOME_EXAME = 'DEPOIS' and VALOR_UNITARIO = 13"), 1);
        EXPECT_EQ(stored("1 = 1"), (c.editing ? 2 : 3) + (c.otherReads ? 0 : 1));
    }
}

// EXCLUIR meets the transaction that can never commit: its box is the engine's, and the next
// action (here BUSCAR, with the window shown again) rolls the transaction back, which brings the
// exam back, starts a new one and says so; EXCLUIR then deletes it.
TEST_F(TransactionRenewal, ADeleteThatCouldNotCommitIsUndoneByTheNextAction) {
    build();
    session([&] {
        saveOneAndPostAnother();
        moveTo(QStringLiteral("SALVO"));
        {
            FailingWrites readOnly(db->path());
            ASSERT_GT(readOnly.descriptors(), 0);
            EXPECT_EQ(Probe(db->settings()).count(QStringLiteral("EXAMES")), 1);
        }
        answerQuestion({Qt::Key_Tab, Qt::Key_Space}); // OK
        click(w->BitBtn3);                            // EXCLUIR: commit refused
    });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("transaction marked invalid")))
        << boxes[0].toStdString();
    EXPECT_EQ(stored("NOME_EXAME = 'SALVO'"), 1);
    session([&] {
        showPage(1);
        click(w->BitBtn5); // BUSCAR
        EXPECT_EQ(listedIds().size(), 1u);
        showPage(0);
        moveTo(QStringLiteral("SALVO"));
        answerQuestion({Qt::Key_Tab, Qt::Key_Space});
        click(w->BitBtn3);
    });
    EXPECT_EQ(boxes.mid(1), QStringList{RenewedNotice});
    EXPECT_EQ(stored("1 = 1"), 0);
}

} // namespace
