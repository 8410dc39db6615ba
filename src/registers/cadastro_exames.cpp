/*
 * Builds the exams window: a record page and a search page over one record set, with handlers that
 * hand their work to RecordWindow. The constructor creates and describes the set, then the
 * controls, then the connections, and opens the set last if asked. No step here depends on the
 * database's options, and no hook is set before a post.
 */
#include "cadastro_exames.h"

#include "controls/DBEdit.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

TCAD_EXAMES* CAD_EXAMES = nullptr;

TCAD_EXAMES::TCAD_EXAMES(Opening opening)
    : RecordWindow(QStringLiteral("CAD_EXAMES"), QStringLiteral("CADASTRO DE EXAMES"),
                   QStringLiteral("EXAMES.NOME_EXAME")) {
    setOuterSize(540, 324);
    createRecordSet(QStringLiteral("DataSource1"));
    IBDataSet1 = m_dataSet;
    DataSource1 = m_dataSource;
    // Needs no database options, so it can run here, as soon as the set exists and before
    // openRecordSet at the end.
    RecordSets::setupExames(*IBDataSet1);

    // Controls are created in form order.
    PageControl1 = createPageControl(8, 8, 513, 281);

    TabSheet1 = addPage(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("CADASTRO"));
    QWidget* page = TabSheet1;
    Label1 = label(page, QStringLiteral("Label1"), QStringLiteral("ID"), 24, 24, 11);
    Label2 = label(page, QStringLiteral("Label2"), QStringLiteral("Exame"), 72, 24, 32);
    Label3 = label(page, QStringLiteral("Label3"), QStringLiteral("Preço"), 368, 24, 28);
    DBEdit1 = boundEdit(page, QStringLiteral("DBEdit1"), QStringLiteral("ID"), 24, 40, 41, 0);
    DBEdit1->setEnabled(false); // filled from the generator
    DBEdit2 =
        boundEdit(page, QStringLiteral("DBEdit2"), QStringLiteral("NOME_EXAME"), 72, 40, 289, 1);
    DBEdit3 = boundEdit(page, QStringLiteral("DBEdit3"), QStringLiteral("VALOR_UNITARIO"), 368, 40,
                        73, 2);
    DBNavigator1 = navigator(page, 120, 80, 240, 3);
    BitBtn1 = recordButton(page, QStringLiteral("BitBtn1"), QStringLiteral("GRAVAR"), bkCustom,
                           QStringLiteral("document-save"), 120, 216, 81, 4);
    BitBtn2 = recordButton(page, QStringLiteral("BitBtn2"), QStringLiteral("CANCELAR"), bkCancel,
                           {}, 392, 216, 89, 5);
    BitBtn3 = recordButton(page, QStringLiteral("BitBtn3"), QStringLiteral("&EXCLUIR"), bkNo, {},
                           304, 216, 81, 6);
    BitBtn4 = recordButton(page, QStringLiteral("BitBtn4"), QStringLiteral("ALTERAR"), bkCustom,
                           QStringLiteral("document-edit"), 208, 216, 89, 7);
    BitBtn6 = recordButton(page, QStringLiteral("BitBtn6"), QStringLiteral("INSERIR"), bkCustom,
                           QStringLiteral("document-new"), 32, 216, 81, 8);

    // The second list hands over the window's own members to be filled in; Edit1, BitBtn5, DBGrid1
    // and the option buttons get their values nowhere else, so the connections below must come
    // after this call. In the first list the names have to keep the order in which the struct
    // declares them, so buttonBeforeEdit stays between button and groupBox.
    addSearchPage(
        PageControl1,
        {.labelName = QStringLiteral("Label4"),
         .label = QRect(8, 48, 54, 13),
         .grid = QRect(8, 104, 489, 120),
         .edit = QRect(8, 64, 193, 21),
         .buttonName = QStringLiteral("BitBtn5"),
         .button = QRect(408, 32, 75, 25),
         .buttonBeforeEdit = true,
         .groupBox = QRect(224, 0, 169, 89),
         .optionNames = {QStringLiteral("rbinicio"), QStringLiteral("rbqualquer"),
                         QStringLiteral("rbfim")},
         .optionTops = {16, 40, 64}},
        {TabSheet2, Label4, DBGrid1, Edit1, BitBtn5, GroupBox1, rbinicio, rbqualquer, rbfim});

    using W = TCAD_EXAMES;
    // Each button is paired with the handler of its own number, not in the order of the form:
    // BitBtn6 is INSERIR and BitBtn3 is EXCLUIR.
    connectClicks(this, {{BitBtn6, &W::BitBtn6Click},
                         {BitBtn1, &W::BitBtn1Click},
                         {BitBtn4, &W::BitBtn4Click},
                         {BitBtn2, &W::BitBtn2Click},
                         {BitBtn3, &W::BitBtn3Click},
                         {BitBtn5, &W::BitBtn5Click}});
    connectTitleClick(DBGrid1, [this](const QString& fieldName) { DBGrid1TitleClick(fieldName); });

    // Left to the end so that the controls and connections exist when the records arrive; any
    // other Opening value leaves the set closed.
    if (opening == Opening::AtCreation)
        openRecordSet();
}

void TCAD_EXAMES::BitBtn6Click() { insertRecord(); }
void TCAD_EXAMES::BitBtn1Click() { postAndCommit(); }
void TCAD_EXAMES::BitBtn4Click() { editRecord(); }
void TCAD_EXAMES::BitBtn2Click() { cancelRecord(); }
void TCAD_EXAMES::BitBtn3Click() { deleteAndCommit(); }

// The options are passed by position, as start, anywhere and end, so their order must be kept.
void TCAD_EXAMES::BitBtn5Click() {
    search(Edit1->text(), checkedOption(rbinicio, rbqualquer, rbfim));
}

void TCAD_EXAMES::DBGrid1TitleClick(const QString& fieldName) { orderBy(fieldName); }
