/*
 * Compares the SQL text that RecordWindow builds from a typed search, as plain strings, with
 * neither a window nor a database. The first test checks whole filter clauses after trimming, the
 * second scans the clauses made for several column kinds and looks at what falls outside the
 * quotes, and the last one checks the ordering clause.
 */
#include "registers/RecordWindow.h"

#include "data/text/FieldDef.h"

#include <gtest/gtest.h>

namespace {

using Option = RecordWindow::FilterOption;

// The text is kept as typed: the loop passes it through trimmedSearchText before filterClause, so
// the expected clause shows both steps together.
struct ClauseCase {
    Option option;
    QString text;
    QString clause;
};

TEST(RecordWindowClause, FilterClauseTextsQuotingAndTrimming) {
    const QString col = QStringLiteral("CLIENTE.NOME_CLIENTE");
    // "D'AVILA" under Inicio gets its quote doubled and one % at the end, giving 'D''AVILA%'.
    // Trimming works on the ends, so the two blanks inside "MARIA  JOSE" stay. A typed % or _ is
    // passed on unescaped and acts as a LIKE wildcard. None gives an empty clause whatever the
    // text.
    const ClauseCase cases[] = {
        {Option::Qualquer, "  ANA ", "Where (CLIENTE.NOME_CLIENTE LIKE '%ANA%')"},
        {Option::Inicio, "D'AVILA", "Where CLIENTE.NOME_CLIENTE LIKE 'D''AVILA%'"},
        {Option::Fim, "SILVA", "Where (CLIENTE.NOME_CLIENTE LIKE '%SILVA')"},
        {Option::Inicio, "", "Where CLIENTE.NOME_CLIENTE LIKE '%'"},
        {Option::Qualquer, "\t\n", "Where (CLIENTE.NOME_CLIENTE LIKE '%%')"},
        {Option::Inicio, "A_B%C", "Where CLIENTE.NOME_CLIENTE LIKE 'A_B%C%'"},
        {Option::Inicio, "MARIA  JOSE", "Where CLIENTE.NOME_CLIENTE LIKE 'MARIA  JOSE%'"},
        // Hostile texts stay inside one literal.
        {Option::Inicio, "x'; delete from CLIENTE; --",
         "Where CLIENTE.NOME_CLIENTE LIKE 'x''; delete from CLIENTE; --%'"},
        {Option::Fim, "' or '1'='1", "Where (CLIENTE.NOME_CLIENTE LIKE '%'' or ''1''=''1')"},
        {Option::Qualquer, "/* a */''", "Where (CLIENTE.NOME_CLIENTE LIKE '%/* a */''''%')"},
        {Option::None, "ANA", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            RecordWindow::filterClause(col, c.option, RecordWindow::trimmedSearchText(c.text)),
            c.clause)
            << c.text.toStdString();
}

// Whatever a column's kind, the text reaches the clause only inside literals, its quotes
// doubled: a hostile text read as a CPF, a date or a price falls back to the text as typed.
TEST(RecordWindowClause, SearchClausesKeepHostileTextInsideLiterals) {
    const auto def = [](const char* origin, FieldKind kind) {
        FieldDef d;
        d.origin = QString::fromLatin1(origin);
        d.kind = kind;
        d.size = 50;
        return d;
    };
    // ID_CPF is listed twice on purpose, since Integer and LargeInt are separate kinds.
    const FieldDef fields[] = {
        def("CLIENTE.NOME_CLIENTE", FieldKind::String), def("CLIENTE.ID_CPF", FieldKind::Integer),
        def("CLIENTE.ID_CPF", FieldKind::LargeInt), def("CLIENTE.DATA_NASCIMENTO", FieldKind::Date),
        def("EXAMES.VALOR_UNITARIO", FieldKind::Float)};
    for (const FieldDef& f : fields) {
        for (const Option o : {Option::Inicio, Option::Qualquer, Option::Fim}) {
            for (const char* text :
                 {"x'; delete from CLIENTE; --", "' or '1'='1", "15/03'/75", "1.250,00'"}) {
                const QString clause = RecordWindow::searchClause(f, o, QString::fromLatin1(text));
                SCOPED_TRACE(clause.toStdString());
                // Outside the literals only the clause's own words remain.
                QString outside;
                // A doubled quote flips the flag twice, so the scan stays inside the literal: in
                // 'x''; delete' it goes on, off and on again before the semicolon is read.
                bool inLiteral = false;
                for (const QChar c : clause) {
                    if (c == u'\'')
                        inLiteral = !inLiteral;
                    else if (!inLiteral)
                        outside += c;
                }
                // An odd number of quotes would leave the flag set, which means a literal that is
                // never closed.
                EXPECT_FALSE(inLiteral);
                EXPECT_FALSE(outside.contains(QStringLiteral("delete"), Qt::CaseInsensitive));
                // The typed "or" is in lower case, so a case-sensitive look finds it without
                // objecting to an upper-case OR among the clause's own words.
                EXPECT_FALSE(outside.contains(QStringLiteral("or"), Qt::CaseSensitive));
                EXPECT_FALSE(outside.contains(u';'));
            }
        }
    }
}

TEST(RecordWindowClause, OrderingClause) {
    EXPECT_EQ(RecordWindow::orderingClause("EXAMES.VALOR_UNITARIO"),
              "Order by EXAMES.VALOR_UNITARIO");
}

} // namespace
