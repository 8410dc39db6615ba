/*
 * Builds the clients window on one record set, shared by the bound controls, the search grid and
 * the buttons. The constructor creates that set, lays out the record and search pages, wires the
 * clicks and, if asked, opens the set. Most handlers are one-line calls into RecordWindow, so what
 * happens on insert, post or delete is decided there. Posting a new client first passes through
 * saveAnyway, which looks for a namesake with the same birth date and may stop the post. What
 * depends on the database's options is left to setupRecordSet.
 */
#include "cadastro_clienteU.h"

#include "controls/DBComboBox.h"
#include "SamePerson.h"
#include "controls/DBEdit.h"
#include "data/clinic/DataModule.h"
#include "data/sql/DatabaseOptions.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/ErrorBox.h"

// The constructor does not set this pointer, so creating a window does not publish it; whoever
// creates the window assigns it.
TCADASTRO_CLIENTES* CADASTRO_CLIENTES = nullptr;

TCADASTRO_CLIENTES::TCADASTRO_CLIENTES(Opening opening)
    : RecordWindow(QStringLiteral("CADASTRO_CLIENTES"), QStringLiteral("CADASTRO CLIENTES"),
                   QStringLiteral("CLIENTE.NOME_CLIENTE")) {
    setOuterSize(813, 458);
    // Comes before the layout: the before-post hook needs IBDataSet1 and the CONVENIO box is given
    // DataSource2.
    createRecordSet(QStringLiteral("DataSource2"));
    IBDataSet1 = m_dataSet;
    DataSource2 = m_dataSource;
    // Every way a new client is posted asks first when its name and birth date are another's.
    IBDataSet1->setBeforePost([this] {
        // The hook returns nothing, so throwing is its one way to stop the post.
        if (!saveAnyway())
            throw AbortError();
    });

    // Controls are created in form order.
    PageControl1 = createPageControl(8, 8, 775, 409);

    TabSheet1 = addPage(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("CADASTRO"));
    QWidget* page = TabSheet1;
    Label1 = label(page, QStringLiteral("Label1"), QStringLiteral("CPF"), 8, 16, 20);
    Label2 = label(page, QStringLiteral("Label2"), QStringLiteral("Nome"), 152, 16, 28);
    Label3 = label(page, QStringLiteral("Label3"), QStringLiteral("Convênio"), 8, 64, 45);
    Label4 = label(page, QStringLiteral("Label4"), QStringLiteral("RG (opcional)"), 384, 64, 65);
    Label5 = label(page, QStringLiteral("Label5"), QStringLiteral("Data Nascimento"), 584, 64, 82);
    Label6 = label(page, QStringLiteral("Label6"), QStringLiteral("Rua"), 8, 112, 20);
    Label7 = label(page, QStringLiteral("Label7"), QStringLiteral("Número"), 584, 112, 37);
    Label8 = label(page, QStringLiteral("Label8"), QStringLiteral("Bairro"), 8, 160, 27);
    Label9 = label(page, QStringLiteral("Label9"), QStringLiteral("Cidade"), 456, 160, 33);
    Label10 = label(page, QStringLiteral("Label10"), QStringLiteral("CEP"), 8, 208, 21);
    Label11 = label(page, QStringLiteral("Label11"), QStringLiteral("Telefone"), 160, 208, 42);

    // The CPF is the key the user types: its edit stays enabled.
    DBEdit1 = boundEdit(page, QStringLiteral("DBEdit1"), QStringLiteral("ID_CPF"), 8, 32, 134, 0);
    DBEdit2 =
        boundEdit(page, QStringLiteral("DBEdit2"), QStringLiteral("NOME_CLIENTE"), 152, 32, 601, 1);
    DBEdit2->setCharCase(DBEdit::CharCase::Upper);
    DBEdit4 = boundEdit(page, QStringLiteral("DBEdit4"), QStringLiteral("RG"), 384, 80, 185, 2);
    DBEdit5 = boundEdit(page, QStringLiteral("DBEdit5"), QStringLiteral("DATA_NASCIMENTO"), 584, 80,
                        169, 3);
    DBEdit6 = boundEdit(page, QStringLiteral("DBEdit6"), QStringLiteral("RUA"), 8, 128, 561, 4);
    DBEdit7 =
        boundEdit(page, QStringLiteral("DBEdit7"), QStringLiteral("NUMERO_CASA"), 584, 128, 169, 5);
    DBEdit8 = boundEdit(page, QStringLiteral("DBEdit8"), QStringLiteral("BAIRRO"), 8, 176, 433, 6);
    DBEdit9 =
        boundEdit(page, QStringLiteral("DBEdit9"), QStringLiteral("CIDADE"), 456, 176, 297, 7);
    DBEdit10 = boundEdit(page, QStringLiteral("DBEdit10"), QStringLiteral("CEP"), 8, 224, 134, 8);
    DBEdit10->setLengthLimit(10);
    BitBtn5 = recordButton(page, QStringLiteral("BitBtn5"), QStringLiteral("EXCLUIR"), bkNo, {},
                           424, 344, 81, 9);
    // Esc backs out: it must never delete a client, so it passes over EXCLUIR to CANCELAR.
    setEscapeSkipped(BitBtn5);
    BitBtn6 = recordButton(page, QStringLiteral("BitBtn6"), QStringLiteral("ALTERAR"), bkCustom,
                           QStringLiteral("document-edit"), 328, 344, 89, 10);
    DBNavigator1 = navigator(page, 216, 296, 296, 11);
    BitBtn1 = recordButton(page, QStringLiteral("BitBtn1"), QStringLiteral("GRAVAR"), bkCustom,
                           QStringLiteral("document-save"), 240, 344, 81, 12);
    BitBtn2 = recordButton(page, QStringLiteral("BitBtn2"), QStringLiteral("CANCELAR"), bkCancel,
                           {}, 512, 344, 89, 13);
    DBComboBox1 = new DBComboBox(page, QStringLiteral("DBComboBox1"));
    // "SUS " keeps its blank: the field receives the box's text unchanged.
    DBComboBox1->setItems(
        {QStringLiteral("SOMED"), QStringLiteral("UNIMED"), QStringLiteral("SUS ")});
    // Follows setItems because item data can only be stored on items that exist. The hint sets
    // just the row height; its width of 0 asks for none.
    for (int i = 0; i < DBComboBox1->count(); ++i)
        DBComboBox1->setItemData(i, QSize(0, scaled(13)), Qt::SizeHintRole);
    DBComboBox1->setDataSource(DataSource2);
    DBComboBox1->setDataField(QStringLiteral("CONVENIO"));
    place(DBComboBox1, 8, 80, 361, 21);
    // The box takes place 14 in the tab order, the number missing from the last arguments of the
    // edits and buttons around it (0 to 13, then 15 to 17). A new control needs a number that fits
    // this sequence.
    setTabOrder(DBComboBox1, 14);
    BitBtn4 = recordButton(page, QStringLiteral("BitBtn4"), QStringLiteral("INSERIR"), bkCustom,
                           QStringLiteral("document-new"), 152, 344, 81, 15);
    DBEdit3 =
        boundEdit(page, QStringLiteral("DBEdit3"), QStringLiteral("TELEFONE"), 160, 224, 277, 16);

    addSearchPage(
        PageControl1,
        {.labelName = QStringLiteral("Label12"),
         .label = QRect(0, 64, 54, 13),
         .grid = QRect(0, 112, 761, 233),
         .edit = QRect(0, 80, 241, 21),
         .buttonName = QStringLiteral("BitBtn3"),
         .button = QRect(464, 72, 75, 25),
         .groupBox = QRect(264, 16, 185, 89),
         .optionNames = {QStringLiteral("RBINICIO"), QStringLiteral("RBQUALQUER"),
                         QStringLiteral("RBFIM")},
         .optionTops = {24, 40, 56}},
        {TabSheet2, Label12, DBGrid1, Edit1, BitBtn3, GroupBox1, RBINICIO, RBQUALQUER, RBFIM});

    // After the window's own controls: the client's history.
    BitBtn7 = recordButton(TabSheet1, QStringLiteral("BitBtn7"), QStringLiteral("HISTÓRICO"),
                           bkCustom, {}, 608, 344, 97, 17);

    using W = TCADASTRO_CLIENTES;
    // Button numbers say nothing about their action and differ between windows: here BitBtn4 is
    // INSERIR and BitBtn6 ALTERAR, while in the exams window it is the other way round. BitBtn3
    // comes from addSearchPage, so the wiring has to follow that call.
    connectClicks(this, {{BitBtn4, &W::BitBtn4Click},
                         {BitBtn1, &W::BitBtn1Click},
                         {BitBtn6, &W::BitBtn6Click},
                         {BitBtn2, &W::BitBtn2Click},
                         {BitBtn5, &W::BitBtn5Click},
                         {BitBtn3, &W::BitBtn3Click},
                         {BitBtn7, &W::BitBtn7Click}});
    connectTitleClick(DBGrid1, [this](const QString& fieldName) { DBGrid1TitleClick(fieldName); });

    // Opening comes last, when the controls and handlers are in place. With another Opening value
    // the set is left closed, which is why BitBtn7Click tests Active().
    if (opening == Opening::AtCreation)
        openRecordSet();
}

