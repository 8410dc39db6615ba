#pragma once

#include <QString>

/// One line of progress on a terminal, rewritten as the work goes; nothing elsewhere.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void show(const QString& line);
    void done();

private:
    bool m_terminal;
    bool m_shown = false;
};
