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
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Row = std::vector<Value>;

/// The clients window over a database made with today's formats.
class CurrentFormatsClients : public ClientsWindowFixture {
public:
    void SetUp() override {
        ClientsWindowFixture::SetUp();
        db = std::make_unique<TestDatabase>(TestDatabase::Formats::Atuais);
    }
    void freshAtuais() {
        fresh();
        db = std::make_unique<TestDatabase>(TestDatabase::Formats::Atuais);
    }
    void pickPlan(int index) {
        w->DBComboBox1->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* list = w->DBComboBox1->view();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    }
    /// A whole client with the CPF, birth date and telephone keys given.
    void typeClient(const QString& cpf, const QString& birth, const QString& phone) {
        typeFromStart(w->DBEdit1, cpf);
        typeFromStart(w->DBEdit2, QStringLiteral("MARIA SILVA"));
        pickPlan(1);
        if (!birth.isEmpty())
            typeFromStart(w->DBEdit5, birth);
        typeFromStart(w->DBEdit6, QStringLiteral("RUA A"));
        typeFromStart(w->DBEdit7, QStringLiteral("12"));
        typeFromStart(w->DBEdit8, QStringLiteral("CENTRO"));
        typeFromStart(w->DBEdit9, QStringLiteral("RECIFE"));
        typeFromStart(w->DBEdit10, QStringLiteral("520110200"));
        typeFromStart(w->DBEdit3, phone);
    }
    /// The stored clients, the CPF as a 64-bit number whatever its size.
    std::vector<Row> stored() {
        auto rows = Probe(db->settings())
                        .rows(QStringLiteral("select ID_CPF, DATA_NASCIMENTO, TELEFONE from "
                                             "CLIENTE order by ID_CPF"));
        for (Row& row : rows)
            if (std::int64_t n = 0; wholeNumber(row[0], &n))
                row[0] = n;
        return rows;
    }
};

// A real CPF, an 11-digit mobile or a landline's ten digits, a four-digit birth year: each is
// stored whole and shown back as stored, the CPF with its leading zeros.
TEST_F(CurrentFormatsClients, TheCpfMobileAndFourDigitBirthYearAreStoredWholeAndShownAsTyped) {
    struct Case {
        const char* what;
        const char* cpfKeys;
        const char* birthKeys;
        const char* phoneKeys;
        std::int64_t cpf;
        QDate birth;
        const char* phone;
        const char* cpfShown;
    };
    const Case cases[] = {
        {"a mobile, the CPF typed with its dots", "529.982.247-25", "21121975", "81987654321",
         52998224725LL, QDate(1975, 12, 21), "(81)98765-4321", "529.982.247-25"},
        {"a landline's ten digits", "01234567890", "01022001", "8133334444", 1234567890LL,
         QDate(2001, 2, 1), "(81) 3333-4444", "012.345.678-90"},
        {"a landline, its hyphen typed", "12345678909", "31121999", "813333-4444", 12345678909LL,
         QDate(1999, 12, 31), "(81) 3333-4444", "123.456.789-09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshAtuais();
        build();
        session([&] {
            typeClient(QString::fromLatin1(c.cpfKeys), QString::fromLatin1(c.birthKeys),
                       QString::fromLatin1(c.phoneKeys));
            EXPECT_EQ(w->DBEdit1->text(), QString::fromLatin1(c.cpfShown));
            click(w->BitBtn1);
            EXPECT_EQ(state(), IBDataSet::State::Browse);
            // Shown again as stored: leading zeros, four-digit year, the telephone as typed.
            EXPECT_EQ(w->DBEdit1->text(), QString::fromLatin1(c.cpfShown));
            EXPECT_EQ(w->DBEdit5->text(), c.birth.toString(QStringLiteral("dd/MM/yyyy")));
            EXPECT_EQ(w->DBEdit3->text(), QString::fromLatin1(c.phone));
            showPage(1);
            EXPECT_EQ(w->DBGrid1->model()->index(0, 0).data().toString(),
                      QString::fromLatin1(c.cpfShown));
        });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(stored(), (std::vector<Row>{{Value(c.cpf), Value(c.birth),
                                               Value(QString::fromLatin1(c.phone))}}));
    }
}

// A CPF whose check digits are wrong, or one digit eleven times, is refused at GRAVAR with its
// message; the focus goes to the CPF edit and nothing is stored.
TEST_F(CurrentFormatsClients, AnInvalidCpfIsRefusedAtGravarWithTheFocusOnItsEdit) {
    const struct {
        const char* keys;
        const char* message;
    } cases[] = {
        {"12345678900", "CPF inválido: 123.456.789-00."},
        {"52998224726", "CPF inválido: 529.982.247-26."},
        {"11111111111", "CPF inválido: 111.111.111-11."},
        {"00000000000", "CPF inválido: 000.000.000-00."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        freshAtuais();
        build();
        session([&] {
            typeClient(QString::fromLatin1(c.keys), {}, QStringLiteral("81987654321"));
            click(w->BitBtn1);
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(QApplication::focusWidget(), w->DBEdit1);
            EXPECT_EQ(state(), IBDataSet::State::Insert);
            EXPECT_TRUE(stored().empty());
            // Put right, the same record is saved.
            boxes.clear();
            typeFromStart(w->DBEdit1, QStringLiteral("12345678909"));
            click(w->BitBtn1);
            EXPECT_EQ(state(), IBDataSet::State::Browse);
        });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0][0], Value(std::int64_t{12345678909LL}));
    }
}

// A CPF pasted into its edit, in its shown form or as digits, is taken through the mask, what is
// not a digit left out; too few digits or none are refused at GRAVAR, and nothing is stored.
TEST_F(CurrentFormatsClients, APastedCpfIsTakenThroughItsMask) {
    const struct {
        const char* paste;
        const char* shown;
        const char* box; ///< empty: saved with `cpf`
        std::int64_t cpf;
    } cases[] = {
        {"52998224725", "529.982.247-25", "", 52998224725LL},
        {"529.982.247-25", "529.982.247-25", "", 52998224725LL},
        {" 529 982 247 25 ", "529.982.247-25", "", 52998224725LL},
        {"529982247250", "529.982.247-25", "", 52998224725LL},
        {"5299822472", "529.982.247-2_", "Invalid input value.  Use escape key to abandon changes.",
         0},
        // Nothing of it fits: refused whole, the CPF typed before stays.
        {"abc", "123.456.789-09", "", 12345678909LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paste);
        freshAtuais();
        build();
        session([&] {
            typeClient(QStringLiteral("12345678909"), {}, QStringLiteral("81987654321"));
            QTest::mouseClick(w->DBEdit1, Qt::LeftButton);
            QTest::keyClick(w->DBEdit1, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(QString::fromLatin1(c.paste));
            QTest::keyClick(w->DBEdit1, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(w->DBEdit1->text(), QString::fromLatin1(c.shown));
            click(w->BitBtn1);
        });
        if (*c.box) {
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.box)});
            EXPECT_TRUE(stored().empty());
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            ASSERT_EQ(stored().size(), 1u);
            EXPECT_EQ(stored()[0][0], Value(c.cpf));
        }
    }
}

} // namespace
