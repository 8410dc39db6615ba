#include "CreateCommand.h"

#include "AdminConnection.h"
#include "BackupRestore.h"
#include "Credentials.h"
#include "CurrentFormats.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "OutputFile.h"
#include "ServiceManager.h"
#include "SqlScript.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/text/Errors.h"
#include "data/client/CallWatchdog.h"
#include "data/client/FbClient.h"
#include "data/client/FileErrorText.h"
#include "data/sql/IBDatabase.h"
#include "data/client/Secret.h"
#include "scheduling/WorkingHours.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <memory>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here
#include <vector>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

/// The schema script shipped with the program: under share/agenda beside the installed
/// executable, or in the build tree.
QString schemaScript() {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/../share/agenda/agenda.sql"),
                                     dir + QStringLiteral("/share/agenda/agenda.sql")})
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    throw AppError(QStringLiteral("o script do banco de dados (share/agenda/agenda.sql) não foi "
                                  "encontrado junto a %1")
                       .arg(native(dir)));
}

/// The database's file handle for the statements of the script, detached when it goes. Its
/// calls are watched as every call on a connection is, so that a silent server holds none of
/// them longer than the wait.
struct Attachment {
    isc_db_handle handle = 0;
    ~Attachment() { detach(); }
    /// Errors are ignored.
    void detach() noexcept {
        if (!handle)
            return;
        const isc_db_handle was = handle;
        try {
            FbClient::runWatched(handle, [this](ISC_STATUS* status) {
                FbClient::api().detach_database(status, &handle);
            });
        } catch (...) {
        }
        CallWatchdog::forgetConnection(was);
        handle = 0;
    }
    /// Drops the database; whether it went.
    bool drop() noexcept {
        if (!handle)
            return false;
        const isc_db_handle was = handle;
        try {
            FbClient::runWatched(handle, [this](ISC_STATUS* status) {
                FbClient::api().drop_database(status, &handle);
            });
        } catch (...) {
            return false;
        }
        CallWatchdog::forgetConnection(was);
        handle = 0;
        return true;
    }
};

/// Drops a database the command made and could not finish: on its own connection, or when that
/// is gone (a server that went silent) over a new one. Returns whether none is left.
bool dropUnfinished(Attachment& db, const DatabaseLocation& where, const QString& user) {
    if (db.drop())
        return true;
    db.detach();
    return dropQuietly(where.connectionString(), user, adminPassword(where, user).text());
}

void runStatement(isc_db_handle* db, const QString& sql) {
    const FbApi& fb = FbClient::api();
    const QByteArray text = sql.toLocal8Bit();
    // One watch over the statement's transaction: a silent server ends it too.
    FbClient::runWatched(*db, [&](ISC_STATUS* status) {
        isc_tr_handle tr = 0;
        // isc_start_multiple reads one entry per database of the transaction.
        struct {
            isc_db_handle* database;
            int tpbLength;
            const char* tpb;
        } entry{db, 0, nullptr};
        fb.start_multiple(status, &tr, 1, &entry);
        if (status[0] == 1 && status[1] != 0)
            return;
        fb.dsql_execute_immediate(status, db, &tr, 0, text.constData(), 3, nullptr);
        if (status[0] == 1 && status[1] != 0) {
            ISC_STATUS_ARRAY ignored{};
            fb.rollback_transaction(ignored, &tr);
            return;
        }
        fb.commit_transaction(status, &tr);
    });
}

} // namespace

