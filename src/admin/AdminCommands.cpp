#include "AdminCommands.h"

#include "AdminConnection.h"
#include "BackupRestore.h"
#include "CurrentFormats.h"
#include "DatabaseLocation.h"
#include "DeskCommand.h"
#include "DeskRole.h"
#include "ExpedienteCommand.h"
#include "OutputFile.h"
#include "ServiceManager.h"
#include "SqlScript.h"
#include "data/client/CallWatchdog.h"
#include "UpgradeCommand.h"
#include "UserCommands.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/clinic/DataModule.h"
#include "data/sql/IBDatabase.h"
#include "data/text/Errors.h"
#include "data/client/FileErrorText.h"
#include "data/client/FbClient.h"
#include "data/text/FieldText.h"
#include "data/client/Secret.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/WorkingHours.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QThread>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

// A byte at a time, so that no input buffer keeps the password or reads past its line.
Secret readSecretLine(const QString& prompt) {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char line[1024];
    size_t size = 0;
    char c = 0;
    // A longer line is cut, and its rest read all the same: nothing is left for the next read.
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        if (size < sizeof line)
            line[size++] = c;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    while (size > 0 && line[size - 1] == '\r')
        --size;
    Secret text(QString::fromLocal8Bit(line, static_cast<qsizetype>(size)));
    explicit_bzero(line, sizeof line);
    c = 0;
    return text;
}

QString adminUser(const Invocation& inv) {
    QString user = inv.value(QStringLiteral("--user"));
    if (user.isEmpty())
        user = qEnvironmentVariable("ISC_USER");
    return user.isEmpty() ? QStringLiteral("SYSDBA") : user;
}

namespace {

/// The passwords typed on the terminal in this run, sealed, by server and user.
std::map<QString, SealedSecret>& typedPasswords() {
    static std::map<QString, SealedSecret> typed;
    return typed;
}

} // namespace

/// The password for a server: the environment, this desk's password file, or asked on the
/// terminal. The embedded engine needs none. Each call hands out a copy of its own, for the
/// caller to overwrite once it has attached; between attaches the run keeps the environment's
/// and the typed passwords only sealed.
Secret adminPassword(const DatabaseLocation& where, const QString& user) {
    if (const std::optional<SealedSecret>& given = environmentPassword())
        return given->open();
    if (where.embedded())
        return {};
    const QString file = ConnectionSettings::passwordPath();
    if (QFileInfo::exists(file)) {
        QFile f(file);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (f.permissions() & others)
            throw AppError(QStringLiteral("o arquivo de senha %1 pode ser lido por outros "
                                          "usuários; deixe só o dono lê-lo (chmod 600 %1)")
                               .arg(native(file)));
        // Another user's file could hand the command a password of their choosing.
        if (QFileInfo(file).ownerId() != geteuid())
            throw AppError(QStringLiteral("o arquivo de senha %1 pertence a outro usuário; ele "
                                          "precisa ser deste usuário")
                               .arg(native(file)));
        // Unbuffered: no read buffer is left holding the password.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw AppError(QStringLiteral("o arquivo de senha %1 não pode ser lido: %2")
                               .arg(native(file), fileErrorText(f)));
        return firstLineOf(f);
    }
    // Asked once: a command that runs others (upgrade runs backup and restore) asks no more.
    std::map<QString, SealedSecret>& asked = typedPasswords();
    const QString key = where.server + u'\n' + user;
    if (const auto it = asked.find(key); it != asked.end())
        return it->second.open();
    if (!isatty(STDIN_FILENO))
        return {};
    Secret typed = readSecretLine(QStringLiteral("Senha de %1 em %2: ").arg(user, where.server));
    asked.emplace(key, SealedSecret(typed));
    return typed;
}

std::optional<SealedSecret>& environmentPassword() {
    static std::optional<SealedSecret> taken = [] {
        std::optional<QString> text = ConnectionSettings::takeEnvironmentPassword();
        if (!text)
            return std::optional<SealedSecret>();
        const Secret given(std::move(*text));
        return std::optional<SealedSecret>(SealedSecret(given));
    }();
    return taken;
}
void forgetPasswords() noexcept {
    environmentPassword().reset();
    typedPasswords().clear();
}

