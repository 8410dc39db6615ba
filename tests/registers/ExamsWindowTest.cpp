/*
 * Drives the exams window with simulated clicks, keys and timers and checks it from two sides: the
 * window's own record set, focus and message boxes, and the EXAMES table as a separate connection
 * reads it. A test seeds the database and sets the generator, builds the window, then passes its
 * steps to session, which shows the window modally, runs them and returns the result it closed
 * with. Checks on focus and visibility sit inside those steps; stored rows are mostly read after
 * them, when uncommitted work no longer counts. Table-driven tests either start over with a fresh
 * database for each case or deliberately carry the window's state from one case to the next.
 */
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBNavigator.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "forms/ErrorBox.h"
#include "registers/cadastro_exames.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Exam {
    int id;
    const char* name;
    double price;
};

/// The exams the search and ordering tests start from, in the order they were inserted.
const Exam Seeded[] = {
    {1, "HEMOGRAMA", 25.5}, {2, "GLICEMIA", 12}, {3, "RAIO X", 80}, {4, "ULTRASSOM", 150},
    {5, "TESTE_A", 10},     {6, "TESTE%B", 11},  {7, "D'AVILA", 5},
};
// Follows the table's length, but the ID lists written out in the search and ordering tests do
// not: a new exam here changes their expected results too.
constexpr int SeededCount = int(std::size(Seeded));
/// The generator's value before the window starts; the window's first new record gets 101.
constexpr int GeneratorStart = 100;

/// The exams window over a fresh database, shown modally and driven as a user drives it.
class ExamsWindow : public RegisterWindowTest<TCAD_EXAMES> {
public:
    /// Seeds EXAMES (when asked), then builds the window as start-up does: record set opened
    /// while it is built, then its creation handler.
    void start(bool seeded) {
        Probe probe(db->settings());
        // The arg calls are chained, so a later one also looks at text put in by an earlier one: a
        // name holding a percent sign and a digit would be taken for a marker. "TESTE%B" passes
        // because a letter follows the sign. The price is written with a point whatever the
        // locale, as SQL needs it.
        if (seeded)
            for (const Exam& e : Seeded)
                probe.exec(QStringLiteral("insert into EXAMES values (%1, %2, %3)")
                               .arg(e.id)
                               .arg(sqlText(e.name))
                               .arg(e.price));
        // Has to come before the build, because the window draws an ID for its blank record while
        // it is being created. Starting at 100 also keeps new IDs clear of the seeded ones, 1 to
        // 7.
        probe.exec(
            QStringLiteral("alter sequence GEN_EXAMES_ID restart with %1").arg(GeneratorStart));
        build();
    }

    /// Starts a table-driven case over: no window, a fresh database, no boxes seen.
    void fresh() {
        RegisterWindowTest::fresh();
        // Empties this fixture's own list; the one filled through answerQuestion is cleared by the
        // tests that read it.
        questions.clear();
    }

    // Makes an SQL literal by doubling the quotes inside the text: D'AVILA becomes 'D''AVILA'.
    // Without it that seed row would end its literal early and the insert would fail.
    static QString sqlText(const char* text) {
        return QStringLiteral("'%1'").arg(
            QString::fromLatin1(text).replace(u'\'', QStringLiteral("''")));
    }

    void navigate(DBNavigator::Button which) { click(w->DBNavigator1->button(which)); }
    /// Searches as a user does: text, option, "BUSCAR".
    void search(const QString& text, QRadioButton* option) {
        // The search controls are on page 1, which must be the visible one before they can be
        // typed into or clicked.
        showPage(1);
        typeInto(w->Edit1, text);
        // Null leaves the options as they are. The click goes near the left edge, on the button's
        // mark, because the default position is the widget's centre, which can lie beyond the
        // label of a wide radio button and then checks nothing.
        if (option)
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
        click(w->BitBtn5);
    }
    /// Answers the next message box with a button and keeps its text.
    void answerNextBox(QMessageBox::StandardButton answer) {
        // Call this before the key or click that opens the box: that call does not return until
        // the box is closed. The zero timer fires in the box's own event loop, when the box is
        // already the active modal widget. The answer is captured by value because this method has
        // returned by then.
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Leaves just the timer's function when no box is up; the test is marked as failed and
            // goes on.
            ASSERT_NE(box, nullptr);
            // The text is read first, since the click closes the box.
            questions << box->text();
            box->button(answer)->click();
        });
    }

    /// The committed exams, by ID.
    std::vector<std::vector<Value>> stored() {
        // Reads over a connection of its own, so work the window has posted but not committed is
        // missing from the result. The order by ID gives the rows a fixed place: with the seeds,
        // index 1 is exam 2.
        return Probe(db->settings())
            .rows(QStringLiteral("select ID, NOME_EXAME, VALOR_UNITARIO from EXAMES order by ID"));
    }
    long storedCount() { return Probe(db->settings()).count(QStringLiteral("EXAMES")); }
    // An increment of 0 reads the generator without advancing it. The cast is needed because the
    // server returns a 64-bit number, while std::get asks for exactly a 32-bit one. Generators
    // stand outside transactions, so numbers used by dropped records still show here.
    int generatorValue() {
        return std::get<std::int32_t>(
            Probe(db->settings())
                .scalar(QStringLiteral(
                    "select cast(gen_id(GEN_EXAMES_ID, 0) as integer) from RDB$DATABASE")));
    }
    // Texts of the boxes answered by answerNextBox, in the order they appeared. Inside the tests
    // the plain name means this list; boxes answered by answerQuestion are in
    // WindowTestSupport::questions, which has to be written out in full.
    QStringList questions;
};

