#include "UpgradeCommand.h"

#include "AdminConnection.h"
#include "CurrentFormats.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "data/Errors.h"
#include "scheduling/WorkingHours.h"

#include <QFileInfo>

namespace {

/// One change a database of an earlier version may lack. `option` names the option that asks
/// for it; a step without one is always brought in.
struct UpgradeStep {
    const char* option;
    const char* done; ///< what the command says once it has made the change, in Portuguese
    bool (*needed)(AdminConnection&);
    void (*apply)(AdminConnection&);
};

bool lacksDeskRole(AdminConnection& db) {
    return db
        .rows(QStringLiteral("select 1 from RDB$ROLES where RDB$ROLE_NAME = ?"),
              {Value(QString::fromLatin1(DeskRole::name))})
        .empty();
}

void addDeskRole(AdminConnection& db) {
    for (const QString& sql : DeskRole::createStatements()) {
        db.execute(sql);
        db.commitRetaining();
    }
}

bool lacksWorkingHours(AdminConnection& db) {
    return db
        .rows(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
              {Value(QString::fromLatin1(WorkingHours::Table))})
        .empty();
}

void addWorkingHours(AdminConnection& db) {
    for (const QString& sql : WorkingHours::createStatements()) {
        db.execute(sql);
        db.commitRetaining();
    }
}

constexpr UpgradeStep steps[] = {
    {nullptr, "papel AGENDA_POSTO dos postos criado, com seus direitos", lacksDeskRole,
     addDeskRole},
    {nullptr, "tabela AGENDA_EXPEDIENTE dos expedientes dos médicos criada", lacksWorkingHours,
     addWorkingHours},
};

} // namespace

int upgradeDatabase(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(0));
    if (where.embedded() && !QFileInfo::exists(where.path))
        throw AppError(QStringLiteral("o banco de dados %1 não existe").arg(where.path));
    // Today's formats change the tables themselves: first, with a backup before and no other
    // connection open, this command's own included.
    int changed = 0;
    if (inv.has(QStringLiteral("--formatos-atuais")) && upgradeToCurrentFormats(inv))
        ++changed;
    const QString user = adminUser(inv);
    try {
        AdminConnection db(where, user, adminPassword(where, user).text());
        for (const UpgradeStep& step : steps) {
            if (step.option && !inv.has(QLatin1String(step.option)))
                continue;
            if (!step.needed(db))
                continue;
            step.apply(db);
            inv.out << QStringLiteral("%1: %2\n")
                           .arg(where.connectionString(), QString::fromUtf8(step.done));
            ++changed;
        }
        db.commit();
    } catch (const DatabaseError& e) {
        throw AppError(QStringLiteral("a atualização de %1 falhou: %2")
                           .arg(where.connectionString(), serverText(e)));
    }
    if (changed == 0)
        inv.out << QStringLiteral("%1 já está em dia; nada foi alterado\n")
                       .arg(where.connectionString());
    return 0;
}
