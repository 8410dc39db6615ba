#include "agendamentoU.h"

#include "app/Label.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBLookupComboBox.h"
#include "controls/ErrorReporter.h"
#include "data/DataModule.h"
#include "data/DataSource.h"
#include "data/FieldText.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"
#include "data/RegionalSettings.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTabWidget>

Thorario* horario = nullptr;

namespace {

/// The record set `IBDataSet1` of a register window, the source of the names shown here.
IBDataSet* recordSetOf(QObject* window) {
    return window ? window->findChild<IBDataSet*>(QStringLiteral("IBDataSet1"),
                                                  Qt::FindDirectChildrenOnly)
                  : nullptr;
}

/// A date picker whose Tab leaves for the next control instead of walking its date's parts.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QFont withPixelSize(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

} // namespace

Thorario::Thorario() : Form(QStringLiteral("horario"), QStringLiteral("AGENDAMENTO")) {
    setOuterSize(746, 453);
    IBDataSet1 = new IBDataSet(QStringLiteral("IBDataSet1"), &DataModule1->IBDatabase1,
                               &DataModule1->IBTransaction1, this);
    IBDataSet1->setObjectName(QStringLiteral("IBDataSet1"));
    RecordSets::setupHorarios(*IBDataSet1, recordSetOf(CAD_FUNCIONARIOS),
                              recordSetOf(CADASTRO_CLIENTES), recordSetOf(CAD_EXAMES));
    DataSource1 = new DataSource(IBDataSet1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    // Controls are created in form order.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    place(PageControl1, 16, 8, 705, 401);
    setTabOrder(PageControl1, 0);
    buildRecordPage();
    buildSearchPage();
    // The first opening shows the list of appointments.
    PageControl1->setCurrentIndex(1);

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    BitBtn5->OnClick = [this] { BitBtn5Click(); };
    BitBtn6->OnClick = [this] { BitBtn6Click(); };

    // Active in the layout: the record set opens while the window is built, before FormCreate.
    IBDataSet1->Open();
}

BitBtn* Thorario::button(const QString& name, const QString& caption, int left, int top,
                         int tab) {
    auto* b = new BitBtn(TabSheet1, name, caption);
    b->setBold(true);
    place(b, left, top, 97, 25);
    setTabOrder(b, tab);
    return b;
}

void Thorario::buildRecordPage() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("AGENDAMENTO"));
    auto label = [&](const QString& name, const QString& caption, int left, int top, int width) {
        auto* l = new Label(TabSheet1, name, caption);
        place(l, left, top, width, 13);
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Número Registro"), 224, 24, 79);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Data"), 368, 24, 23);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Hora"), 520, 24, 23);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Atendente"), 224, 72, 49);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("CPF"), 224, 120, 20);
    Label7 = label(QStringLiteral("Label7"), QStringLiteral("Médico"), 224, 168, 35);

    MonthCalendar1 = new QCalendarWidget(TabSheet1);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setFont(withPixelSize(font(), 13));
    MonthCalendar1->setSelectionMode(QCalendarWidget::SingleSelection);
    // A month calendar of this size shows the days under one-letter names, without weeks.
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    MonthCalendar1->setSelectedDate(QDate::currentDate());
    place(MonthCalendar1, 8, 40, 204, 183);
    setTabOrder(MonthCalendar1, 0);
    // A click is a left button released inside the calendar, wherever it lands in it.
    MonthCalendar1->installEventFilter(this);
    for (QWidget* part : MonthCalendar1->findChildren<QWidget*>())
        part->installEventFilter(this);

    auto edit = [&](const QString& name, const QString& field, int left, int top, int width,
                    int tab) {
        auto* e = new DBEdit(TabSheet1);
        e->setObjectName(name);
        e->setDataSource(DataSource1);
        e->setDataField(field);
        place(e, left, top, width, 21);
        setTabOrder(e, tab);
        return e;
    };
    auto nameBox = [&](const QString& name, const QString& field, IBDataSet* list, int left,
                       int top, int width, int tab) {
        auto* box = new DBLookupComboBox(TabSheet1, name);
        box->setDataSource(DataSource1);
        box->setListSource(list);
        box->setDataField(field);
        place(box, left, top, width, 21);
        setTabOrder(box, tab);
        return box;
    };
    DBEdit1 = edit(QStringLiteral("DBEdit1"), QStringLiteral("ID"), 224, 40, 134, 14);
    DBEdit1->setEnabled(false); // filled from the generator
    DBEdit2 = edit(QStringLiteral("DBEdit2"), QStringLiteral("DATA"), 368, 40, 134, 15);
    DBEdit2->setEnabled(false); // filled from the calendar
    DBEdit3 = edit(QStringLiteral("DBEdit3"), QStringLiteral("HORA"), 520, 40, 153, 1);
    DBEdit3->setLengthLimit(5);
    IBDataSet* employees = recordSetOf(CAD_FUNCIONARIOS);
    DBEdit4 = edit(QStringLiteral("DBEdit4"), QStringLiteral("ID_ATENDENTE"), 224, 88, 49, 2);
    DBLookupComboBox1 = nameBox(QStringLiteral("DBLookupComboBox1"), QStringLiteral("ATENDENTE"),
                                employees, 280, 88, 401, 8);
    DBEdit5 = edit(QStringLiteral("DBEdit5"), QStringLiteral("ID_CLIENTE"), 224, 136, 97, 3);
    DBLookupComboBox2 = nameBox(QStringLiteral("DBLookupComboBox2"), QStringLiteral("CLIENTE"),
                                recordSetOf(CADASTRO_CLIENTES), 328, 136, 353, 9);
    DBEdit6 = edit(QStringLiteral("DBEdit6"), QStringLiteral("ID_MEDICO"), 224, 184, 49, 4);
    DBLookupComboBox3 = nameBox(QStringLiteral("DBLookupComboBox3"), QStringLiteral("MEDICO"),
                                employees, 280, 184, 401, 10);
    // The key edits take what their integer fields take: a sign and digits (the edit's own
    // rule for integer fields), so that -5 and -2147483648 reach the field as typed.

    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("INSERIR"), 296, 248, 11);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("GRAVAR"), 344, 280, 6);
    BitBtn2->setIcon(QIcon::fromTheme(QStringLiteral("document-save"),
                                      style()->standardIcon(QStyle::SP_DialogSaveButton)));
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("CANCELAR"), 448, 280, 7);
    BitBtn3->Cancel = true;
    BitBtn3->ModalResult = mrCancel;
    BitBtn3->setPicture(QStringLiteral("dialog-cancel"), QStringLiteral(":/images/cancel.png"));
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("EXCLUIR"), 504, 248, 12);
    BitBtn4->Cancel = true;
    BitBtn4->ModalResult = mrNo;
    BitBtn4->setPicture(QStringLiteral("process-stop"), QStringLiteral(":/images/no.png"));
    BitBtn5 = button(QStringLiteral("BitBtn5"), QStringLiteral("ALTERAR"), 400, 248, 13);
    BitBtn5->setIcon(QIcon::fromTheme(QStringLiteral("document-edit"),
                                      style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    for (BitBtn* b : {BitBtn2, BitBtn3, BitBtn4, BitBtn5})
        b->setIconSize(QSize(18, 18));

    CheckBox1 = new QCheckBox(QStringLiteral("Retorno"), TabSheet1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setFont(withPixelSize(font(), 16));
    place(CheckBox1, 224, 216, 89, 17);
    setTabOrder(CheckBox1, 5);
}

void Thorario::buildSearchPage() {
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("BUSCAR/FILTRAR"));
    DBGrid1 = new DBGrid(TabSheet2, QStringLiteral("DBGrid1"));
    // The name cells offer the same names as the name boxes of the record page.
    IBDataSet* employees = recordSetOf(CAD_FUNCIONARIOS);
    DBGrid1->setColumns({{QStringLiteral("ID")},
                         {QStringLiteral("DATA")},
                         {QStringLiteral("HORA")},
                         {QStringLiteral("CLIENTE"), scaled(148), recordSetOf(CADASTRO_CLIENTES)},
                         {QStringLiteral("ATENDENTE"), scaled(159), employees},
                         {QStringLiteral("MEDICO"), 0, employees}});
    DBGrid1->setDataSource(DataSource1);
    place(DBGrid1, 16, 116, 681, 257);
    setTabOrder(DBGrid1, 0);

    GroupBox1 = new QGroupBox(QStringLiteral("FILTRO"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    place(GroupBox1, 24, 8, 321, 65);
    setTabOrder(GroupBox1, 1);
    Label10 = new Label(GroupBox1, QStringLiteral("Label10"), QStringLiteral("à"));
    place(Label10, 144, 32, 6, 13);
    auto picker = [&](const QString& name, int left, int tab) {
        QDateEdit* p = new DatePicker(QDate::currentDate(), GroupBox1);
        p->setObjectName(name);
        p->setCalendarPopup(true);
        p->setDisplayFormat(RegionalSettings::current().shortDateFormat());
        place(p, left, 24, 129, 21);
        setTabOrder(p, tab);
        return p;
    };
    dtini = picker(QStringLiteral("dtini"), 8, 0);
    dtfim = picker(QStringLiteral("dtfim"), 160, 1);

    BitBtn6 = new BitBtn(TabSheet2, QStringLiteral("BitBtn6"), QStringLiteral("BUSCAR"));
    place(BitBtn6, 24, 80, 75, 25);
    setTabOrder(BitBtn6, 2);
}

bool Thorario::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && !m_redispatching) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* part = qobject_cast<QWidget*>(watched);
        if (mouse->button() != Qt::LeftButton || !part)
            return false;
        // The calendar handles the release first (it may change the selected date), then the
        // click runs if the button came up inside the calendar.
        const QPoint at = part->mapTo(MonthCalendar1->window(), mouse->position().toPoint());
        const bool inside =
            MonthCalendar1->rect().contains(MonthCalendar1->mapFrom(MonthCalendar1->window(), at));
        m_redispatching = true;
        QCoreApplication::sendEvent(watched, event);
        m_redispatching = false;
        if (inside)
            ErrorReporter::run([this] { MonthCalendar1Click(); });
        return true;
    }
    return Form::eventFilter(watched, event);
}

