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
    explicit TCADASTRO_CLIENTES(Opening opening = Opening::AtCreation);

    QTabWidget* PageControl1;  ///< the record page and the search page
    QWidget* TabSheet1;        ///< "CADASTRO": the record page
    Label* Label1;             ///< "CPF"
    Label* Label2;             ///< "Nome"
    Label* Label3;             ///< "Convênio"
    Label* Label4;             ///< "RG (opcional)"
    Label* Label5;             ///< "Data Nascimento"
    Label* Label6;             ///< "Rua"
    Label* Label7;             ///< "Número"
    Label* Label8;             ///< "Bairro"
    Label* Label9;             ///< "Cidade"
    Label* Label10;            ///< "CEP"
    Label* Label11;            ///< "Telefone"
    DBEdit* DBEdit1;           ///< ID_CPF, the key the user types
    DBEdit* DBEdit2;           ///< NOME_CLIENTE
    DBEdit* DBEdit4;           ///< RG
    DBEdit* DBEdit5;           ///< DATA_NASCIMENTO
    DBEdit* DBEdit6;           ///< RUA
    DBEdit* DBEdit7;           ///< NUMERO_CASA
    DBEdit* DBEdit8;           ///< BAIRRO
    DBEdit* DBEdit9;           ///< CIDADE
    DBEdit* DBEdit10;          ///< CEP
    BitBtn* BitBtn5;           ///< EXCLUIR: delete and commit (Esc passes over it)
    BitBtn* BitBtn6;           ///< ALTERAR: edit
    DBNavigator* DBNavigator1; ///< moves through the records
    BitBtn* BitBtn1;           ///< GRAVAR: post and commit
    BitBtn* BitBtn2;           ///< CANCELAR: cancel (Esc)
    DBComboBox* DBComboBox1;   ///< CONVENIO: SOMED, UNIMED, "SUS "
    BitBtn* BitBtn4;           ///< INSERIR: new record
    DBEdit* DBEdit3;           ///< TELEFONE
    QWidget* TabSheet2;        ///< "BUSCAR/FILTRAR": the search page
    Label* Label12;            ///< "Buscar por:"
    DBGrid* DBGrid1;           ///< the records; a title click orders by its column
    QLineEdit* Edit1;          ///< the search text
    BitBtn* BitBtn3;           ///< BUSCAR: filters the search column by the checked option
    QGroupBox* GroupBox1;      ///< FILTRO
    QRadioButton* RBINICIO;    ///< INICIO: values starting with the text
    QRadioButton* RBQUALQUER;  ///< QUALQUER: values holding the text
    QRadioButton* RBFIM;       ///< FIM: values ending with the text
    IBDataSet* IBDataSet1;     ///< CLIENTE; also the names of the appointments' clients
    DataSource* DataSource2;   ///< over IBDataSet1
    BitBtn* BitBtn7;           ///< HISTÓRICO: the current client's appointments

    void BitBtn4Click();
    void BitBtn1Click();
    void BitBtn6Click();
    void BitBtn2Click();
    void BitBtn5Click();
    void BitBtn3Click();
    void DBGrid1TitleClick(const QString& fieldName);
    /// HISTÓRICO: hands the current client's CPF to OnHistory.
    void BitBtn7Click();

    /// Shows a client's history (the window set gives the history window, which belongs to
    /// the scheduling side); none: HISTÓRICO says there is nothing to show it in.
    std::function<void(std::int64_t cpf)> OnHistory;

protected:
    void setupRecordSet(const DatabaseOptions& options) override;

private:
    /// Before a new client is posted: false when its name and birth date are those of a stored
    /// client and the user answered "Não" to the question that names it.
    bool saveAnyway();
};

/// The program-wide window, set while the window set exists.
extern TCADASTRO_CLIENTES* CADASTRO_CLIENTES;
