/*
 * Drives a DBGrid with simulated keys, clicks and timers, and checks that the grid's model, the
 * record set behind it and the stored EXAMES rows agree after each step. A test calls open(n),
 * which gives exams numbered from 1 and named "EXAME n", then acts on the grid and reads cells
 * through shown(row, column), both counted from 0. What reached the table is read through probe(),
 * after a commit(). Tests that loop over a fresh grid call restart() before the next open().
 * Errors the controls report are collected, and expectNoErrors() ends the tests that expect none.
 */
#include "DBGridFixture.h"

#include "controls/GridColumnWidth.h"
#include "data/text/RegionalSettings.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

TEST_F(GridFixture, ColumnsFollowTheFieldsAndAClosedRecordSetShowsOneUntitledColumn) {
    open(3);
    DBGridModel* m = grid->gridModel();
    QHeaderView* titles = grid->horizontalHeader();
    const struct {
        const char* title;
        int displayWidth;
    } columns[] = {{"ID", 10}, {"NOME_EXAME", 20}, {"VALOR_UNITARIO", 10}};
    ASSERT_EQ(m->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(columns[c].title);
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), columns[c].title);
        // The expected width is computed from the display width, the title and the two fonts in
        // use, so the check holds whatever fonts the machine has.
        EXPECT_EQ(grid->columnWidth(c), gridColumnWidth(columns[c].displayWidth, grid->font(),
                                                        columns[c].title, titles->font()));
    }
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(shown(1, 1), "EXAME 2");
    EXPECT_TRUE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), DBGridModel::browseMarker());
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "");
    EXPECT_TRUE(titles->sectionsMovable());
    EXPECT_EQ(titles->sectionResizeMode(1), QHeaderView::Interactive);

    QStringList clicked;
    QObject::connect(grid, &DBGrid::titleClick, [&](const QString& name) { clicked << name; });
    // Clicks 5 pixels inside the left edge of the column's title; the position is taken in
    // viewport coordinates because the viewport receives the click.
    auto clickTitle = [&](int column) {
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 5, 5));
    };
    clickTitle(1);
    EXPECT_EQ(clicked, QStringList{"NOME_EXAME"});

    // Closing leaves a single column with an empty title and no rows. A click on that title still
    // emits titleClick, with an empty name, so a listener has to cope with one.
    dataSet->Close();
    EXPECT_EQ(m->columnCount(), 1);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "");
    clickTitle(0);
    EXPECT_EQ(clicked, (QStringList{"NOME_EXAME", ""}));
    expectNoErrors();
}

struct TypingCase {
    const char* name;
    // Also the number of Right presses needed to get there, as the grid starts in column 0.
    int column;
    const char* typed;
    // The state right after typing, while the cell is still open. Once the row is left, each case
    // must be back in Browse.
    IBDataSet::State stateAfter;
    const char* column2Sql; ///< select of the stored value of exam 1
    Value stored;
};

class GridTyping : public GridFixture, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(GridTyping, TypingInACellStartsTheEditAndLeavingTheRowStoresIt) {
    const TypingCase& c = GetParam();
    open(3);
    for (int i = 0; i < c.column; ++i)
        pressIn(Qt::Key_Right);
    // Stops here if the cursor is elsewhere, since the text would then go into another field and
    // the later checks would mean nothing.
    ASSERT_EQ(grid->currentIndex().column(), c.column);
    // Prices are typed with the desktop's decimal separator.
    typeInCell(
        QString::fromLatin1(c.typed).replace(',', RegionalSettings::current().decimalSeparator()));
    // Typing alone must not move the record: the edit is pending on row 0 until Down leaves it.
    EXPECT_EQ(dataSet->state(), c.stateAfter);
    EXPECT_EQ(dataSet->currentRow(), 0);
    pressIn(Qt::Key_Down); // leaves the cell and the row
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    EXPECT_EQ(dataSet->currentRow(), 1);
    commit();
    EXPECT_EQ(probe().scalar(QString::fromLatin1(c.column2Sql)), c.stored);
    // Still three rows, so the edit changed exam 1 in place and added nothing.
    EXPECT_EQ(probe().count("EXAMES"), 3);
    expectNoErrors();
}