namespace {

/// One line of progress on a terminal, rewritten as the work goes; nothing elsewhere.
class Progress {
public:
    Progress() : m_terminal(isatty(STDERR_FILENO)) {}
    ~Progress() { done(); }
    void show(const QString& line) {
        if (!m_terminal)
            return;
        const QByteArray text = line.simplified().left(76).toLocal8Bit();
        std::fprintf(stderr, "\r%s\033[K", text.constData());
        std::fflush(stderr);
        m_shown = true;
    }
    void done() {
        if (m_shown)
            std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    bool m_terminal;
    bool m_shown = false;
};

std::unique_ptr<ServiceManager> servicesOf(const DatabaseLocation& where, const QString& user,
                                           const QString& password) {
    try {
        return std::make_unique<ServiceManager>(where.serviceManager(), user, password);
    } catch (const DatabaseError& e) {
        throw AppError(QStringLiteral("não foi possível conectar a %1; nada foi alterado. %2")
                           .arg(where.embedded() ? QStringLiteral("este computador") : where.server,
                                firebirdSays(e)));
    }
}

/// The folder a command writes into must be there: one that is not is more often a backup disk
/// not mounted, or a name mistyped, than a folder to make, and a file written to the local disk
/// in its place would go unnoticed. Only the default database's folder, the program's own, is
/// made (by create).
void requireFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("a pasta %1 não existe; crie-a (mkdir -p %1) ou escolha "
                                      "outra; nada foi alterado")
                           .arg(native(folder)));
}

void requireExisting(const DatabaseLocation& where) {
    if (where.embedded() && !QFileInfo::exists(where.path))
        throw AppError(QStringLiteral("o banco de dados %1 não existe").arg(native(where.path)));
}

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
    const CallWatchdog::Call watched(*db); // a silent server ends it too
    ISC_STATUS_ARRAY status{};
    isc_tr_handle tr = 0;
    // isc_start_multiple reads one entry per database of the transaction.
    struct {
        isc_db_handle* database;
        int tpbLength;
        const char* tpb;
    } entry{db, 0, nullptr};
    fb.start_multiple(status, &tr, 1, &entry);
    FbClient::check(status);
    const QByteArray text = sql.toLocal8Bit();
    fb.dsql_execute_immediate(status, db, &tr, 0, text.constData(), 3, nullptr);
    if (status[0] == 1 && status[1] != 0) {
        const DatabaseError e = FbClient::error(status);
        ISC_STATUS_ARRAY ignored{};
        fb.rollback_transaction(ignored, &tr);
        throw e;
    }
    fb.commit_transaction(status, &tr);
    FbClient::check(status);
}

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
            requireFolderOf(where.path);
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

/// Where a backup file lies: on this computer for the embedded engine, else on the server.
QString backupPath(const DatabaseLocation& where, const QString& file) {
    return where.embedded() ? QFileInfo(file).absoluteFilePath() : file;
}

/// Whether two names of this computer are one file (one name, or links to one file).
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    if (x.absoluteFilePath() == y.absoluteFilePath())
        return true;
    return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

