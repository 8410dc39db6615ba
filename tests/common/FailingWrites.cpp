/*
 * Defines pwrite64 for the whole program: a write is refused while the flag is on and its
 * descriptor is in a global table, and otherwise goes to the next definition the dynamic linker
 * finds. The constructor records which file is meant, fills the table from the process's open
 * descriptors and turns the flag on; the destructor only turns it off. As that state is global,
 * only one object should live at a time.
 */
#include "FailingWrites.h"

#include <QFile>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t MaxDescriptors = 16;

std::atomic<bool> g_on{false};
std::atomic<dev_t> g_device{0};
std::atomic<ino_t> g_inode{0};
std::array<std::atomic<int>, MaxDescriptors> g_descriptors{};
std::atomic<int> g_refused{0};

using Pwrite64 = ssize_t (*)(int, const void*, size_t, off64_t);

Pwrite64 libraryPwrite64() {
    static const auto next = reinterpret_cast<Pwrite64>(dlsym(RTLD_NEXT, "pwrite64"));
    return next;
}

bool sameFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == g_device.load() && st.st_ino == g_inode.load();
}

// The number alone is not enough: a listed descriptor may have been closed and its number given to
// another file, so device and inode are compared again at each write.
bool refusedFor(int fd) {
    if (!g_on.load())
        return false;
    for (const std::atomic<int>& d : g_descriptors)
        if (d.load() == fd)
            return sameFile(fd);
    return false;
}

} // namespace

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    if (refusedFor(fd)) {
        ++g_refused;
        errno = EROFS;
        return -1;
    }
    const Pwrite64 next = libraryPwrite64();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, buffer, count, offset);
}

FailingWrites::FailingWrites(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return;
    libraryPwrite64();
    g_device = st.st_dev;
    g_inode = st.st_ino;
    // -1 marks a free slot.
    for (std::atomic<int>& d : g_descriptors)
        d = -1;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", where strtol reads no digits, and the descriptor of this directory
        // listing itself.
        if (end == entry->d_name || *end != 0 || fd == ::dirfd(dir) ||
            !sameFile(static_cast<int>(fd)))
            continue;
        if (m_descriptors == static_cast<int>(MaxDescriptors))
            break;
        g_descriptors[m_descriptors++] = static_cast<int>(fd);
    }
    ::closedir(dir);
    g_refused = 0;
    // Comes last, so no write is checked against a half-filled table.
    g_on = true;
}

FailingWrites::~FailingWrites() { g_on = false; }

int FailingWrites::refused() { return g_refused.load(); }