// An expected row in the shape stored() returns: the same column order and, for the comparison to
// hold, the same value types, with the ID as a 32-bit integer and the price as a double.
std::vector<Value> exam(int id, const char* name, double price) {
    return {Value(std::int32_t(id)), Value(QString::fromLatin1(name)), Value(price)};
}

// The filter options stand inside the FILTRO box's frame, where the layout puts them.
TEST_F(ExamsWindow, TheFilterOptionsStandInsideTheGroupBoxFrame) {
    start(false);
    session([&] {
        showPage(1);
        expectControlsInsideFrame(w->GroupBox1);
    });
}

TEST_F(ExamsWindow, GravarStoresTheNewExamWithTheGeneratorsIdAndCommits) {
    struct Case {
        const char* what;
        bool pressInserir;
        // The blank record of creation takes 101. INSERIR drops it and starts another, which takes
        // 102; 101 is not given back, so the first exam stored in that case has ID 102.
        int expectedId;
    };
    const Case cases[] = {
        {"the blank record started at creation", false, GeneratorStart + 1},
        {"a record started by INSERIR", true, GeneratorStart + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        EXPECT_EQ(session([&] {
                      if (c.pressInserir)
                          click(w->BitBtn6);
                      // The ID is already there before anything is typed: it is drawn when the
                      // record starts, not when it is saved.
                      EXPECT_EQ(w->DBEdit1->text(), QString::number(c.expectedId));
                      typeInto(w->DBEdit2, QStringLiteral("HEMOGRAMA"));
                      // Typed with a decimal comma, as the desk's users do, and expected in the
                      // table as the number 25.5.
                      typeInto(w->DBEdit3, QStringLiteral("25,5"));
                      click(w->BitBtn1);
                      EXPECT_EQ(state(), IBDataSet::State::Browse);
                  }),
                  0);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(stored(),
                  (std::vector<std::vector<Value>>{exam(c.expectedId, "HEMOGRAMA", 25.5)}));
        // Saving draws no further number: the generator still stands at the ID of the stored exam.
        EXPECT_EQ(generatorValue(), c.expectedId);
    }
}

// Built hidden at start, the list reads its first block when the window is first shown: over
// a slow link a block of more than half the client library's batch costs a round trip, which
// the start then saves. Shown, it holds the rows the block would have brought at the open:
// rows others read meanwhile (the appointments' name lookups) are among them, the blank
// record started at creation is not counted.
TEST_F(ExamsWindow, TheListOfAWindowBuiltHiddenReadsItsFirstBlockWhenFirstShown) {
    // The second round has 300 rows read between the build and the first showing, to see that they
    // count towards the first block instead of being added to it.
    for (const int readMeanwhile : {0, 300}) {
        SCOPED_TRACE(readMeanwhile);
        fresh();
        // Uses build() directly instead of start(): the list needs far more rows than one block,
        // and the seeds and the generator's value play no part here.
        Probe(db->settings()).storeExams(2500);
        build();
        IBDataSet& ds = *w->IBDataSet1;
        ASSERT_EQ(ds.state(), IBDataSet::State::Insert);
        // The blank record is one of the counted rows, so it is taken off to leave the rows read
        // from the server.
        const int atOpen = ds.rowCount() - 1;
        EXPECT_LT(atOpen, 10) << "the block was read before the window was shown";
        if (readMeanwhile > 0)
            ds.fetchMore(readMeanwhile);
        session([&] {
            // The same total is expected in both rounds. Were the 300 rows not counted, the second
            // round would end 300 above it.
            EXPECT_EQ(ds.rowCount() - 1, atOpen + IBDataSet::BufferChunks);
            // The grid shows the blank record as a row too, so here nothing is subtracted.
            EXPECT_EQ(w->DBGrid1->model()->rowCount(), ds.rowCount());
            EXPECT_EQ(state(), IBDataSet::State::Insert); // the blank record still pending
        });
        // Once shown, a list opened again reads its block at once, shown or not.
        ds.Close();
        ds.Open();
        // Opening the set by hand starts no blank record, hence no subtraction, unlike the count
        // taken after the build.
        EXPECT_EQ(ds.rowCount(), atOpen + IBDataSet::BufferChunks);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    }
}

TEST_F(ExamsWindow, AlterarChangesTheCurrentExamAndGravarCommitsIt) {
    start(true);
    session([&] {
        // Drops the untouched blank record and moves on from HEMOGRAMA, current before it.
        navigate(DBNavigator::nbNext);
        ASSERT_EQ(w->DBEdit2->text(), "GLICEMIA");
        click(w->BitBtn4);
        EXPECT_EQ(state(), IBDataSet::State::Edit);
        typeInto(w->DBEdit2, QStringLiteral("GLICOSE"));
        typeInto(w->DBEdit3, QStringLiteral("13,75"));
        click(w->BitBtn1);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    const auto rows = stored();
    ASSERT_EQ(rows.size(), std::size_t(SeededCount));
    // Rows come ordered by ID, so index 1 is the changed exam. Its neighbour at index 0 is
    // compared as well, to catch an update that reaches beyond the current record.
    EXPECT_EQ(rows[1], exam(2, "GLICOSE", 13.75));
    EXPECT_EQ(rows[0], exam(1, "HEMOGRAMA", 25.5));
}

TEST_F(ExamsWindow, ExcluirDeletesCommitsAndClosesWithResultNo) {
    struct Case {
        const char* what;
        // Takes the fixture as an argument because the table is filled before the case's window is
        // built; the lambda looks up the window when it runs.
        std::function<void(ExamsWindow&)> press;
        // False leaves the blank record of creation current. The question is asked for it too, but
        // confirming it leaves the seven stored exams in place.
        bool onSeededRow;
        long remaining;
    };
    const Case cases[] = {
        {"mouse click", [](ExamsWindow& t) { t.click(t.w->BitBtn3); }, true, SeededCount - 1},
        {"Alt+E in the name edit",
         [](ExamsWindow& t) {
             // In an edit a bare E is text, so the shortcut needs Alt here. On the page tabs and
             // on a focused button, in the cases below, the letter alone is enough.
             t.w->DBEdit2->setFocus();
             t.key(Qt::Key_E, Qt::AltModifier);
         },
         true, SeededCount - 1},
        {"E alone on the page tabs",
         [](ExamsWindow& t) {
             t.w->PageControl1->tabBar()->setFocus();
             t.key(Qt::Key_E);
         },
         true, SeededCount - 1},
        {"E alone on a focused button",
         [](ExamsWindow& t) {
             t.w->BitBtn4->setFocus();
             t.key(Qt::Key_E);
         },
         true, SeededCount - 1},
        {"the blank new record: no delete statement", [](ExamsWindow& t) { t.click(t.w->BitBtn3); },
         false, SeededCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // fresh() does not reach this list by its own clear of questions, so it is emptied here to
        // keep the check for exactly one question valid in each case.
        WindowTestSupport::questions.clear();
        start(true);
        const int result = session([&] {
            if (c.onSeededRow) {
                navigate(DBNavigator::nbNext); // GLICEMIA
            }
            // Prepared before the press, which blocks while the question is open. The box starts
            // on Cancel: Tab moves to OK and Space presses it.
            answerQuestion({Qt::Key_Tab, Qt::Key_Space}); // OK
            c.press(*this);
        });
        EXPECT_EQ(WindowTestSupport::questions, QStringList{"Delete record?"});
        // The result tells the ways out apart: deleting closes the window with mrNo, CANCELAR with
        // mrCancel, and the close box makes session return 0.
        EXPECT_EQ(result, int(mrNo));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(storedCount(), c.remaining);
        // The count alone would also fit the loss of a different exam, so GLICEMIA, the current
        // one, is looked up by its ID.
        if (c.onSeededRow) {
            EXPECT_TRUE(Probe(db->settings())
                            .rows(QStringLiteral("select ID from EXAMES where ID = 2"))
                            .empty());
        }
    }
}

// One key never deletes an exam: the E of a name typed while a button has the focus (right
// after a click on ALTERAR) presses "&EXCLUIR", which first asks "Delete record?". Its default
// button is Cancel, which Enter and Esc press: the exam stays, the window stays open with the
// exam being changed, and nothing is committed.
TEST_F(ExamsWindow, TheEOfANameOnAFocusedButtonAsksAndCancelKeepsTheExam) {
    const struct {
        const char* what;
        QKeyCombination answer;
    } cases[] = {{"Esc", Qt::Key_Escape}, {"Enter on the default button", Qt::Key_Return}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        WindowTestSupport::questions.clear();
        start(true);
        const int result = session([&] {
            navigate(DBNavigator::nbNext); // GLICEMIA
            click(w->BitBtn4);             // ALTERAR
            // Puts the focus on the button explicitly, so the test does not depend on whether the
            // simulated click moved it there.
            w->BitBtn4->setFocus();
            answerQuestion({c.answer});
            key(Qt::Key_E);
            activate(); // the offscreen platform does not activate it again under the box
            // The name's next letter arrives after the box is gone. It must press nothing either:
            // the window stays visible and the exam stays in edit.
            key(Qt::Key_L);
            // Checked within the session, because the window is closed once these steps end.
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(state(), IBDataSet::State::Edit);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(WindowTestSupport::questions, QStringList{"Delete record?"});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(storedCount(), SeededCount);
    }
}

// The letter is tried as text in the name edit, then with Alt and on a focused button of the
// search page. Had one of the keys reached EXCLUIR or CANCELAR on the other page, a question, a
// missing exam or a result other than 0 would show it.
TEST_F(ExamsWindow, EPressesNoButtonWhereItIsTextOrOnTheSearchPage) {
    start(true);
    EXPECT_EQ(session([&] {
                  typeInto(w->DBEdit2, QStringLiteral("E"));
                  EXPECT_EQ(w->DBEdit2->text(), "E");
                  showPage(1);
                  w->Edit1->setFocus();
                  key(Qt::Key_E, Qt::AltModifier);
                  w->BitBtn5->setFocus();
                  key(Qt::Key_E);
                  // Esc presses CANCELAR on the record page, which gives mrCancel; on the search
                  // page the result has to stay 0.
                  key(Qt::Key_Escape);
              }),
              0);
    EXPECT_EQ(storedCount(), SeededCount);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(ExamsWindow, CancelarAndEscDropAHalfTypedExamAndCloseWithResultCancel) {
    struct Case {
        const char* what;
        // Runs after "HEMOG" is typed, so each way out meets a record that has a name but no price
        // and could not be posted.
        std::function<void(ExamsWindow&)> press;
    };
    const Case cases[] = {
        {"CANCELAR clicked", [](ExamsWindow& t) { t.click(t.w->BitBtn2); }},
        {"Esc in the name edit",
         [](ExamsWindow& t) {
             t.w->DBEdit2->setFocus();
             t.key(Qt::Key_Escape);
         }},
        {"Esc on the GRAVAR button",
         [](ExamsWindow& t) {
             t.w->BitBtn1->setFocus();
             t.key(Qt::Key_Escape);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        const int result = session([&] {
            typeInto(w->DBEdit2, QStringLiteral("HEMOG"));
            c.press(*this);
        });
        EXPECT_EQ(result, int(mrCancel));
        // The window object outlives the session, so its record set can still be asked: Browse
        // means the half-typed record was dropped, not kept pending.
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        EXPECT_EQ(storedCount(), 0);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        // The dropped record used its ID: the next one leaves a gap.
        EXPECT_EQ(generatorValue(), GeneratorStart + 1);
    }
}

TEST_F(ExamsWindow, GravarWithARequiredFieldEmptyShowsTheMessageAndFocusesItsEdit) {
    struct Case {
        const char* name;
        const char* price;
        const char* message;
        // A pointer to member, so the table can be written before the window exists and is applied
        // to the current one when the case runs.
        DBEdit* TCAD_EXAMES::*edit;
    };
    const Case cases[] = {
        {"", "25,5", "Field 'NOME_EXAME' must have a value.", &TCAD_EXAMES::DBEdit2},
        {"HEMOGRAMA", "", "Field 'VALOR_UNITARIO' must have a value.", &TCAD_EXAMES::DBEdit3},
    };
    // One window serves both cases. The record refused in the first is still pending in the
    // second, which types over it: the empty price has to replace the "25,5" left there.
    start(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Since fresh() is not called between these cases, the first one's box and caption must be
        // cleared by hand.
        boxes.clear();
        boxCaptions.clear();
        EXPECT_EQ(session([&] {
                      typeInto(w->DBEdit2, QString::fromLatin1(c.name));
                      typeInto(w->DBEdit3, QString::fromLatin1(c.price));
                      click(w->BitBtn1);
                      // Has to be checked while the window is still shown; closing it takes the
                      // focus away.
                      EXPECT_EQ(QApplication::focusWidget(), w.get()->*c.edit);
                  }),
                  0);
        EXPECT_EQ(boxes, QStringList{QString::fromLatin1(c.message)});
        ASSERT_EQ(boxCaptions.size(), 1);
        EXPECT_EQ(boxCaptions[0], ErrorBox::programTitle());
        // The refused record is kept for correction: it is still an insert after the box and even
        // after the window has closed.
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(storedCount(), 0);
    }
}

TEST_F(ExamsWindow, GravarTwiceFailsTheSecondTimeAndCommitsNothingMore) {
    start(false);
    session([&] {
        typeInto(w->DBEdit2, QStringLiteral("HEMOGRAMA"));
        typeInto(w->DBEdit3, QStringLiteral("25,5"));
        click(w->BitBtn1);
        // The first GRAVAR left the set in Browse, so this one finds nothing to post and reports
        // it. One box is expected, and one stored exam.
        click(w->BitBtn1);
    });
    EXPECT_EQ(boxes,
              QStringList{QStringLiteral("IBDataSet1: Dataset not in edit or insert mode.")});
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(ExamsWindow, NavigatorMovesPostChangedRecordsAndDropUntouchedOnes) {
    struct Case {
        const char* what;
        bool newRecord;    ///< the blank record of creation, else GLICEMIA changed in place
        const char* typed; ///< typed into the name edit, nullptr for nothing
        DBNavigator::Button move;
        long storedAfter;          ///< rows once the test commits
        const char* glicemiaAfter; ///< the name row 2 has then
    };
    const Case cases[] = {
        {"new record typed, Next", true, "NOVO", DBNavigator::nbNext, SeededCount + 1, "GLICEMIA"},
        {"new record typed, Last", true, "NOVO", DBNavigator::nbLast, SeededCount + 1, "GLICEMIA"},
        {"new record untouched, Next", true, nullptr, DBNavigator::nbNext, SeededCount, "GLICEMIA"},
        {"new record untouched, Last", true, nullptr, DBNavigator::nbLast, SeededCount, "GLICEMIA"},
        {"changed by typing, Prior", false, "GLICOSE", DBNavigator::nbPrior, SeededCount,
         "GLICOSE"},
        {"changed by typing, Last", false, "GLICOSE", DBNavigator::nbLast, SeededCount, "GLICOSE"},
        {"ALTERAR untouched, Next", false, nullptr, DBNavigator::nbNext, SeededCount, "GLICEMIA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(true);
        session([&] {
            if (!c.newRecord) {
                // This move drops the untouched blank record and lands on exam 2, whose name the
                // table's last column follows.
                navigate(DBNavigator::nbNext);
                ASSERT_EQ(w->DBEdit2->text(), "GLICEMIA");
                // Typing into the edit starts the change by itself. With nothing to type, ALTERAR
                // is needed to put the record in edit at all.
                if (!c.typed)
                    click(w->BitBtn4);
            }
            if (c.typed) {
                typeInto(w->DBEdit2, QString::fromLatin1(c.typed));
                // The price is a required field: without one the post would be refused and the
                // move would not take place.
                if (c.newRecord)
                    typeInto(w->DBEdit3, QStringLiteral("1"));
            }
            // Makes sure a record really is pending, since the Browse expected after the move
            // would otherwise prove nothing.
            EXPECT_NE(state(), IBDataSet::State::Browse);
            navigate(c.move);
            EXPECT_EQ(state(), IBDataSet::State::Browse);
        });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        // A move saves and commits.
        EXPECT_EQ(storedCount(), c.storedAfter);
        // Exam 2 is read in the new-record cases as well, where it must still be GLICEMIA: the
        // move may not write into a neighbour.
        EXPECT_EQ(Probe(db->settings())
                      .scalar(QStringLiteral("select NOME_EXAME from EXAMES where ID = 2")),
                  Value(QString::fromLatin1(c.glicemiaAfter)));
    }
}

TEST_F(ExamsWindow, BuscarFiltersTheNameColumnByEachOptionAndKeepsHostileTextsInOneLiteral) {
    struct Case {
        const char* text;
        QRadioButton* TCAD_EXAMES::*option;
        std::vector<int> ids;
    };
    // Blanks around the text are dropped, while % and _ work as wildcards: "TESTE_" at the start
    // finds TESTE_A and TESTE%B (5, 6), and "_" at the end matches the last letter of all seven
    // names. A quote is part of the text looked for, so "D'A" finds D'AVILA (7). Texts that try to
    // end the literal and add SQL match no name and leave the table as it was.
    const Case cases[] = {
        {"GLI", &TCAD_EXAMES::rbinicio, {2}},
        {"  GLI  ", &TCAD_EXAMES::rbinicio, {2}},
        {"RA", &TCAD_EXAMES::rbqualquer, {1, 3, 4}},
        {"SOM", &TCAD_EXAMES::rbfim, {4}},
        {"A", &TCAD_EXAMES::rbfim, {1, 2, 5, 7}},
        {"SOM", &TCAD_EXAMES::rbinicio, {}},
        {"", &TCAD_EXAMES::rbinicio, {1, 2, 3, 4, 5, 6, 7}},
        {"", &TCAD_EXAMES::rbqualquer, {1, 2, 3, 4, 5, 6, 7}},
        {"D'A", &TCAD_EXAMES::rbinicio, {7}},
        {"'", &TCAD_EXAMES::rbqualquer, {7}},
        {"HEM%A", &TCAD_EXAMES::rbinicio, {1}},
        {"%B", &TCAD_EXAMES::rbfim, {6}},
        {"TESTE_", &TCAD_EXAMES::rbinicio, {5, 6}},
        {"_", &TCAD_EXAMES::rbfim, {1, 2, 3, 4, 5, 6, 7}},
        {"x'; delete from EXAMES; --", &TCAD_EXAMES::rbinicio, {}},
        {"'); delete from EXAMES; commit; --", &TCAD_EXAMES::rbqualquer, {}},
        {"' or '1'='1", &TCAD_EXAMES::rbfim, {}},
        {"' or 1=1 --", &TCAD_EXAMES::rbinicio, {}},
        {"/* ' */ or ''='", &TCAD_EXAMES::rbqualquer, {}},
        {"'; drop table EXAMES", &TCAD_EXAMES::rbfim, {}},
        {"\\' or 1=1 --", &TCAD_EXAMES::rbqualquer, {}},
    };
    start(true);
    session([&] {
        // The searches share one window, so a result also shows that the previous condition was
        // replaced: {2} for "GLI" is followed by {1, 3, 4} for "RA", which a narrowed list could
        // not give.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            search(QString::fromLatin1(c.text), w.get()->*c.option);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            // Cleared after the check so that one failing search is not reported again by those
            // after it.
            boxes.clear();
            EXPECT_EQ(listedIds(), c.ids);
            EXPECT_EQ(storedCount(), SeededCount);
        }
    });
    EXPECT_EQ(stored().size(), std::size_t(SeededCount));
}

TEST_F(ExamsWindow, BuscarWithoutOptionRunsTheLastClauseAgainAndDropsAPendingRecord) {
    start(true);
    session([&] {
        showPage(1);
        clickTitle(2); // by price
        // Added from outside after the list was read: exam 8 can appear below only if the select
        // really runs again.
        Probe(db->settings()).exec(QStringLiteral("insert into EXAMES values (8, 'TESTE C', 7)"));
        click(w->BitBtn6); // a new record, pending
        ASSERT_EQ(state(), IBDataSet::State::Insert);
        typeInto(w->Edit1, QStringLiteral("GLI"));
        click(w->BitBtn5);
        // By price: 5, 7, 10, 11, 12, 25.5, 80, 150. The ordering of the title click is kept, exam
        // 8 is in its place, and the typed "GLI", which would have left just exam 2, is ignored
        // because no option is chosen.
        EXPECT_EQ(listedIds(), (std::vector<int>{7, 8, 5, 6, 2, 1, 3, 4}));
        EXPECT_EQ(state(), IBDataSet::State::Browse);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // The seven seeds and the exam inserted from outside; the pending record was dropped, not
    // saved.
    EXPECT_EQ(storedCount(), SeededCount + 1);
}

TEST_F(ExamsWindow, TitleClickOrdersByEachColumnAndALaterSearchReplacesTheOrdering) {
    struct Case {
        int column;
        const char* searchColumn;
        std::vector<int> ids;
    };
    // By name, TESTE%B (6) comes before TESTE_A (5), as the percent sign sorts before the
    // underscore. By price the order is 5, 10, 11, 12, 25.5, 80, 150.
    const Case cases[] = {
        {1, "EXAMES.NOME_EXAME", {7, 2, 1, 3, 6, 5, 4}},
        {2, "EXAMES.VALOR_UNITARIO", {7, 5, 6, 2, 1, 3, 4}},
        {0, "EXAMES.ID", {1, 2, 3, 4, 5, 6, 7}},
    };
    start(true);
    session([&] {
        showPage(1);
        // Leaves two rows listed, so the full seven after the first title click show that ordering
        // drops the search condition.
        search(QStringLiteral("TESTE"), w->rbinicio);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.searchColumn);
            clickTitle(c.column);
            EXPECT_EQ(w->searchColumn(), c.searchColumn);
            EXPECT_EQ(listedIds(), c.ids);
            // A reordered list starts again at its first row instead of following the exam that
            // was current.
            EXPECT_EQ(w->IBDataSet1->currentRow(), 0);
            EXPECT_EQ(state(), IBDataSet::State::Browse);
        }
        // Ordered by price, then searched on the price column: the matching rows come back
        // in the server's order, not by price.
        clickTitle(2);
        ASSERT_EQ(listedIds(), (std::vector<int>{7, 5, 6, 2, 1, 3, 4}));
        // The clicked title also chose the column searched. Prices beginning with 1 are 12, 150,
        // 10 and 11, of exams 2, 4, 5 and 6.
        search(QStringLiteral("1"), w->rbinicio);
        EXPECT_EQ(listedIds(), (std::vector<int>{2, 4, 5, 6}));
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(ExamsWindow, AReopenTheServerRejectsLeavesTheWindowClosedAndBuscarRecovers) {
    start(true);
    session([&] {
        // Another connection renames the search column (its insensitive index, which holds
        // the column, dropped first): the server rejects the clause.
        Probe(db->settings()).exec(QStringLiteral("drop index IX_EXAMES_NOME_CI"));
        Probe(db->settings())
            .exec(QStringLiteral("alter table EXAMES alter column NOME_EXAME to NOME"));
        search(QStringLiteral("GLI"), w->rbinicio);
        ASSERT_EQ(boxes.size(), 1);
        // Just a part is compared, because the server's message carries more text around it.
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("Column unknown"))) << boxes[0].toStdString();
        EXPECT_FALSE(w->IBDataSet1->Active());
        // With the set closed the grid's model still reports one column, with no rows under it;
        // the three real columns return with the next successful search.
        EXPECT_EQ(w->DBGrid1->gridModel()->columnCount(), 1);
        EXPECT_EQ(w->DBGrid1->gridModel()->rowCount(), 0);
        EXPECT_FALSE(w->DBNavigator1->button(DBNavigator::nbNext)->isEnabled());
        EXPECT_EQ(storedCount(), SeededCount);
        boxes.clear();

        clickTitle(0);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("IBDataSet1: Field '' not found.")});
        boxes.clear();

        showPage(0);
        struct Press {
            BitBtn* TCAD_EXAMES::*button;
            const char* message;
        };
        // INSERIR and ALTERAR complain that the set is closed, while GRAVAR complains about its
        // state, as it does on an open set with nothing pending.
        const Press presses[] = {
            {&TCAD_EXAMES::BitBtn6,
             "IBDataSet1: Cannot perform this operation on a closed dataset."},
            {&TCAD_EXAMES::BitBtn1, "IBDataSet1: Dataset not in edit or insert mode."},
            {&TCAD_EXAMES::BitBtn4,
             "IBDataSet1: Cannot perform this operation on a closed dataset."},
        };
        for (const Press& p : presses) {
            click(w.get()->*p.button);
            EXPECT_EQ(boxes, QStringList{QString::fromLatin1(p.message)});
            // Emptied after each press, since the next comparison expects exactly one message.
            boxes.clear();
        }
        EXPECT_TRUE(w->DBEdit2->text().isEmpty());
        // Without an open record set the edit takes no text. Whatever boxes the attempt raises are
        // not part of this test and are cleared below.
        typeInto(w->DBEdit2, QStringLiteral("X"));
        EXPECT_TRUE(w->DBEdit2->text().isEmpty());
        boxes.clear();

        Probe(db->settings())
            .exec(QStringLiteral("alter table EXAMES alter column NOME to NOME_EXAME"));
        // The column has its name back but the index stays dropped, so the search must work
        // without it. The same window recovers, without being built again.
        search(QStringLiteral("GLI"), w->rbinicio);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(listedIds(), (std::vector<int>{2}));
        EXPECT_EQ(w->DBGrid1->gridModel()->columnCount(), 3);
    });
}

TEST_F(ExamsWindow, GridInsertCtrlDeleteEscAndDownOnTheLastRow) {
    start(true);
    session([&] {
        showPage(1);
        click(w->BitBtn5); // no option: the base select again, the blank record dropped
        ASSERT_EQ(listedIds().size(), std::size_t(SeededCount));
        w->DBGrid1->setFocus();

        // Insert starts a new record with its ID; Esc drops it.
        key(Qt::Key_Insert);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(w->IBDataSet1->rowCount(), SeededCount + 1);
        key(Qt::Key_Escape);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        EXPECT_EQ(w->IBDataSet1->rowCount(), SeededCount);
        EXPECT_EQ(w->ModalResult(), 0) << "Esc on the search page presses no record button";

        // Ctrl+Delete, refused then confirmed, on the first row.
        w->DBGrid1->setCurrentIndex(w->DBGrid1->gridModel()->index(0, 1));
        // Queued before the key, because Ctrl+Delete does not return until its question is
        // answered.
        answerNextBox(QMessageBox::Cancel);
        key(Qt::Key_Delete, Qt::ControlModifier);
        activate();
        EXPECT_EQ(listedIds().size(), std::size_t(SeededCount));
        answerNextBox(QMessageBox::Ok);
        key(Qt::Key_Delete, Qt::ControlModifier);
        activate();
        EXPECT_EQ(questions, (QStringList{"Delete record?", "Delete record?"}));
        EXPECT_EQ(listedIds(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
        // The deletion is committed at once.
        EXPECT_EQ(storedCount(), SeededCount - 1);

        // Esc twice: the cell's typing, then the record's change.
        w->DBGrid1->setCurrentIndex(w->DBGrid1->gridModel()->index(0, 1));
        // Typing in the cell opens its editor and starts a change of the record, which is why two
        // Esc are needed to undo it.
        key(Qt::Key_X);
        EXPECT_NE(state(), IBDataSet::State::Browse);
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        // Exam 1 was deleted above, so the first row is now GLICEMIA, and its name must be back
        // without the X.
        EXPECT_EQ(w->IBDataSet1->FieldByName(QStringLiteral("NOME_EXAME"))->value(),
                  Value(QStringLiteral("GLICEMIA")));

        // Down on the last row appends a new record.
        w->DBGrid1->setFocus();
        w->DBGrid1->setCurrentIndex(w->DBGrid1->gridModel()->index(SeededCount - 2, 1));
        // Six exams are left, at rows 0 to 5, and row 5 is current. Down appends the new record at
        // row 6, which is SeededCount - 1.
        key(Qt::Key_Down);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(w->IBDataSet1->currentRow(), SeededCount - 1);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // Commits what the window may have left in its transaction. The count of six then shows that
    // the record appended by Down was not posted when the window closed.
    module->IBTransaction1.CommitRetaining();
    EXPECT_EQ(storedCount(), SeededCount - 1);
}

TEST_F(ExamsWindow, ClosedWithItsCloseBoxAndShownAgainItKeepsPageRecordAndContents) {
    start(false);
    EXPECT_EQ(session([&] {
                  typeInto(w->DBEdit2, QStringLiteral("PARCIAL"));
                  showPage(1);
                  typeInto(w->Edit1, QStringLiteral("ABC"));
                  QTest::mouseClick(w->rbfim, Qt::LeftButton, {},
                                    QPoint(6, w->rbfim->height() / 2));
              }),
              0); // closed by the close box
    EXPECT_EQ(w->ModalResult(), int(mrCancel));
    // Closing by the close box neither saves the pending exam nor drops it; the second session
    // finds it again.
    EXPECT_EQ(storedCount(), 0);
    session([&] {
        EXPECT_EQ(w->PageControl1->currentIndex(), 1);
        EXPECT_EQ(w->Edit1->text(), "ABC");
        EXPECT_TRUE(w->rbfim->isChecked());
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        showPage(0);
        // Still 101: showing the window again starts no new record and draws no new ID.
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 1));
        EXPECT_EQ(w->DBEdit2->text(), "PARCIAL");
        // Completes the record begun in the first session, so the exam stored at the end combines
        // the name from one showing with the price from the other.
        typeInto(w->DBEdit3, QStringLiteral("7"));
        click(w->BitBtn1);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(stored(), (std::vector<std::vector<Value>>{exam(GeneratorStart + 1, "PARCIAL", 7)}));
}

TEST_F(ExamsWindow, TabWalksEachPageInTabOrderAndTheIdEditNeverTakesTheFocus) {
    start(false);
    session([&] {
        EXPECT_FALSE(w->DBEdit1->isEnabled());
        // The edit is disabled, so a click must not give it the focus either, just as Tab passes
        // it by.
        click(w->DBEdit1);
        EXPECT_NE(QApplication::focusWidget(), w->DBEdit1);
        // From the page tabs: the ID edit and the navigator are skipped.
        const std::vector<QWidget*> recordPage = {w->DBEdit2, w->DBEdit3, w->BitBtn1, w->BitBtn2,
                                                  w->BitBtn3, w->BitBtn4, w->BitBtn6};
        w->PageControl1->tabBar()->setFocus();
        for (QWidget* next : recordPage) {
            key(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        }
        // Backwards the same two controls are skipped: from the name edit the focus goes straight
        // to the page tabs.
        w->DBEdit2->setFocus();
        key(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), w->PageControl1->tabBar());

        showPage(1);
        // Tab enters a group of radio buttons at the checked one, so an option is checked first to
        // make the group's stop in the list below predictable.
        QTest::mouseClick(w->rbinicio, Qt::LeftButton, {}, QPoint(6, w->rbinicio->height() / 2));
        w->PageControl1->tabBar()->setFocus();
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->DBGrid1);
        // In the grid Tab moves between cells.
        const int column = w->DBGrid1->currentIndex().column();
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w->DBGrid1);
        EXPECT_EQ(w->DBGrid1->currentIndex().column(), column + 1);
        const std::vector<QWidget*> searchPage = {w->Edit1, w->rbinicio, w->PageControl1->tabBar()};
        // Tab does not lead out of the grid, so the walk goes on from BUSCAR, set by hand, and
        // ends back at the page tabs.
        w->BitBtn5->setFocus();
        for (QWidget* next : searchPage) {
            key(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        }
    });
}

} // namespace