int createDatabase(const Invocation& inv) {
    const DatabaseLocation where =
        DatabaseLocation::parse(inv.arguments.value(0, ConnectionSettings::defaultDatabasePath()));
    if (where.embedded() && QFileInfo::exists(where.path))
        throw AppError(
            QStringLiteral("o arquivo %1 já existe; nada foi alterado").arg(native(where.path)));
    const QString scriptPath = schemaScript();
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("o script %1 não pode ser lido: %2")
                           .arg(native(scriptPath), fileErrorText(script)));
    // The desks' role and the doctors' working hours come with every new database.
    const QStringList statements = scriptStatements(QString::fromUtf8(script.readAll())) +
                                   DeskRole::createStatements() + WorkingHours::createStatements();
    const QString user = adminUser(inv);
    Secret password = adminPassword(where, user);
    if (where.embedded()) {
        if (QFileInfo(where.path).absoluteFilePath() !=
            QFileInfo(ConnectionSettings::defaultDatabasePath()).absoluteFilePath())
            OutputFile::requireFolderOf(where.path);
        else if (!QDir().mkpath(QFileInfo(where.path).absolutePath()))
            throw AppError(
                QStringLiteral("a pasta de %1 não pode ser criada").arg(native(where.path)));
    }

    const FbApi& fb = FbClient::api();
    // Made through the parameter block, not a statement, so that a server is reached only over
    // an encrypted link with the SRP login, as every other connection.
    SecretBlock block;
    QByteArray& dpb = block.bytes();
    dpb.append(static_cast<char>(isc_dpb_version1));
    appendLogin(dpb, isc_dpb_user_name, isc_dpb_password, user, password.text());
    const auto number = [&dpb](char item, std::uint32_t value) {
        dpb.append(item);
        dpb.append(static_cast<char>(4));
        for (int i = 0; i < 4; ++i)
            dpb.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    number(isc_dpb_page_size, 8192);
    number(isc_dpb_sql_dialect, 3);
    dpb.append(static_cast<char>(isc_dpb_set_db_charset));
    dpb.append(static_cast<char>(4));
    dpb.append("NONE");
    appendServerLink(dpb, isc_dpb_config, where.connectionString());
    // Made on a thread of its own and given up after the wait, as an attach is: no connection
    // is there yet whose call could be cancelled. A database the server makes after all is
    // dropped when its answer comes.
    struct Create {
        QByteArray name;
        std::vector<char> dpb;
        ISC_STATUS_ARRAY status{};
        isc_db_handle handle = 0;
    };
    auto work = std::make_shared<Create>();
    work->name = QFile::encodeName(where.connectionString());
    work->dpb.assign(dpb.constData(), dpb.constData() + dpb.size());
    wipe(dpb);
    password.wipe();
    const bool answered = CallWatchdog::runBounded(
        [work, &fb] {
            fb.create_database(work->status, static_cast<short>(work->name.size()),
                               work->name.constData(), &work->handle,
                               static_cast<short>(work->dpb.size()), work->dpb.data(), 0);
            explicit_bzero(work->dpb.data(), work->dpb.size());
            wipeStackBelow();
        },
        [work] {
            if (work->handle) {
                ISC_STATUS_ARRAY ignored{};
                FbClient::api().drop_database(ignored, &work->handle);
            }
        });
    wipeStackBelow();
    const ISC_STATUS silent[] = {isc_arg_gds, isc_net_read_err, isc_arg_end};
    const ISC_STATUS* status = answered ? work->status : silent;
    if (status[0] == 1 && status[1] != 0) {
        const DatabaseError failed = FbClient::error(status);
        const QString said = serverText(failed);
        // The server's file is never written over.
        if (said.contains(QStringLiteral("File exists")))
            throw AppError(QStringLiteral("o arquivo %1 já existe no servidor; nada foi alterado "
                                          "(para usar esse banco neste posto: agenda-admin desk "
                                          "%2)")
                               .arg(where.path, where.connectionString()));
        // A server that did not answer may have made the database all the same.
        const bool none = !failed.linkLost() || dropQuietly(where.connectionString(), user,
                                                            adminPassword(where, user).text());
        throw AppError(QStringLiteral("não foi possível criar %1; %2. %3")
                           .arg(where.connectionString(),
                                none ? QStringLiteral("nenhum banco foi criado")
                                     : leftUnfinished(where.connectionString()),
                                firebirdSays(failed)));
    }
    Attachment db;
    db.handle = work->handle;
    CallWatchdog::watchConnection(db.handle, where.embedded());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        try {
            runStatement(&db.handle, statements[i]);
        } catch (const DatabaseError& e) {
            // A half-made database is worse than none.
            const bool none = dropUnfinished(db, where, user);
            throw AppError(QStringLiteral("o script %1 falhou na instrução %2 (%3): %4; %5")
                               .arg(native(scriptPath))
                               .arg(i + 1)
                               .arg(statements[i].section(QLatin1Char('\n'), 0, 0).simplified(),
                                    serverText(e),
                                    none ? QStringLiteral("o banco não foi criado")
                                         : leftUnfinished(where.connectionString())));
        }
    }
    db.detach();
    if (inv.has(QStringLiteral("--formatos-atuais"))) {
        IBDatabase made;
        try {
            made.attach(where.connectionString(), user, adminPassword(where, user).text());
            chooseCurrentFormats(made);
            made.detach();
        } catch (const AppError& e) {
            // As with the script: no half-made database is left.
            bool none = false;
            if (made.Connected()) {
                try {
                    FbClient::runWatched(*made.handle(), [&](ISC_STATUS* status) {
                        fb.drop_database(status, made.handle());
                    });
                    none = true;
                } catch (const AppError&) {
                }
                made.detach();
            }
            if (!none)
                none =
                    dropQuietly(where.connectionString(), user, adminPassword(where, user).text());
            if (where.embedded())
                none = QFile::remove(where.path) || !QFileInfo::exists(where.path);
            throw AppError(QStringLiteral("os formatos atuais não puderam ser escolhidos em %1: "
                                          "%2; %3")
                               .arg(where.connectionString(), e.message(),
                                    none ? QStringLiteral("o banco não foi criado")
                                         : leftUnfinished(where.connectionString())));
        }
    }
    if (where.embedded())
        QFile::setPermissions(where.path, ownerOnly);
    inv.out << QStringLiteral("Banco de dados criado: %1\n").arg(where.connectionString());
    if (inv.has(QStringLiteral("--formatos-atuais")))
        inv.out << QStringLiteral("Com os formatos atuais: CPF de 11 dígitos com dígitos "
                                  "verificadores, celular com 9 dígitos, ano de nascimento com 4 "
                                  "dígitos\n");
    return 0;
}
