// Start-up benchmark: a process that builds the window set and shows the main window, against a
// process that shows a bare Qt main window with a menu and a tool bar, and against the floor of
// any program over the embedded database: the same bare window, shown once the client library has
// attached the same database with its raw call. Each is timed from outside, from the process's
// start to the first paint of its main window, in turns; each ratio is the median over the rounds.
#include "BenchDatabase.h"

#include "app/Application.h"
#include "app/agendaU.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/client/FbClient.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QToolBar>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int rounds = 9;

/// Tells the parent the first paint of the main window happened, then ends the process at once.
class FirstPaint : public QObject {
public:
    QObject* window = nullptr;
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint && receiver == (window ? window : AGENDA)) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }
};

/// The program as its main function starts it, with its settings where the parent put them.
int child(const QString& kind, int argc, char** argv) {
    FirstPaint firstPaint;
    if (kind == QLatin1String("agenda")) {
        Application::blockEndSignals();
        QApplication app(argc, argv);
        app.installEventFilter(&firstPaint);
        return Application::run();
    }
    QApplication app(argc, argv);
    isc_db_handle db = 0;
    if (kind == QLatin1String("floor")) {
        // The attach as the client library makes it, with nothing of the program's around it.
        const QByteArray name =
            QFile::encodeName(QSettings(qEnvironmentVariable("XDG_CONFIG_HOME") +
                                            QStringLiteral("/agenda/agenda.ini"),
                                        QSettings::IniFormat)
                                  .value(QStringLiteral("DatabaseName"))
                                  .toString());
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
        ISC_STATUS_ARRAY status{};
        FbClient::api().attach_database(status, static_cast<short>(name.size()), name.constData(),
                                        &db, sizeof dpb, dpb);
        if (status[0] == 1 && status[1] != 0)
            return 1;
    }
    {
        auto* window = new QMainWindow;
        window->resize(878, 520);
        for (const char* title : {"Cadastro", "Agenda", "Info"})
            window->menuBar()
                ->addMenu(QString::fromLatin1(title))
                ->addAction(QStringLiteral("Item"));
        window->addToolBar(QStringLiteral("Ferramentas"))->addAction(QStringLiteral("Item"));
        firstPaint.window = window;
        window->installEventFilter(&firstPaint);
        window->show();
    }
    return app.exec();
}

/// Milliseconds from starting the program as `kind` to its first paint.
double timeStart(const QString& kind, const QString& configHome) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice()); // the platform's notes are not figures
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind});
    while (!p.canReadLine())
        if (!p.waitForReadyRead(30000))
            throw std::runtime_error("the child did not show its window");
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    p.waitForFinished();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), argc, argv);
    QCoreApplication app(argc, argv);
    const ConnectionSettings db =
        benchDatabase(QStringLiteral("clientes-1k"), {fillClientes(1000)});
    // A clinic far past its size: a million clients, a million appointments naming clients all
    // over the register, the first of them a deleted client's.
    const ConnectionSettings clinic =
        clinicBenchDatabase(QStringLiteral("clinica-1m"), 1000000, 1000000);
    // The settings the program reads, in a folder of the benchmark's own for each database.
    const auto settingsFor = [](const QTemporaryDir& config, const ConnectionSettings& s) {
        QDir().mkpath(config.path() + QStringLiteral("/agenda"));
        QSettings ini(config.path() + QStringLiteral("/agenda/agenda.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("DatabaseName"), s.DatabaseName);
        ini.setValue(QStringLiteral("user_name"), QStringLiteral("SYSDBA"));
        ini.sync();
    };
    QTemporaryDir config, clinicConfig;
    settingsFor(config, db);
    settingsFor(clinicConfig, clinic);
    const Rounds r(rounds, {[&] { timeStart(QStringLiteral("agenda"), config.path()); },
                            [&] { timeStart(QStringLiteral("bare"), config.path()); },
                            [&] { timeStart(QStringLiteral("floor"), config.path()); },
                            [&] { timeStart(QStringLiteral("agenda"), clinicConfig.path()); },
                            [&] { timeStart(QStringLiteral("floor"), clinicConfig.path()); }});
    bench().measure("start-up to the main window's first paint, window set over 1,000 clients",
                    r.median(0), "ms");
    bench().measure("start-up to the first paint of a bare main window with menu and tool bar",
                    r.median(1), "ms");
    bench().measure("start-up to the first paint of the bare main window shown after a raw attach "
                    "of the same database",
                    r.median(2), "ms");
    bench().measure("start-up to the main window's first paint, window set over 1,000,000 clients "
                    "and 1,000,000 appointments",
                    r.median(3), "ms");
    bench().measure("start-up to the first paint of the bare main window shown after a raw attach "
                    "of that database",
                    r.median(4), "ms");
    bench().ratio("startup_vs_bare_qt", r.ratio(0, 1));
    bench().ratio("startup_vs_bare_qt_with_attach", r.ratio(0, 2));
    bench().ratio("startup_clinic_1m_vs_bare_qt_with_attach", r.ratio(3, 4));
    bench().ratio("startup_clinic_1m_vs_1k_clients", r.ratio(3, 0));
    bench().print();
    return 0;
}
