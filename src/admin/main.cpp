#include "AdminCommands.h"
#include "data/FbClient.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int code = runAdmin(arguments, out, err);
    // The embedded engine's own threads (a restore leaves some) are ended before the process
    // exits, or they may outlive what they use.
    try {
        FbClient::api().shutdown(0, fb_shutrsn_app_stopped);
    } catch (const AppError&) {
    }
    return code;
}
