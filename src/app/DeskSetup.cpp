/*
 * Makes this desk's database and settings on the first start, checks before the attach that a
 * local database file exists, and turns start errors into advice. Application::run calls
 * prepareFirstStart, loads the settings, calls checkDatabaseExists and, when an AppError ends the
 * start, asks explainedFailure for the text of the box. The functions share no state in memory:
 * what passes from one to the next is the settings file and the database on disk. The
 * administration itself runs in a separate agenda-admin process.
 */
#include "DeskSetup.h"

#include "data/clinic/ConnectionSettings.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

/// The role a desk account has its rights through (`agenda-admin desk` names it).
const QString deskRole = QStringLiteral("AGENDA_POSTO");

/// Runs the database command installed beside the program; throws with its own message when it
/// fails.
void runAdmin(const QStringList& arguments) {
    const QString admin = QCoreApplication::applicationDirPath() + QStringLiteral("/agenda-admin");
    // Built before the first check because both failures below end with this advice.
    const QString byHand =
        QStringLiteral("Crie-o à mão com agenda-admin create e agenda-admin desk %1.")
            .arg(native(ConnectionSettings::defaultDatabasePath()));
    // A missing file is not executable either, so one test covers both cases before a process is
    // started.
    if (!QFileInfo(admin).isExecutable())
        throw ConfigError(QStringLiteral("O banco de dados deste posto não pôde ser criado: o "
                                         "comando %1 não foi encontrado. %2")
                              .arg(native(admin), byHand));
    QProcess command;
    // The default database needs no password, and the command is given none.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ISC_PASSWORD"));
    // The variable was removed from a copy: only the child goes without ISC_PASSWORD, this
    // program's own environment keeps it.
    command.setProcessEnvironment(env);
    // Reading the null device gives end of file at once, so a command that asks for input cannot
    // wait for an answer nobody can type.
    command.setStandardInputFile(QProcess::nullDevice());
    command.start(admin, arguments);
    // Blocks the caller for at most 120000 ms, two minutes for each command. The result is false
    // on a timeout and also when the process could not be started.
    const bool finished = command.waitForFinished(120000);
    // The exit status and code mean something only after the process has finished, so `finished`
    // is tested first. A process that timed out is killed, and the destructor of `command` waits
    // until it is gone.
    if (!finished || command.exitStatus() != QProcess::NormalExit || command.exitCode() != 0) {
        if (!finished)
            command.kill();
        const QString said = QString::fromLocal8Bit(command.readAllStandardError()).trimmed();
        // The four values go into one arg call, which fills the places in a single pass, so a
        // percent sign in the command's output is left as it is. When the command printed nothing,
        // the third place stays empty, without its colon and line break.
        throw ConfigError(QStringLiteral("O banco de dados deste posto não pôde ser criado (%1 "
                                         "%2)%3. %4")
                              .arg(native(admin), arguments.join(u' '),
                                   said.isEmpty() ? QString() : QStringLiteral(":\n") + said,
                                   byHand));
    }
}