// Touches DBEdit5 and DBEdit3, so it can run only once the constructor has created them. The birth
// date's limit follows the form of the year: 05/03/1980 takes ten characters, 05/03/80 eight.
void TCADASTRO_CLIENTES::setupRecordSet(const DatabaseOptions& options) {
    RecordSets::setupClientesFor(*IBDataSet1, options);
    // Today's formats write the birth year with four digits.
    DBEdit5->setLengthLimit(options.formatosAtuais ? 10 : 8);
    // Today's formats take a mobile's ninth digit.
    DBEdit3->setLengthLimit(options.formatosAtuais ? 14 : 13);
}

// Returns true to let the post go on and false to make the before-post hook throw. The cheap tests
// come first, so the database is asked only for a new client with both a name and a birth date.
bool TCADASTRO_CLIENTES::saveAnyway() {
    // An edited client is let through: with its name and birth date unchanged, the search would
    // find its own stored row and ask about it.
    if (IBDataSet1->state() != IBDataSet::State::Insert)
        return true;
    // Both values are kept in locals because text and day point into them and are still used in
    // the query below.
    const Value name = IBDataSet1->FieldByName(QStringLiteral("NOME_CLIENTE"))->value();
    const Value born = IBDataSet1->FieldByName(QStringLiteral("DATA_NASCIMENTO"))->value();
    const auto* text = std::get_if<QString>(&name);
    const auto* day = std::get_if<QDate>(&born);
    // The search needs both values; if either is missing there is nothing to compare and the post
    // goes on without a question.
    if (!text || !day)
        return true;
    const QString question = SamePerson::question(
        SamePerson::find(DataModule1->IBDatabase1, DataModule1->IBTransaction1, *text, *day), *day,
        IBDataSet1->FieldByName(QStringLiteral("ID_CPF"))->def());
    // The order counts: without a match the question is empty, and the short circuit keeps the box
    // from being shown.
    if (question.isEmpty() || ErrorBox::askYesNo(question))
        return true;
    // "Não": the record stays pending as typed, the name ready to be looked at again.
    DBEdit2->setFocus(Qt::TabFocusReason);
    return false;
}

