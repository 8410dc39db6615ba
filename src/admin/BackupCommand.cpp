/*
 * Writes a backup through the Firebird service manager and, on request, proves it by restoring it
 * and comparing row counts. backupCommand() hands the parsed arguments to backupDatabase(), which
 * makes its refusals, writes the file and passes the counts read meanwhile to verifyBackup(). With
 * the embedded engine the files are handled here, under a temporary name until complete; with a
 * server, the server writes the final name directly. Verification starts once the backup is in
 * place, so a failed one reports the problem and leaves the file there.
 */
#include "BackupCommand.h"

#include "AdminConnection.h"
#include "BackupRestore.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "OutputFile.h"
#include "Progress.h"
#include "ServiceManager.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/client/FileErrorText.h"
#include "data/client/Secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

/// The scratch copy a backup is verified with: restored in full, its rows counted against what
/// the backup wrote, then dropped. On this computer it lies in a folder of its own beside the
/// backup that only its owner enters (0700), and is made owner-only itself.
void verifyBackup(QTextStream& out, ServiceManager& services, const DatabaseLocation& where,
                  const QString& file, const GbakRun& written, const QString& user,
                  const std::function<Secret()>& password) {
    const QString folder =
        where.embedded() ? OutputFile::beside(file, QStringLiteral("verificacao")) : QString();
    // mkdir() fails when the name is already taken, so a folder that was there before is never
    // used for the scratch copy.
    if (where.embedded() && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        // Saved first, because building the message makes calls that may change errno.
        const int error = errno;
        throw AppError(QStringLiteral("a pasta %1 da verificação não pode ser criada: %2; a cópia "
                                      "%3 foi gravada mas NÃO verificada")
                           .arg(native(folder), fileErrorText(error), native(file)));
    }
    // On a server the name gets eight random hex digits: for "/b/x.fbk" and the number 42 it is
    // "/b/x.fbk.verificacao-0000002a.fdb".
    const QString trial = where.embedded() ? folder + QStringLiteral("/verificacao.fdb")
                                           : besideOnServer(file, QStringLiteral("verificacao"));
    const QString trialName = where.withPath(trial).connectionString();
    // Whether none is left.
    const auto forget = [&] {
        // For a server the answer of the drop is all there is to go by. On this computer the file
        // is removed even when the drop failed, and what counts is whether it still exists.
        const bool dropped = dropQuietly(trialName, user, password().text());
        if (!where.embedded())
            return dropped;
        // The file goes before the folder, since rmdir() removes only an empty one.
        OutputFile::removeQuietly(trial);
        ::rmdir(QFile::encodeName(folder).constData());
        return !QFileInfo::exists(trial);
    };
    const auto kept = [&](bool none) {
        const QString unchanged =
            QStringLiteral("o banco %1 ficou como estava").arg(where.connectionString());
        return none ? unchanged : unchanged + QStringLiteral("; ") + leftUnfinished(trialName);
    };
    OutputFile::OwnerOnlyOnceMade ownerOnly(trial);
    QStringList differences;
    try {
        Progress progress;
        const GbakRun restored = runRestore(services, file, trial, false, [&](const QString& line) {
            // The restore creates the file at some moment of its own, so this is tried at each
            // line of output and once more after the end.
            if (where.embedded())
                ownerOnly();
            progress.show(line);
        });
        progress.done();
        if (where.embedded())
            ownerOnly();
        // Counted in the restored database itself, over a separate connection, so the result does
        // not rest on gbak's own lines alone.
        const RowCounts counted = countRows(trialName, user, password().text());
        // The restore's own lines leave out the tables without rows: those are counted.
        differences =
            rowDifferences(written.rows, counted) + rowDifferences(restored.rows, counted);
        // Both comparisons word a difference alike: with 120 rows written, 120 reported restored
        // and 119 counted, each gives "T: 120 na cópia, 119 no banco", and one is kept.
        differences.removeDuplicates();
    } catch (const DatabaseError& e) {
        // The scratch database is dropped before the message is built, because the message says
        // whether one was left behind. This handler must precede the one for AppError, the base
        // class, which would otherwise take these errors and lose the engine's part of the text.
        const bool none = forget();
        throw AppError(engineSays(
            QStringLiteral("a cópia %1 NÃO pôde ser restaurada na verificação").arg(native(file)),
            kept(none), e));
    } catch (const AppError& e) {
        const bool none = forget();
        throw AppError(QStringLiteral("a cópia %1 NÃO pôde ser restaurada na verificação: %2; %3")
                           .arg(native(file), e.message(), kept(none)));
    }
    // Dropped before the differences are looked at, so a backup that does not match leaves no
    // scratch database either, unless the drop fails.
    const bool trialGone = forget();
    const QString trialLeft =
        trialGone ? QString()
                  : QStringLiteral("O banco provisório da verificação %1 não pôde ser apagado: "
                                   "apague-o\n")
                        .arg(trialName);
    if (!differences.isEmpty())
        throw AppError(
            QStringLiteral("a cópia %1 NÃO confere com o banco (linhas por tabela):\n"
                           "%2\nO banco %3 ficou como estava")
                .arg(native(file), differences.join(QLatin1Char('\n')), where.connectionString()) +
            (trialGone ? QString() : QStringLiteral("\n") + trialLeft.trimmed()));
    out << QStringLiteral("Cópia verificada: restaurada por inteiro num banco provisório, %1, "
                          "com as mesmas linhas em cada tabela (%2)\n")
               .arg(trialGone ? QStringLiteral("já apagado") : QStringLiteral("não apagado"), [&] {
                   QStringList each;
                   for (auto it = written.rows.cbegin(); it != written.rows.cend(); ++it)
                       each << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
                   return each.join(QStringLiteral(", "));
               }());
    // Empty when the scratch database is gone. One left behind after matching counts is only
    // reported here; it does not make the command fail.
    out << trialLeft;
}

} // namespace

