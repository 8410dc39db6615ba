/*
 * Pins the SQL that StatementTexts generates and the definitions that RecordSets gives to a data
 * set, down to spaces and line breaks. The expected texts are written out by hand and compared
 * with generated ones, so a change in either the column lists or the generators shows up here. The
 * data sets are built without a database or transaction, and nothing is sent to a server.
 */
#include "data/text/Errors.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "data/sql/StatementTexts.h"

#include <gtest/gtest.h>

namespace {

// A generated statement beside its expected form, both as lists of lines. The generator has
// already run by the time the case exists.
struct TextCase {
    const char* what;
    QStringList actual;
    QStringList expected;
};

QStringList lines(std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* s : l)
        out << QString::fromLatin1(s);
    return out;
}

// The where clauses use IS NOT DISTINCT FROM because "=" does not match null with null, so a row
// with an empty column would not be found. Update and delete compare the listed columns with their
// old values, which means a row changed by someone else in the meantime no longer matches. Refresh
// compares with the current values instead.
std::vector<TextCase> textCases() {
    using namespace StatementTexts;
    using namespace RecordSets;
    // Trailing spaces, as in "Select " and "from EXAMES ", are part of the expected text.
    // CLIENTE's insert is called with 6 and breaks its lists after the seventh name, leaving four
    // for the second line. In dialect 3 the generator name is quoted, with inner quotes doubled;
    // in dialect 1 it is trimmed and put in capitals, so " gen_x " becomes GEN_X.
    return {
        {"EXAMES insert", insertSql("EXAMES", examesColumns()),
         lines({"insert into EXAMES", "  (ID, NOME_EXAME, VALOR_UNITARIO)", "values",
                "  (:ID, :NOME_EXAME, :VALOR_UNITARIO)"})},
        {"EXAMES update", modifySql("EXAMES", examesColumns()),
         lines({"update EXAMES", "set", "  ID = :ID,", "  NOME_EXAME = :NOME_EXAME,",
                "  VALOR_UNITARIO = :VALOR_UNITARIO", "where",
                "  ID IS NOT DISTINCT FROM :OLD_ID and",
                "  NOME_EXAME IS NOT DISTINCT FROM :OLD_NOME_EXAME and",
                "  VALOR_UNITARIO IS NOT DISTINCT FROM :OLD_VALOR_UNITARIO"})},
        {"EXAMES delete", deleteSql("EXAMES", examesColumns()),
         lines({"delete from EXAMES", "where", "  ID IS NOT DISTINCT FROM :OLD_ID and",
                "  NOME_EXAME IS NOT DISTINCT FROM :OLD_NOME_EXAME and",
                "  VALOR_UNITARIO IS NOT DISTINCT FROM :OLD_VALOR_UNITARIO"})},
        {"EXAMES refresh", refreshSql("EXAMES", examesColumns()),
         lines({"Select ", "  ID,", "  NOME_EXAME,", "  VALOR_UNITARIO", "from EXAMES ", "where",
                "  ID IS NOT DISTINCT FROM :ID and",
                "  NOME_EXAME IS NOT DISTINCT FROM :NOME_EXAME and",
                "  VALOR_UNITARIO IS NOT DISTINCT FROM :VALOR_UNITARIO"})},
        {"CLIENTE insert", insertSql("CLIENTE", clienteColumns(), 6),
         lines({"insert into CLIENTE",
                "  (ID_CPF, NOME_CLIENTE, CONVENIO, RG, DATA_NASCIMENTO, RUA, NUMERO_CASA, ",
                "   BAIRRO, CIDADE, CEP, TELEFONE)", "values",
                "  (:ID_CPF, :NOME_CLIENTE, :CONVENIO, :RG, :DATA_NASCIMENTO, :RUA, :NUMERO_CASA, ",
                "   :BAIRRO, :CIDADE, :CEP, :TELEFONE)"})},
        {"CLIENTE delete", deleteSql("CLIENTE", clienteColumns()),
         lines({"delete from CLIENTE", "where", "  ID_CPF IS NOT DISTINCT FROM :OLD_ID_CPF and",
                "  NOME_CLIENTE IS NOT DISTINCT FROM :OLD_NOME_CLIENTE and",
                "  CONVENIO IS NOT DISTINCT FROM :OLD_CONVENIO and",
                "  RG IS NOT DISTINCT FROM :OLD_RG and",
                "  DATA_NASCIMENTO IS NOT DISTINCT FROM :OLD_DATA_NASCIMENTO and",
                "  RUA IS NOT DISTINCT FROM :OLD_RUA and",
                "  NUMERO_CASA IS NOT DISTINCT FROM :OLD_NUMERO_CASA and",
                "  BAIRRO IS NOT DISTINCT FROM :OLD_BAIRRO and",
                "  CIDADE IS NOT DISTINCT FROM :OLD_CIDADE and",
                "  CEP IS NOT DISTINCT FROM :OLD_CEP and",
                "  TELEFONE IS NOT DISTINCT FROM :OLD_TELEFONE"})},
        {"FUNCIONARIOS update", modifySql("FUNCIONARIOS", funcionariosColumns()),
         lines({"update FUNCIONARIOS", "set", "  ID = :ID,",
                "  NOME_FUNCIONARIO = :NOME_FUNCIONARIO,", "  TIPO_FUNCIONARIO = :TIPO_FUNCIONARIO",
                "where", "  ID IS NOT DISTINCT FROM :OLD_ID and",
                "  NOME_FUNCIONARIO IS NOT DISTINCT FROM :OLD_NOME_FUNCIONARIO and",
                "  TIPO_FUNCIONARIO IS NOT DISTINCT FROM :OLD_TIPO_FUNCIONARIO"})},
        {"FUNCIONARIOS insert", insertSql("FUNCIONARIOS", funcionariosColumns()),
         lines({"insert into FUNCIONARIOS", "  (ID, NOME_FUNCIONARIO, TIPO_FUNCIONARIO)", "values",
                "  (:ID, :NOME_FUNCIONARIO, :TIPO_FUNCIONARIO)"})},
        {"HORARIOS insert", insertSql("HORARIOS", horariosColumns()),
         lines({"insert into HORARIOS",
                "  (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO, ID_EXAME)", "values",
                "  (:ID, :DATA, :HORA, :ID_ATENDENTE, :ID_CLIENTE, :ID_MEDICO, :ID_EXAME)"})},
        {"HORARIOS refresh", refreshSql("HORARIOS", horariosColumns()),
         lines({"Select ", "  ID,", "  DATA,", "  HORA,", "  ID_ATENDENTE,", "  ID_CLIENTE,",
                "  ID_MEDICO,", "  ID_EXAME", "from HORARIOS ", "where",
                "  ID IS NOT DISTINCT FROM :ID and", "  DATA IS NOT DISTINCT FROM :DATA and",
                "  HORA IS NOT DISTINCT FROM :HORA and",
                "  ID_ATENDENTE IS NOT DISTINCT FROM :ID_ATENDENTE and",
                "  ID_CLIENTE IS NOT DISTINCT FROM :ID_CLIENTE and",
                "  ID_MEDICO IS NOT DISTINCT FROM :ID_MEDICO and",
                "  ID_EXAME IS NOT DISTINCT FROM :ID_EXAME"})},
        {"generator, dialect 3",
         {generatorSql("GEN_EXAMES_ID", 1, 3)},
         lines({"SELECT GEN_ID(\"GEN_EXAMES_ID\", 1) FROM RDB$DATABASE"})},
        {"generator, quote doubled",
         {generatorSql("A\"B", 1, 3)},
         lines({"SELECT GEN_ID(\"A\"\"B\", 1) FROM RDB$DATABASE"})},
        {"generator, dialect 1",
         {generatorSql(" gen_x ", 1, 1)},
         lines({"SELECT GEN_ID(GEN_X, 1) FROM RDB$DATABASE"})},
    };
}

