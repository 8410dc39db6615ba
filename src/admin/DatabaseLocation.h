#pragma once

#include <QString>

/// A database as the command is given it: a file opened by the embedded engine, or host:path
/// (host/port:path) reached through a Firebird server, path being the file as the server sees it.
struct DatabaseLocation {
    QString server; ///< empty for the embedded engine
    QString path;   ///< absolute for the embedded engine

    /// Reads a location; throws AppError when it is empty or names no file.
    static DatabaseLocation parse(const QString& text);
    bool embedded() const noexcept { return server.isEmpty(); }
    /// What the client library attaches to.
    QString connectionString() const;
    /// The services manager that works on this database.
    QString serviceManager() const;
    /// The same location with another file on the same server (or engine).
    DatabaseLocation withPath(const QString& otherPath) const;
};
