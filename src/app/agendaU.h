#pragma once

#include "forms/Form.h"

#include <functional>

class BitBtn;
class QAction;
class QMenu;
class QMenuBar;

/// The main window: a launcher whose menu and tool bar show the other windows modally.
/// Closing it ends the program.
class TAGENDA : public Form {
    Q_OBJECT
public:
    /// Closing the window runs `endProgram`. Its pictures are the program's own images, which
    /// the application registers first.
    explicit TAGENDA(std::function<void()> endProgram);

    QMenuBar* MainMenu1;    ///< the menu bar
    QMenu* CADASTRO1;       ///< "&Cadastro"
    QAction* CLIENTE1;      ///< "C&liente": the clients window
    QAction* N2;            ///< separator
    QAction* FUNCIONARIOS1; ///< "&Funcionários": the employees window
    QAction* N3;            ///< separator
    QAction* EXAMES1;       ///< "&Exames": the exams window
    QAction* N5;            ///< separator
    QAction* Sair1;         ///< "&Sair": ends the program
    QMenu* AGENDA1;         ///< "&Agenda"
    QAction* HORARIOS1;     ///< "&Horários": the appointment window
    QAction* AGENDADIA1;    ///< "Agenda do &dia": the day's schedule window
    QAction* AGENDASEMANA1; ///< "Agenda da &semana": a doctor's week
    QMenu* SOBRE1;          ///< "A&juda"
    QAction* PRODUTORES1;   ///< "&INFO": the information window
    QAction* N6;            ///< " ": a bar item that does nothing

    QWidget* ToolBar1;    ///< the tool bar
    QWidget* ToolButton2; ///< separator
    BitBtn* BitBtn2;      ///< Clientes: the clients window
    QWidget* ToolButton1; ///< separator
    BitBtn* BitBtn3;      ///< Funcionarios: the employees window
    QWidget* ToolButton3; ///< separator
    BitBtn* BitBtn6;      ///< Exames: the exams window
    QWidget* ToolButton4; ///< separator
    BitBtn* BitBtn1;      ///< Marcar Horario: the appointment window
    QWidget* ToolButton5; ///< separator
    BitBtn* BitBtn5;      ///< Sair: ends the program
    QWidget* ToolButton6; ///< separator
    BitBtn* BitBtn7;      ///< Semana: a doctor's week

    void CLIENTE1Click();
    void FUNCIONARIOS1Click();
    void EXAMES1Click();
    void Sair1Click();
    void HORARIOS1Click();
    void AGENDADIA1Click();
    void AGENDASEMANA1Click();
    void PRODUTORES1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn6Click();
    void BitBtn1Click();
    void BitBtn5Click();
    void BitBtn7Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_endProgram;
};

/// The program-wide main window, set while the window set exists.
extern TAGENDA* AGENDA;
