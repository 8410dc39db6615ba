#pragma once

#include <QString>
#include <optional>

struct ConnectionSettings;
class AppError;

/// This desk's settings at start: made on the first start, and explained in the start-up box
/// when they name what cannot be opened.
namespace DeskSetup {

/// On the first start (no settings file and no database at the default place) makes the
/// embedded database and this desk's settings by running `agenda-admin create` and
/// `agenda-admin desk DEFAULT` from beside the program, as a clinic would by hand. Returns the
/// text that tells where the database is and how to keep it safe; nothing when there was
/// nothing to make. Throws ConfigError when the command fails.
std::optional<QString> prepareFirstStart();

/// Refuses, before anything is attached, settings that name a database file of this computer
/// that does not exist (ConfigError naming the settings file and the commands that fix it).
void checkDatabaseExists(const ConnectionSettings& settings);

/// The start-up box's text for an error of a failed start: what went wrong with these
/// settings, in Portuguese, and the command that fixes it, followed by the error's own text.
/// `connecting`: the error came from the connection (its attach or first reading). Empty when
/// there is nothing to add.
QString explainedFailure(const AppError& error, const ConnectionSettings& settings,
                         bool connecting);

} // namespace DeskSetup