TEST(StatementTexts, GeneratedTextsAreTheFixedOnes) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.what);
        // Joining the lines gives one string per side, so a missing, extra or displaced line fails
        // the comparison, and the output shows the whole statement.
        EXPECT_EQ(c.actual.join(u'|').toStdString(), c.expected.join(u'|').toStdString());
    }
}

// A setup function and the shape it must give to an empty data set. lineCount includes the blank
// lines that follow the query, and insertLines counts the lines of the insert statement.
struct SetupCase {
    const char* what;
    void (*setup)(IBDataSet&);
    const char* line0;
    int lineCount;
    int fieldCount;
    int insertLines;
};

// Fits setupHorarios, with its three further arguments, to the one-argument function pointer in
// SetupCase. Null is enough here, as the tests read definitions and open nothing.
void setupHorariosAlone(IBDataSet& ds) { RecordSets::setupHorarios(ds, nullptr, nullptr, nullptr); }

TEST(StatementTexts, RecordSetsHoldTheirQueryTextAndStatements) {
    // The odd spacing in "select *  from" and "select *from" belongs to the fixed texts. Clients
    // need 6 insert lines instead of 4 because both of their lists wrap. Appointments have 11
    // fields for the 7 columns in their insert; the lookup field MEDICO is among the other four.
    const SetupCase cases[] = {
        {"clients", RecordSets::setupClientes, "select * from CLIENTE", 6, 11, 6},
        {"exams", RecordSets::setupExames, "select *  from EXAMES", 5, 3, 4},
        {"employees", RecordSets::setupFuncionarios, "select * from FUNCIONARIOS", 6, 3, 4},
        {"appointments", setupHorariosAlone, "select *from HORARIOS", 5, 11, 4},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.what);
        IBDataSet ds(QStringLiteral("IBDataSet1"), nullptr, nullptr);
        c.setup(ds);
        EXPECT_EQ(ds.selectLineCount(), c.lineCount);
        EXPECT_EQ(ds.selectLine(0), QString::fromLatin1(c.line0));
        for (int i = 1; i < c.lineCount; ++i)
            EXPECT_TRUE(ds.selectLine(i).isEmpty());
        EXPECT_EQ(static_cast<int>(ds.fields().size()), c.fieldCount);
        EXPECT_EQ(ds.InsertSQL().size(), c.insertLines);
        // Each line ends with a line break, the blank ones and the last included: for exams, the
        // query is followed by five breaks.
        EXPECT_EQ(IBDataSet::joinLines(ds.SelectSQL()),
                  QString::fromLatin1(c.line0) + QString("\r\n").repeated(c.lineCount));
    }
}