// The last argument turns each case's name into the test's suffix; gtest needs these to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cells, GridTyping,
    ::testing::Values(TypingCase{"Name", 1, "GLICOSE", IBDataSet::State::Edit,
                                 "select NOME_EXAME from EXAMES where ID = 1",
                                 QStringLiteral("GLICOSE")},
                      TypingCase{"Price", 2, "12,5", IBDataSet::State::Edit,
                                 "select VALOR_UNITARIO from EXAMES where ID = 1", 12.5},
                      // A letter an integer cannot take changes nothing, so no edit starts.
                      TypingCase{"RefusedKey", 0, "X", IBDataSet::State::Browse,
                                 "select NOME_EXAME from EXAMES where ID = 1",
                                 QStringLiteral("EXAME 1")}),
    [](const auto& info) { return std::string(info.param.name); });

// With the cursor on row 1 (EXAME 2), Insert puts the new record at index 1 and pushes EXAME 2
// down to index 2, so the grid goes from 3 rows to 4 before anything is stored.
TEST_F(GridFixture, InsertKeyStartsANewRecordBeforeTheCurrentOne) {
    open(3);
    pressIn(Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Insert);
    EXPECT_EQ(grid->gridModel()->rowCount(), 4);
    EXPECT_EQ(dataSet->currentRow(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    // The key is already shown while the record is pending, and the same 4 finds the stored row at
    // the end.
    EXPECT_EQ(shown(1, 0), "4"); // the generated key
    EXPECT_EQ(shown(2, 1), "EXAME 2");
    EXPECT_EQ(grid->gridModel()->headerData(1, Qt::Vertical).toString(),
              DBGridModel::insertMarker());
    // Insert leaves the cursor in the key column, so one Right reaches the name and Tab then goes
    // on to the price.
    pressIn(Qt::Key_Right);
    typeInCell("UREIA");
    pressIn(Qt::Key_Tab);
    typeInCell("7");
    pressIn(Qt::Key_Up); // ends the record: stored
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    commit();
    EXPECT_EQ(probe().scalar("select NOME_EXAME from EXAMES where ID = 4"),
              Value{QStringLiteral("UREIA")});
    expectNoErrors();
}

TEST_F(GridFixture, CtrlDeleteAsksAndDeletesOnlyWhenConfirmed) {
    const struct {
        QMessageBox::StandardButton answer;
        // Both cases run on the same open grid, so the order counts: Cancel must leave all 3 rows
        // for Ok to bring down to 2.
        int rowsLeft;
    } cases[] = {{QMessageBox::Cancel, 3}, {QMessageBox::Ok, 2}};
    open(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QString text;
        QStringList buttons;
        // Has to be queued before the key press: the message box runs its own event loop inside
        // keyClick, which returns only when the box is closed. The timer fires in that loop, while
        // the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            // A button's text may hold an ampersand that marks its shortcut letter; it is taken
            // out so that the plain captions can be compared.
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove('&');
            // Comes last because the click closes the box, whose text and buttons must have been
            // read by then.
            box->button(c.answer)->click();
        });
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(text, "Delete record?");
        EXPECT_EQ(buttons.size(), 2);
        EXPECT_TRUE(buttons.contains("OK")) << buttons.join(',').toStdString();
        EXPECT_TRUE(buttons.contains("Cancel")) << buttons.join(',').toStdString();
        EXPECT_EQ(dataSet->rowCount(), c.rowsLeft);
        commit();
        EXPECT_EQ(probe().count("EXAMES"), c.rowsLeft);
    }
    // Row 0 (EXAME 1) is gone and the cursor stays at index 0, where EXAME 2 has moved up.
    EXPECT_EQ(currentName(), "EXAME 2"); // the following row
    expectNoErrors();
}