QString Thorario::dateLiteral(const QDate& date) {
    QString text = date.toString(QStringLiteral("MM/dd/yyyy"));
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

QString Thorario::dateRangeClause(const QDate& start, const QDate& end) {
    return QStringLiteral("WHERE DATA >= ") + dateLiteral(start) + QStringLiteral(" AND ") +
           QStringLiteral("DATA<= ") + dateLiteral(end);
}

void Thorario::FormCreate() { MonthCalendar1Click(); }

void Thorario::MonthCalendar1Click() {
    // Only the edit's text changes: DATA gets it when the record set collects control text.
    DBEdit2->setPendingText(FieldText::formatDate(MonthCalendar1->selectedDate()));
}

void Thorario::BitBtn1Click() { IBDataSet1->Insert(); }

void Thorario::BitBtn2Click() {
    IBDataSet1->Post();
    // The next appointment draws its ID now, before the commit.
    IBDataSet1->Insert();
    DataModule1->IBTransaction1.CommitRetaining();
}

void Thorario::BitBtn3Click() { IBDataSet1->Cancel(); }

void Thorario::BitBtn4Click() {
    IBDataSet1->Delete();
    // A rollback here would bring the row back and undo every uncommitted post of every window.
    DataModule1->IBTransaction1.CommitRetaining();
}

void Thorario::BitBtn5Click() { IBDataSet1->Edit(); }

void Thorario::BitBtn6Click() {
    IBDataSet1->Close();
    IBDataSet1->setSelectLine(ClauseLine, dateRangeClause(dtini->date(), dtfim->date()));
    // A refused select leaves the record set closed until a later search succeeds.
    IBDataSet1->Open();
}
