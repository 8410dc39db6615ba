#include "RestoreCommand.h"

#include "AdminConnection.h"
#include "BackupRestore.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "OutputFile.h"
#include "Progress.h"
#include "ServiceManager.h"
#include "data/text/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

void restoreDatabase(const QString& given, const DatabaseLocation& where, const QString& user,
                     bool replace, QTextStream& out) {
    const QString file = backupPath(where, given);
    if (where.embedded() && !QFileInfo::exists(file))
        throw AppError(QStringLiteral("a cópia de segurança %1 não existe").arg(native(file)));
    if (where.embedded() && OutputFile::sameFile(file, where.path))
        throw UsageError(QStringLiteral("a cópia e o banco são o mesmo arquivo"));
    const bool exists = where.embedded() && QFileInfo::exists(where.path);
    if (where.embedded()) {
        OutputFile::refuseSpecial(where.path);
        OutputFile::requireFolderOf(where.path);
        if (exists && !replace)
            throw AppError(QStringLiteral("o banco de dados %1 já existe; use --replace para "
                                          "substituí-lo")
                               .arg(native(where.path)));
    }
    // No program opens the database until the restored one has taken its place.
    std::optional<DatabaseFileHold> hold;
    if (exists)
        hold.emplace(where.path);
    // Taken again for each attach, and overwritten right after it.
    const auto password = [&] { return adminPassword(where, user); };
    auto services = servicesOf(where, user, password().text());

    // The backup goes into a new database beside the target, is checked complete, and only
    // then takes the target's place. Without --replace a server's new database is made under
    // its own name at once (Firebird refuses one that exists).
    const QString fresh =
        where.embedded()
            ? OutputFile::beside(where.path, QStringLiteral("restaurando"), QStringLiteral(".fdb"))
        : replace ? besideOnServer(where.path, QStringLiteral("restaurando"))
                  : where.path;
    const QString freshName = where.withPath(fresh).connectionString();
    const QString kept =
        exists || replace
            ? QStringLiteral("o banco %1 ficou como estava").arg(where.connectionString())
            : QStringLiteral("nenhum banco foi criado");
    // Whether none is left.
    const auto forget = [&] {
        const bool dropped = dropQuietly(freshName, user, password().text());
        if (!where.embedded())
            return dropped;
        OutputFile::removeQuietly(fresh);
        return !QFileInfo::exists(fresh);
    };
    // What is said of the database restored so far once it was let go.
    const auto keptAfter = [&](bool none) {
        return none                ? kept
               : exists || replace ? kept + QStringLiteral("; ") + leftUnfinished(freshName)
                                   : leftUnfinished(freshName);
    };
    OutputFile::OwnerOnlyOnceMade freshOwnerOnly(fresh);
    const auto restoreChecked = [&](const QString& into, bool over) {
        Progress progress;
        const GbakRun restored = runRestore(*services, file, into, over, [&](const QString& line) {
            if (where.embedded())
                freshOwnerOnly();
            progress.show(line);
        });
        progress.done();
        const QStringList differences =
            rowDifferences(restored.rows, countRows(where.withPath(into).connectionString(), user,
                                                    password().text()));
        if (!differences.isEmpty())
            throw AppError(QStringLiteral("o banco restaurado não tem as linhas que a cópia "
                                          "tinha:\n%1")
                               .arg(differences.join(QLatin1Char('\n'))));
    };
    try {
        restoreChecked(fresh, false);
    } catch (const DatabaseError& e) {
        // A server's database of that name that was there before is not ours to drop.
        if (serverText(e).contains(QStringLiteral("already exists")))
            throw AppError(QStringLiteral("o banco de dados %1 já existe no servidor; use "
                                          "--replace para substituí-lo (nada foi alterado)")
                               .arg(where.connectionString()));
        const bool none = forget();
        throw AppError(engineSays(QStringLiteral("a restauração de %1 falhou").arg(native(file)),
                                  keptAfter(none), e));
    } catch (const AppError& e) {
        const bool none = forget();
        throw AppError(QStringLiteral("a restauração de %1 falhou: %2; %3")
                           .arg(native(file), e.message(), keptAfter(none)));
    }
    if (where.embedded()) {
        try {
            OutputFile::moveInto(fresh, where.path, replace);
        } catch (const AppError&) {
            forget();
            throw;
        }
    } else if (replace) {
        // A server's files cannot be renamed through Firebird: the backup, now known to restore
        // in full, is restored over the target, and the checked copy kept until that is done.
        try {
            refuseInUse(where, user, password().text());
        } catch (const DatabaseError&) {
            // No database there yet.
        } catch (const AppError&) {
            forget();
            throw;
        }
        try {
            restoreChecked(where.path, true);
        } catch (const DatabaseError& e) {
            throw AppError(engineSays(
                QStringLiteral("a restauração sobre %1 falhou").arg(where.connectionString()),
                QStringLiteral("a cópia restaurada e conferida ficou em %1").arg(freshName), e));
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("a restauração sobre %1 falhou: %2; a cópia restaurada "
                                          "e conferida ficou em %3")
                               .arg(where.connectionString(), e.message(), freshName));
        }
        if (!forget())
            out << QStringLiteral("A cópia restaurada e conferida %1 não pôde ser apagada: "
                                  "apague-a\n")
                       .arg(freshName);
    }
    out << QStringLiteral("Banco de dados restaurado em %1\n").arg(where.connectionString());
}

int restoreCommand(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(1));
    restoreDatabase(inv.arguments.at(0), where, adminUser(inv),
                    inv.has(QStringLiteral("--replace")), inv.out);
    return 0;
}