void backupDatabase(const DatabaseLocation& where, const QString& given, const QString& user,
                    BackupOptions options, QTextStream& out) {
    // The refusals come before the first byte of the backup is written, which is why their
    // messages can say that nothing was changed. A new check belongs among them, ahead of
    // createOwnerOnly() and runBackup().
    requireExisting(where);
    const QString file = backupPath(where, given);
    const bool replace = options.replace;
    if (where.embedded() && OutputFile::sameFile(file, where.path))
        throw UsageError(QStringLiteral("a cópia e o banco são o mesmo arquivo"));
    if (where.embedded()) {
        OutputFile::refuseSpecial(file);
        OutputFile::requireFolderOf(file);
        if (QFileInfo::exists(file)) {
            // Tested before `replace`, so --replace never allows writing over a database.
            if (OutputFile::isDatabase(file))
                throw AppError(QStringLiteral("%1 é um banco de dados: uma cópia de segurança "
                                              "nunca é gravada sobre um banco; nada foi alterado")
                                   .arg(native(file)));
            if (!replace)
                throw AppError(QStringLiteral("o arquivo %1 já existe; use --replace para "
                                              "substituí-lo (nada foi alterado)")
                                   .arg(native(file)));
        }
    }
    // Taken again for each attach, and overwritten right after it.
    const auto password = [&] { return adminPassword(where, user); };
    // The desk program may keep working meanwhile: a backup is one read-only transaction.
    refuseKeptApart(where);
    // Stays until the function returns, so it covers the verification too; declared before
    // `services`, it is destroyed after it.
    std::optional<FbClient::LockFolderMark> mark;
    if (where.embedded())
        mark.emplace(where.path);
    auto services = servicesOf(where, user, password().text());
    if (!where.embedded()) {
        ServerFile there = ServerFile::Other;
        try {
            // The server is asked by attaching to the file as if it were a database: success means
            // Database, a "no such file" error means Absent, and other refusals mean Other, which
            // needs --replace. A lost link throws instead, as it says nothing of the file.
            there = serverFile(where.withPath(file), user, password().text());
        } catch (const DatabaseError& e) {
            throw AppError(engineSays(
                QStringLiteral("o arquivo %1 não pôde ser examinado no servidor").arg(file),
                QStringLiteral("nada foi alterado"), e));
        }
        if (there == ServerFile::Database)
            throw AppError(QStringLiteral("%1 é um banco de dados no servidor: uma cópia de "
                                          "segurança nunca é gravada sobre um banco; nada foi "
                                          "alterado")
                               .arg(file));
        if (there == ServerFile::Other && !replace)
            throw AppError(QStringLiteral("o arquivo %1 já existe no servidor (ou não pôde ser "
                                          "examinado); use --replace para substituí-lo (nada foi "
                                          "alterado)")
                               .arg(file));
    }
    // On this computer the backup is written under a name of its own, owner-only, and takes
    // the place of FILE only once complete. A server writes FILE itself.
    const QString partial =
        where.embedded() ? OutputFile::beside(file, QStringLiteral("parcial")) : file;
    // An existing file is promised untouched only on this computer, where the work goes to
    // `partial`; a server may already have written over it when the backup fails.
    const QString kept =
        where.embedded() && QFileInfo::exists(file)
            ? QStringLiteral("o banco e o arquivo %1 ficaram como estavam").arg(native(file))
            : QStringLiteral("o banco ficou como estava");
    GbakRun written;
    try {
        // Made before the engine writes, so the data never lies in a file with wider permissions.
        if (where.embedded())
            OutputFile::createOwnerOnly(partial);
        Progress progress;
        // runBackup() throws when gbak stops early or its counts do not add up, so past this block
        // the backup is complete and `written` holds each table's total.
        written = runBackup(*services, where.path, partial,
                            [&](const QString& line) { progress.show(line); });
    } catch (const DatabaseInUse&) {
        if (where.embedded())
            OutputFile::removeQuietly(partial);
        throw;
    } catch (const DatabaseError& e) {
        // Only for the embedded engine: otherwise `partial` is a path on the server, and removing
        // it here could hit a local file of the same name.
        if (where.embedded())
            OutputFile::removeQuietly(partial);
        // A server writes the backup itself, and goes on with it once it finds the command gone.
        const QString left = !where.embedded() && e.linkLost()
                                 ? QStringLiteral("; a cópia %1 pode ter ficado pela metade no "
                                                  "servidor: não a use")
                                       .arg(file)
                                 : QString();
        throw AppError(engineSays(
            QStringLiteral("a cópia de segurança de %1 falhou").arg(where.connectionString()),
            kept + left, e));
    } catch (const AppError& e) {
        if (where.embedded())
            OutputFile::removeQuietly(partial);
        throw AppError(QStringLiteral("a cópia de segurança de %1 falhou: %2; %3")
                           .arg(where.connectionString(), e.message(), kept));
    }
    if (where.embedded()) {
        try {
            // The earlier look for an existing file is by now as old as the backup took, so
            // `replace` is passed on again.
            OutputFile::moveInto(partial, file, replace);
        } catch (const AppError&) {
            OutputFile::removeQuietly(partial);
            throw;
        }
    }
    // Said before the verification, so the user knows the file exists even when verifyBackup()
    // throws.
    out << QStringLiteral("Cópia de segurança gravada em %1\n").arg(native(file));
    if (options.verify)
        verifyBackup(out, *services, where, file, written, user, password);
}

int backupCommand(const Invocation& inv) {
    // Both arguments must be present: at() has no fallback for a missing one.
    backupDatabase(DatabaseLocation::parse(inv.arguments.at(0)), inv.arguments.at(1),
                   adminUser(inv),
                   {.verify = inv.has(QStringLiteral("--verify")),
                    .replace = inv.has(QStringLiteral("--replace"))},
                   inv.out);
    // Failures leave as exceptions, so getting here means success.
    return 0;
}
