#include "cadastro_exames.h"

#include "app/Label.h"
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

TCAD_EXAMES* CAD_EXAMES = nullptr;

TCAD_EXAMES::TCAD_EXAMES()
    : RecordWindow(QStringLiteral("CAD_EXAMES"), QStringLiteral("CADASTRO DE EXAMES"),
                   QStringLiteral("EXAMES.NOME_EXAME")) {
    setOuterSize(540, 324);
    createRecordSet(QStringLiteral("DataSource1"));
    IBDataSet1 = m_dataSet;
    DataSource1 = m_dataSource;
    RecordSets::setupExames(*IBDataSet1);

    // Controls are created in form order.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    place(PageControl1, 8, 8, 513, 281);
    setTabOrder(PageControl1, 0);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("CADASTRO"));
    Label1 = new Label(TabSheet1, QStringLiteral("Label1"), QStringLiteral("ID"));
    place(Label1, 24, 24, 11, 13);
    Label2 = new Label(TabSheet1, QStringLiteral("Label2"), QStringLiteral("Exame"));
    place(Label2, 72, 24, 32, 13);
    Label3 = new Label(TabSheet1, QStringLiteral("Label3"), QStringLiteral("Preço"));
    place(Label3, 368, 24, 28, 13);
    auto boundEdit = [&](const QString& name, const QString& field, int left, int width, int tab) {
        auto* e = new DBEdit(TabSheet1);
        e->setObjectName(name);
        e->setDataSource(DataSource1);
        e->setDataField(field);
        place(e, left, 40, width, 21);
        setTabOrder(e, tab);
        return e;
    };
    DBEdit1 = boundEdit(QStringLiteral("DBEdit1"), QStringLiteral("ID"), 24, 41, 0);
    DBEdit1->setEnabled(false); // filled from the generator
    DBEdit2 = boundEdit(QStringLiteral("DBEdit2"), QStringLiteral("NOME_EXAME"), 72, 289, 1);
    DBEdit3 = boundEdit(QStringLiteral("DBEdit3"), QStringLiteral("VALOR_UNITARIO"), 368, 73, 2);
    DBNavigator1 = new DBNavigator(TabSheet1, QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    place(DBNavigator1, 120, 80, 240, 25);
    setTabOrder(DBNavigator1, 3);
    auto button = [&](const QString& name, const QString& caption, TBitBtnKind kind,
                      const QString& picture, int left, int width, int tab) {
        BitBtn* b = recordButton(TabSheet1, name, caption, kind, picture);
        place(b, left, 216, width, 25);
        setTabOrder(b, tab);
        return b;
    };
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("GRAVAR"), bkCustom,
                     QStringLiteral("document-save"), 120, 81, 4);
    BitBtn2 =
        button(QStringLiteral("BitBtn2"), QStringLiteral("CANCELAR"), bkCancel, {}, 392, 89, 5);
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("&EXCLUIR"), bkNo, {}, 304, 81, 6);
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("ALTERAR"), bkCustom,
                     QStringLiteral("document-edit"), 208, 89, 7);
    BitBtn6 = button(QStringLiteral("BitBtn6"), QStringLiteral("INSERIR"), bkCustom,
                     QStringLiteral("document-new"), 32, 81, 8);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("BUSCAR/FILTRAR"));
    Label4 = new Label(TabSheet2, QStringLiteral("Label4"), QStringLiteral("Buscar por:"));
    place(Label4, 8, 48, 54, 13);
    DBGrid1 = new DBGrid(TabSheet2, QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    place(DBGrid1, 8, 104, 489, 120);
    setTabOrder(DBGrid1, 0);
    BitBtn5 = new BitBtn(TabSheet2, QStringLiteral("BitBtn5"), QStringLiteral("BUSCAR"));
    place(BitBtn5, 408, 32, 75, 25);
    setTabOrder(BitBtn5, 1);
    Edit1 = new QLineEdit(TabSheet2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    place(Edit1, 8, 64, 193, 21);
    setTabOrder(Edit1, 2);
    GroupBox1 = new QGroupBox(QStringLiteral("FILTRO"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    place(GroupBox1, 224, 0, 169, 89);
    setTabOrder(GroupBox1, 3);
    auto radio = [&](const QString& name, const QString& caption, int top, int tab) {
        auto* r = new QRadioButton(caption, GroupBox1);
        r->setObjectName(name);
        place(r, 8, top, 113, 17);
        setTabOrder(r, tab);
        return r;
    };
    rbinicio = radio(QStringLiteral("rbinicio"), QStringLiteral("INICIO"), 16, 0);
    rbqualquer = radio(QStringLiteral("rbqualquer"), QStringLiteral("QUALQUER"), 40, 1);
    rbfim = radio(QStringLiteral("rbfim"), QStringLiteral("FIM"), 64, 2);

    BitBtn6->OnClick = [this] { BitBtn6Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    BitBtn5->OnClick = [this] { BitBtn5Click(); };
    connect(DBGrid1, &DBGrid::titleClick, this, [this](const QString& fieldName) {
        ErrorReporter::run([&] { DBGrid1TitleClick(fieldName); });
    });

    // Active in the layout: the record set opens while the window is built, before FormCreate.
    IBDataSet1->Open();
}

void TCAD_EXAMES::BitBtn6Click() { insertRecord(); }
void TCAD_EXAMES::BitBtn1Click() { postAndCommit(); }
void TCAD_EXAMES::BitBtn4Click() { editRecord(); }
void TCAD_EXAMES::BitBtn2Click() { cancelRecord(); }
void TCAD_EXAMES::BitBtn3Click() { deleteAndCommit(); }

void TCAD_EXAMES::BitBtn5Click() {
    const FilterOption option = rbinicio->isChecked()     ? FilterOption::Inicio
                                : rbqualquer->isChecked() ? FilterOption::Qualquer
                                : rbfim->isChecked()      ? FilterOption::Fim
                                                          : FilterOption::None;
    search(Edit1->text(), option);
}

void TCAD_EXAMES::DBGrid1TitleClick(const QString& fieldName) { orderBy(fieldName); }
