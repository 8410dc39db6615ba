/*
 * Works at the level of system calls so that a finished file turns up under its name in one step
 * and with mode 0600. A writer checks the target with refuseSpecial and requireFolderOf, takes a
 * temporary name from beside, fills that file and hands it to moveInto, or to removeQuietly after
 * a failure. Failures of the checks, the creation and the move are thrown as AppError carrying the
 * reason.
 */
#include "OutputFile.h"

#include "data/client/DatabaseHeader.h"
#include "data/text/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFile {
namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

void refuseSpecial(const QString& path) {
    struct stat st {};
    // stat follows links, so a link to a device is judged by the device, and a dangling link
    // counts as absent.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return; // absent (or unreachable, which the writing itself reports)
    if (S_ISREG(st.st_mode))
        return;
    const QString kind = S_ISDIR(st.st_mode)    ? QStringLiteral("uma pasta")
                         : S_ISFIFO(st.st_mode) ? QStringLiteral("um pipe")
                         : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)
                             ? QStringLiteral("um dispositivo")
                             : QStringLiteral("um arquivo especial");
    throw AppError(QStringLiteral("%1 é %2, não um arquivo comum; nada foi gravado nem alterado")
                       .arg(native(path), kind));
}

// A file that cannot be opened counts as no database; a shorter one passes its real size on, not
// 20.
bool isDatabase(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return isDatabaseHeader(head.constData(), static_cast<std::size_t>(head.size()));
}

// With the number 42, `/d/a.fdb`, `restaurando` and `.fdb` give
// `/d/a.fdb.restaurando-0000002a.fdb`. Staying in the same folder lets moveInto rename or link,
// which cannot cross file systems.
QString beside(const QString& path, const QString& tag, const QString& suffix) {
    return QStringLiteral("%1.%2-%3%4")
        .arg(QFileInfo(path).absoluteFilePath(), tag)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
        .arg(suffix);
}

void createOwnerOnly(const QString& path) {
    // O_EXCL makes the existence test and the creation one step, so a file already there is never
    // opened or emptied.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw AppError(QStringLiteral("o arquivo %1 não pode ser criado: %2")
                           .arg(native(path), systemError(errno)));
    ::fchmod(fd, 0600); // whatever the umask
    ::close(fd);
}

void moveInto(const QString& from, const QString& to, bool replace) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    ::chmod(source.constData(), 0600);
    if (replace) {
        if (::rename(source.constData(), target.constData()) != 0)
            throw AppError(QStringLiteral("%1 não pode ser posto no lugar de %2: %3")
                               .arg(native(from), native(to), systemError(errno)));
        return;
    }
    // A link fails when the name is taken, so a file that appeared meanwhile is kept. A file
    // system without links (a memory stick's) is asked to rename without replacing.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return;
    }
    // A taken name fails at once; any other link error leads to the rename, whose own errno is
    // then the one reported.
    if (errno == EEXIST || ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                                       RENAME_NOREPLACE) != 0)
        throw AppError(
            QStringLiteral("%1 não pode ser gravado: %2").arg(native(to), systemError(errno)));
}

void removeQuietly(const QString& path) noexcept {
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

// A bare name such as `a.fdb` is resolved first, so the current folder is the one tested.
void requireFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("a pasta %1 não existe; crie-a (mkdir -p %1) ou escolha "
                                      "outra; nada foi alterado")
                           .arg(native(folder)));
}

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    if (x.absoluteFilePath() == y.absoluteFilePath())
        return true;
    // Both must exist: a missing file's canonical path is empty, and two missing files would
    // compare equal.
    return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

OwnerOnlyOnceMade::OwnerOnlyOnceMade(const QString& path) : m_path(QFile::encodeName(path)) {}

// Until the file exists chmod fails and the next call tries again; after the first success, calls
// do nothing.
void OwnerOnlyOnceMade::operator()() {
    if (!m_done)
        m_done = ::chmod(m_path.constData(), 0600) == 0;
}

} // namespace OutputFile