void TCADASTRO_CLIENTES::BitBtn4Click() { insertRecord(); }
// Does not call saveAnyway itself, since the before-post hook runs it for any post of the record
// set.
void TCADASTRO_CLIENTES::BitBtn1Click() { postAndCommit(); }
void TCADASTRO_CLIENTES::BitBtn6Click() { editRecord(); }
void TCADASTRO_CLIENTES::BitBtn2Click() { cancelRecord(); }
void TCADASTRO_CLIENTES::BitBtn5Click() { deleteAndCommit(); }

void TCADASTRO_CLIENTES::BitBtn3Click() {
    search(Edit1->text(), checkedOption(RBINICIO, RBQUALQUER, RBFIM));
}

void TCADASTRO_CLIENTES::DBGrid1TitleClick(const QString& fieldName) { orderBy(fieldName); }

// Needs an open record set and a current record whose CPF is a whole number. Active() is tested
// first, so no field is read from a closed set.
void TCADASTRO_CLIENTES::BitBtn7Click() {
    std::int64_t cpf = 0;
    if (!IBDataSet1->Active() ||
        !wholeNumber(IBDataSet1->FieldByName(QStringLiteral("ID_CPF"))->value(), &cpf))
        throw AppError(QStringLiteral("Escolha um cliente com CPF para ver o seu histórico."));
    // Calling an empty std::function would throw std::bad_function_call; this test gives the user
    // a readable message instead.
    if (!OnHistory)
        throw AppError(QStringLiteral("O histórico não está disponível nesta janela."));
    OnHistory(cpf);
}
