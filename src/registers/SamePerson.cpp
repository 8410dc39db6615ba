#include "SamePerson.h"

#include "data/text/FieldDef.h"
#include "data/text/FieldText.h"
#include "data/sql/InsensitiveSearch.h"
#include "data/sql/SingletonSelect.h"

#include <QStringList>

namespace SamePerson {

std::vector<Match> find(IBDatabase& database, IBTransaction& transaction, const QString& name,
                        const QDate& born) {
    // The values are written into the text (the name as a quoted literal, its quotes doubled),
    // which the server prepares, runs and reads in one call. The name is compared as the search
    // pages compare it, through the same index.
    QString literal = name;
    literal.replace(u'\'', QStringLiteral("''"));
    const QString sql =
        QStringLiteral("SELECT CAST(LIST(ID_CPF || ASCII_CHAR(1) || NOME_CLIENTE, ASCII_CHAR(2)) "
                       "AS VARCHAR(1000) CHARACTER SET NONE) FROM (SELECT FIRST 10 ID_CPF, "
                       "NOME_CLIENTE FROM CLIENTE WHERE %1 = '%2' AND DATA_NASCIMENTO = "
                       "CAST('%3' AS DATE) ORDER BY ID_CPF)")
            .arg(InsensitiveSearch::expression(QStringLiteral("NOME_CLIENTE")), literal,
                 born.toString(QStringLiteral("yyyy-MM-dd")));
    const Value found = SingletonSelect::text(database, transaction, sql, 1000);
    std::vector<Match> matches;
    const auto* text = std::get_if<QString>(&found);
    if (!text)
        return matches;
    for (const QString& row : text->split(QChar(2), Qt::SkipEmptyParts)) {
        const qsizetype cut = row.indexOf(QChar(1));
        if (cut < 0)
            continue;
        bool ok = false;
        const qlonglong cpf = row.left(cut).toLongLong(&ok);
        matches.push_back({ok ? Value(std::int64_t{cpf}) : Value(), row.mid(cut + 1)});
    }
    return matches;
}

QString question(const std::vector<Match>& matches, const QDate& born, const FieldDef& cpf) {
    if (matches.empty())
        return {};
    QStringList lines;
    for (const Match& m : matches) {
        // The key as the clients window shows it, in its own width.
        Value key = m.cpf;
        if (std::int64_t n = 0; cpf.kind == FieldKind::Integer && wholeNumber(key, &n))
            key = static_cast<std::int32_t>(n);
        lines << QStringLiteral("Já existe o cliente %1 (CPF %2) nascido em %3")
                     .arg(m.name, FieldText::displayText(cpf, key), FieldText::formatDate(born));
    }
    return lines.join(QStringLiteral(";\n")) + QStringLiteral("; gravar mesmo assim?");
}

} // namespace SamePerson
