#include "UpgradeCommand.h"

#include "AdminConnection.h"
#include "Credentials.h"
#include "CurrentFormats.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "data/text/Errors.h"
#include "data/sql/InsensitiveSearch.h"
#include "scheduling/WorkingHours.h"

#include <QFileInfo>
#include <iterator>

namespace {

/// One change a database of an earlier version may lack. `option` names the option that asks
/// for it; a step without one is always brought in.
struct UpgradeStep {
    const char* option;
    const char* done; ///< what the command says once it has made the change, in Portuguese
    bool (*needed)(AdminConnection&);
    void (*apply)(AdminConnection&);
};

std::int64_t numberIn(const std::vector<std::vector<Value>>& rows);

bool lacksDeskRole(AdminConnection& db) {
    return db
        .rows(QStringLiteral("select 1 from RDB$ROLES where RDB$ROLE_NAME = ?"),
              {Value(QString::fromLatin1(DeskRole::name))})
        .empty();
}

// A step is committed whole: one cut short (a server gone silent) leaves nothing of it, and the
// next run makes it again. A role there without its rights would not be.
void addDeskRole(AdminConnection& db) {
    for (const QString& sql : DeskRole::createStatements())
        db.execute(sql);
    db.commitRetaining();
}

/// Whether the role is there without some of its rights: an earlier version's run cut short
/// between the role and its grants left it so, and its desks could then not book.
bool lacksDeskRights(AdminConnection& db) {
    if (lacksDeskRole(db))
        return false;
    const auto quoted = [](const auto& names) {
        QStringList list;
        for (const char* n : names)
            list << QStringLiteral("'%1'").arg(QLatin1String(n));
        return list.join(QStringLiteral(", "));
    };
    const auto held = db.rows(
        QStringLiteral("select count(distinct trim(RDB$RELATION_NAME) || ':' || RDB$PRIVILEGE) "
                       "from RDB$USER_PRIVILEGES where RDB$USER = ? and RDB$FIELD_NAME is null "
                       "and ((RDB$RELATION_NAME in (%1) and RDB$PRIVILEGE in ('S', 'I', 'U', "
                       "'D')) or (RDB$RELATION_NAME in (%2) and RDB$PRIVILEGE = 'G'))")
            .arg(quoted(DeskRole::tables), quoted(DeskRole::generators)),
        {Value(QString::fromLatin1(DeskRole::name))});
    const auto all = static_cast<std::int64_t>(std::size(DeskRole::tables) * 4 +
                                               std::size(DeskRole::generators));
    return numberIn(held) < all;
}

void addDeskRights(AdminConnection& db) {
    for (const QString& sql : DeskRole::grantStatements())
        db.execute(sql);
    db.commitRetaining();
}

bool lacksWorkingHours(AdminConnection& db) {
    return db
        .rows(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
              {Value(QString::fromLatin1(WorkingHours::Table))})
        .empty();
}

void addWorkingHours(AdminConnection& db) {
    for (const QString& sql : WorkingHours::createStatements())
        db.execute(sql);
    db.commitRetaining();
}

/// The names' indexes as the search pages compare them, missing or made inactive.
std::int64_t numberIn(const std::vector<std::vector<Value>>& rows) {
    std::int64_t n = 0;
    return !rows.empty() && !rows.front().empty() && wholeNumber(rows.front().front(), &n) ? n : 0;
}

bool lacksNameSearchIndexes(AdminConnection& db) {
    return !InsensitiveSearch::allIndexes(
        static_cast<int>(numberIn(db.rows(InsensitiveSearch::countIndexesSql()))));
}

void addNameSearchIndexes(AdminConnection& db) {
    for (const InsensitiveSearch::NameIndex& index : InsensitiveSearch::nameIndexes) {
        const auto state =
            db.rows(QStringLiteral("select coalesce(RDB$INDEX_INACTIVE, 0) from RDB$INDICES "
                                   "where RDB$INDEX_NAME = ?"),
                    {Value(QString::fromLatin1(index.index))});
        if (state.empty())
            db.execute(InsensitiveSearch::createIndex(index));
        else if (numberIn(state) != 0)
            db.execute(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(QLatin1String(index.index)));
        else
            continue;
        db.commitRetaining();
    }
}

constexpr UpgradeStep steps[] = {
    {nullptr, "papel AGENDA_POSTO dos postos criado, com seus direitos", lacksDeskRole,
     addDeskRole},
    {nullptr, "direitos que faltavam ao papel AGENDA_POSTO dados", lacksDeskRights, addDeskRights},
    {nullptr,
     "índices da busca por nome sem distinção de maiúsculas e acentos criados (IX_CLIENTE_NOME_CI, "
     "IX_EXAMES_NOME_CI, IX_FUNCIONARIOS_NOME_CI)",
     lacksNameSearchIndexes, addNameSearchIndexes},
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
