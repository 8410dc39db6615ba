// Hostile field input in the three register windows: text longer than the column, control
// characters, characters outside the database's character set, bad numbers and dates, empty
// required fields. Each case enters one control's text as a user does, presses GRAVAR and
// checks through a second connection that what was stored is what the window showed, or that
// the window said why nothing was stored.

#include "ClientsWindowFixture.h"
#include "common/HostileInput.h"
#include "common/HostileText.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using HostileInput::Entry;
using Row = std::vector<Value>;
// The tables depend on the difference between the two ways of entering. Typed characters can be
// turned away one at a time, so "1a2b3" typed into the CPF leaves 123, while pasted "abc" lands
// whole in the edit and is refused only at GRAVAR.
constexpr Entry Type = Entry::Type;
constexpr Entry Paste = Entry::Paste;

/// One hostile case: the text entered into one control; what the column then holds, or the
/// message that refuses it (and then nothing is stored).
template <class W> struct HostileCase {
    // Goes to SCOPED_TRACE, so a failure inside the shared loop names its case.
    const char* what;
    const char* column;
    // A function and not a widget pointer, because the window is built anew for each case and no
    // widget exists yet when the table is written.
    QWidget* (*control)(W&);
    Entry how;
    QString input;
    // Compared only when `message` is empty. An empty Value with an empty message therefore
    // expects a null column, as in the case of letters typed into the birth date.
    Value stored;
    // Empty means the save must succeed without a box. Otherwise it is compared with all the boxes
    // joined by line breaks, so a second, unexpected box fails the case too.
    QString message;
};

/// Runs the cases of one window: each on a fresh database, the record typed by `fill`, then
/// the case's entry, then GRAVAR.
template <class W, class Fixture>
void runCases(Fixture& t, const std::vector<HostileCase<W>>& cases,
              const std::function<void()>& fill, const char* table) {
    // The failures reported here do not end the function: a bad case is recorded and the loop goes
    // on to the next one.
    for (const HostileCase<W>& c : cases) {
        SCOPED_TRACE(c.what);
        // The database must be replaced before the window is built on it. The checks below select
        // the whole column without a condition, so a row left by an earlier case would spoil their
        // count.
        t.fresh();
        t.build();
        // Filled inside the session and checked after it, hence declared outside the lambda.
        QString shown;
        bool plain = false;
        t.session([&] {
            // The valid record comes first and the hostile entry then replaces one control's text,
            // so a refusal can only come from that entry. Where every character of the entry is
            // dropped, the valid value stays: the house number is still "12".
            fill();
            QWidget* control = c.control(*t.w);
            HostileInput::enter(control, c.how, c.input);
            const QLineEdit* edit = HostileInput::lineEditOf(control);
            const auto* bound = qobject_cast<const DBEdit*>(control);
            // A control that is no DBEdit, such as the plan's combo box, has no mask and counts as
            // plain. A masked edit shows its mask's own characters, so its text is not compared
            // with the column.
            plain = !bound || bound->editMask().isEmpty();
            // Read before GRAVAR, so that it is the text the user was looking at when saving and
            // not something shown again after the save.
            shown = edit->text();
            WindowTestSupport::click(t.w->BitBtn1);
        });
        // A connection of its own sees only committed work, so a record that was posted but not
        // committed counts as not stored.
        Probe probe(t.db->settings());
        const auto rows =
            probe.rows(QStringLiteral("select %1 from %2")
                           .arg(QString::fromLatin1(c.column), QString::fromLatin1(table)));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(t.boxes.join(u'\n').toStdString(), c.message.toStdString());
            // Browse is the state after a completed save. A refused record has to stay pending, so
            // that the user can correct it.
            EXPECT_NE(t.state(), IBDataSet::State::Browse) << "reported as saved";
            EXPECT_TRUE(rows.empty()) << rows.size() << " rows stored";
            continue;
        }
        EXPECT_TRUE(t.boxes.isEmpty()) << t.boxes.join(u'\n').toStdString();
        EXPECT_EQ(t.state(), IBDataSet::State::Browse);
        // ADD_FAILURE with `continue` protects the `rows[0]` reads below without giving up the
        // remaining cases, which an ASSERT would do by returning from the function.
        if (rows.size() != 1u) {
            ADD_FAILURE() << rows.size() << " rows stored";
            continue;
        }
        EXPECT_EQ(rows[0][0], c.stored);
        // What the edit showed is what was stored (masked edits show their mask's form): a
        // text to the letter, a number as read back.
        const Field* field = t.recordSet()->FieldByName(QString::fromLatin1(c.column));
        // For the pasted name "ana\nmaria\r" the edit shows "ANA MARIA" with a blank at its end
        // and the column holds it without one. Only a field marked `trimmed` is allowed that
        // difference.
        if (plain && field->kind() == FieldKind::String) {
            // A name loses the blanks around it as it is written.
            EXPECT_EQ(field->def().trimmed ? shown.trimmed() : shown,
                      FieldText::displayText(field->def(), rows[0][0]));
        } else if (plain) {
            // Numbers are compared as values, since one number can be written in several ways:
            // "-12,5" in the edit is read back as -12.5.
            EXPECT_EQ(FieldText::fromText(field->def(), shown), rows[0][0]);
        }
        // The window's own record must agree with the database as well, or the user would go on
        // working from a value that was never stored.
        EXPECT_EQ(field->value(), rows[0][0]);
    }
}

