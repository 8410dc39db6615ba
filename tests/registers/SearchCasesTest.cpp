// The search pages of the three registers as a desk uses them: names found whatever their case
// and accents, the CPF as it is printed, dates and prices typed as the screen shows them, on a
// database with the formats it always had and on one with today's.
#include "common/WindowTestSupport.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/clinic/RecordSets.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

namespace {

// Tags every row of the case tables; open() turns the tag into the window to build.
enum class Register { Clientes, Exames, Funcionarios };

/// CPFs 013.962.459-79, 012.345.678-90 and 000.123.456-01, which fit either format's column.
const char* const Seeds[] = {
    "insert into CLIENTE values (1396245979, 'JOÃO DA SILVA', 'UNIMED', null, '1975-03-15', "
    "'RUA A', '1', 'CENTRO', 'SÃO PAULO', '50000-000', '(81)3333-4444')",
    "insert into CLIENTE values (1234567890, 'CONCEIÇÃO MÜLLER', 'SUS', null, '1980-11-02', "
    "'RUA B', '2', 'BOA VISTA', 'OLINDA', '53000-000', '(81)3333-5555')",
    "insert into CLIENTE values (12345601, 'JOAO PEDRO', 'SOMED', null, null, 'RUA C', '3', "
    "'CENTRO', 'RECIFE', '50000-100', '(81)3333-6666')",
    "insert into EXAMES values (1, 'ÁCIDO ÚRICO', 35.5)",
    "insert into EXAMES values (2, 'HEMOGRAMA', 1250)",
    "insert into EXAMES values (3, 'GLICEMIA', 12.34)",
    "insert into FUNCIONARIOS values (1, 'JOSÉ CARLOS', 'MÉDICO')",
    "insert into FUNCIONARIOS values (2, 'MARIA DAS GRAÇAS', 'ATENDENTE')",
};

// One search and the names it must list. The text and option are plain UTF-8 and Latin-1 literals,
// converted when the search runs.
struct SearchCase {
    Register where;
    // Counted from 0 in the order of the seeded values: for clients 0 is the CPF, 1 the name, 4
    // the birth date and 8 the city. Column 1 is the name in all three registers.
    int column; ///< the grid column whose title is clicked first
    const char* text;
    // Must equal a radio button's text exactly; with another spelling no button is clicked and the
    // option chosen before stays in force.
    const char* option; ///< INICIO, QUALQUER, FIM
    std::vector<QString> names;
};

// These must stay above Cases: objects of one source file are initialised in the order they are
// defined, and Cases copies them. Their spelling must also match the seeds, accents included.
const QString Joao = QStringLiteral("JOÃO DA SILVA"),
              Conceicao = QStringLiteral("CONCEIÇÃO MÜLLER"), Pedro = QStringLiteral("JOAO PEDRO"),
              Acido = QStringLiteral("ÁCIDO ÚRICO"), Hemograma = QStringLiteral("HEMOGRAMA"),
              Glicemia = QStringLiteral("GLICEMIA"), Jose = QStringLiteral("JOSÉ CARLOS"),
              Maria = QStringLiteral("MARIA DAS GRAÇAS");

// CPF cases work on the eleven digits with leading zeros. The stored number 12345601 reads
// 00012345601, so "000.123" finds it at the start while "12345" finds nobody. "345.6" is looked
// for as 3456, which is in 01234567890 and 00012345601 but not in 01396245979.
const SearchCase Cases[] = {
    // Names, any case, with and without their accents.
    {Register::Clientes, 1, "joao", "INICIO", {Pedro, Joao}},
    {Register::Clientes, 1, "JOAO", "INICIO", {Pedro, Joao}},
    {Register::Clientes, 1, "João", "INICIO", {Pedro, Joao}},
    {Register::Clientes, 1, "  joão da ", "INICIO", {Joao}},
    {Register::Clientes, 1, "conceicao", "INICIO", {Conceicao}},
    {Register::Clientes, 1, "muller", "QUALQUER", {Conceicao}},
    {Register::Clientes, 1, "MULLER", "FIM", {Conceicao}},
    {Register::Clientes, 1, "silva", "FIM", {Joao}},
    {Register::Clientes, 1, "xavier", "QUALQUER", {}},
    {Register::Clientes, 8, "sao paulo", "INICIO", {Joao}},
    // The CPF as printed, whole, as digits, or its first digits; never another's zeros.
    {Register::Clientes, 0, "013.962.459-79", "INICIO", {Joao}},
    {Register::Clientes, 0, "01396245979", "INICIO", {Joao}},
    {Register::Clientes, 0, "013", "INICIO", {Joao}},
    {Register::Clientes, 0, "01", "INICIO", {Joao, Conceicao}},
    {Register::Clientes, 0, "000.123", "INICIO", {Pedro}},
    {Register::Clientes, 0, "12345", "INICIO", {}},
    {Register::Clientes, 0, "459-79", "FIM", {Joao}},
    {Register::Clientes, 0, "345.6", "QUALQUER", {Conceicao, Pedro}},
    // A birth date as the screen shows it, whole or in part.
    {Register::Clientes, 4, "15/03/1975", "INICIO", {Joao}},
    {Register::Clientes, 4, "15/03/75", "QUALQUER", {Joao}},
    {Register::Clientes, 4, "02/11", "INICIO", {Conceicao}},
    {Register::Clientes, 4, "/1980", "FIM", {Conceicao}},
    // Exams: names and prices as shown.
    {Register::Exames, 1, "acido", "INICIO", {Acido}},
    {Register::Exames, 1, "Urico", "FIM", {Acido}},
    {Register::Exames, 1, "EMOG", "QUALQUER", {Hemograma}},
    {Register::Exames, 2, "35,50", "INICIO", {Acido}},
    {Register::Exames, 2, "35,5", "QUALQUER", {Acido}},
    {Register::Exames, 2, "1.250,00", "INICIO", {Hemograma}},
    {Register::Exames, 2, "12,34", "FIM", {Glicemia}},
    // Employees.
    {Register::Funcionarios, 1, "jose", "INICIO", {Jose}},
    {Register::Funcionarios, 1, "gracas", "FIM", {Maria}},
    {Register::Funcionarios, 1, "DAS GRAÇ", "QUALQUER", {Maria}},
    {Register::Funcionarios, 2, "medico", "INICIO", {Jose}},
};

// Holds one data module and one window at a time. A test calls open() for a register, then
// search() as often as it likes on that same window.
class SearchCases : public WindowTestSupport {
public:
    Form* window() const override { return w.get(); }
    void TearDown() override {
        // The window goes before the data module it was opened on.
        w.reset();
        module.reset();
        // Replaces the day fixed by a test with a null date, so that it does not carry over into
        // later tests of the same process.
        FieldText::setToday(QDate());
        WindowTestSupport::TearDown();
    }

