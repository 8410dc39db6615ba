#include "cadastro_funcionarios.h"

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

TCAD_FUNCIONARIOS* CAD_FUNCIONARIOS = nullptr;

TCAD_FUNCIONARIOS::TCAD_FUNCIONARIOS()
    : RecordWindow(QStringLiteral("CAD_FUNCIONARIOS"), QStringLiteral("CADASTRO FUNCIONARIOS"),
                   QStringLiteral("FUNCIONARIOS.NOME_FUNCIONARIO")) {
    setOuterSize(707, 346);
    createRecordSet(QStringLiteral("DataSource1"));
    IBDataSet1 = m_dataSet;
    DataSource1 = m_dataSource;
    RecordSets::setupFuncionarios(*IBDataSet1);

    // Controls are created in form order.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    place(PageControl1, 16, 8, 673, 297);
    setTabOrder(PageControl1, 0);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("CADASTRO"));
    Label1 = new Label(TabSheet1, QStringLiteral("Label1"), QStringLiteral("ID"));
    place(Label1, 8, 8, 11, 13);
    Label3 = new Label(TabSheet1, QStringLiteral("Label3"), QStringLiteral("NOME_FUNCIONARIO"));
    place(Label3, 184, 8, 112, 13);
    Label4 = new Label(TabSheet1, QStringLiteral("Label4"), QStringLiteral("TIPO_FUNCIONARIO"));
    place(Label4, 8, 56, 105, 13);
    DBNavigator1 = new DBNavigator(TabSheet1, QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    place(DBNavigator1, 160, 184, 312, 25);
    setTabOrder(DBNavigator1, 0);
    auto button = [&](const QString& name, const QString& caption, TBitBtnKind kind,
                      const QString& picture, int left, int width, int tab) {
        BitBtn* b = recordButton(TabSheet1, name, caption, kind, picture);
        place(b, left, 228, width, 25);
        setTabOrder(b, tab);
        return b;
    };
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("EXCLUIR"), bkNo, {}, 368, 81, 1);
    // Esc backs out: it must never delete an employee, so it passes over EXCLUIR to CANCELAR.
    setEscapeSkipped(BitBtn3);
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("ALTERAR"), bkCustom,
                     QStringLiteral("document-edit"), 272, 89, 2);
    BitBtn2 =
        button(QStringLiteral("BitBtn2"), QStringLiteral("CANCELAR"), bkCancel, {}, 456, 89, 3);
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("GRAVAR"), bkCustom,
                     QStringLiteral("document-save"), 184, 81, 4);
    auto boundEdit = [&](const QString& name, const QString& field, int left, int top, int width,
                         int tab) {
        auto* e = new DBEdit(TabSheet1);
        e->setObjectName(name);
        e->setDataSource(DataSource1);
        e->setDataField(field);
        place(e, left, top, width, 21);
        setTabOrder(e, tab);
        return e;
    };
    DBEdit1 = boundEdit(QStringLiteral("DBEdit1"), QStringLiteral("ID"), 8, 24, 160, 5);
    DBEdit1->setEnabled(false); // filled from the generator
    DBEdit2 =
        boundEdit(QStringLiteral("DBEdit2"), QStringLiteral("NOME_FUNCIONARIO"), 184, 24, 385, 6);
    DBEdit3 =
        boundEdit(QStringLiteral("DBEdit3"), QStringLiteral("TIPO_FUNCIONARIO"), 8, 72, 161, 7);
    BitBtn6 = button(QStringLiteral("BitBtn6"), QStringLiteral("INSERIR"), bkCustom,
                     QStringLiteral("document-new"), 96, 81, 8);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("BUSCAR/FILTRAR"));
    Label5 = new Label(TabSheet2, QStringLiteral("Label5"), QStringLiteral("Buscar por:"));
    place(Label5, 16, 48, 54, 13);
    DBGrid1 = new DBGrid(TabSheet2, QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    place(DBGrid1, 8, 96, 633, 120);
    setTabOrder(DBGrid1, 0);
    Edit1 = new QLineEdit(TabSheet2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    place(Edit1, 16, 64, 217, 21);
    setTabOrder(Edit1, 1);
    BitBtn5 = new BitBtn(TabSheet2, QStringLiteral("BitBtn5"), QStringLiteral("BUSCAR"));
    place(BitBtn5, 440, 32, 75, 25);
    setTabOrder(BitBtn5, 2);
    GroupBox1 = new QGroupBox(QStringLiteral("FILTRO"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    place(GroupBox1, 256, 0, 145, 89);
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
    // Only the user changes the page (tab click, arrow keys on the tabs, Ctrl+Tab); the program
    // never sets it, so every change reaches the handler, after the new page is shown.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { ErrorReporter::run([this] { PageControl1Change(); }); });

    // Active in the layout: the record set opens while the window is built, before FormCreate.
    IBDataSet1->Open();
}

void TCAD_FUNCIONARIOS::PageControl1Change() { insertRecord(); }
void TCAD_FUNCIONARIOS::BitBtn6Click() { insertRecord(); }
void TCAD_FUNCIONARIOS::BitBtn1Click() { postAndCommit(); }
void TCAD_FUNCIONARIOS::BitBtn4Click() { editRecord(); }
void TCAD_FUNCIONARIOS::BitBtn2Click() { cancelRecord(); }
void TCAD_FUNCIONARIOS::BitBtn3Click() { deleteAndCommit(); }

void TCAD_FUNCIONARIOS::BitBtn5Click() {
    const FilterOption option = rbinicio->isChecked()     ? FilterOption::Inicio
                                : rbqualquer->isChecked() ? FilterOption::Qualquer
                                : rbfim->isChecked()      ? FilterOption::Fim
                                                          : FilterOption::None;
    search(Edit1->text(), option);
}

void TCAD_FUNCIONARIOS::DBGrid1TitleClick(const QString& fieldName) { orderBy(fieldName); }