TEST_F(GridFixture, EscUndoesTheCellFirstThenDropsThePendingRecord) {
    for (bool inserting : {false, true}) {
        SCOPED_TRACE(inserting ? "new record" : "changed record");
        open(3);
        if (inserting)
            QTest::keyClick(grid, Qt::Key_Insert);
        pressIn(Qt::Key_Right);
        // Read after the optional Insert, so for a new record this is the text the new row starts
        // with, not that of EXAME 1.
        const QString before = shown(0, 1);
        typeInCell("ZZ");
        // While a cell is being typed in, the focus is on its line edit and not on the grid.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "ZZ");

        // The first Esc only closes the editor and restores the text. The record stays pending, in
        // Insert or Edit, which is what the second Esc then cancels.
        pressIn(Qt::Key_Escape); // the cell
        EXPECT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(shown(0, 1), before);
        EXPECT_EQ(dataSet->state(), inserting ? IBDataSet::State::Insert : IBDataSet::State::Edit);

        pressIn(Qt::Key_Escape); // the record
        EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
        EXPECT_EQ(dataSet->rowCount(), 3);
        EXPECT_EQ(currentName(), "EXAME 1");
        // Dropping the record must send nothing at all, as opposed to storing it and taking it
        // back.
        EXPECT_EQ(sent.filter("insert").size() + sent.filter("update").size(), 0);
        commit();
        EXPECT_EQ(probe().scalar("select count(*) from EXAMES where NOME_EXAME = 'ZZ'"),
                  Value{std::int32_t{0}});
        expectNoErrors();
        restart();
    }
}

TEST_F(GridFixture, DownOnTheLastRowAppendsARecord) {
    // The first row and one full block: showing the last row makes the grid fetch once more,
    // which finds nothing; Down then appends below it.
    for (int rows : {2, IBDataSet::BufferChunks + 1}) {
        SCOPED_TRACE(rows);
        open(rows);
        // Rows are counted from 0, so this is the last one. The grid follows the record set once
        // the events are processed.
        dataSet->MoveTo(rows - 1);
        QApplication::processEvents();
        ASSERT_EQ(grid->currentIndex().row(), rows - 1);

        pressIn(Qt::Key_Down);
        // With 2 rows, the new record gets index 2 and the count becomes 3.
        EXPECT_EQ(dataSet->state(), IBDataSet::State::Insert);
        EXPECT_EQ(dataSet->rowCount(), rows + 1);
        EXPECT_EQ(dataSet->currentRow(), rows); // below the last row
        EXPECT_EQ(grid->currentIndex().row(), rows);
        EXPECT_EQ(shown(rows - 1, 1), QStringLiteral("EXAME %1").arg(rows));

        pressIn(Qt::Key_Down); // an untouched new row gets no second one
        EXPECT_EQ(dataSet->rowCount(), rows + 1);

        pressIn(Qt::Key_Right);
        typeInCell("TSH");
        pressIn(Qt::Key_Tab);
        typeInCell("30");
        // With 2 rows to start with, the grid now holds 4: the two exams, the stored TSH at index
        // 2 and a new pending row at index 3. The table gets only 3, as the pending row is not
        // stored.
        pressIn(Qt::Key_Down); // stores it, and a new row follows
        EXPECT_EQ(dataSet->rowCount(), rows + 2);
        EXPECT_EQ(dataSet->currentRow(), rows + 1);
        EXPECT_EQ(shown(rows, 1), "TSH");
        commit();
        EXPECT_EQ(probe().count("EXAMES"), rows + 1);
        expectNoErrors();
        restart();
    }
}

TEST_F(GridFixture, AnUntouchedNewRecordIsDroppedWhenTheGridLosesTheFocus) {
    const struct {
        const char* typed;
        IBDataSet::State stateAfter;
        int rows;
    } cases[] = {{"", IBDataSet::State::Browse, 3}, {"TSH", IBDataSet::State::Insert, 4}};
    open(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The previous case left the focus on the other control, and losing it can only be tested
        // if the grid has it first.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        if (*c.typed) {
            pressIn(Qt::Key_Right);
            typeInCell(QString::fromLatin1(c.typed));
        }
        QTest::mouseClick(other, Qt::LeftButton);
        // Set explicitly so that the focus moves even if the click alone does not take it.
        other->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // A record with typed text is kept, but it stays pending in Insert: losing the focus does
        // not store it.
        EXPECT_EQ(dataSet->state(), c.stateAfter);
        EXPECT_EQ(dataSet->rowCount(), c.rows);
    }
    expectNoErrors();
}

