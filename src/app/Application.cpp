#include "Application.h"

#include "DeskSetup.h"
#include "agendaU.h"
#include "infoU.h"
#include "data/client/CallWatchdog.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/clinic/DataModule.h"
#include "data/client/FbClient.h"
#include "forms/DataForm.h"
#include "forms/ErrorBox.h"
#include "forms/QtTranslations.h"
#include "forms/WaitingBox.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agenda_diaU.h"
#include "scheduling/agenda_semanaU.h"
#include "scheduling/agendamentoU.h"
#include "scheduling/historicoU.h"

#include <QApplication>
#include <QEventLoop>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextLayout>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

static void initAgendaResources() { Q_INIT_RESOURCE(resources); }

namespace {
bool g_terminated = false;
std::atomic<bool> g_running{false}; // the main window's loop has started
QPointer<QEventLoop> g_mainLoop;
TDataModule1* g_dataModule = nullptr;
bool g_connected = false; // the window set's connection was made

/// A failed start's error with the start's explanation before its text; of the same kind.
class ExplainedError : public AppError {
public:
    ExplainedError(const AppError& original, const QString& text)
        : AppError(text), m_kind(original.kindName()) {}
    const char* kindName() const noexcept override { return m_kind; }

private:
    const char* m_kind;
};

/// Builds one window, makes it reachable by its name, then runs its creation handler.
template <class W, class... Sources> void createForm(W*& reference, Sources*... sources) {
    reference = new W(sources...);
    reference->runCreateHandler();
}

/// Builds a window over a record set and makes it reachable by its name; its record set opens,
/// and its creation handler runs, at openForm.
template <class W, class... Sources> void buildForm(W*& reference, Sources*... sources) {
    reference = new W(sources..., DataForm::Opening::Later);
}

template <class W> void openForm(W* window) {
    window->openRecordSet();
    window->runCreateHandler();
}

/// Lays a short text out in the fonts the windows lay their texts out in, which loads each
/// font's engine for the window thread (Qt keeps them per thread): the first text laid out in a
/// font costs as much as a window's worth of widgets. `windowFont`: a form's own.
void loadWindowFonts(const QFont& windowFont) {
    // The application's font, the forms', and the appointment window's calendar (13-pixel
    // characters) and check box (16).
    QFont calendar = windowFont, checkBox = windowFont;
    calendar.setPixelSize(13);
    checkBox.setPixelSize(16);
    for (const QFont& font : {QApplication::font(), windowFont, calendar, checkBox}) {
        QTextLayout layout(QStringLiteral("Ag"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

template <class W> void destroyForm(W*& reference) noexcept {
    delete reference;
    reference = nullptr;
}

// A desktop that logs out, or a terminal that closes, asks the program to end with a signal.
// The signals are blocked in every thread from the start of main (the database engine's
// threads must never be interrupted by them), and one thread of ours waits for them; it only
// wakes the event loop, which then ends the program as closing the main window does, so what
// was saved and not yet committed is committed at the end. A database call that is waiting
// then (a server gone silent) is cut short by the call watchdog, and so is every later one, so
// the end takes seconds; should the program still not have ended a while later (the attach
// itself waiting), it ends at once, without the commit.
sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&set, sig);
    return set;
}

class EndSignalWatcher {
public:
    EndSignalWatcher() {
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        if (!sigismember(&blocked, SIGTERM) || ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_pipe) != 0)
            return; // the signals keep their default action
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(m_pipe[1], &byte, 1);
            Application::terminate();
        });
        m_thread = std::thread([this] {
            const sigset_t set = endSignals();
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0)
                    continue;
                if (m_stopping)
                    return;
                CallWatchdog::hurry();
                const char byte = 1;
                [[maybe_unused]] const ssize_t n = ::write(m_pipe[0], &byte, 1);
                std::unique_lock lock(m_mutex);
                if (!m_stopped.wait_for(lock, EndLimit, [this] { return m_stopping.load(); }))
                    ::_exit(g_running ? 0 : 1);
                return;
            }
        });
    }
    ~EndSignalWatcher() {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stopping = true;
            }
            m_stopped.notify_all();
            // Wakes the thread's sigwait: the signal is blocked in every thread, so it ends none.
            // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
            pthread_kill(m_thread.native_handle(), SIGTERM);
            m_thread.join();
        }
        m_notifier.reset();
        for (int fd : m_pipe)
            if (fd >= 0)
                ::close(fd);
    }
    EndSignalWatcher(const EndSignalWatcher&) = delete;
    EndSignalWatcher& operator=(const EndSignalWatcher&) = delete;

