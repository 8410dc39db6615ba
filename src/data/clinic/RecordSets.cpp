/*
 * Turns an empty, closed IBDataSet into the record set of one table. A setup function gives it the
 * select with spare lines, four statements built from one column list, the fields in that same
 * order, and where the key is a number to be drawn, a generator. The small builders at the top
 * make the field definitions, and the check functions hung on some of them run later, when the
 * record set posts. The database's options pick between two formats of the client's key, birth
 * date and telephone. Run a setup once, before the record set opens: the statement and field
 * setters throw on an open one, and a second run would add the fields again.
 */
#include "data/clinic/RecordSets.h"

#include "data/text/Cpf.h"
#include "data/sql/DatabaseOptions.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/text/FieldDef.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/StatementTexts.h"

namespace RecordSets {
namespace {

// Describes a column stored in the table; the origin joins both names, as in CLIENTE.RG.
FieldDef field(const QString& table, const QString& name, FieldKind kind, int size, int width,
               bool required, const QString& mask = {}) {
    FieldDef def;
    def.name = name;
    def.kind = kind;
    // A text given size 0 gets 20, because Field cuts a text to its size only when that is above
    // 0. Other kinds keep the 0.
    def.size = kind == FieldKind::String && size == 0 ? 20 : size;
    def.displayWidth = width;
    def.required = required;
    def.origin = table + u'.' + name;
    def.editMask = mask;
    return def;
}

/// A name: its leading and trailing blanks go as it is written, so that it is found by its start.
FieldDef nameField(const QString& table, const QString& name, int size, int width) {
    FieldDef def = field(table, name, FieldKind::String, size, width, true);
    def.trimmed = true;
    return def;
}

// Describes a field that shows a name from another record set and is not stored. keyField is a
// field of this record set, while lookupKey and lookupResult belong to the source: ATENDENTE takes
// ID_ATENDENTE, finds it as ID among the employees and shows NOME_FUNCIONARIO.
FieldDef lookup(const QString& name, const QString& keyField, const QString& lookupKey,
                const QString& lookupResult) {
    FieldDef def;
    def.name = name;
    def.kind = FieldKind::Lookup;
    def.size = 40;
    def.displayWidth = 48;
    def.keyField = keyField;
    def.lookupKey = lookupKey;
    def.lookupResult = lookupResult;
    return def;
}

/// A CPF kept as its eleven-digit number and shown, typed and read back as 000.000.000-00.
FieldDef cpfField(const QString& table, const QString& name, int width, bool required) {
    // The size stays 0 because the value is a number; the mask and the display format alone give
    // it its punctuation.
    FieldDef def = field(table, name, FieldKind::LargeInt, 0, width, required,
                         QString::fromUtf16(Cpf::EditMask));
    def.displayFormat = QString::fromUtf16(Cpf::DisplayFormat);
    return def;
}

/// A birth date is never after today, whatever year was typed.
void checkBirthDate(const Value& value) {
    // A value that holds no date passes, and so does today's date, since only a later one is
    // refused.
    const auto* date = std::get_if<QDate>(&value);
    if (date && *date > FieldText::today())
        throw DataError(
            QStringLiteral("Data de nascimento no futuro: %1. Confira o dia, o mês e o "
                           "ano: a data de nascimento não pode ser depois de hoje (%2).")
                .arg(FieldText::formatDate(*date), FieldText::formatDate(FieldText::today())));
}

/// A telephone's area code between its parentheses has both its digits.
void checkTelephone(const Value& value) {
    // Only a text that starts like "(..)" is judged: "( 1)3333-4444" is refused for its blank,
    // while a text under four characters or without the parentheses at positions 0 and 3 passes.
    const auto* text = std::get_if<QString>(&value);
    if (!text || text->size() < 4 || text->at(0) != u'(' || text->at(3) != u')')
        return;
    if (!text->at(1).isDigit() || !text->at(2).isDigit())
        throw DataError(QStringLiteral("Telefone sem o DDD completo: %1. Digite os dois dígitos "
                                       "do DDD antes do número.")
                            .arg(*text));
}

/// Line 0 followed by empty clause slots.
QStringList selectLines(const QString& base, int lineCount) {
    QStringList lines{base};
    while (lines.size() < lineCount)
        lines << QString();
    return lines;
}

// One column list feeds the four statements, so they cannot disagree about the columns;
// insertBreak reaches the insert alone.
void setStatements(IBDataSet& ds, const QString& table, const QStringList& columns,
                   int insertBreak = -1) {
    ds.setInsertSQL(StatementTexts::insertSql(table, columns, insertBreak));
    ds.setModifySQL(StatementTexts::modifySql(table, columns));
    ds.setDeleteSQL(StatementTexts::deleteSql(table, columns));
    ds.setRefreshSQL(StatementTexts::refreshSql(table, columns));
}

} // namespace

QStringList clienteColumns() {
    // The order matters twice: the fields are added in it, and setupClientesFor breaks the insert
    // by position, with NUMERO_CASA at index 6. A column put before it means changing that number
    // too.
    return {"ID_CPF",      "NOME_CLIENTE", "CONVENIO", "RG",  "DATA_NASCIMENTO", "RUA",
            "NUMERO_CASA", "BAIRRO",       "CIDADE",   "CEP", "TELEFONE"};
}
QStringList examesColumns() { return {"ID", "NOME_EXAME", "VALOR_UNITARIO"}; }
QStringList funcionariosColumns() { return {"ID", "NOME_FUNCIONARIO", "TIPO_FUNCIONARIO"}; }
QStringList horariosColumns() {
    return {"ID", "DATA", "HORA", "ID_ATENDENTE", "ID_CLIENTE", "ID_MEDICO", "ID_EXAME"};
}

void setupClientes(IBDataSet& ds) { setupClientesFor(ds, DatabaseOptions{}); }

// The options change the definitions of ID_CPF, DATA_NASCIMENTO and TELEFONE, but not the names or
// the order of the fields, so clienteColumns() serves both formats.
void setupClientesFor(IBDataSet& ds, const DatabaseOptions& options) {
    const QString t = QStringLiteral("CLIENTE");
    ds.setSelectSQL(selectLines(QStringLiteral("select * from CLIENTE"), 6));
    // The one statement that breaks its lists: after NUMERO_CASA, the seventh column.
    setStatements(ds, t, clienteColumns(), 6);
    using K = FieldKind;
    // Eleven digits need the 64-bit kind: a 32-bit integer ends at 2147483647, which has ten. The
    // check runs at post, and in an edit it skips a key that was not changed.
    if (options.formatosAtuais) {
        FieldDef cpf = cpfField(t, "ID_CPF", 14, true);
        cpf.check = Cpf::check;
        ds.addField(cpf);
    } else {
        // Without the option the key is a 32-bit integer, and a larger number is refused when it
        // is written into the field.
        ds.addField(field(t, "ID_CPF", K::Integer, 0, 12, true));
    }
    ds.addField(nameField(t, "NOME_CLIENTE", 50, 22));
    ds.addField(field(t, "CONVENIO", K::String, 20, 24, true));
    ds.addField(field(t, "RG", K::String, 10, 12, false));
    // Today's formats: a four-digit birth year, so no century is guessed. Without them the
    // year takes two digits, or four (the edit shows four, and desks type what they see).
    FieldDef birth = field(t, "DATA_NASCIMENTO", K::Date, 0, 21, false,
                           options.formatosAtuais ? "!99/99/0000;1;_" : "!99/99/0099;1;_");
    birth.yearWindow = YearWindow::Past;
    // Runs at post, not while typing, and not for an empty date, which this optional field allows.
    birth.check = checkBirthDate;
    ds.addField(birth);
    ds.addField(field(t, "RUA", K::String, 50, 36, true));
    ds.addField(field(t, "NUMERO_CASA", K::String, 10, 7, true));
    ds.addField(field(t, "BAIRRO", K::String, 20, 15, true));
    ds.addField(field(t, "CIDADE", K::String, 20, 16, true));
    ds.addField(field(t, "CEP", K::String, 10, 12, true, "00000\\-9999;1;_"));
    // Today's formats: a mobile's ninth digit may stand before the last eight.
    FieldDef telefone =
        field(t, "TELEFONE", K::String, 21, 21, true,
              options.formatosAtuais ? "!\\(99\\)90000-0000;1;_" : "!\\(99\\)0000-0000;1;_");
    // So a landline's ten digits typed straight leave the ninth digit's place blank.
    telefone.optionalBlanksFirst = options.formatosAtuais;
    telefone.telephone = true;
    telefone.check = checkTelephone;
    telefone.tooManyDigits =
        options.formatosAtuais
            ? QStringLiteral("Telefone com mais de 11 dígitos: digite o DDD e o número, sem o "
                             "código do país.")
            : QStringLiteral("Telefone com mais de 10 dígitos: os formatos deste banco guardam 10 "
                             "(o DDD e 8 dígitos), e o último dígito se perderia. O administrador "
                             "dá aos celulares os seus 11 dígitos com agenda-admin upgrade LOCAL "
                             "--formatos-atuais.");
    ds.addField(telefone);
    // No generator is set here: a new client starts without a key, and as ID_CPF is required, the
    // post is refused until one is typed.
    ds.setForcedRefresh(false);
}

void setupExames(IBDataSet& ds) {
    const QString t = QStringLiteral("EXAMES");
    ds.setSelectSQL(selectLines(QStringLiteral("select *  from EXAMES"), 5));
    setStatements(ds, t, examesColumns());
    using K = FieldKind;
    ds.addField(field(t, "ID", K::Integer, 0, 10, true));
    ds.addField(nameField(t, "NOME_EXAME", 20, 20));
    ds.addField(field(t, "VALOR_UNITARIO", K::Float, 0, 10, true));
    // Insert and Append draw the next value into ID when it is still empty. The record set then
    // clears its modified flag, so a new row nobody typed in is cancelled rather than posted.
    ds.setGenerator(QStringLiteral("GEN_EXAMES_ID"), QStringLiteral("ID"));
    ds.setForcedRefresh(false);
}

// The appointments read this one record set for two lookups, ATENDENTE and MEDICO, so ID and
// NOME_FUNCIONARIO must keep their names.
void setupFuncionarios(IBDataSet& ds) {
    const QString t = QStringLiteral("FUNCIONARIOS");
    ds.setSelectSQL(selectLines(QStringLiteral("select * from FUNCIONARIOS"), 6));
    setStatements(ds, t, funcionariosColumns());
    using K = FieldKind;
    ds.addField(field(t, "ID", K::Integer, 0, 10, true));
    ds.addField(nameField(t, "NOME_FUNCIONARIO", 50, 66));
    ds.addField(field(t, "TIPO_FUNCIONARIO", K::String, 20, 32, true));
    ds.setGenerator(QStringLiteral("GEN_FUNCIONARIOS_ID"), QStringLiteral("ID"));
    ds.setForcedRefresh(false);
}

void setupHorarios(IBDataSet& ds, IBDataSet* funcionarios, IBDataSet* clientes, IBDataSet* exames) {
    setupHorariosFor(ds, funcionarios, clientes, exames, DatabaseOptions{});
}

void setupHorariosFor(IBDataSet& ds, IBDataSet* funcionarios, IBDataSet* clientes,
                      IBDataSet* exames, const DatabaseOptions& options) {
    const QString t = QStringLiteral("HORARIOS");
    ds.setSelectSQL(selectLines(QStringLiteral("select *from HORARIOS"), 5));
    setStatements(ds, t, horariosColumns());
    using K = FieldKind;
    ds.addField(field(t, "ID", K::Integer, 0, 12, true));
    ds.addField(field(t, "DATA", K::Date, 0, 12, true));
    ds.addField(field(t, "HORA", K::Time, 0, 12, true, "!90:00;1;_"));
    // This and the other three references are optional: an appointment can be posted with just ID,
    // DATA and HORA.
    ds.addField(field(t, "ID_ATENDENTE", K::Integer, 0, 17, false));
    // The kind must follow that of CLIENTE.ID_CPF, or an eleven-digit key would not fit in the
    // appointment that refers to it.
    if (options.formatosAtuais)
        ds.addField(cpfField(t, "ID_CLIENTE", 14, false));
    else
        ds.addField(field(t, "ID_CLIENTE", K::Integer, 0, 13, false));
    ds.addField(field(t, "ID_MEDICO", K::Integer, 0, 12, false));
    ds.addField(field(t, "ID_EXAME", K::Integer, 0, 12, false));
    // The lookups come after the seven stored fields and are absent from horariosColumns(), so no
    // statement is asked to write them.
    ds.addField(lookup("ATENDENTE", "ID_ATENDENTE", "ID", "NOME_FUNCIONARIO"));
    ds.addField(lookup("MEDICO", "ID_MEDICO", "ID", "NOME_FUNCIONARIO"));
    ds.addField(lookup("CLIENTE", "ID_CLIENTE", "ID_CPF", "NOME_CLIENTE"));
    ds.addField(lookup("EXAMES", "ID_EXAME", "ID", "NOME_EXAME"));
    // Sources are set after the fields are added, because setLookupSource finds the field by name
    // and throws when it is missing.
    ds.setLookupSource(QStringLiteral("ATENDENTE"), funcionarios);
    ds.setLookupSource(QStringLiteral("MEDICO"), funcionarios);
    ds.setLookupSource(QStringLiteral("CLIENTE"), clientes);
    ds.setLookupSource(QStringLiteral("EXAMES"), exames);
    ds.setGenerator(QStringLiteral("GEN_HORARIOS_ID"), QStringLiteral("ID"));
    // The one record set of the four that asks for a forced refresh; like the other settings, it
    // can change only while closed.
    ds.setForcedRefresh(true);
}

} // namespace RecordSets
