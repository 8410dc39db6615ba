#include "ClientsWindowFixture.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"

#include <QAbstractItemView>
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

/// The clients the search and delete tests start from. "ana lima" was stored in lower case by
/// another program: the name edit could not have typed it.
const char* const SeededClients[] = {
    "insert into CLIENTE values (111, 'ANA SILVA', 'UNIMED', null, null, 'RUA A', '1', "
    "'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')",
    "insert into CLIENTE values (222, 'ana lima', 'SUS ', '77', '1990-01-02', 'RUA B', '2', "
    "'BOA VISTA', 'OLINDA', '53000-000', '(  )3333-5555')",
    "insert into CLIENTE values (333, 'JOSE ANAIDE', 'SUS', null, null, 'RUA C', '3', "
    "'CENTRO', 'RECIFE', '50000-100', '(81)3333-6666')",
};
// Derived from the array, so a client added above changes this count by itself. The tests that
// list CPFs by hand, such as 111 and 333 left after a delete, still have to be adapted.
constexpr long SeededCount = long(std::size(SeededClients));

/// The clients window over a fresh database, shown modally and driven as a user drives it.
class ClientsWindow : public ClientsWindowFixture {
public:
    /// Seeds CLIENTE (when asked), then builds the window as start-up does.
    void start(bool seeded) {
        // The rows go in before the window is built, so it opens over them. The probe ends with
        // this block and is gone by the time build() runs.
        if (seeded) {
            Probe probe(db->settings());
            for (const char* sql : SeededClients)
                probe.exec(QString::fromLatin1(sql));
        }
        build();
    }
    /// Clicks into an edit, selects its whole text with Home and Shift+End and types over it
    /// (through its mask, if any); an empty text deletes it.
    void typeInto(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        // Typing an empty text would send no keys and leave the old text merely selected, so the
        // deletion needs a key of its own.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            typeKeys(edit, text);
    }
    /// Types characters one key at a time; letters beyond ASCII come as keys with only a text,
    /// as a Portuguese keyboard sends them.
    static void typeKeys(QWidget* control, const QString& text) {
        for (QChar ch : text) {
            // Only ASCII goes through the char form of keyClick. In "maria da conceição" the
            // letters ç and ã take the other branch, where the text of the event carries the
            // letter and the key code says nothing.
            if (ch.unicode() < 128) {
                QTest::keyClick(control, char(ch.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Press, control, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, control, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            }
        }
    }
    /// Opens the health-plan list with Alt+Down and picks an entry with the arrow keys.
    void pickPlan(int index) {
        w->DBComboBox1->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* list = w->DBComboBox1->view();
        // A failed ASSERT returns from this helper only; the calling test carries on and is marked
        // as failed.
        ASSERT_TRUE(list->isVisible());
        // Home makes the count independent of the entry selected before: index 2 is the first
        // entry plus two presses of Down, the third in the list.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_FALSE(list->isVisible());
    }
    void search(const QString& text, QRadioButton* option) {
        showPage(1);
        typeInto(w->Edit1, text);
        // Clicks near the left edge at mid height, where the round mark is. The middle of a radio
        // button stretched wider than its caption may lie outside the area that reacts to clicks.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
        click(w->BitBtn3);
    }

    /// Types a whole client but the column `skipped` (left empty); RG and the birth date come
    /// from the caller, an empty text leaving them untouched.
    void typeClient(const QString& rg, const QString& birthKeys, const QString& skipped = {}) {
        const auto type = [&](const char* column, QLineEdit* edit, const QString& keys) {
            if (skipped != QLatin1String(column) && !keys.isEmpty())
                typeInto(edit, keys);
        };
        type("ID_CPF", w->DBEdit1, QStringLiteral("123456789"));
        type("NOME_CLIENTE", w->DBEdit2, QStringLiteral("maria da conceição"));
        if (skipped != QLatin1String("CONVENIO"))
            pickPlan(2);
        type("RG", w->DBEdit4, rg);
        type("DATA_NASCIMENTO", w->DBEdit5, birthKeys);
        type("RUA", w->DBEdit6, QStringLiteral("Rua das Flores"));
        type("NUMERO_CASA", w->DBEdit7, QStringLiteral("12A"));
        type("BAIRRO", w->DBEdit8, QStringLiteral("Graças"));
        type("CIDADE", w->DBEdit9, QStringLiteral("Recife"));
        // Eight digits of the postcode: the last position stays blank.
        type("CEP", w->DBEdit10, QStringLiteral("52011-020"));
        // No area code: "(" and ")" move past the parentheses.
        type("TELEFONE", w->DBEdit3, QStringLiteral("(81)32215566"));
    }

    std::vector<int> listedCpfs() { return listedIds(); }
    // Columns come in table order, so index 0 is the CPF and index 1 the name; expected rows must
    // list their values in that same order.
    std::vector<Row> stored() {
        return Probe(db->settings()).rows(QStringLiteral("select * from CLIENTE order by ID_CPF"));
    }
    long storedCount() { return Probe(db->settings()).count(QStringLiteral("CLIENTE")); }
};

// Decodes the bytes as UTF-8, which literals such as "MARIA DA CONCEIÇÃO" need: read as Latin-1,
// each accented letter would turn into two characters.
QString text(const char* latin1) { return QString::fromUtf8(latin1); }

// The filter options stand inside the FILTRO box's frame, where the layout puts them.
TEST_F(ClientsWindow, TheFilterOptionsStandInsideTheGroupBoxFrame) {
    start(false);
    session([&] {
        // The frame is measured with its page in front, since Qt may not have laid out a page that
        // is still hidden.
        showPage(1);
        expectControlsInsideFrame(w->GroupBox1);
    });
}

TEST_F(ClientsWindow, AClientTypedThroughTheMasksIsSavedAndCommitted) {
    struct Case {
        const char* what;
        const char* rg;
        const char* birthKeys;
        Value rgStored;
        Value birthStored;
    };
    const Case cases[] = {
        {"every field", "1234567", "211275", text("1234567"), QDate(1975, 12, 21)},
        {"RG and birth date left empty", "", "", Value(), Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        EXPECT_EQ(session([&] {
                      typeClient(text(c.rg), text(c.birthKeys));
                      click(w->BitBtn1);
                      EXPECT_EQ(state(), IBDataSet::State::Browse);
                  }),
                  0);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        const Row expected = {Value(std::int32_t(123456789)),
                              text("MARIA DA CONCEIÇÃO"),
                              text("SUS "),
                              c.rgStored,
                              c.birthStored,
                              text("Rua das Flores"),
                              text("12A"),
                              text("Graças"),
                              text("Recife"),
                              text("52011-020 "),
                              text("(81)3221-5566")};
        EXPECT_EQ(stored(), std::vector<Row>{expected});
    }
}

// Leaves out one required column at a time, so the message and the focus can be tied to that
// column. RG and the birth date are empty in every case and must not be complained about.
TEST_F(ClientsWindow, GravarWithARequiredFieldEmptyShowsItsMessageAndFocusesItsControl) {
    struct Case {
        const char* field;
        // A function rather than a pointer, because the table is filled before start() builds the
        // window and each case builds a new one.
        QWidget* (*control)(TCADASTRO_CLIENTES&);
    };
    const Case cases[] = {
        {"ID_CPF", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit1; }},
        {"NOME_CLIENTE", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit2; }},
        {"CONVENIO", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBComboBox1; }},
        {"RUA", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit6; }},
        {"NUMERO_CASA", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit7; }},
        {"BAIRRO", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit8; }},
        {"CIDADE", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit9; }},
        {"CEP", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit10; }},
        {"TELEFONE", [](TCADASTRO_CLIENTES& c) -> QWidget* { return c.DBEdit3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        fresh();
        start(false);
        session([&] {
            typeClient({}, {}, QString::fromLatin1(c.field));
            click(w->BitBtn1);
            // The box's focus is its line edit's.
            QWidget* focus = QApplication::focusWidget();
            QWidget* control = c.control(*w);
            // Stops the lambda here if nothing has the focus, because the next check dereferences
            // the pointer.
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(focus == control || focus->parentWidget() == control)
                << focus->objectName().toStdString();
        });
        // Compares the whole list, so a second message would fail as well. This relies on boxes
        // being empty when each case starts.
        EXPECT_EQ(
            boxes,
            QStringList{
                QStringLiteral("Field '%1' must have a value.").arg(QString::fromLatin1(c.field))});
        // The refused record stays pending in the window, so the user can fill the gap and save
        // again.
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(storedCount(), 0);
    }
}

