#include "CreateCommand.h"

#include "AdminConnection.h"
#include "Credentials.h"
#include "CurrentFormats.h"
#include "DatabaseLocation.h"
#include "DeskRole.h"
#include "OutputFile.h"
#include "ServiceManager.h"
#include "SqlScript.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/text/Errors.h"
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

/// The database's file handle for the statements of the script, detached when it goes.
struct Attachment {
    isc_db_handle handle = 0;
    ~Attachment() {
        if (handle) {
            ISC_STATUS_ARRAY status{};
            FbClient::api().detach_database(status, &handle);
        }
    }
};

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
    Attachment db;
    ISC_STATUS_ARRAY status{};
    const QByteArray name = QFile::encodeName(where.connectionString());
    fb.create_database(status, static_cast<short>(name.size()), name.constData(), &db.handle,
                       static_cast<short>(dpb.size()), dpb.constData(), 0);
    wipe(dpb);
    password.wipe();
    if (status[0] == 1 && status[1] != 0) {
        const DatabaseError failed = FbClient::error(status);
        const QString said = serverText(failed);
        // The server's file is never written over.
        if (said.contains(QStringLiteral("File exists")))
            throw AppError(QStringLiteral("o arquivo %1 já existe no servidor; nada foi alterado "
                                          "(para usar esse banco neste posto: agenda-admin desk "
                                          "%2)")
                               .arg(where.path, where.connectionString()));
        throw AppError(QStringLiteral("não foi possível criar %1; nenhum banco foi criado. %2")
                           .arg(where.connectionString(), firebirdSays(failed)));
    }
    for (qsizetype i = 0; i < statements.size(); ++i) {
        try {
            runStatement(&db.handle, statements[i]);
        } catch (const DatabaseError& e) {
            // A half-made database is worse than none.
            ISC_STATUS_ARRAY ignored{};
            fb.drop_database(ignored, &db.handle);
            db.handle = 0;
            throw AppError(QStringLiteral("o script %1 falhou na instrução %2 (%3): %4; o banco "
                                          "não foi criado")
                               .arg(native(scriptPath))
                               .arg(i + 1)
                               .arg(statements[i].section(QLatin1Char('\n'), 0, 0).simplified(),
                                    serverText(e)));
        }
    }
    fb.detach_database(status, &db.handle);
    db.handle = 0;
    if (inv.has(QStringLiteral("--formatos-atuais"))) {
        IBDatabase made;
        try {
            made.attach(where.connectionString(), user, adminPassword(where, user).text());
            chooseCurrentFormats(made);
            made.detach();
        } catch (const AppError& e) {
            // As with the script: no half-made database is left.
            ISC_STATUS_ARRAY ignored{};
            if (made.Connected())
                fb.drop_database(ignored, made.handle());
            if (where.embedded())
                QFile::remove(where.path);
            throw AppError(QStringLiteral("os formatos atuais não puderam ser escolhidos em %1: "
                                          "%2; o banco não foi criado")
                               .arg(where.connectionString(), e.message()));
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