/// A new database name beside `path` on a server, as the server spells its paths.
QString besideOnServer(const QString& path, const QString& tag) {
    return QStringLiteral("%1.%2-%3.fdb")
        .arg(path, tag)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

/// The engine's message after a sentence of ours saying what failed and what was kept.
QString engineSays(const QString& failed, const QString& kept, const AppError& error) {
    return QStringLiteral("%1; %2. %3").arg(failed, kept, firebirdSays(error));
}

/// A database file the engine of this computer makes for the command: the engine makes it 0660,
/// whatever the umask, and it holds every patient, so it is made owner-only as soon as it is
/// there (on each line of the restore that makes it, until it is).
class OwnerOnlyOnceMade {
public:
    explicit OwnerOnlyOnceMade(const QString& path) : m_path(QFile::encodeName(path)) {}
    void operator()() {
        if (!m_done)
            m_done = ::chmod(m_path.constData(), 0600) == 0;
    }

private:
    QByteArray m_path;
    bool m_done = false;
};

/// The scratch copy a backup is verified with: restored in full, its rows counted against what
/// the backup wrote, then dropped. On this computer it lies in a folder of its own beside the
/// backup that only its owner enters (0700), and is made owner-only itself.
void verifyBackup(const Invocation& inv, ServiceManager& services, const DatabaseLocation& where,
                  const QString& file, const GbakRun& written, const QString& user,
                  const std::function<Secret()>& password) {
    const QString folder =
        where.embedded() ? OutputFile::beside(file, QStringLiteral("verificacao")) : QString();
    if (where.embedded() && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        const int error = errno;
        throw AppError(QStringLiteral("a pasta %1 da verificação não pode ser criada: %2; a cópia "
                                      "%3 foi gravada mas NÃO verificada")
                           .arg(native(folder), fileErrorText(error), native(file)));
    }
    const QString trial = where.embedded() ? folder + QStringLiteral("/verificacao.fdb")
                                           : besideOnServer(file, QStringLiteral("verificacao"));
    const QString trialName = where.withPath(trial).connectionString();
    const auto forget = [&] {
        dropQuietly(trialName, user, password().text());
        if (where.embedded()) {
            OutputFile::removeQuietly(trial);
            ::rmdir(QFile::encodeName(folder).constData());
        }
    };
    OwnerOnlyOnceMade ownerOnly(trial);
    QStringList differences;
    try {
        Progress progress;
        const GbakRun restored = runRestore(services, file, trial, false, [&](const QString& line) {
            if (where.embedded())
                ownerOnly();
            progress.show(line);
        });
        progress.done();
        if (where.embedded())
            ownerOnly();
        const RowCounts counted = countRows(trialName, user, password().text());
        // The restore's own lines leave out the tables without rows: those are counted.
        differences =
            rowDifferences(written.rows, counted) + rowDifferences(restored.rows, counted);
        differences.removeDuplicates();
    } catch (const DatabaseError& e) {
        forget();
        throw AppError(engineSays(
            QStringLiteral("a cópia %1 NÃO pôde ser restaurada na verificação").arg(native(file)),
            QStringLiteral("o banco %1 ficou como estava").arg(where.connectionString()), e));
    } catch (const AppError& e) {
        forget();
        throw AppError(QStringLiteral("a cópia %1 NÃO pôde ser restaurada na verificação: %2; o "
                                      "banco %3 ficou como estava")
                           .arg(native(file), e.message(), where.connectionString()));
    }
    forget();
    if (!differences.isEmpty())
        throw AppError(
            QStringLiteral("a cópia %1 NÃO confere com o banco (linhas por tabela):\n"
                           "%2\nO banco %3 ficou como estava")
                .arg(native(file), differences.join(QLatin1Char('\n')), where.connectionString()));
    inv.out << QStringLiteral("Cópia verificada: restaurada por inteiro num banco provisório, já "
                              "apagado, com as mesmas linhas em cada tabela (%1)\n")
                   .arg([&] {
                       QStringList each;
                       for (auto it = written.rows.cbegin(); it != written.rows.cend(); ++it)
                           each << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
                       return each.join(QStringLiteral(", "));
                   }());
}

int backupDatabase(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(0));
    requireExisting(where);
    const QString file = backupPath(where, inv.arguments.at(1));
    const bool replace = inv.has(QStringLiteral("--replace"));
    if (where.embedded() && sameFile(file, where.path))
        throw UsageError(QStringLiteral("a cópia e o banco são o mesmo arquivo"));
    if (where.embedded()) {
        OutputFile::refuseSpecial(file);
        requireFolderOf(file);
        if (QFileInfo::exists(file)) {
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
    const QString user = adminUser(inv);
    // Taken again for each attach, and overwritten right after it.
    const auto password = [&] { return adminPassword(where, user); };
    // The desk program may keep working meanwhile: a backup is one read-only transaction.
    refuseKeptApart(where);
    std::optional<FbClient::LockFolderMark> mark;
    if (where.embedded())
        mark.emplace(where.path);
    auto services = servicesOf(where, user, password().text());
    if (!where.embedded()) {
        const ServerFile there = serverFile(where.withPath(file), user, password().text());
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
    const QString kept =
        where.embedded() && QFileInfo::exists(file)
            ? QStringLiteral("o banco e o arquivo %1 ficaram como estavam").arg(native(file))
            : QStringLiteral("o banco ficou como estava");
    GbakRun written;
    try {
        if (where.embedded())
            OutputFile::createOwnerOnly(partial);
        Progress progress;
        written = runBackup(*services, where.path, partial,
                            [&](const QString& line) { progress.show(line); });
    } catch (const DatabaseInUse&) {
        if (where.embedded())
            OutputFile::removeQuietly(partial);
        throw;
    } catch (const DatabaseError& e) {
        if (where.embedded())
            OutputFile::removeQuietly(partial);
        throw AppError(engineSays(
            QStringLiteral("a cópia de segurança de %1 falhou").arg(where.connectionString()), kept,
            e));
    } catch (const AppError& e) {
        if (where.embedded())
            OutputFile::removeQuietly(partial);
        throw AppError(QStringLiteral("a cópia de segurança de %1 falhou: %2; %3")
                           .arg(where.connectionString(), e.message(), kept));
    }
    if (where.embedded()) {
        try {
            OutputFile::moveInto(partial, file, replace);
        } catch (const AppError&) {
            OutputFile::removeQuietly(partial);
            throw;
        }
    }
    inv.out << QStringLiteral("Cópia de segurança gravada em %1\n").arg(native(file));
    if (inv.has(QStringLiteral("--verify")))
        verifyBackup(inv, *services, where, file, written, user, password);
    return 0;
}

int restoreDatabase(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(1));
    const QString file = backupPath(where, inv.arguments.at(0));
    if (where.embedded() && !QFileInfo::exists(file))
        throw AppError(QStringLiteral("a cópia de segurança %1 não existe").arg(native(file)));
    const bool replace = inv.has(QStringLiteral("--replace"));
    if (where.embedded() && sameFile(file, where.path))
        throw UsageError(QStringLiteral("a cópia e o banco são o mesmo arquivo"));
    const bool exists = where.embedded() && QFileInfo::exists(where.path);
    if (where.embedded()) {
        OutputFile::refuseSpecial(where.path);
        requireFolderOf(where.path);
        if (exists && !replace)
            throw AppError(QStringLiteral("o banco de dados %1 já existe; use --replace para "
                                          "substituí-lo")
                               .arg(native(where.path)));
    }
    // No program opens the database until the restored one has taken its place.
    std::optional<DatabaseFileHold> hold;
    if (exists)
        hold.emplace(where.path);
    const QString user = adminUser(inv);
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
    const auto forget = [&] {
        dropQuietly(freshName, user, password().text());
        if (where.embedded())
            OutputFile::removeQuietly(fresh);
    };
    OwnerOnlyOnceMade freshOwnerOnly(fresh);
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
        forget();
        throw AppError(
            engineSays(QStringLiteral("a restauração de %1 falhou").arg(native(file)), kept, e));
    } catch (const AppError& e) {
        forget();
        throw AppError(QStringLiteral("a restauração de %1 falhou: %2; %3")
                           .arg(native(file), e.message(), kept));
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
        forget();
    }
    inv.out << QStringLiteral("Banco de dados restaurado em %1\n").arg(where.connectionString());
    return 0;
}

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
    std::optional<FbClient::LockFolderMark> mark;
    if (where.embedded())
        mark.emplace(where.path);
    auto services = servicesOf(where, user, password().text());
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
        message += QStringLiteral("Nada foi alterado. Restaure a última cópia de segurança "
                                  "conferida num banco novo (agenda-admin restore) e confira-o "
                                  "antes de usá-lo.\nResumo do Firebird:\n%1")
                       .arg(text);
        throw AppError(message);
    }
    for (const QString& line : report)
        inv.out << line << '\n';
    inv.out << QStringLiteral("Nenhum erro encontrado em %1\n").arg(where.connectionString());
    return 0;
}

