#include "agendamentoU.h"

#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBLookupComboBox.h"
#include "controls/ErrorReporter.h"
#include "data/client/CallWatchdog.h"
#include "data/text/Cpf.h"
#include "data/clinic/DataModule.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "data/text/RegionalSettings.h"
#include "data/sql/Savepoint.h"
#include "data/sql/SingletonSelect.h"
#include "forms/DatePicker.h"
#include "forms/ErrorBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "scheduling/ClientHistory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

Thorario* horario = nullptr;

namespace {

QFont withPixelSize(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

} // namespace

Thorario::~Thorario() = default;

Thorario::Thorario(IBDataSet* employees, IBDataSet* clients, IBDataSet* exams, Opening opening)
    : DataForm(QStringLiteral("horario"), QStringLiteral("AGENDAMENTO")), m_employees(employees),
      m_clients(clients), m_exams(exams) {
    setOuterSize(746, 453);
    createRecordSet(QStringLiteral("DataSource1"));
    IBDataSet1 = m_dataSet;
    DataSource1 = m_dataSource;
    // Every way an appointment is posted (GRAVAR, INSERIR, another row in the grid) asks first
    // when its doctor or its client already has that date and time; "Não" keeps it pending.
    IBDataSet1->setBeforePost([this] {
        if (!bookAnyway())
            throw AbortError();
    });
    // Committed as GRAVAR commits, on every way of posting: the doctor is let go at once.
    IBDataSet1->setAfterPost([this](bool posted) {
        letGoOfDoctor(posted);
        if (posted)
            commitChange();
    });
    connect(IBDataSet1, &IBDataSet::fieldChanged, this, [this](Field* field) {
        const QString& name = field->FieldName();
        if (name == QLatin1String("DATA") || name == QLatin1String("HORA"))
            m_changedWhen = name;
        // Read once the action that wrote the key is done (a GRAVAR waiting for the server
        // runs the waiting box's loop meanwhile), not in the middle of it.
        if (name == QLatin1String("ID_CLIENTE"))
            m_nextAppointment->start(0);
    });
    m_nextAppointment = new QTimer(this);
    m_nextAppointment->setSingleShot(true);
    connect(m_nextAppointment, &QTimer::timeout, this, [this] {
        if (CallWatchdog::windowCallOut()) {
            m_nextAppointment->start(50);
            return;
        }
        // A hint beside the name, read on its own: when it cannot be read (a link lost meanwhile)
        // it stays blank, and the desk's next action reports the link as every action does.
        try {
            showNextAppointment();
        } catch (const std::exception&) {
            if (LabelProximo)
                clearNextAppointment();
        }
    });
    connect(IBDataSet1, &IBDataSet::currentRowChanged, this, [this] {
        if (LabelProximo)
            clearNextAppointment();
    });
    connect(IBDataSet1, &IBDataSet::stateChanged, this, [this] {
        if (IBDataSet1->state() != IBDataSet::State::Edit &&
            IBDataSet1->state() != IBDataSet::State::Insert)
            m_changedWhen.clear();
    });

    // Controls are created in form order.
    PageControl1 = createPageControl(16, 8, 705, 401);
    buildRecordPage();
    buildSearchPage();
    // The first opening shows the list of appointments.
    PageControl1->setCurrentIndex(1);

    connectClicks(this, {{BitBtn1, &Thorario::BitBtn1Click},
                         {BitBtn2, &Thorario::BitBtn2Click},
                         {BitBtn3, &Thorario::BitBtn3Click},
                         {BitBtn4, &Thorario::BitBtn4Click},
                         {BitBtn5, &Thorario::BitBtn5Click},
                         {BitBtn6, &Thorario::BitBtn6Click}});

    if (opening == Opening::AtCreation)
        openRecordSet();
}

void Thorario::setupRecordSet(const DatabaseOptions& options) {
    RecordSets::setupHorariosFor(*IBDataSet1, m_employees, m_clients, m_exams, options);
}

void Thorario::buildRecordPage() {
    TabSheet1 = addPage(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("AGENDAMENTO"));
    QWidget* page = TabSheet1;
    Label1 = label(page, QStringLiteral("Label1"), QStringLiteral("Número Registro"), 224, 24, 79);
    Label2 = label(page, QStringLiteral("Label2"), QStringLiteral("Data"), 368, 24, 23);
    Label3 = label(page, QStringLiteral("Label3"), QStringLiteral("Hora"), 520, 24, 23);
    Label4 = label(page, QStringLiteral("Label4"), QStringLiteral("Atendente"), 224, 72, 49);
    Label5 = label(page, QStringLiteral("Label5"), QStringLiteral("CPF"), 224, 120, 20);
    Label7 = label(page, QStringLiteral("Label7"), QStringLiteral("Médico"), 224, 168, 35);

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
    showCalendarFocus(false);

    DBEdit1 = boundEdit(page, QStringLiteral("DBEdit1"), QStringLiteral("ID"), 224, 40, 134, 14);
    DBEdit1->setEnabled(false); // filled from the generator
    DBEdit2 = boundEdit(page, QStringLiteral("DBEdit2"), QStringLiteral("DATA"), 368, 40, 134, 15);
    DBEdit2->setEnabled(false); // filled from the calendar
    DBEdit3 = boundEdit(page, QStringLiteral("DBEdit3"), QStringLiteral("HORA"), 520, 40, 153, 1);
    DBEdit3->setLengthLimit(5);
    DBEdit4 =
        boundEdit(page, QStringLiteral("DBEdit4"), QStringLiteral("ID_ATENDENTE"), 224, 88, 49, 2);
    DBLookupComboBox1 = nameBox(page, QStringLiteral("DBLookupComboBox1"),
                                QStringLiteral("ATENDENTE"), m_employees, 280, 88, 401, 8);
    DBEdit5 =
        boundEdit(page, QStringLiteral("DBEdit5"), QStringLiteral("ID_CLIENTE"), 224, 136, 97, 3);
    DBLookupComboBox2 = nameBox(page, QStringLiteral("DBLookupComboBox2"),
                                QStringLiteral("CLIENTE"), m_clients, 328, 136, 353, 9);
    DBEdit6 =
        boundEdit(page, QStringLiteral("DBEdit6"), QStringLiteral("ID_MEDICO"), 224, 184, 49, 4);
    DBLookupComboBox3 = nameBox(page, QStringLiteral("DBLookupComboBox3"), QStringLiteral("MEDICO"),
                                m_employees, 280, 184, 401, 10);
    // The key edits take what their integer fields take: a sign and digits (the edit's own
    // rule for integer fields), so that -5 and -2147483648 reach the field as typed.

    BitBtn1 = recordButton(page, QStringLiteral("BitBtn1"), QStringLiteral("INSERIR"), bkCustom, {},
                           296, 248, 97, 11);
    BitBtn2 = recordButton(page, QStringLiteral("BitBtn2"), QStringLiteral("GRAVAR"), bkCustom,
                           QStringLiteral("document-save"), 344, 280, 97, 6);
    BitBtn3 = recordButton(page, QStringLiteral("BitBtn3"), QStringLiteral("CANCELAR"), bkCancel,
                           {}, 448, 280, 97, 7);
    BitBtn4 = recordButton(page, QStringLiteral("BitBtn4"), QStringLiteral("EXCLUIR"), bkNo, {},
                           504, 248, 97, 12);
    BitBtn5 = recordButton(page, QStringLiteral("BitBtn5"), QStringLiteral("ALTERAR"), bkCustom,
                           QStringLiteral("document-edit"), 400, 248, 97, 13);
    for (BitBtn* b : {BitBtn2, BitBtn3, BitBtn4, BitBtn5})
        b->setIconSize(QSize(18, 18));

    CheckBox1 = new QCheckBox(QStringLiteral("Retorno"), TabSheet1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setFont(withPixelSize(font(), 16));
    place(CheckBox1, 224, 216, 89, 17);
    setTabOrder(CheckBox1, 5);

    // After the window's own controls: the client's next appointment, above its name.
    LabelProximo = label(page, QStringLiteral("LabelProximo"), {}, 328, 120, 353);
}

void Thorario::buildSearchPage() {
    TabSheet2 =
        addPage(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("BUSCAR/FILTRAR"));
    DBGrid1 = new DBGrid(TabSheet2, QStringLiteral("DBGrid1"));
    // The name cells offer the same names as the name boxes of the record page.
    DBGrid1->setColumns({{QStringLiteral("ID")},
                         {QStringLiteral("DATA")},
                         {QStringLiteral("HORA")},
                         {QStringLiteral("CLIENTE"), scaled(148), m_clients},
                         {QStringLiteral("ATENDENTE"), scaled(159), m_employees},
                         {QStringLiteral("MEDICO"), 0, m_employees}});
    // At start the first appointment's names are read, not the first block's: nothing shows
    // the list before the window.
    DBGrid1->setFirstBlockAtFirstShow(true);
    DBGrid1->setDataSource(DataSource1);
    place(DBGrid1, 16, 116, 681, 257);
    setTabOrder(DBGrid1, 0);

    GroupBox1 = new GroupBox(QStringLiteral("FILTRO"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    place(GroupBox1, 24, 8, 321, 65);
    setTabOrder(GroupBox1, 1);
    Label10 = label(GroupBox1, QStringLiteral("Label10"), QStringLiteral("à"), 144, 32, 6);
    auto picker = [&](const QString& name, int left, int tab) {
        QDateEdit* p = DatePicker::create(GroupBox1, name);
        place(p, left, 24, 129, 21);
        setTabOrder(p, tab);
        return p;
    };
    dtini = picker(QStringLiteral("dtini"), 8, 0);
    dtfim = picker(QStringLiteral("dtfim"), 160, 1);
    DBGrid1->setEscapeFocus(dtini);

    BitBtn6 = new BitBtn(TabSheet2, QStringLiteral("BitBtn6"), QStringLiteral("BUSCAR"));
    place(BitBtn6, 24, 80, 75, 25);
    setTabOrder(BitBtn6, 2);
}

void Thorario::showCalendarFocus(bool focused) {
    auto* days = MonthCalendar1->findChild<QAbstractItemView*>();
    if (!days)
        return;
    QPalette palette = MonthCalendar1->palette();
    if (!focused) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(g, QPalette::Highlight, palette.color(g, QPalette::Midlight));
            palette.setColor(g, QPalette::HighlightedText, palette.color(g, QPalette::Text));
        }
    }
    days->setPalette(palette);
}

bool Thorario::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        qobject_cast<QAbstractItemView*>(watched))
        showCalendarFocus(event->type() == QEvent::FocusIn);
    if (event->type() == QEvent::KeyPress) {
        // Enter or Space on the calendar picks its selected day as a click does; the arrow keys
        // only move the selection.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool pick = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                          key->key() == Qt::Key_Space;
        // Only on the days' table: the month and year buttons above it keep their own keys.
        if (pick && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            qobject_cast<QAbstractItemView*>(watched)) {
            ErrorReporter::run([this] { MonthCalendar1Click(); });
            return true;
        }
        return Form::eventFilter(watched, event);
    }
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

QString Thorario::bookingQuestion(const std::vector<Clash>& clashes) {
    if (clashes.empty())
        return {};
    const auto person = [](const Value& name, const Value& key, const QString& keyLabel) {
        if (!isNull(name))
            return std::get<QString>(name);
        if (isNull(key))
            return QStringLiteral("(nenhum)");
        // A 64-bit key is a CPF of today's formats.
        const auto* number = std::get_if<std::int32_t>(&key);
        const auto* cpf = std::get_if<std::int64_t>(&key);
        return QStringLiteral("(%1 %2 sem cadastro)")
            .arg(keyLabel, number ? QString::number(*number)
                           : cpf  ? Cpf::format(*cpf)
                                  : QStringLiteral("?"));
    };
    QStringList lines;
    for (const Clash& c : clashes) {
        const QString same = c.sameDoctor && c.sameClient
                                 ? QStringLiteral("médico e o mesmo cliente")
                             : c.sameDoctor ? QStringLiteral("médico")
                                            : QStringLiteral("cliente");
        lines << QStringLiteral("Já existe o agendamento nº %1 com o mesmo %2 em %3 às %4: "
                                "cliente %5, médico %6.")
                     .arg(c.id)
                     .arg(same, FieldText::formatDate(c.day),
                          c.time.toString(QStringLiteral("HH:mm")),
                          person(c.clientName, c.clientKey, QStringLiteral("CPF")),
                          person(c.doctorName, c.doctorKey, QStringLiteral("nº")));
    }
    return lines.join(u'\n') + QStringLiteral("\n\nMarcar este horário mesmo assim?");
}

std::vector<Thorario::Clash> Thorario::lockDoctorAndFindClashes() {
    const Value id = IBDataSet1->FieldByName(QStringLiteral("ID"))->value();
    const Value day = IBDataSet1->FieldByName(QStringLiteral("DATA"))->value();
    const Value time = IBDataSet1->FieldByName(QStringLiteral("HORA"))->value();
    const Value doctor = IBDataSet1->FieldByName(QStringLiteral("ID_MEDICO"))->value();
    std::vector<Clash> found;
    // Without these the post stops at its required check; the doctor is locked all the same.
    if (isNull(id) || isNull(day) || isNull(time)) {
        lockDoctor(DataModule1->IBDatabase1, DataModule1->IBTransaction1, doctor);
        return found;
    }
    // The doctor's row lock and both halves of the check in one block, kept prepared: one
    // round trip for each post. The row is locked before the check reads, so that another
    // desk booking the doctor is waited for and its booking seen. A NULL key finds nothing in
    // its half; every other appointment at that time is named, not only the first. Prepared
    // again when it no longer is (a failed run, or a reconnect since).
    if (!m_clashQuery || !m_clashQuery->isPrepared()) {
        const QString half = QStringLiteral(
            "select H.ID, H.ID_CLIENTE, C.NOME_CLIENTE, H.ID_MEDICO, F.NOME_FUNCIONARIO, "
            "%2 from HORARIOS H "
            "left join CLIENTE C on C.ID_CPF = H.ID_CLIENTE "
            "left join FUNCIONARIOS F on F.ID = H.ID_MEDICO "
            "where H.%1 = :%3 and H.DATA = :D and H.HORA = :T and H.ID <> :I");
        auto st =
            std::make_unique<FbStatement>(DataModule1->IBDatabase1, DataModule1->IBTransaction1);
        st->prepare(
            QStringLiteral(
                "execute block (M type of column HORARIOS.ID_MEDICO = ?, C type of column "
                "HORARIOS.ID_CLIENTE = ?, D type of column HORARIOS.DATA = ?, T type of column "
                "HORARIOS.HORA = ?, I type of column HORARIOS.ID = ?) returns (ID type of "
                "column HORARIOS.ID, ID_CLIENTE type of column HORARIOS.ID_CLIENTE, "
                "NOME_CLIENTE type of column CLIENTE.NOME_CLIENTE, ID_MEDICO type of column "
                "HORARIOS.ID_MEDICO, NOME_FUNCIONARIO type of column "
                "FUNCIONARIOS.NOME_FUNCIONARIO, HALF integer) as declare X type of column "
                "FUNCIONARIOS.ID; begin if (M is not null) then select ID from FUNCIONARIOS "
                "where ID = :M with lock into :X; for ") +
            half.arg(QLatin1String("ID_MEDICO")).arg(0).arg(QLatin1Char('M')) +
            QStringLiteral(" union all ") +
            half.arg(QLatin1String("ID_CLIENTE")).arg(1).arg(QLatin1Char('C')) +
            QStringLiteral(" order by 6, 1 into :ID, :ID_CLIENTE, :NOME_CLIENTE, :ID_MEDICO, "
                           ":NOME_FUNCIONARIO, :HALF do suspend; end"));
        m_clashQuery = std::move(st);
    }
    FbStatement& st = *m_clashQuery;
    st.setParam(0, doctor);
    st.setParam(1, IBDataSet1->FieldByName(QStringLiteral("ID_CLIENTE"))->value());
    st.setParam(2, day);
    st.setParam(3, time);
    st.setParam(4, id);
    // The block waits for another desk's lock on the doctor as it runs: off the window thread,
    // under the waiting box when it takes long. Only what is local here is touched.
    const bool cpfForm = DataModule1->options().formatosAtuais;
    st.executeAndFetchEach([&] {
        const int other = std::get<std::int32_t>(st.column(0));
        auto same =
            std::find_if(found.begin(), found.end(), [&](const Clash& c) { return c.id == other; });
        if (same == found.end()) {
            Clash c;
            c.id = other;
            c.day = std::get<QDate>(day);
            c.time = std::get<QTime>(time);
            c.clientKey = st.column(1);
            if (std::int64_t cpf = 0; cpfForm && wholeNumber(c.clientKey, &cpf))
                c.clientKey = cpf;
            c.clientName = st.column(2);
            c.doctorKey = st.column(3);
            c.doctorName = st.column(4);
            found.push_back(c);
            same = found.end() - 1;
        }
        const bool doctorHalf = st.column(5) == Value{std::int32_t{0}};
        (*same).*(doctorHalf ? &Clash::sameDoctor : &Clash::sameClient) = true;
        return true;
    });
    st.closeCursor();
    return found;
}

void Thorario::lockDoctor(IBDatabase& database, IBTransaction& transaction, const Value& doctor) {
    // The doctor's key is an integer field's: NULL, or a whole number.
    std::int64_t id = 0;
    if (!wholeNumber(doctor, &id))
        return;
    // The row is locked as it is read. The key is written into the text, which the server then
    // prepares, runs and reads in one call: one round trip where a prepared statement takes two.
    SingletonSelect::integer(
        database, transaction,
        QStringLiteral("select ID from FUNCIONARIOS where ID = %1 with lock").arg(id));
}

void Thorario::letGoOfDoctor(bool posted) noexcept {
    if (!m_doctorLock)
        return;
    // Posted: the savepoint goes and the row stays locked until the commit.
    if (!posted) {
        try {
            m_doctorLock->rollback();
        } catch (...) {
        }
    }
    m_doctorLock.reset();
}

bool Thorario::bookAnyway() {
    // Another desk booking this doctor holds the lock until its commit; this desk waits for it
    // here, and the check then sees what it booked.
    letGoOfDoctor(false);
    QString question;
    try {
        m_doctorLock =
            std::make_unique<Savepoint>(DataModule1->IBDatabase1, DataModule1->IBTransaction1);
        question = bookingQuestion(lockDoctorAndFindClashes());
    } catch (const DatabaseError& e) {
        letGoOfDoctor(false);
        if (!e.lockConflict())
            throw;
        // The doctor stayed locked past the lock timeout: another desk is saving a booking of
        // this doctor. The engine's lines follow the sentence.
        QString engine = e.message();
        engine.remove(0, engine.indexOf(u'\n') + 1);
        throw DatabaseError(QStringLiteral("Outro posto está marcando um horário para este "
                                           "médico neste momento: o agendamento digitado não foi "
                                           "gravado e continua aqui. Tente de novo em instantes.") +
                                QStringLiteral("\r\n") + engine,
                            e.sqlCode(), e.gdsCode(), e.linkLost(), true);
    } catch (...) {
        letGoOfDoctor(false);
        throw;
    }
    if (question.isEmpty())
        return true;
    // No desk waits while this one thinks it over.
    letGoOfDoctor(false);
    if (ErrorBox::askYesNo(question))
        return true;
    // Back to what was changed, ready to be typed over as after a Tab: the cell in the grid
    // when the list is shown, the time edit otherwise.
    if (PageControl1->currentWidget() == TabSheet2 && DBGrid1->isVisible())
        DBGrid1->focusField(m_changedWhen.isEmpty() ? QStringLiteral("HORA") : m_changedWhen);
    else
        DBEdit3->setFocus(Qt::TabFocusReason);
    return false;
}

void Thorario::BitBtn2Click() {
    saveRecord([this] {
        // The post asks first when the doctor or the client already has that time.
        IBDataSet1->Post();
        // The next appointment draws its ID now, before the commit.
        IBDataSet1->Insert();
        DataModule1->IBTransaction1.CommitRetaining();
    });
}

void Thorario::showNextAppointment() {
    clearNextAppointment();
    std::int64_t cpf = 0;
    if (!IBDataSet1->Active() || !DataModule1 ||
        !wholeNumber(IBDataSet1->FieldByName(QStringLiteral("ID_CLIENTE"))->value(), &cpf))
        return;
    std::optional<int> self;
    const Value id = IBDataSet1->FieldByName(QStringLiteral("ID"))->value();
    if (const auto* n = std::get_if<std::int32_t>(&id))
        self = *n;
    const QString next =
        ClientHistory::nextAppointment(DataModule1->IBDatabase1, DataModule1->IBTransaction1, cpf,
                                       QDateTime::currentDateTime(), self);
    // The line has the name box's width: a long doctor's name ends in "…" there, whole in the
    // tool tip, instead of being cut at the window's edge.
    LabelProximo->setText(LabelProximo->fontMetrics().elidedText(
        next, Qt::ElideRight, LabelProximo->contentsRect().width()));
    LabelProximo->setToolTip(next);
}

void Thorario::clearNextAppointment() {
    LabelProximo->clear();
    LabelProximo->setToolTip({});
}

void Thorario::BitBtn3Click() { IBDataSet1->Cancel(); }

void Thorario::BitBtn4Click() {
    if (!deleteConfirmed())
        return; // Cancel: nothing deleted, the window stays open
    withOwnCommit([this] { IBDataSet1->Delete(); });
    // A rollback here would bring the row back and undo every uncommitted post of every window.
    DataModule1->IBTransaction1.CommitRetaining();
}

void Thorario::BitBtn5Click() { IBDataSet1->Edit(); }

void Thorario::BitBtn6Click() {
    IBDataSet1->Close();
    IBDataSet1->setSelectLine(ClauseLine, dateRangeClause(dtini->date(), dtfim->date()));
    // A refused select leaves the record set closed until a later search succeeds. The grid
    // shows the first block at once.
    IBDataSet1->Open(IBDataSet::BufferChunks);
}
