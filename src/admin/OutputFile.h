#pragma once

#include <QByteArray>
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

/// The folder a command writes into must be there: one that is not is more often a backup disk
/// not mounted, or a name mistyped, than a folder to make, and a file written to the local disk
/// in its place would go unnoticed. Throws AppError when the folder of `path` is missing. Only
/// the default database's folder, the program's own, is made (by create).
void requireFolderOf(const QString& path);

/// Whether two names of this computer are one file (one name, or links to one file).
bool sameFile(const QString& a, const QString& b);

/// A database file the engine of this computer makes for the command: the engine makes it 0660,
/// whatever the umask, and it holds every patient, so it is made owner-only as soon as it is
/// there (on each line of the restore that makes it, until it is).
class OwnerOnlyOnceMade {
public:
    explicit OwnerOnlyOnceMade(const QString& path);
    void operator()();

private:
    QByteArray m_path;
    bool m_done = false;
};

} // namespace OutputFile
