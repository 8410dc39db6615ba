#include "DoctorLookupFixture.h"

#include "controls/DBLookupComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

/// A name box over the appointments' doctor field, its list the employees record set, and one
/// edit beside it.
class NameBox : public DoctorLookupFixture {
protected:
    /// `extraEmployees` more employees after the four named ones, then one appointment with
    /// doctor `doctor`.
    void open(int extraEmployees, int doctor) {
        prepare({doctor}, extraEmployees);
        window->resize(420, 100);
        box = new DBLookupComboBox(window.get(), QStringLiteral("DBLookupComboBox3"));
        box->setDataSource(source.get());
        box->setListSource(employees.get());
        box->setDataField(QStringLiteral("MEDICO"));
        box->setGeometry(0, 0, 400, 21);
        other = new QLineEdit(window.get());
        other->setGeometry(0, 40, 100, 21);
        openAndShow();
        box->setFocus();
    }
    QString sourceName() const {
        return employees->FieldByName(QStringLiteral("NOME_FUNCIONARIO"))->displayText();
    }

    DBLookupComboBox* box = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(NameBox, ShowsTheLookupValueAndTheListHoldsEveryNameSevenAtATime) {
    open(0, 2);
    EXPECT_EQ(box->text(), QStringLiteral("BRUNO LIMA"));
    EXPECT_EQ(box->maxVisibleItems(), 7);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->view()->isVisible());
    QStringList listed;
    for (int r = 0; r < box->view()->model()->rowCount(); ++r)
        listed << box->view()->model()->index(r, 0).data().toString();
    EXPECT_EQ(listed, (QStringList{"ANA SOUZA", "BRUNO LIMA", "BEATRIZ COSTA", "CARLOS DIAS"}));
    // The list opens on the person shown, who is now the source's current row.
    EXPECT_EQ(box->view()->currentIndex().row(), 1);
    EXPECT_EQ(sourceName(), QStringLiteral("BRUNO LIMA"));
    QTest::keyClick(box->view(), Qt::Key_Escape);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(appointments->state(), IBDataSet::State::Browse);
    expectNoErrors();
}

// A closed list reads no names from the database: asked while hidden, its view would lay every
// name out to see whether it needs more. Opened, it holds a page from the person shown.
TEST_F(NameBox, AClosedListReadsNoNamesOfItsOwn) {
    open(3000, 2);
    QTest::qWait(50);
    EXPECT_EQ(employees->rowCount(), 1); // the open's first row: the names are read by key
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->view()->isVisible());
    EXPECT_GE(box->view()->model()->rowCount(), 2 + box->maxVisibleItems());
    EXPECT_EQ(box->view()->currentIndex().row(), 1);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    expectNoErrors();
}

TEST_F(NameBox, TypedLettersUpDownAndBackspace) {
    open(0, 2);
    struct Step {
        const char* keys; ///< letters, or "<bs>", "<up>", "<down>"
        const char* shown;
    };
    const Step steps[] = {
        {"b", "BRUNO LIMA"},       {"e", "BEATRIZ COSTA"},      {"x", "BEATRIZ COSTA"},
        {"<bs>", "BEATRIZ COSTA"}, {"c", "CARLOS DIAS"},        {"<up>", "BEATRIZ COSTA"},
        {"<up>", "BRUNO LIMA"},    {"<down>", "BEATRIZ COSTA"}, {"a", "CARLOS DIAS"},
        {"<bs>", "CARLOS DIAS"},   {"a", "ANA SOUZA"},          {"<up>", "ANA SOUZA"},
    };
    for (const Step& s : steps) {
        const QString keys = QString::fromLatin1(s.keys);
        if (keys == "<bs>")
            QTest::keyClick(box, Qt::Key_Backspace);
        else if (keys == "<up>")
            QTest::keyClick(box, Qt::Key_Up);
        else if (keys == "<down>")
            QTest::keyClick(box, Qt::Key_Down);
        else
            QTest::keyClicks(box, keys);
        EXPECT_EQ(box->text(), QString::fromLatin1(s.shown)) << s.keys;
        EXPECT_EQ(sourceName(), box->text()) << s.keys;
    }
    // The first choice started the edit through the data source.
    EXPECT_EQ(appointments->state(), IBDataSet::State::Edit);
    EXPECT_EQ(doctor(), Value(1));
    // Letters further apart than the interval start a new search.
    DBLookupComboBox::setSearchInterval(0);
    QTest::keyClicks(box, QStringLiteral("b"));
    QTest::keyClicks(box, QStringLiteral("e"));
    EXPECT_EQ(box->text(), QStringLiteral("BRUNO LIMA"));
    expectNoErrors();
}

TEST_F(NameBox, EnterOrAClickOnTheOpenListChoosesEscKeepsTheChoice) {
    open(0, 2);
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->view()->isVisible());
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    EXPECT_EQ(box->text(), QStringLiteral("BRUNO LIMA"));
    EXPECT_EQ(appointments->state(), IBDataSet::State::Browse);

    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("BEATRIZ COSTA"));
    EXPECT_EQ(doctor(), Value(3));

    QTest::mouseClick(box, Qt::LeftButton);
    // The open list ignores a button released within a double-click time of its opening.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QAbstractItemView* list = box->view();
    const QModelIndex last = list->model()->index(3, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    EXPECT_EQ(box->text(), QStringLiteral("CARLOS DIAS"));
    EXPECT_EQ(doctor(), Value(4));
    expectNoErrors();
}

TEST_F(NameBox, ALargeSourceIsListedAsTheListScrollsAndSearchedToItsEnd) {
    constexpr int Extra = 2500;
    open(Extra, 100 + Extra - 1);
    // Resolving the last doctor read the whole source; the list holds what the source holds.
    EXPECT_EQ(box->text(), QStringLiteral("ZE %1").arg(100 + Extra - 1));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->view()->currentIndex().row(), 4 + Extra - 1);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTest::keyClicks(box, QStringLiteral("ca"));
    EXPECT_EQ(box->text(), QStringLiteral("CARLOS DIAS"));
    expectNoErrors();
}

} // namespace