/// The day's schedule of the clinic, as the day's window writes it, for a daily job: of the
/// desk's database (its settings), or of LOCAL.
int writeSchedule(const Invocation& inv) {
    const QString dateText = inv.value(QStringLiteral("--date"));
    if (dateText.isEmpty())
        throw UsageError(QStringLiteral("falta a data: --date AAAA-MM-DD"));
    static const QRegularExpression isoDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QDate day = QDate::fromString(dateText, Qt::ISODate);
    if (!isoDate.match(dateText).hasMatch() || !day.isValid())
        throw UsageError(QStringLiteral("data inválida: %1 (use AAAA-MM-DD)").arg(dateText));
    std::optional<int> doctor;
    if (inv.has(QStringLiteral("--doctor"))) {
        bool ok = false;
        const int id = inv.value(QStringLiteral("--doctor")).toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("código de médico inválido: %1")
                                 .arg(inv.value(QStringLiteral("--doctor"))));
        doctor = id;
    }
    const QString pdf = inv.value(QStringLiteral("--pdf"));
    const QString csv = inv.value(QStringLiteral("--csv"));
    if (pdf.isEmpty() && csv.isEmpty())
        throw UsageError(QStringLiteral("diga onde gravar: --pdf ARQUIVO ou --csv ARQUIVO"));
    if (!pdf.isEmpty() && QFileInfo(pdf).absoluteFilePath() == QFileInfo(csv).absoluteFilePath())
        throw UsageError(QStringLiteral("--pdf e --csv não podem ser o mesmo arquivo"));
    // Both refused before either is written: a failed command leaves every file as it was.
    for (const QString& f : {pdf, csv})
        if (!f.isEmpty()) {
            if (QFileInfo(f).isSymLink())
                DaySchedule::refuseTarget(f);
            OutputFile::refuseSpecial(f);
            DaySchedule::refuseTarget(f);
        }

    ConnectionSettings settings;
    Secret password; // settings.password shares its text: both are overwritten once attached
    if (inv.arguments.isEmpty()) {
        settings = ConnectionSettings::load();
        if (const std::optional<SealedSecret>& given = environmentPassword()) {
            settings.wipePassword();
            password = given->open();
            settings.password = password.text();
        }
        if (inv.has(QStringLiteral("--user")))
            settings.user_name = inv.value(QStringLiteral("--user"));
    } else {
        const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.first());
        if (where.embedded() && !QFileInfo::exists(where.path))
            throw AppError(
                QStringLiteral("o banco de dados %1 não existe").arg(native(where.path)));
        settings.DatabaseName = where.connectionString();
        settings.user_name = adminUser(inv);
        password = adminPassword(where, settings.user_name);
        settings.password = password.text();
    }
    refuseKeptApart(DatabaseLocation::parse(settings.DatabaseName));
    std::unique_ptr<TDataModule1> module;
    try {
        module = std::make_unique<TDataModule1>(settings);
        settings.wipePassword();
        password.wipe();
    } catch (const DatabaseError& e) {
        settings.wipePassword();
        throw AppError(QStringLiteral("não foi possível conectar a %1; nada foi gravado. %2")
                           .arg(settings.DatabaseName, firebirdSays(e)));
    }
    QString doctorName;
    if (doctor) {
        doctorName =
            DaySchedule::employeeName(module->IBDatabase1, module->IBTransaction1, *doctor);
        if (doctorName.isEmpty())
            throw AppError(QStringLiteral("não há funcionário com o código %1").arg(*doctor));
    }
    const DaySchedule schedule =
        DaySchedule::read(module->IBDatabase1, module->IBTransaction1, day, doctor);
    if (!pdf.isEmpty())
        schedule.writePdf(pdf, QDateTime::currentDateTime(), doctorName);
    if (!csv.isEmpty())
        schedule.writeCsv(csv);
    inv.out << QStringLiteral("%1 em %2%3\n")
                   .arg(FieldText::countOf(static_cast<long long>(schedule.rows().size()),
                                           QStringLiteral("agendamento"),
                                           QStringLiteral("agendamentos")),
                        FieldText::formatDate(day),
                        doctor ? QStringLiteral(" de %1").arg(doctorName) : QString());
    for (const QString& f : {pdf, csv})
        if (!f.isEmpty())
            inv.out << QStringLiteral("Gravado: %1\n").arg(native(QFileInfo(f).absoluteFilePath()));
    return 0;
}

