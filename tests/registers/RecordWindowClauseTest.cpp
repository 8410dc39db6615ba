/*
 * Checks, without a window or a database, the filter and ordering clauses that RecordWindow builds
 * as plain text from a column name and a search text.
 */
#include "registers/RecordWindow.h"

#include <gtest/gtest.h>

namespace {

using Option = RecordWindow::FilterOption;

// The text is as typed, before trimming; the clause is the whole line expected back.
struct ClauseCase {
    Option option;
    QString text;
    QString clause;
};

TEST(RecordWindowClause, FilterClauseTextsQuotingAndTrimming) {
    const QString col = QStringLiteral("CLIENTE.NOME_CLIENTE");
    // Quotes come back doubled, so D'AVILA gives 'D''AVILA%', while % and _ pass through unescaped
    // and still act as wildcards in LIKE.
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
    // Trimming runs first: a tab and a line break become empty text and leave '%%'.
    for (const auto& c : cases)
        EXPECT_EQ(
            RecordWindow::filterClause(col, c.option, RecordWindow::trimmedSearchText(c.text)),
            c.clause)
            << c.text.toStdString();
}

TEST(RecordWindowClause, OrderingClause) {
    EXPECT_EQ(RecordWindow::orderingClause("EXAMES.VALOR_UNITARIO"),
              "Order by EXAMES.VALOR_UNITARIO");
}

} // namespace