TEST(StatementTexts, FieldDefinitionsAreTheFixedOnes) {
    IBDataSet clients(QStringLiteral("IBDataSet1"), nullptr, nullptr);
    RecordSets::setupClientes(clients);
    const Field* cep = clients.FieldByName(QStringLiteral("CEP"));
    // The object name is the data set's name followed by the column's.
    EXPECT_EQ(cep->objectName(), QStringLiteral("IBDataSet1CEP"));
    EXPECT_EQ(cep->def().size, 10);
    EXPECT_EQ(cep->def().displayWidth, 12);
    EXPECT_TRUE(cep->Required());
    EXPECT_EQ(cep->Origin(), QStringLiteral("CLIENTE.CEP"));
    // The doubled backslash is C++ escaping; the mask itself holds one, which makes the dash a
    // literal. Five digits, the dash and four more digits fill the field's size of 10.
    EXPECT_EQ(cep->def().editMask, QStringLiteral("00000\\-9999;1;_"));
    EXPECT_FALSE(clients.FieldByName(QStringLiteral("RG"))->Required());

    IBDataSet horarios(QStringLiteral("IBDataSet1"), nullptr, nullptr);
    setupHorariosAlone(horarios);
    const Field* medico = horarios.FieldByName(QStringLiteral("MEDICO"));
    // A lookup field finds its value through keyField and has no column of its own in HORARIOS,
    // which is why its origin is empty.
    EXPECT_TRUE(medico->isLookup());
    EXPECT_EQ(medico->def().keyField, QStringLiteral("ID_MEDICO"));
    EXPECT_EQ(medico->def().displayWidth, 48);
    EXPECT_TRUE(medico->Origin().isEmpty());
    EXPECT_EQ(horarios.FieldByName(QStringLiteral("HORA"))->def().editMask,
              QStringLiteral("!90:00;1;_"));
    try {
        // An unknown name throws instead of returning null, which is what lets the calls above use
        // the result directly. The message names both the data set and the field that was asked
        // for.
        horarios.FieldByName(QStringLiteral("NADA"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("IBDataSet1: Field 'NADA' not found"));
    }
}

} // namespace