// Ignores case: sysdba and SYSDBA are the same account.
bool isAdministrator(const QString& user) {
    return user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace DeskSetup {

std::optional<QString> prepareFirstStart() {
    const QString settings = ConnectionSettings::settingsPath();
    const QString database = ConnectionSettings::defaultDatabasePath();
    // Either file alone means this is not a first start. Settings may name a database elsewhere,
    // and an existing database must not be created over.
    if (QFileInfo::exists(settings) || QFileInfo::exists(database))
        return std::nullopt;
    // The order matters: desk is given the path of the database that create makes, and a failing
    // create throws before any settings are written for it.
    runAdmin({QStringLiteral("create")});
    runAdmin({QStringLiteral("desk"), database});
    // The database path fills %1 twice, in the first sentence and in the backup example. The %F of
    // the date command stays, since arg replaces only numbered places.
    return QStringLiteral(
               "Bem-vindo à Agenda. O banco de dados deste posto foi criado em\n%1\n"
               "e a configuração do posto em %2.\n\n"
               "Todos os cadastros e horários ficam nesse arquivo: faça uma cópia de segurança "
               "todo dia com o comando agenda-admin backup, por exemplo num terminal:\n\n"
               "agenda-admin backup %1 /media/backup/agenda-$(date +%F).fbk --verify\n\n"
               "e guarde a cópia fora deste computador (num pen drive, em outro computador).\n\n"
               "O guia da clínica está em /usr/share/doc/agenda/GUIA.md.")
        .arg(native(database), native(settings));
}

void checkDatabaseExists(const ConnectionSettings& settings) {
    const QString& name = settings.DatabaseName;
    // A name that reaches a server is no path of this computer, so the file test must not be
    // applied to it.
    if (FbClient::reachesServer(name) || QFileInfo::exists(name))
        return;
    throw ConfigError(
        QStringLiteral("O arquivo de configuração %1 indica o banco de dados %2, que não existe. "
                       "Crie um banco novo com agenda-admin create %2, restaure a última cópia "
                       "de segurança com agenda-admin restore ARQUIVO.fbk %2, ou aponte este "
                       "posto para outro banco com agenda-admin desk LOCAL")
            .arg(native(ConnectionSettings::settingsPath()), native(name)));
}

// The cases are tried in order: refused permission, then a database error while connecting, then
// nothing. run() passes `connecting` as true until the connection is made, and has wiped the
// password before it calls.
QString explainedFailure(const AppError& error, const ConnectionSettings& settings,
                         bool connecting) {
    const QString file = native(ConnectionSettings::settingsPath());
    const QString& database = settings.DatabaseName;
    const QString& user = settings.user_name;
    QString why;
    // Recognised by the wording of the message, so changing that text where it is made would
    // switch this advice off. `connecting` is not asked, because a refusal can also come later,
    // when the record sets open.
    if (error.message().contains(QStringLiteral("Sem permissão: "))) {
        // The advice below is about the role of desk accounts. With an empty result, run() shows
        // the error unchanged.
        if (isAdministrator(user))
            return {};
        if (settings.sql_role_name.isEmpty())
            why = QStringLiteral("O usuário %1 entra sem o papel %2 dos postos, que dá o direito "
                                 "de ler e gravar os cadastros: falta sql_role_name=%2 no arquivo "
                                 "de configuração %3. Grave a configuração deste posto de novo com "
                                 "agenda-admin desk %4 --user %1.")
                      .arg(user, deskRole, file, database);
        else
            why = QStringLiteral("O usuário %1 entra com o papel %2 (sql_role_name no arquivo de "
                                 "configuração %3), mas esse papel não existe no banco %4 ou não "
                                 "foi dado a %1. No servidor, agenda-admin upgrade %4 cria o papel "
                                 "dos postos, e agenda-admin user add %4 NOME cria uma conta que "
                                 "o tem.")
                      .arg(user, settings.sql_role_name, file, database);
    } else if (const auto* db = dynamic_cast<const DatabaseError*>(&error); db && connecting) {
        const QString fix = QStringLiteral("Se o banco mudou de lugar, aponte este posto para ele "
                                           "com agenda-admin desk LOCAL.");
        // A lost link is tested before the login codes, and any other database error falls to the
        // last case, which suggests agenda-admin check.
        if (db->linkLost() || db->gdsCode() == isc_network_error)
            why = QStringLiteral("O servidor do banco %1, indicado no arquivo de configuração %2, "
                                 "não pôde ser alcançado: confira a rede, o nome do servidor e se "
                                 "o Firebird está ligado nele, com a porta 3050 aberta no "
                                 "firewall. %3")
                      .arg(database, file, fix);
        else if (db->gdsCode() == isc_login || db->gdsCode() == isc_login_error)
            why = QStringLiteral("O servidor recusou o usuário %1 ou a sua senha, indicados no "
                                 "arquivo de configuração %2 e no arquivo de senha %3. Grave-os "
                                 "de novo com agenda-admin desk %4 --user %1.")
                      .arg(user, file, native(ConnectionSettings::passwordPath()), database);
        else
            why = QStringLiteral("O banco de dados %1, indicado no arquivo de configuração %2, não "
                                 "pôde ser aberto. Confira-o com agenda-admin check %1. %3")
                      .arg(database, file, fix);
    } else {
        return {};
    }
    // The sentence of a lost or unreachable link says what `why` says: the engine's lines follow.
    QString engine = error.message();
    // Cuts the sentence only where a line break follows it: a message of the sentence, a break and
    // the engine's lines keeps just those lines, while the sentence alone stays whole.
    for (const char* own : {FbClient::unreachableMessage, FbClient::noAnswerMessage})
        if (const QString first = QString::fromUtf8(own) + QStringLiteral("\r\n");
            engine.startsWith(first))
            engine = engine.mid(first.size());
    return why + QStringLiteral("\r\n") + engine;
}

} // namespace DeskSetup
