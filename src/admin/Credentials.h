#pragma once

#include "data/client/Secret.h"

#include <QString>
#include <optional>

struct DatabaseLocation;
struct Invocation;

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
