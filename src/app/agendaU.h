#pragma once

#include "Form.h"

class BitBtn;
class QAction;
class QMenu;
class QMenuBar;

/// The main window: a launcher whose menu and tool bar show the other windows modally.
/// Closing it ends the program.
class TAGENDA : public Form {
    Q_OBJECT
public:
    TAGENDA();

    QMenuBar* MainMenu1;
    QMenu* CADASTRO1;
    QAction* CLIENTE1;
    QAction* N2;
    QAction* FUNCIONARIOS1;
    QAction* N3;
    QAction* EXAMES1;
    QAction* N5;
    QAction* Sair1;
    QMenu* AGENDA1;
    QAction* HORARIOS1;
    QAction* AGENDADIA1; ///< "Agenda do &dia": the day's schedule
    QMenu* SOBRE1;
    QAction* PRODUTORES1;
    QAction* N6;

    QWidget* ToolBar1;
    QWidget* ToolButton2;
    BitBtn* BitBtn2;
    QWidget* ToolButton1;
    BitBtn* BitBtn3;
    QWidget* ToolButton3;
    BitBtn* BitBtn6;
    QWidget* ToolButton4;
    BitBtn* BitBtn1;
    QWidget* ToolButton5;
    BitBtn* BitBtn5;

    void CLIENTE1Click();
    void FUNCIONARIOS1Click();
    void EXAMES1Click();
    void Sair1Click();
    void HORARIOS1Click();
    void AGENDADIA1Click();
    void PRODUTORES1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn6Click();
    void BitBtn1Click();
    void BitBtn5Click();

protected:
    void closeEvent(QCloseEvent* event) override;
};

/// The program-wide main window, set while the window set exists.
extern TAGENDA* AGENDA;
