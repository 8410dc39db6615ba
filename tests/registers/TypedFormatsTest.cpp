#include "ClientsWindowFixture.h"
#include "common/TestDatabase.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Formats = TestDatabase::Formats;

/// The clients window over a database without today's formats or with them, a client typed
/// whole with the keys a case gives for one of its edits, then GRAVAR; read back through a
/// second connection.
class TypedFormats : public ClientsWindowFixture {
public:
    void freshWith(Formats formats) {
        fresh();
        db = std::make_unique<TestDatabase>(formats);
    }
    void pickPlan() {
        w->DBComboBox1->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(w->DBComboBox1->view(), Qt::Key_Home);
        QTest::keyClick(w->DBComboBox1->view(), Qt::Key_Return);
    }
    /// Pastes the text over what the edit shows, as Ctrl+A then Ctrl+V.
    static void pasteInto(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    /// Every field but the one a case types; the telephone only when it is not that one.
    void typeClient(const QString& cpf, bool phone) {
        typeFromStart(w->DBEdit1, cpf);
        typeFromStart(w->DBEdit2, QStringLiteral("MARIA SILVA"));
        pickPlan();
        typeFromStart(w->DBEdit6, QStringLiteral("RUA A"));
        typeFromStart(w->DBEdit7, QStringLiteral("12"));
        typeFromStart(w->DBEdit8, QStringLiteral("CENTRO"));
        typeFromStart(w->DBEdit9, QStringLiteral("RECIFE"));
        typeFromStart(w->DBEdit10, QStringLiteral("520110200"));
        if (phone)
            typeFromStart(w->DBEdit3, QStringLiteral("8133334444"));
    }
    std::vector<std::vector<Value>> stored() {
        return Probe(db->settings())
            .rows(QStringLiteral("select DATA_NASCIMENTO, TELEFONE from CLIENTE"));
    }
};

enum class Entry { Typed, Pasted };

// Birth dates and telephones typed or pasted into the clients window, on a database without
// today's formats (two-digit-year birth mask, 10-digit telephone) and on one with them: each is
// stored as typed, or refused with a message that says why and nothing is stored.
TEST_F(TypedFormats, BirthDatesAndTelephonesAreStoredAsTypedOrRefusedWithAReason) {
    struct Case {
        const char* what;
        Formats formats;
        bool birth; ///< the birth date's edit; otherwise the telephone's
        Entry entry;
        const char* keys;
        QDate birthStored = {};            ///< with a birth date case
        const char* phoneStored = nullptr; ///< with a telephone case
        const char* box = nullptr;         ///< a part of the message; none when stored
    };
    const Formats C = Formats::Classic, A = Formats::Atuais;
    const Entry T = Entry::Typed, P = Entry::Pasted;
    const char* tenDigits = "os formatos deste banco guardam 10";
    const char* upgrade = "agenda-admin upgrade LOCAL --formatos-atuais";
    const Case cases[] = {
        {"four-digit year typed with slashes", C, true, T, "01/01/1960", QDate(1960, 1, 1)},
        {"four-digit year typed as digits", C, true, T, "01011960", QDate(1960, 1, 1)},
        {"four-digit year pasted", C, true, P, "15/03/1975", QDate(1975, 3, 15)},
        {"four-digit year pasted as digits", C, true, P, "15031975", QDate(1975, 3, 15)},
        {"two-digit year still windowed", C, true, T, "15/03/75", QDate(1975, 3, 15)},
        {"four-digit year with today's formats", A, true, P, "15031975", QDate(1975, 3, 15)},
        {"future birth date",
         C,
         true,
         T,
         "01/01/2030",
         {},
         nullptr,
         "Data de nascimento no futuro: 01/01/2030"},
        {"tomorrow as birth date",
         C,
         true,
         P,
         "16/06/2024",
         {},
         nullptr,
         "Data de nascimento no futuro: 16/06/2024"},
        {"future birth date, today's formats",
         A,
         true,
         T,
         "01012030",
         {},
         nullptr,
         "Data de nascimento no futuro: 01/01/2030"},
        {"three-digit year", C, true, T, "01/01/196", {}, nullptr, "is not a valid date"},
        {"pasted +55 mobile, old formats",
         C,
         false,
         P,
         "+55 11 98765-4321",
         {},
         nullptr,
         tenDigits},
        {"typed 11-digit mobile, old formats", C, false, T, "11987654321", {}, nullptr, upgrade},
        {"pasted +55 landline", C, false, P, "+55 81 3333-4444", {}, "(81)3333-4444"},
        {"pasted with dots and a space", C, false, P, "(81) 3333.4444", {}, "(81)3333-4444"},
        {"pasted with a trunk zero", C, false, P, "081 3333-4444", {}, "(81)3333-4444"},
        {"blank area code, old formats",
         C,
         false,
         T,
         "()66799276",
         {},
         nullptr,
         "Telefone sem o DDD completo: (  )6679-9276"},
        {"half area code, old formats",
         C,
         false,
         T,
         "1)66799276",
         {},
         nullptr,
         "Telefone sem o DDD completo: ( 1)6679-9276"},
        {"pasted +55 mobile, today's formats",
         A,
         false,
         P,
         "+55 11 98765-4321",
         {},
         "(11)98765-4321"},
        {"pasted trunk zero mobile, today's formats",
         A,
         false,
         P,
         "0 11 98765-4321",
         {},
         "(11)98765-4321"},
        {"area code left out, today's formats",
         A,
         false,
         T,
         "66799276",
         {},
         nullptr,
         "Telefone sem o DDD completo: (  ) 6679-9276"},
        {"half area code, today's formats",
         A,
         false,
         T,
         "166799276",
         {},
         nullptr,
         "Telefone sem o DDD completo: (1 ) 6679-9276"},
        {"landline typed straight, today's formats",
         A,
         false,
         T,
         "8166799276",
         {},
         "(81) 6679-9276"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWith(c.formats);
        build();
        session([&] {
            typeClient(c.formats == A ? QStringLiteral("52998224725") : QStringLiteral("111"),
                       c.birth);
            QLineEdit* edit = c.birth ? w->DBEdit5 : w->DBEdit3;
            if (c.entry == T)
                typeFromStart(edit, QString::fromUtf8(c.keys));
            else
                pasteInto(edit, QString::fromUtf8(c.keys));
            click(w->BitBtn1);
        });
        if (c.box) {
            EXPECT_TRUE(boxes.join(u'\n').contains(QString::fromUtf8(c.box)))
                << boxes.join(u'\n').toStdString();
            EXPECT_TRUE(stored().empty());
            continue;
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        const auto rows = stored();
        ASSERT_EQ(rows.size(), 1u);
        if (c.birth)
            EXPECT_EQ(rows[0][0], Value(c.birthStored));
        else
            EXPECT_EQ(rows[0][1], Value(QString::fromUtf8(c.phoneStored)));
    }
}

// After the upgrade to today's formats an old client whose key is no valid CPF, or whose stored
// telephone has no area code, can still be changed: a value is checked only when it is typed or
// changed. A CPF typed over it is checked.
TEST_F(TypedFormats, AnOldInvalidValueDoesNotLockItsClient) {
    struct Case {
        const char* what;
        DBEdit* TCADASTRO_CLIENTES::*edit;
        const char* keys;
        const char* box; ///< empty: stored
        const char* check;
    };
    const Case cases[] = {
        {"the city", &TCADASTRO_CLIENTES::DBEdit9, "OLINDA", nullptr,
         "select count(*) from CLIENTE where ID_CPF = 11111111 and CIDADE = 'OLINDA'"},
        {"another invalid CPF typed", &TCADASTRO_CLIENTES::DBEdit1, "00022222222",
         "CPF inválido: 000.222.222-22.",
         "select count(*) from CLIENTE where ID_CPF = 11111111 and CIDADE = 'RECIFE'"},
        {"a valid CPF typed", &TCADASTRO_CLIENTES::DBEdit1, "52998224725", nullptr,
         "select count(*) from CLIENTE where ID_CPF = 52998224725"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWith(Formats::Atuais);
        Probe(db->settings())
            .exec(QStringLiteral("insert into CLIENTE values (11111111, 'JOAO ANTIGO', 'UNIMED', "
                                 "null, null, 'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', "
                                 "'(  )3333-4444')"));
        build();
        session([&] {
            showPage(1);
            showPage(0);
            w->IBDataSet1->First();
            ASSERT_EQ(w->DBEdit1->text(), QStringLiteral("000.111.111-11"));
            click(w->BitBtn6); // ALTERAR
            typeFromStart(w.get()->*c.edit, QString::fromUtf8(c.keys));
            click(w->BitBtn1); // GRAVAR
        });
        if (c.box)
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.box)});
        else
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        std::int64_t n = 0;
        wholeNumber(Probe(db->settings()).scalar(QString::fromLatin1(c.check)), &n);
        EXPECT_EQ(n, 1);
    }
}

} // namespace
