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

/// The exams window: the register of exams the clinic offers.
class TCAD_EXAMES : public RecordWindow {
    Q_OBJECT
public:
    explicit TCAD_EXAMES(Opening opening = Opening::AtCreation);

    QTabWidget* PageControl1;  ///< the record page and the search page
    QWidget* TabSheet1;        ///< "CADASTRO": the record page
    Label* Label1;             ///< "ID"
    Label* Label2;             ///< "Exame"
    Label* Label3;             ///< "Preço"
    DBEdit* DBEdit1;           ///< ID, from the generator
    DBEdit* DBEdit2;           ///< NOME_EXAME
    DBEdit* DBEdit3;           ///< VALOR_UNITARIO
    DBNavigator* DBNavigator1; ///< moves through the records
    BitBtn* BitBtn1;           ///< GRAVAR: post and commit
    BitBtn* BitBtn2;           ///< CANCELAR: cancel (Esc)
    BitBtn* BitBtn3;           ///< &EXCLUIR: delete and commit
    BitBtn* BitBtn4;           ///< ALTERAR: edit
    BitBtn* BitBtn6;           ///< INSERIR: new record
    QWidget* TabSheet2;        ///< "BUSCAR/FILTRAR": the search page
    Label* Label4;             ///< "Buscar por:"
    DBGrid* DBGrid1;           ///< the records; a title click orders by its column
    BitBtn* BitBtn5;           ///< BUSCAR: filters the search column by the checked option
    QLineEdit* Edit1;          ///< the search text
    QGroupBox* GroupBox1;      ///< FILTRO
    QRadioButton* rbinicio;    ///< INICIO: values starting with the text
    QRadioButton* rbqualquer;  ///< QUALQUER: values holding the text
    QRadioButton* rbfim;       ///< FIM: values ending with the text
    IBDataSet* IBDataSet1;     ///< EXAMES; also the names of the appointments' exams
    DataSource* DataSource1;   ///< over IBDataSet1

    void BitBtn6Click();
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void DBGrid1TitleClick(const QString& fieldName);
};

/// The program-wide window, set while the window set exists.
extern TCAD_EXAMES* CAD_EXAMES;
