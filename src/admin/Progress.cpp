/*
 * Rewrites a single status line on standard error when that is a terminal, and erases it in done
 * or on destruction.
 */
#include "Progress.h"

#include <QByteArray>
#include <cstdio>
#include <unistd.h>

Progress::Progress() : m_terminal(isatty(STDERR_FILENO)) {}

Progress::~Progress() { done(); }

void Progress::show(const QString& line) {
    if (!m_terminal)
        return;
    // Line breaks become spaces, since `\r` returns only to the start of the current row.
    const QByteArray text = line.simplified().left(76).toLocal8Bit();
    std::fprintf(stderr, "\r%s\033[K", text.constData());
    std::fflush(stderr);
    m_shown = true;
}

void Progress::done() {
    if (m_shown)
        std::fputs("\r\033[K", stderr);
    m_shown = false;
}
