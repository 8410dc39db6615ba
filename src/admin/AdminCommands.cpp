/*
 * Runs the agenda-admin command line. A constant table ties each command's name to its help texts,
 * argument limits, accepted options and function; runAdmin finds the first argument there, has the
 * rest parsed into an Invocation and passes that to the function. The help is printed from the
 * same table, so a new entry is listed and can be run without further changes here. Wrong usage
 * travels as a UsageError and ends in exit code 2 with the command's usage, while other errors end
 * in 1.
 */
#include "AdminCommands.h"

#include "BackupCommand.h"
#include "CheckCommand.h"
#include "CreateCommand.h"
#include "DeskCommand.h"
#include "ExpedienteCommand.h"
#include "RestoreCommand.h"
#include "ScheduleCommand.h"
#include "UpgradeCommand.h"
#include "UserCommands.h"
#include "data/clinic/ConnectionSettings.h"

#include <QDir>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// In these lists a trailing '=' marks an option that takes a value, and a name without it is a
// plain flag. parse() depends on this spelling.
constexpr const char* userOption[] = {"--user="};
constexpr const char* createOptions[] = {"--user=", "--formatos-atuais"};
constexpr const char* scheduleOptions[] = {"--date=", "--doctor=", "--pdf=", "--csv=", "--user="};
constexpr const char* backupOptions[] = {"--user=", "--verify", "--replace"};
constexpr const char* restoreOptions[] = {"--user=", "--replace"};
constexpr const char* upgradeOptions[] = {"--user=", "--formatos-atuais"};

// The two numbers are the fewest and the most arguments allowed, options not counted: backup takes
// exactly 2, while user takes 2 for "list LOCAL" and 3 for "add LOCAL NOME". Names have to be
// unique, since the lookup in runAdmin would keep the last of two equal ones.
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
     2, 2, backupOptions, backupCommand},
    {"restore", "ARQUIVO LOCAL [--replace] [--user NOME]",
     "restaura uma cópia de segurança; só substitui um banco existente com --replace", 2, 2,
     restoreOptions, restoreCommand},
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

// The caller picks the stream: standard help goes to `out`, while a call without arguments gets
// the same text on `err`.
void printHelp(QTextStream& s) {
    s << QStringLiteral("uso: agenda-admin COMANDO [ARGUMENTOS]\n\n"
                        "Cuida do banco de dados da agenda da clínica.\n\nComandos:\n");
    for (const AdminCommand& c : adminCommands())
        s << QStringLiteral("  %1 %2\n      %3\n")
                 .arg(QLatin1String(c.name), QString::fromUtf8(c.usage),
                      QString::fromUtf8(c.summary));
    // Both paths are filled in by a single arg() call, so a path that itself contains "%2" isn't
    // taken for a placeholder, as it could be with two chained calls.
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

// Sorts the words after the command's name into arguments and options, which may be mixed in any
// order, and throws UsageError at the first thing that doesn't fit the table entry. The two
// streams are only passed along in the result.
Invocation parse(const AdminCommand& c, const QStringList& args, QTextStream& out,
                 QTextStream& err) {
    Invocation inv{{}, {}, out, err};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A word with a single dash, or "--" alone, counts as an ordinary argument; "--" doesn't
        // end the options.
        if (!a.startsWith(QStringLiteral("--")) || a == QStringLiteral("--")) {
            inv.arguments << a;
            continue;
        }
        const QString name = a.section(QLatin1Char('='), 0, 0);
        bool known = false;
        // Compared by the name before '=', so "--user=A --user B" is refused as well.
        if (inv.options.contains(name))
            throw UsageError(QStringLiteral("a opção %1 foi dada mais de uma vez").arg(name));
        for (const char* o : c.options) {
            const QString option = QLatin1String(o);
            if (option == name) {
                // The option is a flag here, so "--verify=1" is an error and not a flag with its
                // value dropped.
                if (a.contains(QLatin1Char('=')))
                    throw UsageError(QStringLiteral("a opção %1 não leva valor").arg(name));
                inv.options.insert(name, QString());
                known = true;
            } else if (option == name + QLatin1Char('=')) {
                // The value may follow '=' or be the next word. In the first form only the first
                // '=' separates, so "--pdf=a=b.pdf" gives "a=b.pdf". In the second, ++i makes the
                // outer loop skip the word just used, while `a` still refers to the option itself.
                QString value;
                if (a.contains(QLatin1Char('=')))
                    value = a.section(QLatin1Char('='), 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    throw UsageError(QStringLiteral("a opção %1 precisa de um valor").arg(name));
                // Catches "--user=" and values of spaces only, so a command never receives an
                // empty value for an option that needs one.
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
    // Checked after the loop, when option values have been taken out of the count: "backup A B
    // --user X" has two arguments, not three.
    if (inv.arguments.size() < c.minArguments)
        throw UsageError(QStringLiteral("faltam argumentos para %1").arg(QLatin1String(c.name)));
    if (inv.arguments.size() > c.maxArguments)
        throw UsageError(QStringLiteral("argumentos demais para %1").arg(QLatin1String(c.name)));
    // An empty word, such as a quoted shell variable that isn't set, does count as an argument
    // above, so it has to be refused separately.
    for (const QString& a : inv.arguments)
        if (a.trimmed().isEmpty())
            throw UsageError(QStringLiteral("argumento vazio para %1").arg(QLatin1String(c.name)));
    return inv;
}

} // namespace

std::span<const AdminCommand> adminCommands() { return commandTable; }

// Returns the process's exit code: 0 for help and version, 2 for wrong usage, 1 for a failed job,
// and otherwise what the command's function returns.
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
    // Looked for before parsing, so "backup --help" works without the two arguments backup
    // demands.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        out << usageOf(*command) << QString::fromUtf8(command->summary) << '\n';
        return 0;
    }
    try {
        const Invocation inv = parse(*command, rest, out, err);
        const int code = command->run(inv);
        // Pushes out what the command wrote before its code is handed back.
        out.flush();
        return code;
    } catch (const UsageError& e) {
        // Flushed before the message is written, here and in the handlers below, so that where
        // both streams go to one terminal the partial output comes before the error.
        out.flush();
        err << QStringLiteral("agenda-admin: %1\n").arg(e.message()) << usageOf(*command);
        return 2;
    } catch (const AppError& e) {
        out.flush();
        err << QStringLiteral("agenda-admin: %1\n").arg(e.message());
        return 1;
    } catch (const std::exception& e) {
        out.flush();
        // what() gives plain bytes, read here in the system's encoding, whereas message() above is
        // already a QString.
        err << QStringLiteral("agenda-admin: %1\n").arg(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