// The CPF field holds a 32-bit integer, at most 2147483647, so the eleven digits of 12345678901
// can't fit while the nine of 123456789 do.
TEST_F(ClientsWindow, ACpfBeyondTheIntegerRangeIsRefusedAndNothingIsStored) {
    start(false);
    session([&] {
        // A valid CPF goes in first, so that the field has a known value to keep when the second
        // one is refused.
        typeClient({}, {});
        typeInto(w->DBEdit1, QStringLiteral("12345678901"));
        // Leaving the edit is what hands its text to the field, so the error appears at Tab,
        // before any attempt to save.
        QTest::keyClick(w->DBEdit1, Qt::Key_Tab);
        EXPECT_EQ(boxes, QStringList{QStringLiteral(
                             "'12345678901' is not a valid integer value for field 'ID_CPF'")});
        EXPECT_EQ(QApplication::focusWidget(), w->DBEdit1);
        // The refused text stays and is selected whole, so the next key typed replaces it.
        EXPECT_EQ(w->DBEdit1->selectedText(), "12345678901");
        EXPECT_EQ(w->IBDataSet1->FieldByName(QStringLiteral("ID_CPF"))->value(),
                  Value(std::int32_t(123456789)));
        // GRAVAR clicked while the text stands: the edit is not left, the click is lost, the
        // error shown once.
        boxes.clear();
        click(w->BitBtn1);
        EXPECT_EQ(boxes, QStringList{QStringLiteral(
                             "'12345678901' is not a valid integer value for field 'ID_CPF'")});
        EXPECT_EQ(QApplication::focusWidget(), w->DBEdit1);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
    });
    EXPECT_EQ(storedCount(), 0);
}