constexpr const char* userOption[] = {"--user="};
constexpr const char* createOptions[] = {"--user=", "--formatos-atuais"};
constexpr const char* scheduleOptions[] = {"--date=", "--doctor=", "--pdf=", "--csv=", "--user="};
constexpr const char* backupOptions[] = {"--user=", "--verify", "--replace"};
constexpr const char* restoreOptions[] = {"--user=", "--replace"};
constexpr const char* upgradeOptions[] = {"--user=", "--formatos-atuais"};

constexpr AdminCommand commandTable[] = {
    {"create", "[LOCAL] [--formatos-atuais] [--user NOME]",
     "cria um banco de dados novo com as tabelas da agenda (recusa um arquivo que já existe); "
     "--formatos-atuais: CPF de 11 dígitos, celular e ano com 4 dígitos",
     0, 1, createOptions, createDatabase},
    {"desk", "[LOCAL] [--user NOME]",
     "configura este posto para usar o banco LOCAL (o padrão de create), depois de conectar a ele "
     "com o usuário, a senha e o papel dos postos; a senha, se houver, vem da entrada padrão ou é "
     "perguntada duas vezes no terminal",
     0, 1, userOption, configureDesk},
    {"backup", "LOCAL ARQUIVO [--verify] [--replace] [--user NOME]",
     "grava uma cópia de segurança (sobre um arquivo existente só com --replace, nunca sobre um "
     "banco); --verify a restaura num banco provisório e confere as linhas de cada tabela",
     2, 2, backupOptions, backupDatabase},
    {"restore", "ARQUIVO LOCAL [--replace] [--user NOME]",
     "restaura uma cópia de segurança; só substitui um banco existente com --replace", 2, 2,
     restoreOptions, restoreDatabase},
    {"check", "LOCAL [--user NOME]", "valida o banco de dados e relata os erros encontrados", 1, 1,
     userOption, checkDatabase},
    {"user", "add|password|remove LOCAL NOME | list LOCAL [--user NOME]",
     "cria (com o papel AGENDA_POSTO), troca a senha, remove ou lista os usuários dos postos; a "
     "senha nova vem da entrada padrão ou é perguntada duas vezes no terminal",
     2, 3, userOption, userCommand},
    {"upgrade", "LOCAL [--formatos-atuais] [--user NOME]",
     "atualiza um banco feito por uma versão anterior (o papel AGENDA_POSTO dos postos, a tabela "
     "dos expedientes dos médicos); rodar "
     "de novo não muda nada; --formatos-atuais o passa aos formatos atuais (CPF de 11 dígitos "
     "com dígitos verificadores, celular, ano com 4 dígitos), depois de uma cópia de segurança "
     "verificada ao lado do banco, e recusa um banco em uso por outro posto",
     1, 1, upgradeOptions, upgradeDatabase},
    {"schedule", "[LOCAL] --date AAAA-MM-DD [--doctor CÓDIGO] --pdf ARQUIVO | --csv ARQUIVO",
     "grava a agenda do dia (de um médico, ou de todos, um por página) em PDF ou CSV; sem LOCAL, "
     "o banco deste posto",
     0, 1, scheduleOptions, writeSchedule, true},
    {"expediente", expedienteUsage, expedienteSummary, 1, 2, expedienteOptions,
     workingHoursCommand},
};

