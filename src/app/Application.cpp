#include "Application.h"

#include "ErrorBox.h"
#include "agendaU.h"
#include "infoU.h"
#include "data/ConnectionSettings.h"
#include "data/DataModule.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agendamentoU.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

static void initAgendaResources() { Q_INIT_RESOURCE(resources); }

namespace {
bool g_terminated = false;
QPointer<QEventLoop> g_mainLoop;
TDataModule1* g_dataModule = nullptr;

/// Builds one window, makes it reachable by its name, then runs its creation handler.
template <class W>
void createForm(W*& reference) {
    reference = new W();
    reference->runCreateHandler();
}

template <class W>
void destroyForm(W*& reference) noexcept {
    delete reference;
    reference = nullptr;
}
} // namespace

void Application::initResources() {
    static bool done = false;
    if (!done) {
        initAgendaResources();
        done = true;
    }
}

void Application::createWindowSet(const ConnectionSettings& settings) {
    g_terminated = false;
    try {
        AGENDA = new TAGENDA();
        g_dataModule = new TDataModule1(settings);
        createForm(CADASTRO_CLIENTES);
        createForm(CAD_EXAMES);
        createForm(CAD_FUNCIONARIOS);
        createForm(horario);
        createForm(FormINFO);
    } catch (...) {
        destroyWindowSet();
        throw;
    }
}

void Application::destroyWindowSet() noexcept {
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
    for (Form* form : {static_cast<Form*>(CADASTRO_CLIENTES), static_cast<Form*>(CAD_EXAMES),
                       static_cast<Form*>(CAD_FUNCIONARIOS), static_cast<Form*>(horario),
                       static_cast<Form*>(FormINFO)})
        if (form && form->isModal())
            form->setModalResult(mrCancel);
    if (g_mainLoop)
        g_mainLoop->quit();
}

bool Application::terminated() noexcept { return g_terminated; }

int Application::run() {
    initResources();
    QApplication::setQuitOnLastWindowClosed(false);
    ErrorBox::installAsReporter();
    try {
        createWindowSet(ConnectionSettings::load());
    } catch (const std::exception& e) {
        ErrorBox::showStartupError(e);
        return 1;
    }
    QEventLoop loop;
    g_mainLoop = &loop;
    AGENDA->show();
    if (!g_terminated)
        loop.exec();
    g_mainLoop = nullptr;
    destroyWindowSet();
    return 0;
}