private:
    /// The longest the program takes to end after an end signal.
    static constexpr std::chrono::seconds EndLimit{10};

    int m_pipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_thread;
};
} // namespace

void Application::keepSecrets() {
    // A core file would hold the password and whatever the desk showed.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void Application::blockEndSignals() {
    const sigset_t set = endSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Application::initResources() {
    static bool done = false;
    if (!done) {
        initAgendaResources();
        done = true;
    }
}

void Application::createWindowSet(const ConnectionSettings& settings) {
    g_terminated = false;
    g_connected = false;
    try {
        Application::initResources();
        // The engine's folders are named in the environment here, which no other thread may read
        // meanwhile; the client library is loaded with the connection.
        FbClient::prepareEnvironment();
        // On a file of this computer the embedded engine's attach and the connection's first
        // read take as long as building the windows, which need nothing of them until their
        // record sets open: the connection is made on a thread of its own meanwhile (the data
        // module is no object of the window thread's). A server's connection is made on the
        // window thread once the windows are built, where every other call to it is made: a
        // slow link is waited for there.
        // The exams and employees windows start a new record as they are created, each drawing
        // a key from its generator: both keys come with the connection's first read.
        const auto connect = [&settings] {
            return std::make_unique<TDataModule1>(
                settings, QStringList{QStringLiteral("GEN_EXAMES_ID"),
                                      QStringLiteral("GEN_FUNCIONARIOS_ID")});
        };
        std::future<std::unique_ptr<TDataModule1>> connecting =
            std::async(FbClient::reachesServer(settings.DatabaseName) ? std::launch::deferred
                                                                      : std::launch::async,
                       connect);
        try {
            AGENDA = new TAGENDA(&Application::terminate);
            buildForm(CADASTRO_CLIENTES);
            buildForm(CAD_EXAMES);
            buildForm(CAD_FUNCIONARIOS);
            // The appointment window looks its names up in the registers' record sets.
            buildForm(horario, CAD_FUNCIONARIOS->IBDataSet1, CADASTRO_CLIENTES->IBDataSet1,
                      CAD_EXAMES->IBDataSet1);
            createForm(FormINFO);
            // After the window set of the original layout: the day's schedule.
            AGENDA_DIA = new TAGENDA_DIA(nullptr, nullptr, CAD_FUNCIONARIOS->IBDataSet1);
            // Then the doctor's week, which books through the appointment window.
            AGENDA_SEMANA =
                new TAGENDA_SEMANA(nullptr, nullptr, CAD_FUNCIONARIOS->IBDataSet1, horario);
        } catch (...) {
            // A connection made meanwhile is let go.
            if (connecting.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
                try {
                    connecting.get();
                } catch (...) {
                }
            }
            throw;
        }
        // What is left of the engine's wait is spent on the windows' fonts.
        if (connecting.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
            loadWindowFonts(AGENDA->font());
        g_dataModule = connecting.get().release();
        g_connected = true;
        // The record sets open, and the creation handlers run, in the order the windows were
        // made.
        openForm(CADASTRO_CLIENTES);
        openForm(CAD_EXAMES);
        openForm(CAD_FUNCIONARIOS);
        openForm(horario);
        AGENDA_DIA->setConnection(&g_dataModule->IBDatabase1, &g_dataModule->IBTransaction1);
        AGENDA_DIA->runCreateHandler();
        // After the day's schedule: a client's history, built when the clients window first
        // asks for it.
        CADASTRO_CLIENTES->OnHistory = [](std::int64_t cpf) {
            if (!HISTORICO_CLIENTE)
                HISTORICO_CLIENTE = new THISTORICO_CLIENTE(&g_dataModule->IBDatabase1,
                                                           &g_dataModule->IBTransaction1);
            HISTORICO_CLIENTE->showFor(cpf);
        };
        AGENDA_SEMANA->setConnection(&g_dataModule->IBDatabase1, &g_dataModule->IBTransaction1);
        AGENDA_SEMANA->runCreateHandler();
    } catch (...) {
        destroyWindowSet();
        throw;
    }
}

void Application::destroyWindowSet() noexcept {
    destroyForm(HISTORICO_CLIENTE);
    destroyForm(AGENDA_SEMANA);
    destroyForm(AGENDA_DIA);
    destroyForm(FormINFO);
    destroyForm(horario);
    destroyForm(CAD_FUNCIONARIOS);
    destroyForm(CAD_EXAMES);
    destroyForm(CADASTRO_CLIENTES);
    // Commits the shared transaction and detaches.
    delete g_dataModule;
    g_dataModule = nullptr;
    destroyForm(AGENDA);
}

void Application::terminate() {
    g_terminated = true;
    // An error box open at that moment is answered as OK would answer it; a save or print
    // dialog of the day's schedule is cancelled.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(w); box && box->isVisible())
            box->reject();
    for (Form* form : {static_cast<Form*>(CADASTRO_CLIENTES), static_cast<Form*>(CAD_EXAMES),
                       static_cast<Form*>(CAD_FUNCIONARIOS), static_cast<Form*>(horario),
                       static_cast<Form*>(FormINFO), static_cast<Form*>(AGENDA_DIA),
                       static_cast<Form*>(AGENDA_SEMANA)})
        if (form && form->isModal())
            form->setModalResult(mrCancel);
    if (g_mainLoop)
        g_mainLoop->quit();
}

bool Application::terminated() noexcept { return g_terminated; }

QString Application::usage() {
    return QStringLiteral(
               "uso: agenda [--help | --version]\n\n"
               "O programa da recepção da clínica: cadastros de clientes, funcionários e exames e "
               "marcação\nde horários. Sem argumentos, abre a janela principal sobre o banco "
               "indicado em\n%1 (gravado por agenda-admin desk).\n"
               "No primeiro início, sem essa configuração nem banco, cria o banco deste posto em\n"
               "%2, como agenda-admin create e agenda-admin desk fariam.\n\n"
               "  --help     mostra este texto e sai\n"
               "  --version  mostra a versão e sai\n\n"
               "Senha de um servidor: ISC_PASSWORD, ou o arquivo de senha %3 (só do dono).\n"
               "Saída: 0 depois que a janela principal é fechada, 1 se o início falhou.\n"
               "Veja agenda(1), agenda-admin(1) e /usr/share/doc/agenda/GUIA.md.\n")
        .arg(ConnectionSettings::settingsPath(), ConnectionSettings::defaultDatabasePath(),
             ConnectionSettings::passwordPath());
}

int Application::run() {
    initResources();
    QtTranslations::install();
    QApplication::setQuitOnLastWindowClosed(false);
    ErrorBox::installAsReporter();
    DataForm::installConnectionRecovery();
    // A call that waits long runs off the window thread under the waiting box.
    WaitingBox::install();
    // From here on an end signal is noticed, a failed start's box included.
    EndSignalWatcher endSignalWatcher;
    ConnectionSettings settings;
    std::optional<QString> welcome;
    const auto failedStart = [](const std::exception& e) {
        ErrorBox::showStartupError(e);
        // An attach given up on a silent server still waits inside the client library, whose
        // own end at exit would wait for it.
        if (CallWatchdog::abandonedCallsOut()) {
            std::fflush(nullptr);
            ::_exit(1);
        }
        return 1;
    };
    try {
        // The first start makes this desk's database and settings.
        welcome = DeskSetup::prepareFirstStart();
        settings = ConnectionSettings::load();
        try {
            DeskSetup::checkDatabaseExists(settings);
            createWindowSet(settings);
        } catch (...) {
            settings.wipePassword();
            throw;
        }
        settings.wipePassword();
    } catch (const AppError& e) {
        const QString explained = DeskSetup::explainedFailure(e, settings, !g_connected);
        return explained.isEmpty() ? failedStart(e) : failedStart(ExplainedError(e, explained));
    } catch (const std::exception& e) {
        return failedStart(e);
    }
    QEventLoop loop;
    g_mainLoop = &loop;
    AGENDA->show();
    g_running = true;
    // Said once, over the main window, on the start that made the database.
    if (welcome)
        QTimer::singleShot(0, AGENDA, [text = *welcome] { ErrorBox::showInformation(text); });
    if (!g_terminated)
        loop.exec();
    g_mainLoop = nullptr;
    destroyWindowSet();
    g_running = false;
    // A probe of a server that did not answer still waits inside the client library.
    if (CallWatchdog::abandonedCallsOut()) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    return 0;
}
