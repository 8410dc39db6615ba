#include "AdminCommands.h"
#include "data/FbClient.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int code = runAdmin(arguments, out, err);
    out.flush();
    err.flush();
    std::fflush(nullptr);
    // Every attachment and service is closed by now (the services wait for the engine's thread
    // of their action). The engine is shut down while the program still holds it, and the
    // process ends without the client library's exit handlers, which would unload it again.
    try {
        FbClient::api().shutdown(5000, fb_shutrsn_app_stopped);
    } catch (const AppError&) {
    }
    std::_Exit(code);
}