    void open(const TestDatabase& db, Register where) {
        // The old window is dropped while its data module still exists; the new module is then in
        // place before the new window is built, as the window's constructor takes no connection.
        w.reset();
        module = std::make_unique<TDataModule1>(db.settings());
        switch (where) {
        case Register::Clientes: w = std::make_unique<TCADASTRO_CLIENTES>(); break;
        case Register::Exames: w = std::make_unique<TCAD_EXAMES>(); break;
        case Register::Funcionarios: w = std::make_unique<TCAD_FUNCIONARIOS>(); break;
        }
        w->runCreateHandler();
    }

    /// Types as a Portuguese keyboard sends it: letters past ASCII as keys with only a text.
    static void typeKeys(QWidget* control, const QString& text) {
        // Goes through UTF-16 units, so a character beyond the basic plane would be sent as two
        // halves; the texts used here need one unit per letter.
        for (QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClick(control, char(ch.unicode()));
            } else {
                // A letter such as ã has no key code to send here, so the edit has to take it from
                // the event's text.
                QTest::sendKeyEvent(QTest::Press, control, Qt::Key_unknown, QString(ch), {});
                QTest::sendKeyEvent(QTest::Release, control, Qt::Key_unknown, QString(ch), {});
            }
        }
    }

    /// The title click, the text typed, the option chosen, BUSCAR; the names listed, sorted.
    std::vector<QString> search(const SearchCase& c) {
        showPage(1);
        clickTitle(c.column);
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        QTest::mouseClick(edit, Qt::LeftButton);
        // The window is reused from case to case, so the text of the previous search is cleared
        // first; otherwise the new text would be added to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        typeKeys(edit, QString::fromUtf8(c.text));
        // The click lands 6 pixels from the left edge at mid height, on the button's circle,
        // instead of the default centre of the widget.
        for (auto* option : w->findChildren<QRadioButton*>())
            if (option->text() == QLatin1String(c.option))
                QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
        for (auto* button : w->findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String("BUSCAR"))
                click(button);
        std::vector<QString> names;
        // A record set that is not open gives an empty list, the same as a search that finds
        // nobody. The callers' check that no message box appeared tells a reported error from an
        // empty result.
        IBDataSet* ds = recordSet();
        if (!ds->Active())
            return names;
        // Must come before rowCount(), so that rows the grid has not needed yet are counted too.
        ds->fetchAll();
        for (int r = 0; r < ds->rowCount(); ++r)
            names.push_back(std::get<QString>(ds->rowValue(r, 1)));
        // Sorts by character code, not by language: A (0x41) comes before Ã (0xC3), so JOAO PEDRO
        // precedes JOÃO DA SILVA.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the window, so it is also destroyed after it if TearDown does not get to
    // run.
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<Form> w;
};

// With today fixed at 15 June 2024, "15/03/75" means 1975, because 2075 lies after that day. The
// whole table runs on a fresh database for each format, with one window per register.
TEST_F(SearchCases, EveryRegisterFindsWhatTheScreenShowsInEitherFormat) {
    // Two-digit years of a birth date fall in the hundred years up to today.
    FieldText::setToday(QDate(2024, 6, 15));
    for (const auto formats : {TestDatabase::Formats::Classic, TestDatabase::Formats::Atuais}) {
        SCOPED_TRACE(formats == TestDatabase::Formats::Atuais ? "today's formats" : "classic");
        TestDatabase db(formats);
        {
            // The inner block ends the probe before open() connects the desk's own data module.
            Probe probe(db.settings());
            for (const char* sql : Seeds)
                probe.exec(QString::fromUtf8(sql));
        }
        for (const Register where :
             {Register::Clientes, Register::Exames, Register::Funcionarios}) {
            open(db, where);
            session([&] {
                for (const SearchCase& c : Cases) {
                    if (c.where != where)
                        continue;
                    SCOPED_TRACE(QStringLiteral("%1 on column %2 (%3)")
                                     .arg(QString::fromUtf8(c.text))
                                     .arg(c.column)
                                     .arg(QLatin1String(c.option))
                                     .toStdString());
                    // The table may list names in any order; search() returns them sorted, so a
                    // sorted copy is compared.
                    std::vector<QString> expected = c.names;
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(search(c), expected);
                    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
                    // Emptied after each case, so that one unexpected box is not reported again by
                    // the cases that follow.
                    boxes.clear();
                }
            });
        }
    }
}

// On a database without the names' search indexes every register still finds its names (by a
// scan) and its search page proposes the upgrade that makes them; with them it proposes nothing.
TEST_F(SearchCases, WithoutTheNameIndexesTheSearchStillFindsAndProposesTheUpgrade) {
    for (const auto keys : {TestDatabase::Keys::None, TestDatabase::Keys::Schema}) {
        // Serves as the expected visibility of the notice as well: shown without the indexes,
        // hidden with them.
        const bool old = keys == TestDatabase::Keys::None;
        SCOPED_TRACE(old ? "without the indexes" : "with them");
        TestDatabase db(keys);
        {
            Probe probe(db.settings());
            for (const char* sql : Seeds)
                probe.exec(QString::fromUtf8(sql));
        }
        // Names are compared here without sorting a copy, so each list must already be in the
        // order search() returns, with Pedro before Joao.
        const SearchCase cases[] = {
            {Register::Clientes, 1, "joao", "INICIO", {Pedro, Joao}},
            {Register::Exames, 1, "acido", "INICIO", {Acido}},
            {Register::Funcionarios, 1, "jose", "INICIO", {Jose}},
        };
        for (const SearchCase& c : cases) {
            // A new window for each case, so that the notice is checked from its state at
            // creation.
            open(db, c.where);
            session([&] {
                auto* notice = w->findChild<QLabel*>(QStringLiteral("LabelIndiceBusca"));
                // Inside a lambda a failed ASSERT leaves the lambda and not the test, which is
                // enough to keep the null label from being used below.
                ASSERT_NE(notice, nullptr);
                // Still hidden at this point because search() is what brings up the search page.
                EXPECT_FALSE(notice->isVisible());
                EXPECT_EQ(search(c), c.names);
                EXPECT_EQ(notice->isVisible(), old);
                if (old) {
                    EXPECT_TRUE(notice->text().contains(QStringLiteral("agenda-admin upgrade")));
                }
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            });
        }
    }
}

// A name saved with blanks around it is stored without them, in every register, so that its
// start finds it; other text keeps its blanks (the plan "SUS ").
TEST(NamesSaved, LeadingAndTrailingBlanksAreDropped) {
    // The texts are given per field as a user would type them. The blanks to drop include a tab
    // and a no-break space (U+00A0), not just ordinary spaces.
    const struct {
        void (*setup)(IBDataSet&);
        const char* table;
        std::vector<std::pair<const char*, const char*>> typed;
        const char* nameColumn;
        const char* stored;
    } cases[] = {
        {RecordSets::setupClientes,
         "CLIENTE",
         {{"ID_CPF", "1396245979"},
          {"NOME_CLIENTE", "  ANA PAULA \t"},
          {"CONVENIO", "SUS "},
          {"RUA", "RUA A"},
          {"NUMERO_CASA", "1"},
          {"BAIRRO", "CENTRO"},
          {"CIDADE", "RECIFE"},
          {"CEP", "50000-000"},
          {"TELEFONE", "(81)3333-4444"}},
         "NOME_CLIENTE",
         "ANA PAULA"},
        {RecordSets::setupExames,
         "EXAMES",
         {{"NOME_EXAME", " HEMOGRAMA  "}, {"VALOR_UNITARIO", "10"}},
         "NOME_EXAME",
         "HEMOGRAMA"},
        {RecordSets::setupFuncionarios,
         "FUNCIONARIOS",
         {{"NOME_FUNCIONARIO", "\u00A0JOSÉ CARLOS "}, {"TIPO_FUNCIONARIO", "MEDICO"}},
         "NOME_FUNCIONARIO",
         "JOSÉ CARLOS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // A new database for each case, so the queries below read the one row just saved.
        TestDatabase db;
        auto dm = db.connect();
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1);
        // The setup function prepares the record set for its table, so it runs before Open().
        c.setup(ds);
        ds.Open();
        ds.Insert();
        for (const auto& [field, text] : c.typed)
            ds.FieldByName(QLatin1String(field))->setText(QString::fromUtf8(text));
        ds.Post();
        // The probe reads over a connection of its own and would not see the posted row before
        // this commit.
        dm->IBTransaction1.CommitRetaining();
        EXPECT_EQ(Probe(db.settings())
                      .scalar(QStringLiteral("select %1 from %2")
                                  .arg(QLatin1String(c.nameColumn), QLatin1String(c.table))),
                  Value(QString::fromUtf8(c.stored)));
        if (QLatin1String(c.table) == QLatin1String("CLIENTE")) {
            EXPECT_EQ(Probe(db.settings()).scalar(QStringLiteral("select CONVENIO from CLIENTE")),
                      Value(QStringLiteral("SUS ")));
        }
    }
}

} // namespace
