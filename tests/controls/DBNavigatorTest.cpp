/*
 * Checks a navigator's four move buttons against the record set and the grid that share its
 * current row. The record set is moved in code and the buttons' enabled state read, then the
 * buttons are clicked and the row read back from both record set and grid, last of all with a new
 * record still pending. Each test first calls open() with the number of records; rows count from
 * 0. Apart from the pictures, the table entries run in order on one record set, so each expected
 * value depends on the entries before it.
 */
#include "DBGridFixture.h"

#include <QStyle>
#include <QToolButton>
#include <functional>

namespace {

TEST_F(GridFixture, NavigatorFollowsTheRecordSetAtOnce) {
    open(3);
    struct Step {
        const char* name;
        std::function<void()> act;
        // Standing on an end row does not by itself disable buttons: MoveTo(2) reaches the last of
        // three rows with all four enabled, and only the Next that finds nothing turns nbNext and
        // nbLast off. Last() turns them off at once.
        bool first, prior, next, last;
    };
    // No event loop runs between a move and the look at the buttons.
    const Step steps[] = {
        {"opened", [] {}, false, false, true, true},
        {"Next", [&] { dataSet->Next(); }, true, true, true, true},
        {"Last", [&] { dataSet->Last(); }, true, true, false, false},
        {"Prior", [&] { dataSet->Prior(); }, true, true, true, true},
        {"First", [&] { dataSet->First(); }, false, false, true, true},
        {"row selected", [&] { dataSet->MoveTo(2); }, true, true, true, true},
        {"Next finds none", [&] { dataSet->Next(); }, true, true, false, false},
        {"closed", [&] { dataSet->Close(); }, false, false, false, false},
        {"opened again", [&] { dataSet->Open(); }, false, false, true, true},
    };
    auto enabled = [&](DBNavigator::Button b) { return navigator->button(b)->isEnabled(); };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(enabled(DBNavigator::nbFirst), s.first);
        EXPECT_EQ(enabled(DBNavigator::nbPrior), s.prior);
        EXPECT_EQ(enabled(DBNavigator::nbNext), s.next);
        EXPECT_EQ(enabled(DBNavigator::nbLast), s.last);
    }
}

// The buttons' pictures are made only when first drawn; they are the style's own pictures all
// the same, at every size, in every mode.
TEST_F(GridFixture, NavigatorPicturesAreTheStylesOwn) {
    open(3);
    const struct {
        DBNavigator::Button button;
        QStyle::StandardPixmap picture;
    } cases[] = {{DBNavigator::nbFirst, QStyle::SP_MediaSkipBackward},
                 {DBNavigator::nbPrior, QStyle::SP_MediaSeekBackward},
                 {DBNavigator::nbNext, QStyle::SP_MediaSeekForward},
                 {DBNavigator::nbLast, QStyle::SP_MediaSkipForward}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        const QIcon shown = navigator->button(c.button)->icon();
        const QIcon own = navigator->style()->standardIcon(c.picture);
        // Two null icons would pass every comparison below, so an icon must exist first.
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(shown.availableSizes(), own.availableSizes());
        for (int size : {16, 24, 32})
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                EXPECT_EQ(shown.actualSize(QSize(size, size), mode),
                          own.actualSize(QSize(size, size), mode));
                // Compared as images because QPixmap has no comparison of its contents, while
                // QImage compares pixels.
                EXPECT_EQ(shown.pixmap(size, mode).toImage(), own.pixmap(size, mode).toImage())
                    << size;
            }
    }
}

TEST_F(GridFixture, NavigatorButtonsMoveTheGridAndNeverTakeTheFocus) {
    open(3);
    EXPECT_EQ(navigator->focusPolicy(), Qt::NoFocus);
    // Rows follow from the start at row 0: next gives 1, last 2, prior 1, first 0.
    const struct {
        DBNavigator::Button button;
        int row;
    } clicks[] = {{DBNavigator::nbNext, 1},
                  {DBNavigator::nbLast, 2},
                  {DBNavigator::nbPrior, 1},
                  {DBNavigator::nbFirst, 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(navigator->button(c.button), Qt::LeftButton);
        EXPECT_EQ(dataSet->currentRow(), c.row);
        EXPECT_EQ(grid->currentIndex().row(), c.row);
        // The buttons are widgets with a focus policy of their own, so the navigator's NoFocus
        // alone would not prove this.
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
    expectNoErrors();
}

TEST_F(GridFixture, NavigatorMovesEndThePendingRecord) {
    // An untouched new record is dropped; a changed one is stored first.
    const struct {
        const char* typed;
        // The total after the round, carried over from the one before: the dropped record leaves
        // 3, the stored one makes 4.
        long stored;
    } cases[] = {{"", 3}, {"NOVO", 4}};
    open(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::keyClick(grid, Qt::Key_Insert);
        // An empty string starts with its terminating zero, so that round leaves the new record
        // untouched.
        if (*c.typed) {
            pressIn(Qt::Key_Right);
            typeInCell(QString::fromLatin1(c.typed));
            pressIn(Qt::Key_Tab); // the cell's text reaches the field
            typeInCell("5");
            pressIn(Qt::Key_Left);
        }
        QTest::mouseClick(navigator->button(DBNavigator::nbLast), Qt::LeftButton);
        EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
        commit();
        EXPECT_EQ(probe().count("EXAMES"), c.stored);
        // Both rounds then insert from the first row.
        QTest::mouseClick(navigator->button(DBNavigator::nbFirst), Qt::LeftButton);
    }
    expectNoErrors();
}

} // namespace