struct SelectCase {
    const char* name;
    bool insertFirst;
    const char* typed; ///< into the name cell of the current row, before the click
    // Rows the grid holds after the click; storedRows is what the table holds after the commit.
    int rowsAfter;
    long storedRows;
};

class GridSelect : public GridFixture, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(GridSelect, ClickingARowMakesItCurrentAndEndsThePendingRecord) {
    const SelectCase& c = GetParam();
    open(3);
    if (c.insertFirst)
        QTest::keyClick(grid, Qt::Key_Insert);
    if (*c.typed) {
        // Name and price: both are required.
        pressIn(Qt::Key_Right);
        typeInCell(QString::fromLatin1(c.typed));
        pressIn(Qt::Key_Tab);
        typeInCell("5");
    }
    // The last line shows EXAME 3 whatever is pending above it.
    const int last = grid->gridModel()->rowCount() - 1;
    ASSERT_EQ(shown(last, 1), "EXAME 3");
    clickCell(last, 1);
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    EXPECT_EQ(currentName(), "EXAME 3");
    EXPECT_EQ(grid->currentIndex().row(), dataSet->currentRow());
    // The highlighted cell, the indicator and the record are the row clicked, even when a
    // pending row above it went and the rows moved up.
    const QModelIndexList highlighted = grid->selectionModel()->selectedIndexes();
    ASSERT_EQ(highlighted.size(), 1);
    EXPECT_EQ(highlighted.front(), grid->currentIndex());
    EXPECT_EQ(shown(highlighted.front().row(), 1), "EXAME 3");
    EXPECT_EQ(grid->gridModel()->headerData(dataSet->currentRow(), Qt::Vertical).toString(),
              DBGridModel::browseMarker());
    EXPECT_EQ(dataSet->rowCount(), c.rowsAfter);
    commit();
    EXPECT_EQ(probe().count("EXAMES"), c.storedRows);
    if (*c.typed) {
        // Exactly one row with the typed name: the pending record was stored, and not twice.
        EXPECT_EQ(
            probe().scalar(QStringLiteral("select count(*) from EXAMES where NOME_EXAME = '%1'")
                               .arg(QString::fromLatin1(c.typed))),
            Value{std::int32_t{1}});
    }
    expectNoErrors();
}

