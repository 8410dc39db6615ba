#include "DoctorLookupFixture.h"

#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBLookupComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int DoctorColumn = 1;

/// A grid over two appointments (doctors 2 and 1) showing ID and MEDICO, the doctor's column
/// naming the employees record set as its list source.
class GridLookup : public DoctorLookupFixture {
protected:
    void SetUp() override {
        DoctorLookupFixture::SetUp();
        prepare({2, 1});
        window->resize(420, 200);
        grid = new DBGrid(window.get(), QStringLiteral("DBGrid1"));
        grid->setGeometry(0, 0, 400, 180);
        grid->setColumns(
            {{QStringLiteral("ID")}, {QStringLiteral("MEDICO"), 200, employees.get()}});
        grid->setDataSource(source.get());
        ASSERT_NO_FATAL_FAILURE(openAndShow());
        grid->setFocus();
        grid->setCurrentIndex(grid->gridModel()->index(0, DoctorColumn));
        QApplication::processEvents();
    }
    /// The name box open in the doctor cell, or nullptr.
    DBLookupComboBox* nameBox() const {
        return qobject_cast<DBLookupComboBox*>(
            grid->indexWidget(grid->gridModel()->index(grid->currentIndex().row(), DoctorColumn)));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QApplication::processEvents();
    }
    QString shownDoctor(int row) const {
        DBGridModel* m = grid->gridModel();
        return m->data(m->index(row, DoctorColumn)).toString();
    }
    Value storedDoctor(int id) {
        return Probe(db.settings())
            .scalar(QStringLiteral("select ID_MEDICO from HORARIOS where ID = %1").arg(id));
    }

    DBGrid* grid = nullptr;
};

TEST_F(GridLookup, OnlyANameColumnWithAListSourceIsEditable) {
    DBGridModel* m = grid->gridModel();
    EXPECT_TRUE(m->flags(m->index(0, DoctorColumn)) & Qt::ItemIsEditable);
    grid->setColumns({{QStringLiteral("ID")}, {QStringLiteral("MEDICO"), 200}});
    EXPECT_FALSE(m->flags(m->index(0, DoctorColumn)) & Qt::ItemIsEditable);
    EXPECT_EQ(m->columnListSource(DoctorColumn), nullptr);
}

/// One way of choosing a name in the doctor cell of the first appointment (doctor 2).
struct ChoiceCase {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys; ///< pressed in the focused widget
    const char* letters;                                         ///< typed after the keys
    int doctor;
    const char* shown;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class GridLookupChoice : public GridLookup, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(GridLookupChoice, ChoosingANameWritesThePersonsKeyAndARowChangeStoresIt) {
    const ChoiceCase& c = GetParam();
    ASSERT_EQ(shownDoctor(0), QStringLiteral("BRUNO LIMA"));
    for (const auto& [key, mods] : c.keys)
        press(key, mods);
    // As a user types: the first letter opens the cell, the rest go to its name box.
    for (const char* l = c.letters; *l; ++l)
        QTest::keyClicks(QApplication::focusWidget(), QString(QChar::fromLatin1(*l)));
    QApplication::processEvents();
    DBLookupComboBox* box = nameBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
    // The choice started the edit of the browsing record set and went into the key field.
    EXPECT_EQ(appointments->state(), IBDataSet::State::Edit);
    EXPECT_EQ(doctor(), Value(c.doctor));
    EXPECT_EQ(shownDoctor(0), QString::fromLatin1(c.shown));
    EXPECT_EQ(grid->gridModel()->headerData(0, Qt::Vertical).toString(), DBGridModel::editMarker());

    // Another row ends the pending record: the choice is stored.
    const QRect second = grid->visualRect(grid->gridModel()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QApplication::processEvents();
    EXPECT_EQ(appointments->currentRow(), 1);
    EXPECT_EQ(appointments->state(), IBDataSet::State::Browse);
    module->IBTransaction1.CommitRetaining();
    EXPECT_EQ(storedDoctor(1), Value(c.doctor));
    EXPECT_EQ(storedDoctor(2), Value(1));
    EXPECT_EQ(shownDoctor(0), QString::fromLatin1(c.shown));
    expectNoErrors();
}

using M = Qt::KeyboardModifiers;
INSTANTIATE_TEST_SUITE_P(
    Ways, GridLookupChoice,
    ::testing::Values(
        ChoiceCase{"TypingInTheCellSearchesTheNames", {}, "ca", 4, "CARLOS DIAS"},
        ChoiceCase{"F2ThenLetters", {{Qt::Key_F2, M{}}}, "be", 3, "BEATRIZ COSTA"},
        ChoiceCase{"F2TheOpenListAndEnter",
                   {{Qt::Key_F2, M{}},
                    {Qt::Key_Down, M{Qt::AltModifier}},
                    {Qt::Key_Down, M{}},
                    {Qt::Key_Down, M{}},
                    {Qt::Key_Return, M{}}},
                   "",
                   4,
                   "CARLOS DIAS"},
        ChoiceCase{
            "EnterThenStepping", {{Qt::Key_Return, M{}}, {Qt::Key_Up, M{}}}, "", 1, "ANA SOUZA"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST_F(GridLookup, EscClosesTheOpenListThenTakesBackTheChoiceThenDropsThePendingRecord) {
    press(Qt::Key_F2);
    DBLookupComboBox* box = nameBox();
    ASSERT_NE(box, nullptr);
    // Esc on the open list closes it and leaves the doctor as he was.
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->view()->isVisible());
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(nameBox(), box);
    EXPECT_EQ(box->text(), QStringLiteral("BRUNO LIMA"));
    EXPECT_EQ(doctor(), Value(2));
    EXPECT_EQ(appointments->state(), IBDataSet::State::Browse);

    // A name chosen in the cell: the first Esc closes the cell and puts the doctor back...
    QTest::keyClicks(box, QStringLiteral("c"));
    EXPECT_EQ(doctor(), Value(4));
    press(Qt::Key_Escape);
    EXPECT_EQ(nameBox(), nullptr);
    EXPECT_EQ(doctor(), Value(2));
    EXPECT_EQ(shownDoctor(0), QStringLiteral("BRUNO LIMA"));
    EXPECT_EQ(appointments->state(), IBDataSet::State::Edit);
    // ...the second drops the pending record; nothing reaches the database.
    press(Qt::Key_Escape);
    EXPECT_EQ(appointments->state(), IBDataSet::State::Browse);
    module->IBTransaction1.CommitRetaining();
    EXPECT_EQ(storedDoctor(1), Value(2));
    expectNoErrors();
}

} // namespace