// EXCLUIR is the button marked as Cancel, and its own result is mrNo. Esc must nevertheless end
// the window with mrCancel and delete nothing, even with the focus on EXCLUIR.
TEST_F(ClientsWindow, EscPressesCancelarNeverExcluir) {
    struct Case {
        const char* what;
        bool newClient; ///< a half-typed new client, else the seeded client 222 browsed
        std::function<void(ClientsWindow&)> focus;
    };
    const Case cases[] = {
        {"new client, focus in the name edit", true,
         [](ClientsWindow& t) { t.w->DBEdit2->setFocus(); }},
        {"new client, focus on EXCLUIR", true, [](ClientsWindow& t) { t.w->BitBtn5->setFocus(); }},
        {"browsing a client, focus on EXCLUIR", false,
         [](ClientsWindow& t) { t.w->BitBtn5->setFocus(); }},
        {"browsing a client, focus on the health-plan box", false,
         [](ClientsWindow& t) { t.w->DBComboBox1->setFocus(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(true);
        const int result = session([&] {
            // These two checks keep the test meaningful: with them, an Esc that pressed EXCLUIR
            // could be told from CANCELAR by its result.
            EXPECT_TRUE(w->BitBtn5->Cancel);
            EXPECT_EQ(w->BitBtn5->ModalResult, int(mrNo));
            if (c.newClient) {
                typeInto(w->DBEdit1, QStringLiteral("444"));
                typeInto(w->DBEdit2, QStringLiteral("meio digitado"));
            } else {
                // Drops the untouched blank record and moves on from the first client.
                click(w->DBNavigator1->button(DBNavigator::nbNext));
                ASSERT_EQ(w->DBEdit1->text(), "222");
            }
            c.focus(*this);
            key(Qt::Key_Escape);
        });
        EXPECT_EQ(result, int(mrCancel));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        // Commits whatever the window's transaction may still hold. Without this, a stray delete
        // or insert could stay invisible to the probe and the count would pass wrongly.
        module->IBTransaction1.CommitRetaining();
        EXPECT_EQ(storedCount(), SeededCount);
    }
}

// Three presses of Esc, each taken by the innermost thing that can use it: the changed edit
// restores its text, the open list closes, and only the third reaches the window and cancels it.
TEST_F(ClientsWindow, EscGoesFirstToAChangedMaskedEditAndToTheOpenPlanList) {
    start(false);
    EXPECT_EQ(session([&] {
                  typeInto(w->DBEdit10, QStringLiteral("123"));
                  key(Qt::Key_Escape);
                  EXPECT_EQ(w->DBEdit10->text(), "_____-____");
                  // Still 0, so the first Esc was used up by the edit and did not begin to close
                  // the window.
                  EXPECT_EQ(w->ModalResult(), 0);

                  w->DBComboBox1->setFocus();
                  QTest::keyClick(w->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
                  ASSERT_TRUE(w->DBComboBox1->view()->isVisible());
                  // Sent to the list itself, because an open popup is what receives the keyboard.
                  QTest::keyClick(w->DBComboBox1->view(), Qt::Key_Escape);
                  EXPECT_FALSE(w->DBComboBox1->view()->isVisible());
                  EXPECT_EQ(w->ModalResult(), 0);

                  key(Qt::Key_Escape);
              }),
              int(mrCancel));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(storedCount(), 0);
}

// EXCLUIR first asks "Delete record?": OK deletes, commits and closes with result No; Cancel
// (the default button, also Esc) keeps the client and the window open.
TEST_F(ClientsWindow, ExcluirAsksThenDeletesTheCurrentClientCommitsAndClosesWithResultNo) {
    const struct {
        const char* what;
        // Keys for the question box. Cancel has the focus at first, so Tab moves to OK and Space
        // presses it.
        std::vector<QKeyCombination> answer;
        int result;
        std::vector<Row> left;
    } cases[] = {
        {"OK",
         {Qt::Key_Tab, Qt::Key_Space},
         int(mrNo),
         {{Value(std::int32_t(111))}, {Value(std::int32_t(333))}}},
        {"Esc",
         {Qt::Key_Escape},
         0,
         {{Value(std::int32_t(111))}, {Value(std::int32_t(222))}, {Value(std::int32_t(333))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // Cleared by hand for each case, since the check below expects exactly one question in the
        // list.
        questions.clear();
        start(true);
        EXPECT_EQ(session([&] {
                      click(w->DBNavigator1->button(DBNavigator::nbNext)); // drops the blank
                      ASSERT_EQ(w->DBEdit1->text(), "222");
                      // The answer is arranged before the click, because the question comes up
                      // while the click is still being handled.
                      answerQuestion(c.answer);
                      click(w->BitBtn5);
                  }),
                  c.result);
        EXPECT_EQ(questions, QStringList{"Delete record?"});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        // Read with no commit from the test, so the missing 222 shows that EXCLUIR committed its
        // own delete.
        EXPECT_EQ(
            Probe(db->settings()).rows(QStringLiteral("select ID_CPF from CLIENTE order by 1")),
            c.left);
    }
}

TEST_F(ClientsWindow, BuscarSearchesTheNameColumnFromTheStartIgnoringCase) {
    struct Case {
        int titleColumn; ///< -1: no title clicked before
        const char* text;
        QRadioButton* TCADASTRO_CLIENTES::*option;
        std::vector<int> cpfs;
    };
    const Case cases[] = {
        // Names are found whatever the case they were stored or typed in.
        {-1, "ANA", &TCADASTRO_CLIENTES::RBINICIO, {111, 222}},
        {-1, "ana", &TCADASTRO_CLIENTES::RBINICIO, {111, 222}},
        {-1, "ANA", &TCADASTRO_CLIENTES::RBQUALQUER, {111, 222, 333}},
        {-1, "lima", &TCADASTRO_CLIENTES::RBFIM, {222}},
        {-1, "Ana", &TCADASTRO_CLIENTES::RBQUALQUER, {111, 222, 333}},
        // The plan's trailing blank takes part: "SUS " does not end in "SUS".
        {2, "SUS", &TCADASTRO_CLIENTES::RBFIM, {333}},
        {2, "SUS", &TCADASTRO_CLIENTES::RBINICIO, {222, 333}},
    };
    start(true);
    session([&] {
        EXPECT_EQ(w->searchColumn(), "CLIENTE.NOME_CLIENTE");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            if (c.titleColumn >= 0) {
                showPage(1);
                clickTitle(c.titleColumn);
            }
            search(QString::fromLatin1(c.text), w.get()->*c.option);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            boxes.clear();
            EXPECT_EQ(listedCpfs(), c.cpfs);
        }
        EXPECT_EQ(w->searchColumn(), "CLIENTE.CONVENIO");
    });
}

TEST_F(ClientsWindow, BirthDatesShowWholeWithoutTheFocusAndFittedWhileEdited) {
    struct Case {
        const char* stored;
        const char* shown;  ///< without the focus
        const char* edited; ///< with the focus
    };
    // The mask takes a year of two digits or four: the whole year is shown while edited too.
    const Case cases[] = {{"1980-02-01", "01/02/1980", "01/02/1980"},
                          {"1950-02-10", "10/02/1950", "10/02/1950"},
                          {"2075-01-01", "01/01/2075", "01/01/2075"}};
    Probe probe(db->settings());
    for (int i = 0; i < int(std::size(cases)); ++i)
        probe.exec(QStringLiteral("insert into CLIENTE values (%1, 'CLIENTE %1', 'SUS', null, "
                                  "'%2', 'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', "
                                  "'(81)3333-4444')")
                       .arg(i + 1)
                       .arg(QString::fromLatin1(cases[i].stored)));
    start(false);
    session([&] {
        // Drops the blank record, moving on from the first client, and comes back to it.
        click(w->DBNavigator1->button(DBNavigator::nbNext));
        click(w->DBNavigator1->button(DBNavigator::nbPrior));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            EXPECT_EQ(w->DBEdit5->text(), QString::fromLatin1(c.shown));
            QTest::mouseClick(w->DBEdit5, Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), w->DBEdit5);
            EXPECT_EQ(w->DBEdit5->text(), QString::fromLatin1(c.edited));
            key(Qt::Key_Tab);
            EXPECT_EQ(w->DBEdit5->text(), QString::fromLatin1(c.shown));
            EXPECT_EQ(state(), IBDataSet::State::Browse); // an untouched edit writes nothing
            click(w->DBNavigator1->button(DBNavigator::nbNext));
        }
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    module->IBTransaction1.CommitRetaining();
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(probe.scalar(QStringLiteral("select DATA_NASCIMENTO from CLIENTE where "
                                              "ID_CPF = %1")
                                   .arg(i + 1)),
                  Value(QDate::fromString(QString::fromLatin1(cases[i].stored), Qt::ISODate)));
}

// A birth date corrected with a two-digit year keeps its century: nobody is born in the future,
// so the short year of a birth date past today is in the hundred years before.
TEST_F(ClientsWindow, ACorrectedBirthDateStaysInThePast) {
    FieldText::setToday(QDate(2026, 6, 15)); // two-digit years from 1976: 75 would be 2075
    Probe probe(db->settings());
    probe.exec(QStringLiteral("insert into CLIENTE values (1, 'CLIENTE 1', 'SUS', null, "
                              "'1975-12-21', 'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', "
                              "'(81)3333-4444')"));
    start(false);
    session([&] {
        // Drops the blank record, moving on to the client.
        click(w->DBNavigator1->button(DBNavigator::nbNext));
        QTest::mouseClick(w->DBEdit5, Qt::LeftButton);
        EXPECT_EQ(w->DBEdit5->text(), QStringLiteral("21/12/1975"));
        typeFromStart(w->DBEdit5, QStringLiteral("22/12/75"));
        click(w->BitBtn1); // GRAVAR
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(probe.scalar(QStringLiteral("select DATA_NASCIMENTO from CLIENTE")),
              Value(QDate(1975, 12, 22)));
}

TEST_F(ClientsWindow, TabVisitsTheEditsThenTheButtonsThenThePlanBoxInsertAndTelephone) {
    start(false);
    session([&] {
        const std::vector<QWidget*> order = {w->DBEdit1, w->DBEdit2, w->DBEdit4, w->DBEdit5,
                                             w->DBEdit6, w->DBEdit7, w->DBEdit8, w->DBEdit9,
                                             w->DBEdit10, w->BitBtn5, w->BitBtn6, w->BitBtn1,
                                             w->BitBtn2, w->DBComboBox1, w->BitBtn4, w->DBEdit3,
                                             // After the window's own controls.
                                             w->BitBtn7, w->PageControl1->tabBar()};
        w->PageControl1->tabBar()->setFocus();
        for (QWidget* next : order) {
            key(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(focus == next || focus->parentWidget() == next)
                << next->objectName().toStdString() << " expected, "
                << focus->objectName().toStdString() << " has the focus";
        }
        EXPECT_EQ(state(), IBDataSet::State::Insert);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

} // namespace

TEST_F(ClientsWindow, ASecondClientWithAStoredCpfGetsTheServersMessageOnceAndStaysPending) {
    Probe(db->settings())
        .exec(QStringLiteral("insert into CLIENTE values (123456789, 'JOAO', 'SUS', null, null, "
                             "'RUA Z', '5', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"));
    start(false);
    session([&] {
        typeClient(QStringLiteral("1234567"), QStringLiteral("211275"));
        click(w->BitBtn1);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
    });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(
        "violation of PRIMARY or UNIQUE KEY constraint \"PK_CLIENTE\" on table \"CLIENTE\"")))
        << boxes[0].toStdString();
    const Row typed = {Value(std::int32_t(123456789)),
                       text("MARIA DA CONCEIÇÃO"),
                       text("SUS "),
                       text("1234567"),
                       QDate(1975, 12, 21),
                       text("Rua das Flores"),
                       text("12A"),
                       text("Graças"),
                       text("Recife"),
                       text("52011-020 "),
                       text("(81)3221-5566")};
    Row pending;
    for (Field* f : w->IBDataSet1->fields())
        pending.push_back(f->value());
    EXPECT_EQ(pending, typed);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0][1], Value(text("JOAO")));
}

// Without a key in the database the same CPF is accepted twice, so the refusal in the test before
// this one comes from the server's constraint and not from a check in the window.
TEST_F(ClientsWindow, ADatabaseWithoutKeysStoresBothClients) {
    // Replaced before the probe and start() are used, since both work on whatever database db
    // holds at that moment.
    db = std::make_unique<TestDatabase>(TestDatabase::Keys::None);
    Probe(db->settings())
        .exec(QStringLiteral("insert into CLIENTE values (123456789, 'JOAO', 'SUS', null, null, "
                             "'RUA Z', '5', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"));
    start(false);
    session([&] {
        typeClient({}, {});
        click(w->BitBtn1);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(storedCount(), 2);
}

// A new client under the name (whatever its case and accents) and birth date of a stored one
// asks first, naming that client and its CPF: "Não" (Esc, or Enter on it, the focused button)
// keeps the record pending as typed, the focus on the name; "Sim" saves it. Another birth date,
// or a change to a stored client, asks nothing.
TEST_F(ClientsWindow, ANewClientWithAStoredClientsNameAndBirthDateAsksBeforeSaving) {
    struct Case {
        const char* what;
        const char* birthKeys;
        std::vector<QKeyCombination> answer; ///< empty: no question
        bool saved;
    };
    const Case cases[] = {
        {"Esc answers Não", "150375", {QKeyCombination(Qt::Key_Escape)}, false},
        {"Enter on the focused Não", "150375", {QKeyCombination(Qt::Key_Return)}, false},
        {"Sim", "150375", {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Return)}, true},
        {"another birth date", "160375", {}, true},
    };
    const QString question = text("Já existe o cliente MARIA DA CONCEICAO (CPF 1396245979) "
                                  "nascido em 15/03/1975; gravar mesmo assim?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        questions.clear();
        Probe(db->settings())
            .exec(QStringLiteral("insert into CLIENTE values (1396245979, 'MARIA DA CONCEICAO', "
                                 "'SUS', null, '1975-03-15', 'RUA Z', '5', 'CENTRO', 'RECIFE', "
                                 "'50000-000', '(81)3333-4444')"));
        start(false);
        session([&] {
            typeClient({}, text(c.birthKeys));
            if (!c.answer.empty())
                answerQuestion(c.answer);
            click(w->BitBtn1);
            EXPECT_EQ(state(), c.saved ? IBDataSet::State::Browse : IBDataSet::State::Insert);
            if (!c.saved) {
                EXPECT_EQ(w->focusWidget(), w->DBEdit2);
                EXPECT_EQ(field("NOME_CLIENTE"), Value(text("MARIA DA CONCEIÇÃO")));
                EXPECT_EQ(field("ID_CPF"), Value(std::int32_t{123456789}));
            }
            // A change to the stored client asks nothing.
            if (c.saved) {
                click(w->BitBtn6);
                typeInto(w->DBEdit4, QStringLiteral("99"));
                click(w->BitBtn1);
                EXPECT_EQ(state(), IBDataSet::State::Browse);
            }
        });
        EXPECT_EQ(questions, c.answer.empty() ? QStringList{} : QStringList{question});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(storedCount(), c.saved ? 2 : 1);
    }
}
