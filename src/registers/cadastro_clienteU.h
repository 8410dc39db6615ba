#pragma once

#include "RecordWindow.h"

class DBComboBox;
class DBEdit;
class DBGrid;
class DBNavigator;
class Label;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

/// The clients window: the register of the clinic's clients (patients), keyed by the CPF the
/// user types.
class TCADASTRO_CLIENTES : public RecordWindow {
    Q_OBJECT
public:
    TCADASTRO_CLIENTES();

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    Label* Label1;
    Label* Label2;
    Label* Label3;
    Label* Label4;
    Label* Label5;
    Label* Label6;
    Label* Label7;
    Label* Label8;
    Label* Label9;
    Label* Label10;
    Label* Label11;
    DBEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* DBEdit4;
    DBEdit* DBEdit5;
    DBEdit* DBEdit6;
    DBEdit* DBEdit7;
    DBEdit* DBEdit8;
    DBEdit* DBEdit9;
    DBEdit* DBEdit10;
    BitBtn* BitBtn5;
    BitBtn* BitBtn6;
    DBNavigator* DBNavigator1;
    BitBtn* BitBtn1;
    BitBtn* BitBtn2;
    DBComboBox* DBComboBox1;
    BitBtn* BitBtn4;
    DBEdit* DBEdit3;
    QWidget* TabSheet2;
    Label* Label12;
    DBGrid* DBGrid1;
    QLineEdit* Edit1;
    BitBtn* BitBtn3;
    QGroupBox* GroupBox1;
    QRadioButton* RBINICIO;
    QRadioButton* RBQUALQUER;
    QRadioButton* RBFIM;
    IBDataSet* IBDataSet1;
    DataSource* DataSource2;

    void BitBtn4Click();
    void BitBtn1Click();
    void BitBtn6Click();
    void BitBtn2Click();
    void BitBtn5Click();
    void BitBtn3Click();
    void DBGrid1TitleClick(const QString& fieldName);
};

/// The program-wide window, set while the window set exists.
extern TCADASTRO_CLIENTES* CADASTRO_CLIENTES;
