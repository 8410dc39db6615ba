#pragma once

#include "data/text/Errors.h"
#include "data/client/Secret.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <span>

/// Arguments that do not fit the subcommand: reported once with its usage, exit code 2.
class UsageError : public AppError {
public:
    using AppError::AppError;
};

/// One run of a subcommand: its arguments and options as given, and where it writes.
struct Invocation {
    QStringList arguments;           ///< the positional arguments
    QHash<QString, QString> options; ///< "--user" -> "NAME", "--replace" -> ""
    QTextStream& out;
    QTextStream& err;

    bool has(const QString& option) const { return options.contains(option); }
    QString value(const QString& option, const QString& fallback = {}) const {
        return options.value(option, fallback);
    }
};

/// A subcommand of the database command. Its function returns the exit code (0 only on success)
/// and reports errors by throwing AppError; the dispatcher prints them.
struct AdminCommand {
    const char* name;
    const char* usage;   ///< the arguments, as shown in the help
    const char* summary; ///< one line of help, in Portuguese
    int minArguments;
    int maxArguments;
    /// The options it takes; a name ending in '=' takes a value ("--user=").
    std::span<const char* const> options;
    int (*run)(const Invocation&);
    /// Draws pages (a PDF): the command then runs with Qt's GUI on the offscreen platform.
    bool paints = false;
};

/// The subcommands, in the order the help lists them.
std::span<const AdminCommand> adminCommands();

/// The whole command: reads the arguments (without the program name), runs the subcommand and
/// returns the exit code: 0 on success, 1 when the work failed, 2 for bad arguments.
int runAdmin(const QStringList& arguments, QTextStream& out, QTextStream& err);

struct DatabaseLocation;

/// The administrator's name: --user, else ISC_USER, else SYSDBA.
QString adminUser(const Invocation& inv);
/// The administrator's password for a server: ISC_PASSWORD, the desk's password file, or asked
/// on the terminal (once a run: a command that runs others asks no more). The embedded engine
/// needs none. A copy of its own each call, for the caller to overwrite once it has attached
/// (Secret::wipe); a command that attaches again later asks for it again.
Secret adminPassword(const DatabaseLocation& where, const QString& user);
/// The password given in ISC_PASSWORD: taken out of the environment on the first call (main
/// calls it first thing, so /proc/PID/environ never shows it while the command runs) and kept
/// only sealed for the rest of the run.
std::optional<SealedSecret>& environmentPassword();
/// Overwrites the passwords the run kept (the environment's, those typed on the terminal).
void forgetPasswords() noexcept;
/// A line read from the terminal without echo, or from standard input as it comes.
Secret readSecretLine(const QString& prompt);