// A changed new record adds a row (3 + 1 = 4), while a changed existing one is stored in place and
// an untouched new one vanishes, both leaving 3.
INSTANTIATE_TEST_SUITE_P(Pending, GridSelect,
                         ::testing::Values(SelectCase{"Nothing", false, "", 3, 3},
                                           SelectCase{"UntouchedNewRecord", true, "", 3, 3},
                                           SelectCase{"ChangedNewRecord", true, "NOVO", 4, 4},
                                           SelectCase{"ChangedRecord", false, "MUDADO", 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, TheScrollBarFetchesOneBlockAtATime) {
    // Ten blocks are far more than the opening rows and three jumps can load, so each jump finds a
    // full block to fetch.
    const int total = 10 * IBDataSet::BufferChunks;
    open(total);
    DBGridModel* m = grid->gridModel();
    const int first = m->rowCount();
    EXPECT_LE(first, IBDataSet::BufferChunks + 1);
    for (int i = 1; i <= 3; ++i) {
        // The maximum is that of the rows loaded so far, so each jump reaches the end of those and
        // makes the grid ask for one more block.
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        QApplication::processEvents();
        EXPECT_EQ(m->rowCount(), first + i * IBDataSet::BufferChunks);
    }
    EXPECT_EQ(dataSet->rowCount(), m->rowCount());
    EXPECT_EQ(dataSet->currentRow(), 0); // scrolling shows rows, it does not move to them
    EXPECT_EQ(shown(m->rowCount() - 1, 1), QStringLiteral("EXAME %1").arg(m->rowCount()));
    expectNoErrors();
}

TEST_F(GridFixture, ARowThatCannotBeReadIsReportedAndTheGridShowsEveryHeldRow) {
    open(6);
    dataSet->Close();
    // Exam 4 gets a name of 26 characters (7 for "EXAME 4" and 19 appended), too long for the
    // field, while the other rows stay readable. Reading therefore stops after 3 rows, with one
    // error.
    dataSet->setSelectSQL({QStringLiteral(
        "select ID, case when ID = 4 then NOME_EXAME || '-LONGER-THAN-TWENTY' else NOME_EXAME "
        "end as NOME_EXAME, VALOR_UNITARIO from EXAMES order by ID")});
    dataSet->Open(); // the grid asks for its first block at once
    QApplication::processEvents();
    const QString mismatch =
        QStringLiteral("Size Mismatch - Field NOME_EXAME size is too small for data");
    EXPECT_EQ(errors, QStringList{mismatch});
    EXPECT_EQ(dataSet->rowCount(), 3);
    EXPECT_EQ(grid->gridModel()->rowCount(), 3);
    EXPECT_EQ(shown(2, 1), QStringLiteral("EXAME 3"));
    // Going on to the end meets the same row again: nothing after it is shown in its place.
    errors.clear();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(errors, QStringList{mismatch});
    EXPECT_EQ(grid->gridModel()->rowCount(), 3);
    // The end was not reached, so the cursor stays on the row it was on.
    EXPECT_EQ(dataSet->currentRow(), 0);
}

struct LastCase {
    const char* name;
    bool fromNavigator;
    bool stop;
};

class GridLast : public GridFixture, public ::testing::WithParamInterface<LastCase> {};

TEST_P(GridLast, GoingToTheEndShowsAProgressDialogThatCanStopIt) {
    const LastCase& c = GetParam();
    const int total = 5 * IBDataSet::BufferChunks;
    open(total);
    // Without a delay the dialog shows however fast the rows are read.
    DBGrid::setProgressDelay(0);
    bool dialogSeen = false;
    QStringList texts;
    QTimer watch;
    // A timer with interval 0 fires whenever events are processed, also during the reading, when
    // the key press or click below has not yet returned. That is the only time the dialog can be
    // seen and stopped.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Passes until the dialog is up and acts on it once.
        if (!dialog || dialogSeen)
            return;
        dialogSeen = true;
        // The desk's own dialog speaks Portuguese, as every text of the program does.
        texts = {dialog->windowTitle(), dialog->labelText(),
                 dialog->findChild<QPushButton*>()->text()};
        if (c.stop)
            dialog->findChild<QPushButton*>()->click();
    });
    watch.start();
    if (c.fromNavigator)
        QTest::mouseClick(navigator->button(DBNavigator::nbLast), Qt::LeftButton);
    else
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    watch.stop();
    EXPECT_TRUE(dialogSeen);
    // Stops the test when no dialog was seen, as the list would be empty and the indexing below
    // out of range.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Lendo registros"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Lendo registros…"))) << texts[1].toStdString();
    EXPECT_EQ(texts[2], QStringLiteral("Cancelar"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Stopping keeps the rows read so far and leaves the cursor on row 0, so going to the last
    // record is still offered. A full read ends on the last row, where the button is disabled.
    if (c.stop) {
        EXPECT_LT(dataSet->rowCount(), total);
        EXPECT_EQ(dataSet->currentRow(), 0);
        EXPECT_TRUE(navigator->button(DBNavigator::nbLast)->isEnabled());
    } else {
        EXPECT_EQ(grid->gridModel()->rowCount(), total);
        EXPECT_EQ(dataSet->currentRow(), total - 1);
        EXPECT_EQ(grid->currentIndex().row(), total - 1);
        EXPECT_FALSE(navigator->button(DBNavigator::nbLast)->isEnabled());
    }
    expectNoErrors();
}

// Both ways of going to the end, each run through and stopped.
INSTANTIATE_TEST_SUITE_P(Ways, GridLast,
                         ::testing::Values(LastCase{"CtrlEnd", false, false},
                                           LastCase{"CtrlEndStopped", false, true},
                                           LastCase{"NavigatorLast", true, false},
                                           LastCase{"NavigatorLastStopped", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
