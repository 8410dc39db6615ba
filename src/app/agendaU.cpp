/*
 * Builds the main window, a menu bar over a tool bar, and opens the program's other windows from
 * it. Each menu command and each button has its own handler, and both kinds reach the same windows
 * through global pointers that Application::createWindowSet fills. This window is built before the
 * others, so the pointers are read at the click and not in the constructor. Every way of closing
 * it goes through closeEvent, which calls the function handed to the constructor.
 */
#include "agendaU.h"

#include "infoU.h"
#include "controls/ErrorReporter.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agenda_diaU.h"
#include "scheduling/agenda_semanaU.h"
#include "scheduling/agendamentoU.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

// Set first by createWindowSet and deleted last by destroyWindowSet; null outside that time.
TAGENDA* AGENDA = nullptr;

namespace {
/// A menu command whose handler is entered through the error reporter.
QAction* command(QMenu* menu, const char* name, const QString& caption, TAGENDA* window,
                 void (TAGENDA::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // `window` is the context object, so the connection ends with the window. The lambda copies
    // the handler's pointer and calls it on that window.
    QObject::connect(action, &QAction::triggered, window, [window, handler] {
        ErrorReporter::runAction([&] { (window->*handler)(); });
    });
    return action;
}

QAction* separator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QWidget* toolSeparator(TAGENDA* window, QWidget* bar, const char* name, int left) {
    auto* sep = new QWidget(bar);
    sep->setObjectName(QString::fromLatin1(name));
    sep->setFocusPolicy(Qt::NoFocus);
    // Fills the gap of 8 to the left of a button, with the top (2) and height (23) that the
    // buttons use.
    window->place(sep, left, 2, 8, 23);
    return sep;
}
} // namespace

TAGENDA::TAGENDA(std::function<void()> endProgram)
    : Form(QStringLiteral("AGENDA"), QStringLiteral("AGENDA")),
      m_endProgram(std::move(endProgram)) {
    setOuterSize(878, 520);
    setWindowIcon(QIcon(QStringLiteral(":/images/agenda32.png")));

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    CADASTRO1 = MainMenu1->addMenu(QStringLiteral("&Cadastro"));
    CADASTRO1->setObjectName(QStringLiteral("CADASTRO1"));
    CLIENTE1 =
        command(CADASTRO1, "CLIENTE1", QStringLiteral("C&liente"), this, &TAGENDA::CLIENTE1Click);
    N2 = separator(CADASTRO1, "N2");
    FUNCIONARIOS1 = command(CADASTRO1, "FUNCIONARIOS1", QStringLiteral("&Funcionários"), this,
                            &TAGENDA::FUNCIONARIOS1Click);
    N3 = separator(CADASTRO1, "N3");
    EXAMES1 =
        command(CADASTRO1, "EXAMES1", QStringLiteral("&Exames"), this, &TAGENDA::EXAMES1Click);
    N5 = separator(CADASTRO1, "N5");
    Sair1 = command(CADASTRO1, "Sair1", QStringLiteral("&Sair"), this, &TAGENDA::Sair1Click);
    AGENDA1 = MainMenu1->addMenu(QStringLiteral("&Agenda"));
    AGENDA1->setObjectName(QStringLiteral("AGENDA1"));
    HORARIOS1 =
        command(AGENDA1, "HORARIOS1", QStringLiteral("&Horários"), this, &TAGENDA::HORARIOS1Click);
    AGENDADIA1 = command(AGENDA1, "AGENDADIA1", QStringLiteral("Agenda do &dia"), this,
                         &TAGENDA::AGENDADIA1Click);
    AGENDASEMANA1 = command(AGENDA1, "AGENDASEMANA1", QStringLiteral("Agenda da &semana"), this,
                            &TAGENDA::AGENDASEMANA1Click);
    SOBRE1 = MainMenu1->addMenu(QStringLiteral("A&juda"));
    SOBRE1->setObjectName(QStringLiteral("SOBRE1"));
    PRODUTORES1 =
        command(SOBRE1, "PRODUTORES1", QStringLiteral("&INFO"), this, &TAGENDA::PRODUTORES1Click);
    // A bar item with no menu and no action.
    N6 = MainMenu1->addAction(QStringLiteral(" "));
    N6->setObjectName(QStringLiteral("N6"));

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(scaled(33));

    // `button` is a reference to the window's own field, so the loop's assignment sets BitBtn2 and
    // the others even though the table is const.
    struct Tool {
        BitBtn*& button;
        const char* name;
        QString caption;
        int left, width, tabOrder;
        const char* theme;
        const char* image;
        void (TAGENDA::*handler)();
    };
    // Each left edge is the end of the button before plus the separator's 8: 8 + 73 + 8 = 89, then
    // 89 + 96 + 8 = 193. A changed width moves every entry after it. The tab order differs from
    // the order on the bar: Exames stands third but has 4.
    const Tool tools[] = {
        {BitBtn2, "BitBtn2", QStringLiteral("Clientes"), 8, 73, 0, "document-edit",
         ":/images/clientes.png", &TAGENDA::BitBtn2Click},
        {BitBtn3, "BitBtn3", QStringLiteral("Funcionarios"), 89, 96, 1, "system-users",
         ":/images/funcionarios.png", &TAGENDA::BitBtn3Click},
        {BitBtn6, "BitBtn6", QStringLiteral("Exames"), 193, 75, 4, "edit-copy",
         ":/images/exames.png", &TAGENDA::BitBtn6Click},
        {BitBtn1, "BitBtn1", QStringLiteral("Marcar Horario"), 276, 104, 3,
         "accessories-dictionary", ":/images/horario.png", &TAGENDA::BitBtn1Click},
        {BitBtn5, "BitBtn5", QStringLiteral("Sair"), 388, 75, 2, "application-exit",
         ":/images/sair.png", &TAGENDA::BitBtn5Click},
    };
    const char* separators[] = {"ToolButton2", "ToolButton1", "ToolButton3", "ToolButton4",
                                "ToolButton5"};
    // Must keep the order of the names above: index i joins a name, a field and a tool. The first
    // separator is ToolButton2, not ToolButton1.
    QWidget** separatorFields[] = {&ToolButton2, &ToolButton1, &ToolButton3, &ToolButton4,
                                   &ToolButton5};
    // The 5 is the length of all three arrays; another tool needs an entry in each and a higher
    // limit.
    for (int i = 0; i < 5; ++i) {
        const Tool& t = tools[i];
        *separatorFields[i] = toolSeparator(this, ToolBar1, separators[i], t.left - 8);
        t.button = new BitBtn(ToolBar1, QString::fromLatin1(t.name), t.caption);
        t.button->setPicture(QString::fromLatin1(t.theme), QString::fromLatin1(t.image));
        place(t.button, t.left, 2, t.width, 23);
        setTabOrder(t.button, t.tabOrder);
        // The handler is copied into `h` because the table is local to the constructor, and clicks
        // come after it has ended.
        t.button->OnClick = [this, h = t.handler] { (this->*h)(); };
    }
    // After the bar of the original layout: the doctor's week.
    ToolButton6 = toolSeparator(this, ToolBar1, "ToolButton6", 463);
    BitBtn7 = new BitBtn(ToolBar1, QStringLiteral("BitBtn7"), QStringLiteral("Semana"));
    BitBtn7->setPicture(QStringLiteral("x-office-calendar"),
                        QStringLiteral(":/images/horario.png"));
    // The last button of the table ends at 388 + 75 = 463, where the separator starts; 463 + 8
    // gives 471. Its tab position, 5, follows the 0 to 4 used above.
    place(BitBtn7, 471, 2, 80, 23);
    setTabOrder(BitBtn7, 5);
    BitBtn7->OnClick = [this] { BitBtn7Click(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(ToolBar1);
    // The stretch takes the height left over, which keeps the tool bar directly under the menu.
    layout->addStretch();
}

// The handlers from here on use the window pointers without a null test: run() shows this window
// only after createWindowSet has built them all.
void TAGENDA::CLIENTE1Click() { CADASTRO_CLIENTES->ShowModal(); }
void TAGENDA::FUNCIONARIOS1Click() { CAD_FUNCIONARIOS->ShowModal(); }
void TAGENDA::EXAMES1Click() { CAD_EXAMES->ShowModal(); }
// Goes through closeEvent, so the menu, the Sair button and the window's frame end the program the
// same way.
void TAGENDA::Sair1Click() { close(); }
void TAGENDA::HORARIOS1Click() { horario->ShowModal(); }
void TAGENDA::AGENDADIA1Click() { AGENDA_DIA->ShowModal(); }
void TAGENDA::AGENDASEMANA1Click() { AGENDA_SEMANA->ShowModal(); }
void TAGENDA::PRODUTORES1Click() { FormINFO->ShowModal(); }
// The button handlers do not call the menu ones, so a change to how a window is opened has to be
// made in both.
void TAGENDA::BitBtn2Click() { CADASTRO_CLIENTES->ShowModal(); }
void TAGENDA::BitBtn3Click() { CAD_FUNCIONARIOS->ShowModal(); }
void TAGENDA::BitBtn6Click() { CAD_EXAMES->ShowModal(); }
void TAGENDA::BitBtn1Click() { horario->ShowModal(); }
void TAGENDA::BitBtn5Click() { close(); }
void TAGENDA::BitBtn7Click() { AGENDA_SEMANA->ShowModal(); }

void TAGENDA::closeEvent(QCloseEvent* event) {
    // The main window: closing it ends the program, without a question.
    event->accept();
    // Calling an empty function would throw, so a window built without one just closes.
    // Application passes terminate, which leaves the main loop; that call is needed because run()
    // turns off Qt's quitting on the last closed window. The window itself is deleted later, by
    // destroyWindowSet.
    if (m_endProgram)
        m_endProgram();
}