// ---- clients -----------------------------------------------------------------------------

class ClientsHostile : public ClientsWindowFixture {
public:
    /// A whole client typed into the record page, the plan picked from its list.
    void typeClient() {
        const auto type = [](QWidget* edit, const char* text) {
            HostileInput::enter(edit, Type, u8(text));
        };
        // DBEdit4 (RG) and DBEdit5 (birth date) are left empty on purpose or not, but the record
        // is still accepted without them; their cases therefore start from an empty edit.
        type(w->DBEdit1, "123456789");
        type(w->DBEdit2, "maria");
        // The order matters: the combo box needs the focus, Alt+Down opens its list, and Home and
        // Return then go to the list's view to pick the first entry. No plan name is fixed here.
        w->DBComboBox1->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(w->DBComboBox1->view(), Qt::Key_Home);
        QTest::keyClick(w->DBComboBox1->view(), Qt::Key_Return);
        type(w->DBEdit6, "Rua das Flores");
        type(w->DBEdit7, "12");
        type(w->DBEdit8, "Centro");
        type(w->DBEdit9, "Recife");
        type(w->DBEdit10, "52011020");
        // Only digits are typed; the mask adds the rest. The column gets "(81)3221-5566", the
        // value expected when a pasted emoji changes nothing.
        type(w->DBEdit3, "8132215566");
    }
};

using ClientCase = HostileCase<TCADASTRO_CLIENTES>;
// The column is a 32-bit integer: -2147483648 is stored, while 2147483648 is one past the top of
// the range and is refused. The numbers in the DBEdit names do not follow the order of the page's
// columns.
QWidget* cpf(TCADASTRO_CLIENTES& w) { return w.DBEdit1; }
// Names are put in upper case as they are entered, but only where the capital exists in
// Windows-1252. "ÿ" becomes "Ÿ", while "µ" and "ß" stay, since the capital of "µ" is a Greek
// letter and "ß" has no single capital there.
QWidget* name(TCADASTRO_CLIENTES& w) { return w.DBEdit2; }
QWidget* plan(TCADASTRO_CLIENTES& w) { return w.DBComboBox1; }
QWidget* rg(TCADASTRO_CLIENTES& w) { return w.DBEdit4; }
// Dates are read day first with a two-digit year: "01", "02", "99" is 1 February 1999. Digits that
// fill the mask with an impossible day, such as 31/02/99, get a different message from a mask left
// half filled, such as "1203".
QWidget* birth(TCADASTRO_CLIENTES& w) { return w.DBEdit5; }
QWidget* street(TCADASTRO_CLIENTES& w) { return w.DBEdit6; }
QWidget* number(TCADASTRO_CLIENTES& w) { return w.DBEdit7; }
QWidget* district(TCADASTRO_CLIENTES& w) { return w.DBEdit8; }
QWidget* city(TCADASTRO_CLIENTES& w) { return w.DBEdit9; }
// The mask takes nine digits, so ten thousand pasted ones end as "11111-1111".
QWidget* postcode(TCADASTRO_CLIENTES& w) { return w.DBEdit10; }
QWidget* phone(TCADASTRO_CLIENTES& w) { return w.DBEdit3; }

