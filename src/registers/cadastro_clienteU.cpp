#include "cadastro_clienteU.h"

#include "app/Label.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/ErrorReporter.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

TCADASTRO_CLIENTES* CADASTRO_CLIENTES = nullptr;

TCADASTRO_CLIENTES::TCADASTRO_CLIENTES()
    : RecordWindow(QStringLiteral("CADASTRO_CLIENTES"), QStringLiteral("CADASTRO CLIENTES"),
                   QStringLiteral("CLIENTE.NOME_CLIENTE")) {
    setOuterSize(813, 458);
    createRecordSet(QStringLiteral("DataSource2"));
    IBDataSet1 = m_dataSet;
    DataSource2 = m_dataSource;
    RecordSets::setupClientes(*IBDataSet1);

    // Controls are created in form order.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    place(PageControl1, 8, 8, 775, 409);
    setTabOrder(PageControl1, 0);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("CADASTRO"));
    auto label = [&](const QString& name, const QString& caption, int left, int top, int width) {
        auto* l = new Label(TabSheet1, name, caption);
        place(l, left, top, width, 13);
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("CPF"), 8, 16, 20);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Nome"), 152, 16, 28);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Convênio"), 8, 64, 45);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("RG (opcional)"), 384, 64, 65);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("Data Nascimento"), 584, 64, 82);
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("Rua"), 8, 112, 20);
    Label7 = label(QStringLiteral("Label7"), QStringLiteral("Número"), 584, 112, 37);
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("Bairro"), 8, 160, 27);
    Label9 = label(QStringLiteral("Label9"), QStringLiteral("Cidade"), 456, 160, 33);
    Label10 = label(QStringLiteral("Label10"), QStringLiteral("CEP"), 8, 208, 21);
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("Telefone"), 160, 208, 42);

    auto boundEdit = [&](const QString& name, const QString& field, int left, int top, int width,
                         int tab) {
        auto* e = new DBEdit(TabSheet1);
        e->setObjectName(name);
        e->setDataSource(DataSource2);
        e->setDataField(field);
        place(e, left, top, width, 21);
        setTabOrder(e, tab);
        return e;
    };
    auto button = [&](const QString& name, const QString& caption, TBitBtnKind kind,
                      const QString& picture, int left, int width, int tab) {
        BitBtn* b = recordButton(TabSheet1, name, caption, kind, picture);
        place(b, left, 344, width, 25);
        setTabOrder(b, tab);
        return b;
    };
    // The CPF is the key the user types: its edit stays enabled.
    DBEdit1 = boundEdit(QStringLiteral("DBEdit1"), QStringLiteral("ID_CPF"), 8, 32, 134, 0);
    DBEdit2 = boundEdit(QStringLiteral("DBEdit2"), QStringLiteral("NOME_CLIENTE"), 152, 32, 601, 1);
    DBEdit2->setCharCase(DBEdit::CharCase::Upper);
    DBEdit4 = boundEdit(QStringLiteral("DBEdit4"), QStringLiteral("RG"), 384, 80, 185, 2);
    DBEdit5 =
        boundEdit(QStringLiteral("DBEdit5"), QStringLiteral("DATA_NASCIMENTO"), 584, 80, 169, 3);
    DBEdit5->setLengthLimit(8);
    DBEdit6 = boundEdit(QStringLiteral("DBEdit6"), QStringLiteral("RUA"), 8, 128, 561, 4);
    DBEdit7 = boundEdit(QStringLiteral("DBEdit7"), QStringLiteral("NUMERO_CASA"), 584, 128, 169, 5);
    DBEdit8 = boundEdit(QStringLiteral("DBEdit8"), QStringLiteral("BAIRRO"), 8, 176, 433, 6);
    DBEdit9 = boundEdit(QStringLiteral("DBEdit9"), QStringLiteral("CIDADE"), 456, 176, 297, 7);
    DBEdit10 = boundEdit(QStringLiteral("DBEdit10"), QStringLiteral("CEP"), 8, 224, 134, 8);
    DBEdit10->setLengthLimit(10);
    BitBtn5 = button(QStringLiteral("BitBtn5"), QStringLiteral("EXCLUIR"), bkNo, {}, 424, 81, 9);
    // Esc backs out: it must never delete a client, so it passes over EXCLUIR to CANCELAR.
    setEscapeSkipped(BitBtn5);
    BitBtn6 = button(QStringLiteral("BitBtn6"), QStringLiteral("ALTERAR"), bkCustom,
                     QStringLiteral("document-edit"), 328, 89, 10);
    DBNavigator1 = new DBNavigator(TabSheet1, QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource2);
    place(DBNavigator1, 216, 296, 296, 25);
    setTabOrder(DBNavigator1, 11);
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("GRAVAR"), bkCustom,
                     QStringLiteral("document-save"), 240, 81, 12);
    BitBtn2 =
        button(QStringLiteral("BitBtn2"), QStringLiteral("CANCELAR"), bkCancel, {}, 512, 89, 13);
    DBComboBox1 = new DBComboBox(TabSheet1, QStringLiteral("DBComboBox1"));
    // "SUS " keeps its blank: the field receives the box's text unchanged.
    DBComboBox1->setItems(
        {QStringLiteral("SOMED"), QStringLiteral("UNIMED"), QStringLiteral("SUS ")});
    for (int i = 0; i < DBComboBox1->count(); ++i)
        DBComboBox1->setItemData(i, QSize(0, scaled(13)), Qt::SizeHintRole);
    DBComboBox1->setDataSource(DataSource2);
    DBComboBox1->setDataField(QStringLiteral("CONVENIO"));
    place(DBComboBox1, 8, 80, 361, 21);
    setTabOrder(DBComboBox1, 14);
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("INSERIR"), bkCustom,
                     QStringLiteral("document-new"), 152, 81, 15);
    DBEdit3 = boundEdit(QStringLiteral("DBEdit3"), QStringLiteral("TELEFONE"), 160, 224, 277, 16);
    DBEdit3->setLengthLimit(13);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("BUSCAR/FILTRAR"));
    Label12 = new Label(TabSheet2, QStringLiteral("Label12"), QStringLiteral("Buscar por:"));
    place(Label12, 0, 64, 54, 13);
    DBGrid1 = new DBGrid(TabSheet2, QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource2);
    place(DBGrid1, 0, 112, 761, 233);
    setTabOrder(DBGrid1, 0);
    Edit1 = new QLineEdit(TabSheet2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    place(Edit1, 0, 80, 241, 21);
    setTabOrder(Edit1, 1);
    BitBtn3 = new BitBtn(TabSheet2, QStringLiteral("BitBtn3"), QStringLiteral("BUSCAR"));
    place(BitBtn3, 464, 72, 75, 25);
    setTabOrder(BitBtn3, 2);
    GroupBox1 = new QGroupBox(QStringLiteral("FILTRO"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    place(GroupBox1, 264, 16, 185, 89);
    setTabOrder(GroupBox1, 3);
    auto radio = [&](const QString& name, const QString& caption, int top, int tab) {
        auto* r = new QRadioButton(caption, GroupBox1);
        r->setObjectName(name);
        place(r, 8, top, 113, 17);
        setTabOrder(r, tab);
        return r;
    };
    RBINICIO = radio(QStringLiteral("RBINICIO"), QStringLiteral("INICIO"), 24, 0);
    RBQUALQUER = radio(QStringLiteral("RBQUALQUER"), QStringLiteral("QUALQUER"), 40, 1);
    RBFIM = radio(QStringLiteral("RBFIM"), QStringLiteral("FIM"), 56, 2);

    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn6->OnClick = [this] { BitBtn6Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn5->OnClick = [this] { BitBtn5Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    connect(DBGrid1, &DBGrid::titleClick, this, [this](const QString& fieldName) {
        ErrorReporter::run([&] { DBGrid1TitleClick(fieldName); });
    });

    // Active in the layout: the record set opens while the window is built, before FormCreate.
    IBDataSet1->Open();
}

void TCADASTRO_CLIENTES::BitBtn4Click() { insertRecord(); }
void TCADASTRO_CLIENTES::BitBtn1Click() { postAndCommit(); }
void TCADASTRO_CLIENTES::BitBtn6Click() { editRecord(); }
void TCADASTRO_CLIENTES::BitBtn2Click() { cancelRecord(); }
void TCADASTRO_CLIENTES::BitBtn5Click() { deleteAndCommit(); }

void TCADASTRO_CLIENTES::BitBtn3Click() {
    const FilterOption option = RBINICIO->isChecked()     ? FilterOption::Inicio
                                : RBQUALQUER->isChecked() ? FilterOption::Qualquer
                                : RBFIM->isChecked()      ? FilterOption::Fim
                                                          : FilterOption::None;
    search(Edit1->text(), option);
}

void TCADASTRO_CLIENTES::DBGrid1TitleClick(const QString& fieldName) { orderBy(fieldName); }
