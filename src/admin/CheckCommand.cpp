/*
 * Runs the engine's full validation of one database through the services manager, and ends in a
 * success line with code 0 or in an AppError. The database must pass the existence check, and an
 * embedded one the in-use check too, before the services are attached. Damage shows up as a
 * DatabaseError from that first pass; a second, online pass over the same services attachment then
 * names the tables and pages for the message.
 */
#include "CheckCommand.h"

#include "AdminConnection.h"
#include "BackupRestore.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "ServiceManager.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/client/Secret.h"

#include <QThread>
#include <optional>

int checkDatabase(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(0));
    requireExisting(where);
    const QString user = adminUser(inv);
    // Taken again for each attach, and overwritten right after it.
    const auto password = [&] { return adminPassword(where, user); };
    // The engine validates a database only for its one attachment.
    if (where.embedded()) {
        try {
            refuseInUse(where, user, password().text());
        } catch (const DatabaseInUse&) {
            throw DatabaseInUse(QStringLiteral("a verificação precisa do banco só para ela, "
                                               "nada foi feito"));
        }
    }
    // Stays empty for a server. Declared before the services, so it is destroyed after them.
    std::optional<FbClient::LockFolderMark> mark;
    if (where.embedded())
        mark.emplace(where.path);
    auto services = servicesOf(where, user, password().text());
    // Lives outside the try so that lines received before a failure can still be printed.
    QStringList report;
    try {
        services->run(ServiceRequest(isc_action_svc_repair)
                          .text(isc_spb_dbname, where.path)
                          .number(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full |
                                                       isc_spb_rpr_check_db),
                      [&](const QString& line) { report << line; });
    } catch (const DatabaseError& e) {
        for (const QString& line : report)
            inv.err << line << '\n';
        const QString text = serverText(e);
        // The engine's text alone separates damage found from a check that could not run.
        if (!text.contains(QStringLiteral("validation error"), Qt::CaseInsensitive))
            throw AppError(engineSays(QStringLiteral("a verificação de %1 não pôde ser feita")
                                          .arg(where.connectionString()),
                                      QStringLiteral("nada foi alterado"), e));
        // Damage found: which tables and pages, as the online validation names them.
        QStringList damage;
        // The services may still be ending the first pass ("Service is currently busy") for a
        // moment after it reported.
        for (int attempt = 0; attempt < 50; ++attempt) {
            try {
                damage = damagedTables(*services, where.path);
                break;
            } catch (const AppError& e) {
                // Only a busy answer is tried again: 50 attempts 100 ms apart, about 5 s of
                // pauses. Another AppError ends the loop, and the first pass's finding is still
                // reported.
                if (!e.message().contains(QStringLiteral("currently busy")))
                    break;
                QThread::msleep(100);
            }
        }
        QString message = QStringLiteral("a verificação de %1 encontrou erros: o banco está "
                                         "danificado.\n")
                              .arg(where.connectionString());
        if (damage.isEmpty())
            message += QStringLiteral("Os danos estão fora das tabelas de dados.\n");
        for (const QString& d : damage)
            message += QStringLiteral("  %1\n").arg(d);
        // Filled in before it is appended, so a percent sign in the damage lines is not taken for
        // a placeholder.
        message += QStringLiteral("Nada foi alterado. Restaure a última cópia de segurança "
                                  "conferida num banco novo (agenda-admin restore) e confira-o "
                                  "antes de usá-lo.\nResumo do Firebird:\n%1")
                       .arg(text);
        throw AppError(message);
    }
    // Reached only when the validation threw nothing.
    for (const QString& line : report)
        inv.out << line << '\n';
    inv.out << QStringLiteral("Nenhum erro encontrado em %1\n").arg(where.connectionString());
    return 0;
}
