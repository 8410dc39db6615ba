#pragma once

#include <QString>

/// The files the database command writes on this computer: never a device, a pipe or a folder
/// in place of a file, never half written under the name asked for, and readable by their
/// owner only.
namespace OutputFile {

/// Throws AppError when `path` exists and is not a regular file (a device, a named pipe, a
/// folder, a socket): nothing is written there.
void refuseSpecial(const QString& path);

/// Whether the file at `path` starts with a Firebird database's header page.
bool isDatabase(const QString& path);

/// A new name in the folder of `path` for a file on its way there: `path.TAG-XXXXXXXX` plus
/// `suffix`.
QString beside(const QString& path, const QString& tag, const QString& suffix = {});

/// Creates `path` empty and owner-only (0600); throws AppError when it exists or cannot be made.
void createOwnerOnly(const QString& path);

/// Puts the finished file `from` in the place of `to`, in one step, owner-only: over an
/// existing `to` only when `replace`, else an existing `to` is left as it was and AppError
/// thrown.
void moveInto(const QString& from, const QString& to, bool replace);

/// Removes `path` when it exists; errors are ignored (a file of ours that is left over).
void removeQuietly(const QString& path) noexcept;

} // namespace OutputFile
