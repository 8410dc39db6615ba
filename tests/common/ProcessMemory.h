#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

/// What a test reads of another process's memory (root may read any process's).
namespace ProcessMemory {

inline QByteArray procFile(pid_t pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The stack pointer of each thread of process `pid` (root may read them), as its last system
/// call shows it.
inline std::vector<quint64> threadStacks(pid_t pid) {
    std::vector<quint64> stacks;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/syscall")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        // "NR args... SP PC"; "running" has none.
        if (fields.size() >= 3)
            stacks.push_back(fields[fields.size() - 2].toULongLong(nullptr, 16));
    }
    return stacks;
}

/// How many times `text` lies in the memory of process `pid`, stopped meanwhile: as UTF-8 (what
/// the client library is given) and as UTF-16 (a QString). -1 when its memory cannot be read,
/// or when the stack of one of its threads was not among what was read.
inline int copiesInMemory(pid_t pid, const QByteArray& text) {
    const QString wide = QString::fromUtf8(text);
    const QByteArray utf16(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    const QByteArray maps = procFile(pid, "maps");
    const int mem =
        ::open(QStringLiteral("/proc/%1/mem").arg(pid).toLocal8Bit().constData(), O_RDONLY);
    if (maps.isEmpty() || mem < 0)
        return -1;
    ::kill(pid, SIGSTOP);
    QThread::msleep(50);
    std::vector<quint64> unread = threadStacks(pid);
    if (unread.empty())
        return -1;
    int found = 0;
    for (const QByteArray& line : maps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith('r'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range.value(0).toULongLong(nullptr, 16);
        const quint64 to = range.value(1).toULongLong(nullptr, 16);
        // Reservations of that size are not the command's data (a sanitizer's shadow memory).
        if (to - from > (quint64{1} << 30))
            continue;
        QByteArray region(static_cast<qsizetype>(to - from), Qt::Uninitialized);
        const ssize_t got = pread(mem, region.data(), region.size(), static_cast<off_t>(from));
        if (got <= 0)
            continue; // [vvar] and the like
        region.truncate(got);
        std::erase_if(unread, [&](quint64 sp) { return sp >= from && sp < from + quint64(got); });
        for (const QByteArray& form : {text, utf16})
            for (qsizetype at = region.indexOf(form); at >= 0; at = region.indexOf(form, at + 1))
                ++found;
    }
    ::kill(pid, SIGCONT);
    ::close(mem);
    return unread.empty() ? found : -1;
}

} // namespace ProcessMemory
