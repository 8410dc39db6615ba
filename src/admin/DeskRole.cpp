/*
 * Builds the SQL texts for the desks' role without running them. CREATE ROLE comes ahead of the
 * grants because they name the role, which must exist by then.
 */
#include "DeskRole.h"

QStringList DeskRole::createStatements() {
    return QStringList{QStringLiteral("CREATE ROLE %1").arg(QLatin1String(name))} +
           grantStatements();
}

QStringList DeskRole::grantStatements() {
    QStringList sql;
    for (const char* table : tables)
        sql << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE %1 TO ROLE %2")
                   .arg(QLatin1String(table), QLatin1String(name));
    for (const char* generator : generators)
        sql << QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO ROLE %2")
                   .arg(QLatin1String(generator), QLatin1String(name));
    return sql;
}
