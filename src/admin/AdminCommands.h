#pragma once

#include "Invocation.h"

#include <QStringList>
#include <QTextStream>
#include <span>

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