// In each row the last two values are alternatives: the value stored, or the message that refuses
// the entry. Text that is too long is cut without a message, but a character outside Windows-1252
// is refused and named, never replaced by another. In such a message the character keeps the case
// it was entered in, so a typed "ω" is reported as "ω" and not as its capital.
TEST_F(ClientsHostile, EachHostileEntryIsStoredAsShownOrRefusedWithItsMessage) {
    // Given character by character because a NUL would end an ordinary string literal. Without 0,
    // 1, 0x7F and 0x9C the letters left are R, E, C, I, F, E, which is the "RECIFE" the city case
    // expects.
    const QString nul = withControls({u'R', u'E', 0, u'C', 1, u'I', 0x7F, u'F', u'E', 0x9C});
    // clang-format off
    const std::vector<ClientCase> cases = {
        // Longer than the column: cut to its size as it is entered.
        {"a 10,000-character name", "NOME_CLIENTE", name, Paste, HostileInput::longText(10000, u'x'),
         HostileInput::longText(50, u'X'), {}},
        {"a 10,000-character street", "RUA", street, Paste, HostileInput::longText(10000),
         HostileInput::longText(50), {}},
        {"a 10,000-character plan", "CONVENIO", plan, Paste, HostileInput::longText(10000),
         HostileInput::longText(20), {}},
        {"a 10,000-character RG", "RG", rg, Paste, HostileInput::longText(10000, u'7'),
         HostileInput::longText(10, u'7'), {}},
        {"a 10,000-digit postcode", "CEP", postcode, Paste, HostileInput::longText(10000, u'1'),
         u8("11111-1111"), {}},
        // Control characters: line breaks and tabs become blanks, the rest is dropped.
        {"a district with a tab and a line break", "BAIRRO", district, Paste,
         u8("BOA\tVISTA\r\nNORTE"), u8("BOA VISTA NORTE"), {}},
        {"a city with NUL, 0x01, DEL and a C1 control", "CIDADE", city, Paste, nul, u8("RECIFE"),
         {}},
        // The blank at the end goes as the name is written.
        {"a name with line feeds", "NOME_CLIENTE", name, Paste, u8("ana\nmaria\r"),
         u8("ANA MARIA"), {}},
        // Characters that show as a blank or as nothing: the non-breaking space is a blank,
        // the soft hyphen and the other format characters are dropped.
        {"a name with a non-breaking space and a soft hyphen", "NOME_CLIENTE", name, Paste,
         withControls({u'J', u'O', 0xAD, u'S', 0xC9, 0xA0, u'S', u'I', u'L', u'V', u'A'}),
         u8("JOSÉ SILVA"), {}},
        {"a street typed with a zero-width joiner and direction marks", "RUA", street, Type,
         withControls({0x200E, u'R', u'U', 0x200D, u'A', 0xA0, u'B', 0x200F, 0x200C}),
         u8("RUA B"), {}},
        {"a house number of control characters only", "NUMERO_CASA", number, Paste,
         withControls({0, 1, 2}), u8("12"), {}},
        {"a plan with a tab", "CONVENIO", plan, Paste, u8("UNI\tMED"), u8("UNI MED"), {}},
        {"a CPF with a line break", "ID_CPF", cpf, Paste, u8("12\n34"), {},
         u8("'12 34' is not a valid integer value for field 'ID_CPF'")},
        // Outside Windows-1252.
        {"an emoji typed into the street", "RUA", street, Type, u8("RUA 😀"), {},
         u8("The character '😀' (U+1F600) cannot be stored in field 'RUA'")},
        {"an emoji alone typed into the district", "BAIRRO", district, Type, u8("😀"), {},
         u8("The character '😀' (U+1F600) cannot be stored in field 'BAIRRO'")},
        {"Greek typed into the name keeps its own case", "NOME_CLIENTE", name, Type,
         u8("ωmega"), {}, u8("The character 'ω' (U+03C9) cannot be stored in field 'NOME_CLIENTE'")},
        {"Greek pasted into the plan", "CONVENIO", plan, Paste, u8("ΣΥΣ"), {},
         u8("The character 'Σ' (U+03A3) cannot be stored in field 'CONVENIO'")},
        {"upper case within Windows-1252", "NOME_CLIENTE", name, Type, u8("joão µ ß ÿ ç"),
         u8("JOÃO µ ß Ÿ Ç"), {}},
        // Numbers and dates.
        {"the smallest CPF", "ID_CPF", cpf, Type, u8("-2147483648"), Value(std::int32_t(INT32_MIN)),
         {}},
        {"a CPF past the range", "ID_CPF", cpf, Type, u8("2147483648"), {},
         u8("'2147483648' is not a valid integer value for field 'ID_CPF'")},
        {"a pasted CPF of letters", "ID_CPF", cpf, Paste, u8("abc"), {},
         u8("'abc' is not a valid integer value for field 'ID_CPF'")},
        {"letters typed into the CPF are refused", "ID_CPF", cpf, Type, u8("1a2b3"),
         Value(std::int32_t(123)), {}},
        {"a 10,000-digit CPF", "ID_CPF", cpf, Paste, HostileInput::longText(10000, u'9'), {},
         QStringLiteral("'%1' is not a valid integer value for field 'ID_CPF'")
             .arg(HostileInput::longText(10000, u'9'))},
        {"31/02", "DATA_NASCIMENTO", birth, Type, u8("310299"), {},
         u8("'31/02/99' is not a valid date.")},
        {"00/00/00", "DATA_NASCIMENTO", birth, Type, u8("000000"), {},
         u8("'00/00/00' is not a valid date.")},
        {"a half-typed birth date", "DATA_NASCIMENTO", birth, Type, u8("1203"), {},
         u8("Invalid input value.  Use escape key to abandon changes.")},
        {"letters typed into the birth date change nothing", "DATA_NASCIMENTO", birth, Type,
         u8("ab"), {}, {}},
        {"a pasted birth date with a tab", "DATA_NASCIMENTO", birth, Paste, u8("01\t02\t99"),
         QDate(1999, 2, 1), {}},
        {"an emoji pasted into the telephone changes nothing", "TELEFONE", phone, Paste,
         u8("😀"), u8("(81)3221-5566"), {}},
        {"a soft hyphen typed alone into the city changes nothing", "CIDADE", city, Type,
         u8("\u00AD"), u8("Recife"), {}},
        {"a telephone with line breaks", "TELEFONE", phone, Paste, u8("81\n3221\n7788"),
         u8("(81)3221-7788"), {}},
        // Required fields left empty.
        {"no name", "NOME_CLIENTE", name, Type, {}, {}, u8("Field 'NOME_CLIENTE' must have a value.")},
        // Blanks around a name go as it is written: blanks alone are no name.
        {"a name of blanks is no name", "NOME_CLIENTE", name, Paste, u8("\t\t"), {},
         u8("Field 'NOME_CLIENTE' must have a value.")},
        {"no plan", "CONVENIO", plan, Type, {}, {}, u8("Field 'CONVENIO' must have a value.")},
    };
    // clang-format on
    runCases<TCADASTRO_CLIENTES>(
        *this, cases, [this] { typeClient(); }, "CLIENTE");
}