void printHelp(QTextStream& s) {
    s << QStringLiteral("uso: agenda-admin COMANDO [ARGUMENTOS]\n\n"
                        "Cuida do banco de dados da agenda da clínica.\n\nComandos:\n");
    for (const AdminCommand& c : adminCommands())
        s << QStringLiteral("  %1 %2\n      %3\n")
                 .arg(QLatin1String(c.name), QString::fromUtf8(c.usage),
                      QString::fromUtf8(c.summary));
    s << QStringLiteral(
             "\nLOCAL é um arquivo deste computador, aberto sem servidor, ou servidor:arquivo\n"
             "(servidor/porta:arquivo) num servidor Firebird, com o caminho do arquivo no\n"
             "servidor; num servidor, o ARQUIVO da cópia também fica no servidor.\n"
             "O LOCAL padrão de create e desk é %1.\n\n"
             "Usuário: --user NOME, ou ISC_USER, ou SYSDBA. Senha: ISC_PASSWORD, ou o arquivo\n"
             "de senha deste posto (%2), ou perguntada no terminal.\n\n"
             "Saída: 0 em caso de sucesso, 1 se o trabalho falhou, 2 para argumentos inválidos.\n"
             "agenda-admin COMANDO --help mostra o uso de um comando; agenda-admin --version,\n"
             "a versão. Veja agenda-admin(1) e /usr/share/doc/agenda/GUIA.md.\n")
             .arg(native(ConnectionSettings::defaultDatabasePath()),
                  native(ConnectionSettings::passwordPath()));
}

