/*
 * Builds the employees window: a record page and a search page over one record set, with handlers
 * that hand their work to RecordWindow. The buttons act on the current record, while turning to
 * another page starts a new one by itself. The constructor creates and describes the set before
 * the controls, connects the signals once both pages exist, and opens the set last if asked.
 */
#include "cadastro_funcionarios.h"

#include "controls/DBEdit.h"
#include "controls/ErrorReporter.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QTabWidget>

TCAD_FUNCIONARIOS* CAD_FUNCIONARIOS = nullptr;

TCAD_FUNCIONARIOS::TCAD_FUNCIONARIOS(Opening opening)
    : RecordWindow(QStringLiteral("CAD_FUNCIONARIOS"), QStringLiteral("CADASTRO FUNCIONARIOS"),
                   QStringLiteral("FUNCIONARIOS.NOME_FUNCIONARIO")) {
    setOuterSize(707, 346);
    createRecordSet(QStringLiteral("DataSource1"));
    IBDataSet1 = m_dataSet;
    DataSource1 = m_dataSource;
    // Describes the set before anything is bound to it or opened; it takes no database options, so
    // the constructor can call it directly.
    RecordSets::setupFuncionarios(*IBDataSet1);

    // Controls are created in form order.
    PageControl1 = createPageControl(16, 8, 673, 297);

    TabSheet1 = addPage(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("CADASTRO"));
    QWidget* page = TabSheet1;
    Label1 = label(page, QStringLiteral("Label1"), QStringLiteral("ID"), 8, 8, 11);
    Label3 = label(page, QStringLiteral("Label3"), QStringLiteral("NOME_FUNCIONARIO"), 184, 8, 112);
    Label4 = label(page, QStringLiteral("Label4"), QStringLiteral("TIPO_FUNCIONARIO"), 8, 56, 105);
    // The last argument gives the place in the tab order. Here the navigator and four buttons hold
    // 0 to 4 and the edits 5 to 7, so Tab reaches the buttons before the fields.
    DBNavigator1 = navigator(page, 160, 184, 312, 0);
    BitBtn3 = recordButton(page, QStringLiteral("BitBtn3"), QStringLiteral("EXCLUIR"), bkNo, {},
                           368, 228, 81, 1);
    // Esc backs out: it must never delete an employee, so it passes over EXCLUIR to CANCELAR.
    setEscapeSkipped(BitBtn3);
    BitBtn4 = recordButton(page, QStringLiteral("BitBtn4"), QStringLiteral("ALTERAR"), bkCustom,
                           QStringLiteral("document-edit"), 272, 228, 89, 2);
    BitBtn2 = recordButton(page, QStringLiteral("BitBtn2"), QStringLiteral("CANCELAR"), bkCancel,
                           {}, 456, 228, 89, 3);
    BitBtn1 = recordButton(page, QStringLiteral("BitBtn1"), QStringLiteral("GRAVAR"), bkCustom,
                           QStringLiteral("document-save"), 184, 228, 81, 4);
    DBEdit1 = boundEdit(page, QStringLiteral("DBEdit1"), QStringLiteral("ID"), 8, 24, 160, 5);
    DBEdit1->setEnabled(false); // filled from the generator
    DBEdit2 = boundEdit(page, QStringLiteral("DBEdit2"), QStringLiteral("NOME_FUNCIONARIO"), 184,
                        24, 385, 6);
    DBEdit3 = boundEdit(page, QStringLiteral("DBEdit3"), QStringLiteral("TIPO_FUNCIONARIO"), 8, 72,
                        161, 7);
    BitBtn6 = recordButton(page, QStringLiteral("BitBtn6"), QStringLiteral("INSERIR"), bkCustom,
                           QStringLiteral("document-new"), 96, 228, 81, 8);

    // Fills in the members of the second list, among them BitBtn5 and DBGrid1, which are connected
    // below. It also adds the second page before the page-change signal is connected.
    addSearchPage(
        PageControl1,
        {.labelName = QStringLiteral("Label5"),
         .label = QRect(16, 48, 54, 13),
         .grid = QRect(8, 96, 633, 120),
         .edit = QRect(16, 64, 217, 21),
         .buttonName = QStringLiteral("BitBtn5"),
         .button = QRect(440, 32, 75, 25),
         .groupBox = QRect(256, 0, 145, 89),
         .optionNames = {QStringLiteral("rbinicio"), QStringLiteral("rbqualquer"),
                         QStringLiteral("rbfim")},
         .optionTops = {16, 40, 64}},
        {TabSheet2, Label5, DBGrid1, Edit1, BitBtn5, GroupBox1, rbinicio, rbqualquer, rbfim});

    using W = TCAD_FUNCIONARIOS;
    connectClicks(this, {{BitBtn6, &W::BitBtn6Click},
                         {BitBtn1, &W::BitBtn1Click},
                         {BitBtn4, &W::BitBtn4Click},
                         {BitBtn2, &W::BitBtn2Click},
                         {BitBtn3, &W::BitBtn3Click},
                         {BitBtn5, &W::BitBtn5Click}});
    connectTitleClick(DBGrid1, [this](const QString& fieldName) { DBGrid1TitleClick(fieldName); });
    // Only the user changes the page (tab click, arrow keys on the tabs, Ctrl+Tab); the program
    // never sets it, so every change reaches the handler, after the new page is shown.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { ErrorReporter::run([this] { PageControl1Change(); }); });

    // Opened after the connections, so the window is complete when its records arrive; any other
    // Opening value leaves the set closed.
    if (opening == Opening::AtCreation)
        openRecordSet();
}

// Runs on a turn to either page, the search page included, and does the same as INSERIR. The
// signal is connected only after both pages are added, because a QTabWidget also emits it when its
// first page goes in, which would start a record during construction. The call is wrapped in
// ErrorReporter::run since an exception must not leave a Qt slot.
void TCAD_FUNCIONARIOS::PageControl1Change() { insertRecord(); }
void TCAD_FUNCIONARIOS::BitBtn6Click() { insertRecord(); }
void TCAD_FUNCIONARIOS::BitBtn1Click() { postAndCommit(); }
void TCAD_FUNCIONARIOS::BitBtn4Click() { editRecord(); }
void TCAD_FUNCIONARIOS::BitBtn2Click() { cancelRecord(); }
void TCAD_FUNCIONARIOS::BitBtn3Click() { deleteAndCommit(); }

// Filters by the text as typed; the options go in the order start, anywhere, end.
void TCAD_FUNCIONARIOS::BitBtn5Click() {
    search(Edit1->text(), checkedOption(rbinicio, rbqualquer, rbfim));
}

void TCAD_FUNCIONARIOS::DBGrid1TitleClick(const QString& fieldName) { orderBy(fieldName); }