TEST_F(ClientsHostile, ANulInTheSearchTextNeverReachesTheStatementAndTheSearchStillWorks) {
    // The row is inserted before the window is built, so the search has exactly one client to
    // find.
    Probe probe(db->settings());
    probe.exec(u8("insert into CLIENTE values (111, 'ANA SILVA', 'UNIMED', null, null, 'RUA A', "
                  "'1', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"));
    build();
    session([&] {
        showPage(1);
        // The NUL vanishes but the line feed becomes a blank, giving "AN A". That would not match
        // the stored name, so a second text without a line feed is entered before the search.
        HostileInput::enter(w->Edit1, Paste, withControls({u'A', 0, u'N', u'\n', u'A'}));
        EXPECT_EQ(w->Edit1->text(), u8("AN A"));
        HostileInput::enter(w->Edit1, Paste, withControls({u'A', 0, u'N', 1, u'A'}));
        EXPECT_EQ(w->Edit1->text(), u8("ANA"));
        // The click is aimed near the left edge, where the round button is drawn. A radio button
        // ignores clicks beyond its mark and label, so the middle of a wide one could miss.
        QTest::mouseClick(w->RBINICIO, Qt::LeftButton, {}, QPoint(6, w->RBINICIO->height() / 2));
        click(w->BitBtn3);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(listedIds(), std::vector<int>{111});
}

// ---- employees ---------------------------------------------------------------------------

class EmployeesHostile : public RegisterWindowTest<TCAD_FUNCIONARIOS> {
public:
    void typeEmployee() {
        // Both fields are required, so each must be valid here or the case for the other one would
        // be refused for the wrong reason.
        HostileInput::enter(w->DBEdit2, Type, u8("ANA"));
        HostileInput::enter(w->DBEdit3, Type, u8("MEDICO"));
    }
};

using EmployeeCase = HostileCase<TCAD_FUNCIONARIOS>;
QWidget* employeeName(TCAD_FUNCIONARIOS& w) { return w.DBEdit2; }
QWidget* employeeKind(TCAD_FUNCIONARIOS& w) { return w.DBEdit3; }

// CR LF counts as one line break and gives one blank: "MED\r\nICO" becomes "MED ICO". Controls at
// the ends leave nothing behind. When several characters cannot be stored, the message names the
// first: for "ΙΑΤΡΟΣ" that is U+0399, a Greek capital that only looks like a Latin I.
TEST_F(EmployeesHostile, EachHostileEntryIsStoredAsShownOrRefusedWithItsMessage) {
    // clang-format off
    const std::vector<EmployeeCase> cases = {
        {"a 10,000-character name", "NOME_FUNCIONARIO", employeeName, Paste,
         HostileInput::longText(10000), HostileInput::longText(50), {}},
        {"a 10,000-character kind", "TIPO_FUNCIONARIO", employeeKind, Paste,
         HostileInput::longText(10000, u'M'), HostileInput::longText(20, u'M'), {}},
        {"a kind with CR LF", "TIPO_FUNCIONARIO", employeeKind, Paste, u8("MED\r\nICO"),
         u8("MED ICO"), {}},
        {"a kind between control characters", "TIPO_FUNCIONARIO", employeeKind, Paste,
         withControls({1, u'M', u'E', u'D', 0x1F, 0}), u8("MED"), {}},
        {"a name with a tab", "NOME_FUNCIONARIO", employeeName, Paste, u8("ANA\tLIMA"),
         u8("ANA LIMA"), {}},
        {"a name with a NUL", "NOME_FUNCIONARIO", employeeName, Paste,
         withControls({u'A', 0, u'N', u'A'}), u8("ANA"), {}},
        {"an emoji in the name", "NOME_FUNCIONARIO", employeeName, Type, u8("ANA 😀"), {},
         u8("The character '😀' (U+1F600) cannot be stored in field 'NOME_FUNCIONARIO'")},
        {"Greek in the kind", "TIPO_FUNCIONARIO", employeeKind, Paste, u8("ΙΑΤΡΟΣ"), {},
         u8("The character 'Ι' (U+0399) cannot be stored in field 'TIPO_FUNCIONARIO'")},
        {"accents within Windows-1252 are kept", "TIPO_FUNCIONARIO", employeeKind, Type,
         u8("MÉDICO ÇÃ ŒŸ"), u8("MÉDICO ÇÃ ŒŸ"), {}},
        {"no name", "NOME_FUNCIONARIO", employeeName, Type, {}, {},
         u8("Field 'NOME_FUNCIONARIO' must have a value.")},
        {"no kind", "TIPO_FUNCIONARIO", employeeKind, Type, {}, {},
         u8("Field 'TIPO_FUNCIONARIO' must have a value.")},
    };
    // clang-format on
    runCases<TCAD_FUNCIONARIOS>(
        *this, cases, [this] { typeEmployee(); }, "FUNCIONARIOS");
}

// ---- exams -------------------------------------------------------------------------------

class ExamsHostile : public RegisterWindowTest<TCAD_EXAMES> {
public:
    void typeExam() {
        HostileInput::enter(w->DBEdit2, Type, u8("HEMOGRAMA"));
        // The decimal sign is a comma; this is stored as 25.5.
        HostileInput::enter(w->DBEdit3, Type, u8("25,5"));
    }
};

using ExamCase = HostileCase<TCAD_EXAMES>;
QWidget* examName(TCAD_EXAMES& w) { return w.DBEdit2; }
QWidget* price(TCAD_EXAMES& w) { return w.DBEdit3; }

// `text` is what the edit shows, not what was entered: the paste "12\n5" is reported as '12 5',
// its line feed already a blank.
QString floatMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value for field 'VALOR_UNITARIO'")
        .arg(text);
}

// The full stop shows how typing and pasting differ: typed, "12.5" loses it and is stored as 125;
// pasted, it stays and GRAVAR refuses the text. 1E308 still fits a double, whose largest value is
// about 1.8E308, and 1E309 does not. The letter E can be typed because exponents are allowed, so
// an E alone is refused only on saving.
TEST_F(ExamsHostile, EachHostileEntryIsStoredAsShownOrRefusedWithItsMessage) {
    // clang-format off
    const std::vector<ExamCase> cases = {
        {"a 10,000-character name", "NOME_EXAME", examName, Paste, HostileInput::longText(10000),
         HostileInput::longText(20), {}},
        {"a name with a NUL", "NOME_EXAME", examName, Paste, withControls({u'N', 0, u'U', u'L'}),
         u8("NUL"), {}},
        {"a name with a tab and a line break", "NOME_EXAME", examName, Paste, u8("RAIO\tX\nTORAX"),
         u8("RAIO X TORAX"), {}},
        {"an emoji in the name", "NOME_EXAME", examName, Type, u8("RX 😀"), {},
         u8("The character '😀' (U+1F600) cannot be stored in field 'NOME_EXAME'")},
        {"Greek in the name", "NOME_EXAME", examName, Paste, u8("β-HCG"), {},
         u8("The character 'β' (U+03B2) cannot be stored in field 'NOME_EXAME'")},
        {"a negative price", "VALOR_UNITARIO", price, Type, u8("-12,5"), Value(-12.5), {}},
        {"a huge price", "VALOR_UNITARIO", price, Type, u8("1E308"), Value(1e308), {}},
        {"a price past the double range", "VALOR_UNITARIO", price, Type, u8("1E309"), {},
         floatMessage(u8("1E309"))},
        {"a 10,000-digit price", "VALOR_UNITARIO", price, Paste, HostileInput::longText(10000, u'9'),
         {}, floatMessage(HostileInput::longText(10000, u'9'))},
        {"letters typed into the price are refused", "VALOR_UNITARIO", price, Type, u8("1x2y"),
         Value(12.0), {}},
        {"a full stop cannot be typed", "VALOR_UNITARIO", price, Type, u8("12.5"), Value(125.0),
         {}},
        {"a pasted price with a full stop", "VALOR_UNITARIO", price, Paste, u8("12.5"), {},
         floatMessage(u8("12.5"))},
        {"a pasted price of letters", "VALOR_UNITARIO", price, Paste, u8("doze"), {},
         floatMessage(u8("doze"))},
        {"a pasted price with a line break", "VALOR_UNITARIO", price, Paste, u8("12\n5"), {},
         floatMessage(u8("12 5"))},
        {"an exponent alone", "VALOR_UNITARIO", price, Type, u8("E"), {}, floatMessage(u8("E"))},
        {"no name", "NOME_EXAME", examName, Type, {}, {}, u8("Field 'NOME_EXAME' must have a value.")},
        {"no price", "VALOR_UNITARIO", price, Type, {}, {},
         u8("Field 'VALOR_UNITARIO' must have a value.")},
    };
    // clang-format on
    runCases<TCAD_EXAMES>(
        *this, cases, [this] { typeExam(); }, "EXAMES");
}

TEST_F(ExamsHostile, TextPastedIntoAGridCellIsStoredAsTheCellShowedIt) {
    struct Case {
        const char* what;
        // Column of the grid's model: 1 is the name, 2 the price.
        int column;
        QString paste;
        // Both columns are checked in every case, so a paste into one cell that disturbs the other
        // is caught too.
        Value name;
        Value price;
        const char* message = "";
    };
    // clang-format off
    const Case cases[] = {
        {"a name with a tab and CR LF", 1, u8("RAIO\tX\r\nTORAX"), u8("RAIO X TORAX"), 25.5},
        {"a name with NUL and 0x01", 1, withControls({u'N', 0, u'U', 1, u'L'}), u8("NUL"), 25.5},
        {"a 10,000-character name", 1, HostileInput::longText(10000), HostileInput::longText(20),
         25.5},
        // Refused as a typed blank is: nothing changed, so GRAVAR finds nothing to save.
        {"a price with a line break", 2, u8("12\n5"), u8("HEMOGRAMA"), 25.5,
         "IBDataSet1: Dataset not in edit or insert mode."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // The temporary Probe is destroyed at the end of this statement, before the window is
        // built and reads the row.
        Probe(db->settings()).exec(u8("insert into EXAMES values (1, 'HEMOGRAMA', 25.5)"));
        build();
        QString shown;
        session([&] {
            showPage(1);
            click(w->BitBtn5); // no option: the base select again, the blank record dropped
            w->DBGrid1->setFocus();
            w->DBGrid1->setCurrentIndex(w->DBGrid1->gridModel()->index(0, c.column));
            // F2 opens the cell's editor, which exists only while the cell is being edited. It is
            // therefore found through the keyboard focus.
            key(Qt::Key_F2);
            auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // Inside the lambda this returns from the lambda only; the checks after the session
            // still run, with `shown` empty.
            ASSERT_NE(cell, nullptr);
            // Selects the old text, so that the paste replaces it instead of being added to it.
            QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(c.paste);
            QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
            // Read before Return, which ends the editing and with it the editor.
            shown = cell->text();
            QTest::keyClick(cell, Qt::Key_Return);
            showPage(0);
            click(w->BitBtn1);
        });
        EXPECT_EQ(boxes.join(u'\n').toStdString(), c.message);
        const auto rows =
            Probe(db->settings())
                .rows(u8("select NOME_EXAME, VALOR_UNITARIO from EXAMES where ID = 1"));
        // `rows[0]` is read next, so this has to stop the test; the remaining cases are then not
        // run.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], c.name);
        EXPECT_EQ(rows[0][1], c.price);
        // Only the name can be compared as text. The price is a number, and its one case is
        // refused, so what its cell showed is not what the column holds.
        if (c.column == 1) {
            EXPECT_EQ(Value(shown), c.name);
        }
    }
}

TEST_F(ExamsHostile, ANulInTheSearchTextNeverReachesTheStatementAndTheSearchStillWorks) {
    Probe probe(db->settings());
    probe.exec(u8("insert into EXAMES values (1, 'HEMOGRAMA', 25.5)"));
    probe.exec(u8("insert into EXAMES values (2, 'GLICEMIA', 12)"));
    build();
    session([&] {
        showPage(1);
        // Without the NUL the text is "GLI", which fits GLICEMIA (2) and not HEMOGRAMA (1).
        HostileInput::enter(w->Edit1, Paste, withControls({u'G', u'L', 0, u'I'}));
        // Chosen once; the two later searches run with the same option.
        QTest::mouseClick(w->rbinicio, Qt::LeftButton, {}, QPoint(6, w->rbinicio->height() / 2));
        click(w->BitBtn5);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        // Checked inside the session because each of the three searches replaces the list of the
        // one before.
        EXPECT_EQ(listedIds(), std::vector<int>{2});
        // A character the database cannot hold is named, and the list stays closed until a
        // search it can run.
        HostileInput::enter(w->Edit1, Type, u8("GLI😀"));
        click(w->BitBtn5);
        EXPECT_EQ(boxes.join(u'\n').toStdString(),
                  u8("The character '😀' (U+1F600) cannot be stored: the database holds only "
                     "Windows-1252 text.")
                      .toStdString());
        // The rows of the earlier search must not stay on show as if they answered this one.
        EXPECT_FALSE(w->IBDataSet1->Active());
        // Boxes add up over the session; without this the next check would still see the refusal.
        boxes.clear();
        HostileInput::enter(w->Edit1, Type, u8("HEMO"));
        click(w->BitBtn5);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(listedIds(), std::vector<int>{1});
    });
}

} // namespace
