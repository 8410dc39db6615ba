/*
 * Runs the built program as a child process and compares its exit code and both output streams
 * with what the linked application code gives. Application::usage() is the common reference: the
 * binary's help text must equal it, and the manual page must list its options.
 */
#include "app/Application.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int code = -1;
    QString out, err;
};

/// The program run without a display, as from a terminal with none (ssh, a console).
ProgramRun withoutDisplay(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited QT_QPA_PLATFORM such as offscreen would let a window system start without a
    // display and hide the fault looked for.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(AGENDA_BINARY), arguments);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        p.kill();
    // QProcess gives a meaningful exit code only after a normal exit, so a crash becomes -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
    const ProgramRun version = withoutDisplay({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QStringLiteral("agenda " AGENDA_VERSION "\n"));
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

    const ProgramRun help = withoutDisplay({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_EQ(help.out, Application::usage());
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("uso: agenda [--help | --version]\n")));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
}

// The manual page tells the options the program's usage tells.
TEST(CommandLine, TheManualPageHasTheOptionsOfTheUsage) {
    QFile page(QStringLiteral(AGENDA_MAN_DIR "/agenda.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // Manual pages write a hyphen as `\-`; turned back, `.B \-\-help` reads `.B --help` and can be
    // compared with the usage.
    const QString man = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), "-");
    static const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"),
                                           QRegularExpression::MultilineOption);
    int options = 0;
    for (const QRegularExpressionMatch& m : option.globalMatch(Application::usage())) {
        EXPECT_TRUE(man.contains(QStringLiteral(".B ") + m.captured(1) + u'\n'))
            << m.captured(1).toStdString();
        ++options;
    }
    // Without this count the loop would pass with no option matched at all.
    EXPECT_EQ(options, 2);
    EXPECT_TRUE(man.contains(QStringLiteral(".TH AGENDA 1 ")));
    EXPECT_TRUE(man.contains(QStringLiteral("\n.SH NOME\nagenda - ")));
}

} // namespace