QString usageOf(const AdminCommand& c) {
    return QStringLiteral("uso: agenda-admin %1 %2\n")
        .arg(QLatin1String(c.name), QString::fromUtf8(c.usage));
}

Invocation parse(const AdminCommand& c, const QStringList& args, QTextStream& out,
                 QTextStream& err) {
    Invocation inv{{}, {}, out, err};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QStringLiteral("--")) || a == QStringLiteral("--")) {
            inv.arguments << a;
            continue;
        }
        const QString name = a.section(QLatin1Char('='), 0, 0);
        bool known = false;
        if (inv.options.contains(name))
            throw UsageError(QStringLiteral("a opção %1 foi dada mais de uma vez").arg(name));
        for (const char* o : c.options) {
            const QString option = QLatin1String(o);
            if (option == name) {
                if (a.contains(QLatin1Char('=')))
                    throw UsageError(QStringLiteral("a opção %1 não leva valor").arg(name));
                inv.options.insert(name, QString());
                known = true;
            } else if (option == name + QLatin1Char('=')) {
                QString value;
                if (a.contains(QLatin1Char('=')))
                    value = a.section(QLatin1Char('='), 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    throw UsageError(QStringLiteral("a opção %1 precisa de um valor").arg(name));
                if (value.trimmed().isEmpty())
                    throw UsageError(QStringLiteral("a opção %1 precisa de um valor").arg(name));
                inv.options.insert(name, value.trimmed());
                known = true;
            }
        }
        if (!known)
            throw UsageError(
                QStringLiteral("opção desconhecida para %1: %2").arg(QLatin1String(c.name), a));
    }
    if (inv.arguments.size() < c.minArguments)
        throw UsageError(QStringLiteral("faltam argumentos para %1").arg(QLatin1String(c.name)));
    if (inv.arguments.size() > c.maxArguments)
        throw UsageError(QStringLiteral("argumentos demais para %1").arg(QLatin1String(c.name)));
    for (const QString& a : inv.arguments)
        if (a.trimmed().isEmpty())
            throw UsageError(QStringLiteral("argumento vazio para %1").arg(QLatin1String(c.name)));
    return inv;
}

} // namespace

std::span<const AdminCommand> adminCommands() { return commandTable; }

int runAdmin(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    if (arguments.isEmpty()) {
        printHelp(err);
        return 2;
    }
    const QString& name = arguments.first();
    if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
        printHelp(out);
        return 0;
    }
    if (name == QStringLiteral("--version")) {
        out << QStringLiteral("agenda-admin " AGENDA_VERSION "\n");
        return 0;
    }
    const AdminCommand* command = nullptr;
    for (const AdminCommand& c : adminCommands())
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command) {
        err << QStringLiteral("agenda-admin: comando desconhecido: %1\n"
                              "Use agenda-admin --help para ver os comandos.\n")
                   .arg(name);
        return 2;
    }
    const QStringList rest = arguments.mid(1);
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        out << usageOf(*command) << QString::fromUtf8(command->summary) << '\n';
        return 0;
    }
    try {
        const Invocation inv = parse(*command, rest, out, err);
        const int code = command->run(inv);
        out.flush();
        return code;
    } catch (const UsageError& e) {
        out.flush();
        err << QStringLiteral("agenda-admin: %1\n").arg(e.message()) << usageOf(*command);
        return 2;
    } catch (const AppError& e) {
        out.flush();
        err << QStringLiteral("agenda-admin: %1\n").arg(e.message());
        return 1;
    } catch (const std::exception& e) {
        out.flush();
        err << QStringLiteral("agenda-admin: %1\n").arg(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
