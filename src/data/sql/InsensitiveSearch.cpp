/*
 * Builds the SQL for accent- and case-blind name searches and for the indexes that serve them. The
 * same expression text goes into the searches and into each index, because the server uses a
 * computed index only for a matching expression; changing it means making the indexes again.
 */
#include "data/sql/InsensitiveSearch.h"

namespace InsensitiveSearch {

const NameIndex nameIndexes[3] = {
    {"IX_CLIENTE_NOME_CI", "CLIENTE", "NOME_CLIENTE"},
    {"IX_EXAMES_NOME_CI", "EXAMES", "NOME_EXAME"},
    {"IX_FUNCIONARIOS_NOME_CI", "FUNCIONARIOS", "NOME_FUNCIONARIO"},
};

QString expression(const QString& column) {
    // The bytes are taken as they are (NONE to WIN1252 changes none of them, the five bytes
    // Windows-1252 leaves unassigned included).
    return QStringLiteral("CAST(%1 AS VARCHAR(%2) CHARACTER SET WIN1252) COLLATE WIN_PTBR")
        .arg(column)
        .arg(Width);
}

QString createIndex(const NameIndex& index) {
    return QStringLiteral("CREATE INDEX %1 ON %2 COMPUTED BY (%3)")
        .arg(QLatin1String(index.index), QLatin1String(index.table),
             expression(QLatin1String(index.column)));
}

QString countIndexesSql() {
    QStringList names;
    for (const NameIndex& i : nameIndexes)
        names << QStringLiteral("'%1'").arg(QLatin1String(i.index));
    // The inactive flag may be NULL in the system table, which means active, hence the COALESCE to
    // 0.
    return QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN (%1) AND "
                          "COALESCE(RDB$INDEX_INACTIVE, 0) = 0")
        .arg(names.join(QStringLiteral(", ")));
}

// The names are distinct, so with three entries a count of 3 means all are there and 2 means one
// is missing or inactive.
bool allIndexes(int count) { return count >= int(std::size(nameIndexes)); }

} // namespace InsensitiveSearch
