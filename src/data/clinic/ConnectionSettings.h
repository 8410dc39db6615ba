#pragma once

#include <QString>
#include <optional>

/// Where the program connects, read from agenda.ini in the user's configuration folder
/// (XDG_CONFIG_HOME). The password is never kept in that file: it comes from the environment
/// (ISC_PASSWORD) or from a file beside the settings that only its owner may read.
struct ConnectionSettings {
    QString DatabaseName; ///< a file path (embedded engine) or server:path
    QString user_name = QStringLiteral("SYSDBA");
    QString password;
    /// The role named at connect: a desk account has its rights through it (AGENDA_POSTO).
    QString sql_role_name;

    /// The settings file (…/agenda/agenda.ini).
    static QString settingsPath();
    /// The password file beside it (…/agenda/password).
    static QString passwordPath();
    /// The default database: the embedded file in the user's data folder (XDG_DATA_HOME).
    static QString defaultDatabasePath();
    /// Reads the settings. Throws ConfigError naming the problem when the file is missing,
    /// malformed, lacks DatabaseName or can be changed by others, or when the password file is
    /// readable by others or belongs to another user. A
    /// password in ISC_PASSWORD is taken out of the environment: read once, the variable is
    /// removed and its text overwritten.
    static ConnectionSettings load();
    /// The password in ISC_PASSWORD, taken out of the environment as load() takes it (the
    /// variable removed, its text overwritten); nothing when the variable is not set.
    static std::optional<QString> takeEnvironmentPassword();
    /// Writes the default settings when there are none; returns whether it wrote them.
    static bool writeDefaultsIfMissing();
    /// Overwrites the password's text, in every copy that shares it, and empties it: once the
    /// connection is made it is not needed again.
    void wipePassword() noexcept;
};
