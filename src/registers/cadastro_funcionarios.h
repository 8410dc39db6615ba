#pragma once

#include "RecordWindow.h"

class DBEdit;
class DBGrid;
class DBNavigator;
class Label;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

/// The employees window: the register of attendants and doctors. Every page change by the user
/// starts a new record.
class TCAD_FUNCIONARIOS : public RecordWindow {
    Q_OBJECT
public:
    explicit TCAD_FUNCIONARIOS(Opening opening = Opening::AtCreation);

    QTabWidget* PageControl1; ///< the record page and the search page; a change starts a new record
    QWidget* TabSheet1;       ///< "CADASTRO": the record page
    Label* Label1;            ///< "ID"
    Label* Label3;            ///< "NOME_FUNCIONARIO"
    Label* Label4;            ///< "TIPO_FUNCIONARIO"
    DBNavigator* DBNavigator1; ///< moves through the records
    BitBtn* BitBtn3;           ///< EXCLUIR: delete and commit
    BitBtn* BitBtn4;           ///< ALTERAR: edit
    BitBtn* BitBtn2;           ///< CANCELAR: cancel (Esc)
    BitBtn* BitBtn1;           ///< GRAVAR: post and commit
    DBEdit* DBEdit1;           ///< ID, from the generator
    DBEdit* DBEdit2;           ///< NOME_FUNCIONARIO
    DBEdit* DBEdit3;           ///< TIPO_FUNCIONARIO
    BitBtn* BitBtn6;           ///< INSERIR: new record
    QWidget* TabSheet2;        ///< "BUSCAR/FILTRAR": the search page
    Label* Label5;             ///< "Buscar por:"
    DBGrid* DBGrid1;           ///< the records; a title click orders by its column
    QLineEdit* Edit1;          ///< the search text
    BitBtn* BitBtn5;           ///< BUSCAR: filters the search column by the checked option
    QGroupBox* GroupBox1;      ///< FILTRO
    QRadioButton* rbinicio;    ///< INICIO: values starting with the text
    QRadioButton* rbqualquer;  ///< QUALQUER: values holding the text
    QRadioButton* rbfim;       ///< FIM: values ending with the text
    IBDataSet* IBDataSet1;     ///< FUNCIONARIOS; also the appointments' attendants and doctors
    DataSource* DataSource1;   ///< over IBDataSet1

    void PageControl1Change();
    void BitBtn6Click();
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void DBGrid1TitleClick(const QString& fieldName);
};

/// The program-wide window, set while the window set exists.
extern TCAD_FUNCIONARIOS* CAD_FUNCIONARIOS;
