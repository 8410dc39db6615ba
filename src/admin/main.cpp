#include "AdminCommands.h"
#include "Credentials.h"
#include "data/client/CallWatchdog.h"
#include "data/client/FbClient.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

/// An end signal (Ctrl+C, a job's stop) ends the command within seconds: the calls to the
/// database give up waiting (the command then fails and removes what it left unfinished), and
/// should it still run a while later it leaves at once.
void watchEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&set, sig);
    // Blocked in every thread started after this; one thread of its own waits for them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        while (sigwait(&set, &sig) != 0) {
        }
        CallWatchdog::hurry();
        std::this_thread::sleep_for(std::chrono::seconds{10});
        std::_Exit(128 + sig);
    }).detach();
}

/// Qt's notice that the session's runtime folder is not set (as under cron or su) says nothing a
/// job can act on: the command finds its lock folder without it. Other messages go on as before.
QtMessageHandler g_qtMessages = nullptr;
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_qtMessages)
        g_qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    watchEndSignals();
    // A command whose server went silent fails: what it still sends afterwards (its detaches,
    // the removal of what it left unfinished) waits a few seconds, not another whole wait each.
    CallWatchdog::cutWaitsOnLostLink();
    g_qtMessages = qInstallMessageHandler(quietMessages);
    // Every file the command makes holds a clinic's data: backups, restored databases, the
    // day's schedule. Only their owner reads them.
    umask(077);
    // A core file would hold the passwords the command was given.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    environmentPassword();
    // A command that draws pages needs Qt's GUI, on the offscreen platform unless told
    // otherwise, so that a daily job runs without a display.
    bool paints = false;
    for (const AdminCommand& c : adminCommands())
        if (argc > 1 && qstrcmp(argv[1], c.name) == 0)
            paints = c.paints;
    if (paints && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        paints ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int code = runAdmin(arguments, out, err);
    forgetPasswords();
    out.flush();
    err.flush();
    std::fflush(nullptr);
    // Every attachment and service is closed by now (the services wait for the engine's thread
    // of their action). The engine is shut down while the program still holds it, and the
    // process ends without the client library's exit handlers, which would unload it again.
    // A call given up on a silent server still waits inside the library: no shutdown then.
    try {
        if (!CallWatchdog::abandonedCallsOut())
            FbClient::api().shutdown(5000, fb_shutrsn_app_stopped);
    } catch (const AppError&) {
    }
    std::_Exit(code);
}
