#pragma once

#include <QString>

/// Makes the writes of the database engine to one file fail, as when the file was made read-only
/// under a desk, for as long as the object lives: the writes through the file descriptors open
/// on it when the object is made (the connections already attached, each of which has a file
/// descriptor of its own) fail with EROFS; a connection made later writes as usual, as another
/// program that opened the file read-only reads it. The engine runs in the test's own process
/// (embedded) and writes its pages with pwrite64; the test program defines that function itself
/// and exports it (linker option --export-dynamic-symbol=pwrite64), so that the engine, loaded
/// at run time, binds to it. Every other write goes on to the C library's.
class FailingWrites {
public:
    explicit FailingWrites(const QString& file);
    /// Writes work again.
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    /// Writes refused since the object was made: none means that the engine does not write
    /// through this program's pwrite64, or did not write, and the test proves nothing.
    static int refused();
    /// The file descriptors whose writes fail: none when the file is not open in this process.
    int descriptors() const noexcept { return m_descriptors; }

private:
    int m_descriptors = 0;
};
