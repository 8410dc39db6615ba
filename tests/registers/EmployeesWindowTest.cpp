/*
 * Drives the employees window as a user would, by keys and clicks, and checks the outcome both on
 * screen and in the database. A test first calls start(), which prepares the table and the
 * generator and then builds the window; session() runs the steps while the window is shown, and
 * messages raised meanwhile collect in boxes. Stored rows are read through a separate Probe
 * connection, so what it finds has been committed. Each new record draws a generator number even
 * if it is later dropped, so the expected IDs count how many records were begun.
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
#include "registers/cadastro_funcionarios.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Row = std::vector<Value>;

/// The employees the grid tests start from, in list order.
const char* const SeededNames[] = {"ANA", "BRUNO", "CARLA", "DIEGO"};
// Derived from the list and made a signed long, so that it compares directly with the long
// storedCount() returns.
constexpr long SeededCount = long(std::size(SeededNames));
/// The generator's value before the window starts; creation's new record gets 51.
constexpr int GeneratorStart = 50;

/// The employees window over a fresh database, shown modally and driven as a user drives it.
class EmployeesWindow : public RegisterWindowTest<TCAD_FUNCIONARIOS> {
public:
    // The order matters: rows and generator must be in place before build(), because creating the
    // window already begins a record and draws 51. The seeded IDs 1 to 4 stay well below that, so
    // new records cannot collide with them.
    void start(bool seeded) {
        Probe probe(db->settings());
        // IDs run one ahead of the array index: BRUNO, at index 1, gets ID 2. Later checks that
        // turn an ID back into a name rely on this.
        if (seeded)
            for (int i = 0; i < int(SeededCount); ++i)
                probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1, '%2', 'MEDICO')")
                               .arg(i + 1)
                               .arg(QString::fromLatin1(SeededNames[i])));
        probe.exec(QStringLiteral("alter sequence GEN_FUNCIONARIOS_ID restart with %1")
                       .arg(GeneratorStart));
        build();
    }
    // Fills the current record without saving it; the caller decides whether a button or a page
    // change does that. An empty kind leaves the required field without a value, which is how a
    // failing save is provoked.
    void typeEmployee(const char* name, const char* kind) {
        typeInto(w->DBEdit2, QString::fromLatin1(name));
        typeInto(w->DBEdit3, QString::fromLatin1(kind));
    }

    // Opens a new connection per call, so rows the window has posted but not committed do not
    // appear. The column order of the table must match the order in employee().
    std::vector<Row> stored() {
        return Probe(db->settings()).rows(QStringLiteral("select * from FUNCIONARIOS order by ID"));
    }
    long storedCount() { return Probe(db->settings()).count(QStringLiteral("FUNCIONARIOS")); }
    // An increment of 0 reads the generator without advancing it, so checking does not disturb
    // later IDs. The cast matters too: gen_id yields a 64-bit number, while std::get here accepts
    // a 32-bit one and throws on another type.
    int generatorValue() {
        return std::get<std::int32_t>(
            Probe(db->settings())
                .scalar(QStringLiteral(
                    "select cast(gen_id(GEN_FUNCIONARIOS_ID, 0) as integer) from RDB$DATABASE")));
    }
};

// Builds a row as stored() returns it. The ID is made 32 bits wide on purpose, to match the type
// of the value read from the column.
Row employee(int id, const char* name, const char* kind) {
    return {Value(std::int32_t(id)), Value(QString::fromLatin1(name)),
            Value(QString::fromLatin1(kind))};
}

// The filter options stand inside the FILTRO box's frame, where the layout puts them.
TEST_F(EmployeesWindow, TheFilterOptionsStandInsideTheGroupBoxFrame) {
    start(false);
    session([&] {
        showPage(1);
        expectControlsInsideFrame(w->GroupBox1);
    });
}

// The number shown before anything is typed is the one stored: 51 is drawn when the record begins,
// and saving does not draw a second one.
TEST_F(EmployeesWindow, GravarStoresTheNewEmployeeWithTheGeneratorsIdAndCommits) {
    start(false);
    session([&] {
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 1));
        EXPECT_FALSE(w->DBEdit1->isEnabled());
        typeEmployee("Dra. Helena", "MEDICO");
        click(w->BitBtn1);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(stored(), std::vector<Row>{employee(GeneratorStart + 1, "Dra. Helena", "MEDICO")});
}

// Counts records by their IDs: 51 at creation, 52 on reaching the search page, 53 on coming back.
// Showing the window a second time must leave the generator at 53.
TEST_F(EmployeesWindow, EveryPageChangeByTheUserStartsANewRecordShowingAgainDoesNot) {
    struct Case {
        const char* what;
        std::function<void(EmployeesWindow&)> there; ///< to the search page
        std::function<void(EmployeesWindow&)> back;  ///< and back to the record page
    };
    // These helpers return actions that receive the fixture when run, so the table of cases can be
    // built before any window exists. Page, key and modifiers are captured by value because the
    // helper's own parameters are gone by then.
    const auto clickTab = [](int page) { return [page](EmployeesWindow& t) { t.showPage(page); }; };
    const auto onTabs = [](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [k, mods](EmployeesWindow& t) {
            t.w->PageControl1->tabBar()->setFocus();
            t.key(k, mods);
        };
    };
    // Ctrl+Tab has to be pressed from a control inside the page, so the focus goes to an edit on
    // whichever page is showing. That lets one helper serve both directions.
    const auto inNameEdit = [](Qt::KeyboardModifiers mods) {
        return [mods](EmployeesWindow& t) {
            if (t.w->PageControl1->currentIndex() == 0)
                t.w->DBEdit2->setFocus();
            else
                t.w->Edit1->setFocus();
            t.key(Qt::Key_Tab, mods);
        };
    };
    const Case cases[] = {
        {"tab clicks", clickTab(1), clickTab(0)},
        {"arrow keys on the tabs", onTabs(Qt::Key_Right), onTabs(Qt::Key_Left)},
        {"Ctrl+Tab and Ctrl+Shift+Tab", inNameEdit(Qt::ControlModifier),
         inNameEdit(Qt::ControlModifier | Qt::ShiftModifier)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        session([&] {
            c.there(*this);
            EXPECT_EQ(w->PageControl1->currentIndex(), 1);
            EXPECT_EQ(field("ID"), Value(std::int32_t(GeneratorStart + 2)));
            c.back(*this);
            EXPECT_EQ(w->PageControl1->currentIndex(), 0);
            EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 3));
            EXPECT_EQ(state(), IBDataSet::State::Insert);
        });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(generatorValue(), GeneratorStart + 3);
        // Shown again on the page it was left on: no change, no new record.
        session([&] { EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 3)); });
        EXPECT_EQ(generatorValue(), GeneratorStart + 3);
        // Three numbers were used up but no row was written: blank records are dropped on a page
        // change, not posted.
        EXPECT_EQ(storedCount(), 0);
    }
}

// The IDs show the path taken: JOAO is saved as 51, the blank record on the search page takes 52
// and is dropped, and MARIA gets 53 after the return. The gap is expected.
TEST_F(EmployeesWindow, ATypedEmployeeIsSavedAndCommittedByAPageChange) {
    start(false);
    session([&] {
        typeEmployee("JOAO", "ATENDENTE");
        showPage(1);
        // An insert state with an empty name means that JOAO has already left the edit buffer and
        // a new blank record has taken its place.
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(field("NOME_FUNCIONARIO"), Value());
        // Posted and committed at once: the second connection sees it.
        EXPECT_EQ(storedCount(), 1);
        showPage(0);
        typeEmployee("MARIA", "MEDICO");
        click(w->BitBtn1);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(stored(), (std::vector<Row>{employee(GeneratorStart + 1, "JOAO", "ATENDENTE"),
                                          employee(GeneratorStart + 3, "MARIA", "MEDICO")}));
}

// A refused save does not hold the page back, but no new record may begin either, or the typed
// data would be lost. The ID therefore stays 51 and the generator does not move. Each further page
// change tries the save again, so the return to the record page raises the same message a second
// time.
TEST_F(EmployeesWindow, AFailedSaveOnAPageChangeKeepsTheRecordPendingAndThePageChanged) {
    start(false);
    session([&] {
        typeEmployee("JOAO", "");
        showPage(1);
        EXPECT_EQ(boxes,
                  QStringList{QStringLiteral("Field 'TIPO_FUNCIONARIO' must have a value.")});
        EXPECT_EQ(w->PageControl1->currentIndex(), 1);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(field("ID"), Value(std::int32_t(GeneratorStart + 1)));
        EXPECT_EQ(field("NOME_FUNCIONARIO"), Value(QStringLiteral("JOAO")));
        EXPECT_EQ(generatorValue(), GeneratorStart + 1);
        boxes.clear();
        // Back on the record page the kind is typed and the same record saved.
        showPage(0);
        EXPECT_EQ(boxes,
                  QStringList{QStringLiteral("Field 'TIPO_FUNCIONARIO' must have a value.")});
        typeInto(w->DBEdit3, QStringLiteral("ATENDENTE"));
        click(w->BitBtn1);
    });
    // The second refusal is still in boxes at this point, so unlike in other tests the list is not
    // expected to be empty here.
    EXPECT_EQ(stored(), std::vector<Row>{employee(GeneratorStart + 1, "JOAO", "ATENDENTE")});
}

// The new record on return has ID 53: 51 went to the window's creation and 52 to the blank record
// that the picked row replaced.
TEST_F(EmployeesWindow, APickedGridRowGivesWayToANewRecordOnTheRecordPage) {
    start(true);
    session([&] {
        showPage(1);
        DBGrid* grid = w->DBGrid1;
        // The blank record of the page change is the grid's current row; picking a row drops it.
        const QModelIndex cell = grid->gridModel()->index(2, 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        ASSERT_EQ(state(), IBDataSet::State::Browse);
        // The count is back to the four seeded rows, which shows that the blank record is gone and
        // was not saved.
        ASSERT_EQ(w->IBDataSet1->rowCount(), int(SeededCount));
        // Read from the record instead of worked out from the clicked row, since the blank record
        // shifts grid rows while it is there.
        const int picked = std::get<std::int32_t>(field("ID"));

        showPage(0);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_TRUE(w->DBEdit2->text().isEmpty());
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 3));
        // A navigator move drops the blank record and moves on from the picked row.
        click(w->DBNavigator1->button(DBNavigator::nbNext));
        EXPECT_EQ(field("ID"), Value(std::int32_t(picked + 1)));
        // The ID serves directly as the index of the following name: with ID 2 picked, the next
        // record is ID 3, and SeededNames[2] is CARLA.
        EXPECT_EQ(w->DBEdit2->text(), QString::fromLatin1(SeededNames[picked]));
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(storedCount(), SeededCount);
}

// Follows the current row through a save, a move, two page changes and a cancel, checking after
// the steps that grid and navigator agree with the dataset. The steps build on each other, so
// their order cannot be changed freely.
TEST_F(EmployeesWindow, AfterASaveTheNavigatorAndTheGridShowWhereTheRecordStands) {
    start(true);
    session([&] {
        IBDataSet* ds = w->IBDataSet1;
        DBGrid* grid = w->DBGrid1;
        auto enabled = [&](DBNavigator::Button b) {
            return w->DBNavigator1->button(b)->isEnabled();
        };
        // The grid's current cell, its selection and its row marker all stand on the current row.
        auto expectGridOnCurrentRow = [&] {
            const int row = ds->currentRow();
            EXPECT_EQ(grid->currentIndex().row(), row);
            QList<int> selected;
            for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
                selected << i.row();
            // selectedIndexes() lists cells, not rows, so equality with a one-element list also
            // demands that exactly one cell is selected.
            EXPECT_EQ(selected, QList<int>{row});
            // The marker is header text: it must be non-empty on the current row and empty on the
            // others.
            for (int r = 0; r < grid->gridModel()->rowCount(); ++r)
                EXPECT_EQ(grid->gridModel()->headerData(r, Qt::Vertical).toString().isEmpty(),
                          r != row)
                    << r;
        };
        // The new record of the window's creation, saved: it goes after the four held rows.
        typeEmployee("HELENA", "MEDICO");
        click(w->BitBtn1);
        ASSERT_EQ(state(), IBDataSet::State::Browse);
        // Rows count from 0, so the four seeded ones occupy 0 to 3 and the saved one stands at 4.
        // Being last, it leaves nothing for Next and Last to move to.
        EXPECT_EQ(ds->currentRow(), int(SeededCount));
        EXPECT_TRUE(enabled(DBNavigator::nbFirst));
        EXPECT_TRUE(enabled(DBNavigator::nbPrior));
        EXPECT_FALSE(enabled(DBNavigator::nbNext));
        EXPECT_FALSE(enabled(DBNavigator::nbLast));
        expectGridOnCurrentRow();

        click(w->DBNavigator1->button(DBNavigator::nbPrior));
        EXPECT_EQ(w->DBEdit2->text(), QStringLiteral("DIEGO"));
        EXPECT_TRUE(enabled(DBNavigator::nbNext));
        // The page change starts a new record before DIEGO: the grid shows it as current.
        showPage(1);
        ASSERT_EQ(state(), IBDataSet::State::Insert);
        // The blank record takes DIEGO's index 3 and pushes him down to 4.
        EXPECT_EQ(ds->currentRow(), int(SeededCount) - 1);
        expectGridOnCurrentRow();
        // Back on the record page another new record; CANCELAR returns to DIEGO.
        showPage(0);
        click(w->BitBtn2);
        ASSERT_EQ(state(), IBDataSet::State::Browse);
        EXPECT_EQ(w->DBEdit2->text(), QStringLiteral("DIEGO"));
        EXPECT_TRUE(enabled(DBNavigator::nbFirst));
        // Next stays enabled because HELENA, saved earlier, still follows DIEGO.
        EXPECT_TRUE(enabled(DBNavigator::nbNext));
        expectGridOnCurrentRow();

        click(w->DBNavigator1->button(DBNavigator::nbFirst));
        EXPECT_FALSE(enabled(DBNavigator::nbFirst));
        EXPECT_FALSE(enabled(DBNavigator::nbPrior));
        expectGridOnCurrentRow();
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(storedCount(), SeededCount + 1);
}

// EXCLUIR first asks "Delete record?": Cancel (the default button, which Enter presses) keeps
// the employee and the window open; OK deletes, commits and closes with result No.
TEST_F(EmployeesWindow, ExcluirAsksBeforeItDeletes) {
    // The keys answer the question from its default button: Return presses Cancel, while Tab moves
    // to OK and Space presses it. Result 0 goes with the case in which no button closes the
    // window.
    const struct {
        const char* what;
        std::vector<QKeyCombination> answer;
        int result;
        long left;
    } cases[] = {{"Enter on Cancel", {Qt::Key_Return}, 0, SeededCount},
                 {"OK", {Qt::Key_Tab, Qt::Key_Space}, int(mrNo), SeededCount - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // Cleared for each case, so that the check below sees just the one question this case
        // raised.
        questions.clear();
        start(true);
        const int result = session([&] {
            click(w->DBNavigator1->button(DBNavigator::nbNext));
            ASSERT_EQ(w->DBEdit2->text(), "BRUNO");
            // The answer is lined up before the click that raises the question.
            answerQuestion(c.answer);
            click(w->BitBtn3);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(questions, QStringList{"Delete record?"});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(storedCount(), c.left);
    }
}

// EXCLUIR is itself marked as a Cancel button, so Esc could reach it. The result tells the two
// apart: mrCancel from CANCELAR, mrNo from EXCLUIR. The focus varies because it must not change
// which button Esc presses, even when it is on EXCLUIR.
TEST_F(EmployeesWindow, EscPressesCancelarNeverExcluir) {
    struct Case {
        const char* what;
        bool newEmployee; ///< a half-typed new employee, else BRUNO browsed
        std::function<void(EmployeesWindow&)> focus;
    };
    const Case cases[] = {
        {"new employee, focus in the name edit", true,
         [](EmployeesWindow& t) { t.w->DBEdit2->setFocus(); }},
        {"browsing, focus on EXCLUIR", false, [](EmployeesWindow& t) { t.w->BitBtn3->setFocus(); }},
        {"browsing, focus on the page tabs", false,
         [](EmployeesWindow& t) { t.w->PageControl1->tabBar()->setFocus(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(true);
        const int result = session([&] {
            EXPECT_TRUE(w->BitBtn3->Cancel);
            EXPECT_EQ(w->BitBtn3->ModalResult, int(mrNo));
            if (c.newEmployee) {
                typeInto(w->DBEdit2, QStringLiteral("MEIO"));
            } else {
                click(w->DBNavigator1->button(DBNavigator::nbNext));
                ASSERT_EQ(w->DBEdit2->text(), "BRUNO");
            }
            c.focus(*this);
            key(Qt::Key_Escape);
        });
        EXPECT_EQ(result, int(mrCancel));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        // Commits whatever the window may have left pending in its transaction. Without this, a
        // stray insert or delete would be invisible to the second connection and the count would
        // pass wrongly.
        module->IBTransaction1.CommitRetaining();
        EXPECT_EQ(storedCount(), SeededCount);
    }
}

// Renaming a column behind the window's back makes the next search fail, which leaves the dataset
// closed. Page changes must then report the error and still go through.
TEST_F(EmployeesWindow, WhileTheRecordSetIsClosedEveryPageChangeShowsTheClosedDatasetError) {
    start(true);
    session([&] {
        // The insensitive index holds the column: it goes first.
        Probe(db->settings()).exec(QStringLiteral("drop index IX_FUNCIONARIOS_NOME_CI"));
        Probe(db->settings())
            .exec(QStringLiteral("alter table FUNCIONARIOS alter column NOME_FUNCIONARIO to NOME"));
        showPage(1);
        boxes.clear();
        typeInto(w->Edit1, QStringLiteral("A"));
        // Aims at the left edge, halfway down, where the radio button's indicator is; a click in
        // the empty space beyond its label might not count.
        QTest::mouseClick(w->rbinicio, Qt::LeftButton, {}, QPoint(6, w->rbinicio->height() / 2));
        click(w->BitBtn5);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("Column unknown"))) << boxes[0].toStdString();
        ASSERT_FALSE(w->IBDataSet1->Active());
        boxes.clear();

        const QString closed =
            QStringLiteral("IBDataSet1: Cannot perform this operation on a closed dataset.");
        showPage(0);
        w->PageControl1->tabBar()->setFocus();
        key(Qt::Key_Right);
        w->Edit1->setFocus();
        key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(w->PageControl1->currentIndex(), 0);
        // One message for each of the three page changes: a tab click, an arrow key and
        // Ctrl+Shift+Tab.
        EXPECT_EQ(boxes, (QStringList{closed, closed, closed}));
    });
    EXPECT_EQ(storedCount(), SeededCount);
}

// Starts on the page tabs and ends there after eight presses, so the whole cycle is covered.
// DBEdit1 is absent because it is disabled and cannot take the focus.
TEST_F(EmployeesWindow, TabVisitsTheButtonsThenTheEditsAndInserirLast) {
    start(false);
    session([&] {
        const std::vector<QWidget*> order = {
            w->BitBtn3, w->BitBtn4, w->BitBtn2, w->BitBtn1,
            w->DBEdit2, w->DBEdit3, w->BitBtn6, w->PageControl1->tabBar()};
        w->PageControl1->tabBar()->setFocus();
        for (QWidget* next : order) {
            key(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        }
        // Tab moves the focus, never the page: no new record is started.
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 1));
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

} // namespace
