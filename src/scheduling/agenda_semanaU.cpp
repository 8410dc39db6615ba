/*
 * Shows one doctor's week as a read-only grid and sends every booking on to the appointment
 * window. WeekModel turns the WeekSchedule held by the window into cells, headings and colours,
 * while WeekGrid turns keys and double clicks into the callbacks onEnter and onWeek. The doctor
 * box and the date are the two inputs: a change of either, a showing or a button ends in reload(),
 * which replaces the schedule and resets the model. The flag m_filling silences the change signals
 * while code sets those inputs itself, so whoever raises it must see to the read. Grid1Enter()
 * then opens the slot's appointment or starts a new one, and the week is read again once the
 * appointment window closes.
 */
#include "agenda_semanaU.h"

#include "agendamentoU.h"
#include "controls/DBEdit.h"
#include "controls/ErrorReporter.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/IBDatabase.h"
#include "data/text/RegionalSettings.h"
#include "forms/DatePicker.h"
#include "forms/Label.h"
#include "scheduling/DaySchedule.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <set>

TAGENDA_SEMANA* AGENDA_SEMANA = nullptr;

namespace {

// Indexed by QDate::dayOfWeek() - 1, since Qt counts Monday as 1 and Sunday as 7. The order must
// therefore stay Monday first.
const char* const DayNames[] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};

// Wednesday 5 March gives "qua 05/03". The date must be valid: dayOfWeek() is 0 for an invalid
// one, which would index before the array.
QString dayHeading(const QDate& day) {
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(DayNames[day.dayOfWeek() - 1]),
                                       day.toString(QStringLiteral("dd/MM")));
}

} // namespace

/// The week as a read-only table: a column a day, Monday first, a row a time.
class WeekModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Keeps the pointer and copies nothing, so the schedule must stay where it is while the model
    // is in use. It has to be called again after the schedule's contents change, even with the
    // same address: the reset is what makes the grid ask for the new rows and columns.
    void setSchedule(const WeekSchedule* schedule) {
        beginResetModel();
        m_schedule = schedule;
        endResetModel();
    }
    // Column 0 is the Monday: with a week starting on 3 March, column 3 is 6 March. Without a week
    // read the date is invalid, and callers test for that.
    QDate dayOf(int column) const {
        return m_schedule && m_schedule->monday().isValid() ? m_schedule->monday().addDays(column)
                                                            : QDate();
    }
    QTime timeOf(int row) const {
        // Rows outside the table give an invalid time, so that the index into rowTimes() below
        // stays in range.
        if (!m_schedule || row < 0 || row >= rowCount())
            return {};
        return m_schedule->rowTimes()[static_cast<std::size_t>(row)];
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A table has no child rows, hence 0 under any valid parent.
        return parent.isValid() || !m_schedule ? 0
                                               : static_cast<int>(m_schedule->rowTimes().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // The seven days are there as soon as a week has been read, even when it has no rows.
        // Before that there are no columns, which keeps the views from asking for headings of
        // invalid dates.
        return parent.isValid() || !m_schedule || !m_schedule->monday().isValid() ? 0 : 7;
    }
    // Everything shown is worked out from the schedule on demand, and nothing is cached here. The
    // state of the cell picks the tool tip and the background, while the text comes from
    // cellText() whatever the state.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !m_schedule || index.row() >= rowCount())
            return {};
        const QDate day = dayOf(index.column());
        const QTime time = timeOf(index.row());
        const WeekSchedule::Cell cell = m_schedule->cell(day, time);
        switch (role) {
        case Qt::DisplayRole: return m_schedule->cellText(day, time);
        case Qt::ToolTipRole:
        // Screen readers get the same sentence as the tool tip, so the state that the grid shows
        // only as a colour is also available as words.
        case Qt::AccessibleTextRole: {
            const QString when = QStringLiteral("%1 às %2")
                                     .arg(DaySchedule::dayText(day), DaySchedule::timeText(time));
            switch (cell) {
            case WeekSchedule::Cell::Free: return QStringLiteral("%1: livre").arg(when);
            case WeekSchedule::Cell::Booked:
                return QStringLiteral("%1:\n%2").arg(when, m_schedule->cellText(day, time));
            case WeekSchedule::Cell::Overlaid:
                return QStringLiteral("%1: há um agendamento dentro deste horário").arg(when);
            case WeekSchedule::Cell::Closed:
                return QStringLiteral("%1: fora do expediente").arg(when);
            }
            return {};
        }
        case Qt::BackgroundRole:
            switch (cell) {
            case WeekSchedule::Cell::Free: return {};
            case WeekSchedule::Cell::Booked: return QColor(0xd6, 0xe6, 0xfa);
            case WeekSchedule::Cell::Overlaid: return QColor(0xf3, 0xee, 0xd0);
            case WeekSchedule::Cell::Closed: return QColor(0xe4, 0xe4, 0xe4);
            }
            return {};
        // A booked cell has a fixed pale blue background, so its text is fixed to black too and
        // stays readable under a dark palette. The other states keep the palette's text colour.
        case Qt::ForegroundRole:
            return cell == WeekSchedule::Cell::Booked ? QVariant(QColor(Qt::black)) : QVariant();
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!m_schedule)
            return {};
        if (orientation == Qt::Horizontal) {
            const QDate day = dayOf(section);
            if (role == Qt::DisplayRole)
                return dayHeading(day);
            // Compared at each painting, so the bold heading follows the clock past midnight as
            // soon as the header is drawn again.
            if (role == Qt::FontRole && day == QDate::currentDate()) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        }
        if (role == Qt::DisplayRole)
            return DaySchedule::timeText(timeOf(section));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    const WeekSchedule* m_schedule = nullptr;
};

// Takes plain Enter and plain Page Up or Page Down for the callbacks and leaves every other key to
// the table. These keys are accepted even when no callback is set, so they neither page the table
// nor travel on to the parent window.
void WeekGrid::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries the keypad modifier; without masking it out, that key
    // would not count as unmodified.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        event->accept();
        if (onEnter)
            onEnter();
        return;
    }
    if ((event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) &&
        mods == Qt::NoModifier) {
        event->accept();
        if (onWeek)
            onWeek(event->key() == Qt::Key_PageUp ? -1 : 1);
        return;
    }
    QTableView::keyPressEvent(event);
}

// The table handles the event first, then onEnter acts on the current cell, exactly as the Enter
// key does. With no current cell nothing is called.
void WeekGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (onEnter && currentIndex().isValid())
        onEnter();
}

// Builds the controls and their handlers but reads no week: that waits for the first showing. The
// database and transaction may be null here and be given later through setConnection().
TAGENDA_SEMANA::TAGENDA_SEMANA(IBDatabase* database, IBTransaction* transaction,
                               IBDataSet* employees, Thorario* appointments)
    : Form(QStringLiteral("AGENDA_SEMANA"), QStringLiteral("AGENDA DA SEMANA")),
      m_database(database), m_transaction(transaction), m_employees(employees),
      m_appointments(appointments), m_model(new WeekModel(this)) {
    // The outer size holds the title bar and borders too: room for them below the last line.
    setOuterSize(900, 580);

    // Controls are created in form order.
    Label1 = new Label(this, QStringLiteral("Label1"), QStringLiteral("Médico"));
    place(Label1, 16, 12, 35, 13);
    cbMedico = new QComboBox(this);
    cbMedico->setObjectName(QStringLiteral("cbMedico"));
    cbMedico->setEditable(false);
    cbMedico->setMaxVisibleItems(12);
    place(cbMedico, 16, 28, 300, 21);
    // Tab positions run from 0 here to 9 on "Fechar", following the layout from top to bottom. A
    // control put in between needs the later ones renumbered.
    setTabOrder(cbMedico, 0);

    Label2 = new Label(this, QStringLiteral("Label2"), QStringLiteral("Semana de"));
    place(Label2, 328, 12, 60, 13);
    dtsemana = DatePicker::create(this, QStringLiteral("dtsemana"));
    place(dtsemana, 328, 28, 110, 21);
    setTabOrder(dtsemana, 1);
    BitBtn1 =
        placed(new BitBtn(this, QStringLiteral("BitBtn1"), QStringLiteral("< Semana &anterior")),
               448, 26, 125, 25, 2);
    BitBtn2 = placed(new BitBtn(this, QStringLiteral("BitBtn2"), QStringLiteral("&Hoje")), 579, 26,
                     70, 25, 3);
    BitBtn3 =
        placed(new BitBtn(this, QStringLiteral("BitBtn3"), QStringLiteral("Próxima &semana >")),
               655, 26, 125, 25, 4);

    Label3 = new Label(this, QStringLiteral("Label3"));
    place(Label3, 16, 58, 868, 13);

    Grid1 = new WeekGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(m_model);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setTabKeyNavigation(false); // Tab goes on to the buttons
    Grid1->setWordWrap(true);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The day headings are not highlighted with the focused slot: bold there marks today.
    Grid1->horizontalHeader()->setHighlightSections(false);
    Grid1->verticalHeader()->setHighlightSections(true);
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    place(Grid1, 16, 78, 868, 410);
    setTabOrder(Grid1, 5);

    BitBtn4 = placed(
        new BitBtn(this, QStringLiteral("BitBtn4"), QStringLiteral("Próximo horário &livre")), 16,
        496, 150, 25, 6);
    CheckBox1 = new QCheckBox(QStringLiteral("de &qualquer médico"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    place(CheckBox1, 176, 500, 140, 17);
    setTabOrder(CheckBox1, 7);
    BitBtn5 = placed(new BitBtn(this, QStringLiteral("BitBtn5"), QStringLiteral("A&tualizar")), 684,
                     496, 97, 25, 8);
    BitBtn5->setPicture(QStringLiteral("view-refresh"), QStringLiteral(":/images/refresh.png"));
    BitBtn6 = placed(new BitBtn(this, QStringLiteral("BitBtn6"), QStringLiteral("Fechar")), 787,
                     496, 97, 25, 9);
    BitBtn6->Cancel = true;
    BitBtn6->ModalResult = mrCancel;
    BitBtn6->setPicture(QStringLiteral("window-close"), QStringLiteral(":/images/cancel.png"));
    Label4 = new Label(this, QStringLiteral("Label4"));
    place(Label4, 16, 528, 868, 13);

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    BitBtn5->OnClick = [this] { BitBtn5Click(); };
    // Both grid callbacks run inside Qt's event delivery, which exceptions must not cross, and
    // open() throws when an appointment has gone. ErrorReporter is therefore put around them here.
    Grid1->onEnter = [this] { ErrorReporter::runAction([this] { Grid1Enter(); }); };
    Grid1->onWeek = [this](int weeks) {
        ErrorReporter::runAction([this, weeks] { moveWeeks(weeks); });
    };
    // A change made while the window is hidden reads nothing, because showEvent() reads the week
    // anyway. While m_filling is set, the code making the change does the reading itself.
    connect(dtsemana, &QDateEdit::dateChanged, this, [this] {
        if (isVisible() && !m_filling)
            ErrorReporter::run([this] { reload(); });
    });
    connect(cbMedico, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible() && !m_filling)
            ErrorReporter::run([this] { reload(); });
    });
    // The model looks at the window's own m_schedule from here on. It is still empty, so the grid
    // starts with no columns and no rows.
    m_model->setSchedule(&m_schedule);
    fillDoctors();
}

TAGENDA_SEMANA::~TAGENDA_SEMANA() = default;

// Fills the doctor box only; the week is read at the next showing or action. The employees' record
// set must be open by now, or the box ends up empty.
void TAGENDA_SEMANA::setConnection(IBDatabase* database, IBTransaction* transaction) {
    m_database = database;
    m_transaction = transaction;
    ErrorReporter::run([this] { fillDoctors(); });
}

std::optional<int> TAGENDA_SEMANA::doctor() const {
    const QVariant id = cbMedico->currentData();
    // An empty box has no current item, so its data is an invalid QVariant. That must be told
    // apart from an ID, because toInt() would turn it into 0.
    if (!id.isValid())
        return std::nullopt;
    return id.toInt();
}

std::vector<int> TAGENDA_SEMANA::doctors() const {
    std::vector<int> ids;
    for (int i = 0; i < cbMedico->count(); ++i)
        if (const QVariant id = cbMedico->itemData(i); id.isValid())
            ids.push_back(id.toInt());
    return ids;
}

// Falls back to the number for a doctor who is not in the box: ID 7 reads "nº 7".
QString TAGENDA_SEMANA::doctorNamed(int id) const {
    const int at = cbMedico->findData(id);
    return at >= 0 ? cbMedico->itemText(at) : QStringLiteral("nº %1").arg(id);
}

// Collects the named employees, narrows them to doctors, sorts them and rebuilds the box. The
// choice is kept by ID, not by position: if doctor 9 was chosen and is now second, index 1 is
// selected, and if 9 has gone the first doctor is. The change signals are held back, so a caller
// that shows the week must call reload() afterwards, as refresh() does.
void TAGENDA_SEMANA::fillDoctors() {
    const std::optional<int> chosen = doctor();
    struct Doctor {
        int id;
        QString name;
        bool isDoctor;
    };
    std::vector<Doctor> all;
    IBDataSet* list = m_employees;
    // ID and name are required, and without them the box is left empty. The type is optional:
    // without it nobody counts as a doctor and everyone is listed.
    const Field* idField = list ? list->FindField(QStringLiteral("ID")) : nullptr;
    const Field* nameField = list ? list->FindField(QStringLiteral("NOME_FUNCIONARIO")) : nullptr;
    const Field* typeField = list ? list->FindField(QStringLiteral("TIPO_FUNCIONARIO")) : nullptr;
    if (list && list->Active() && idField && nameField) {
        // Reading rows leaves the employees window's current row and pending record alone.
        list->fetchAll();
        std::set<int> seen;
        for (int row = 0; row < list->rowCount(); ++row) {
            const Value id = list->rowValue(row, idField->index());
            const Value name = list->rowValue(row, nameField->index());
            const Value type = typeField ? list->rowValue(row, typeField->index()) : Value{};
            // get_if() gives null for a NULL or for a value of another type, so such a row is
            // skipped below instead of throwing. The ID is entered in `seen` as the last test of
            // the condition, so a nameless row does not claim an ID, and of two named rows with
            // one ID the first wins.
            const auto* n = std::get_if<std::int32_t>(&id);
            const auto* s = std::get_if<QString>(&name);
            const auto* t = std::get_if<QString>(&type);
            // A new employee not yet named is no one to list.
            if (!n || !s || s->trimmed().isEmpty() || !seen.insert(*n).second)
                continue;
            all.push_back({*n, *s, t && DaySchedule::isDoctorType(*t)});
        }
    }
    // The doctors; a register whose types name no doctor lists everyone.
    std::vector<Doctor> doctors;
    std::copy_if(all.begin(), all.end(), std::back_inserter(doctors),
                 [](const Doctor& d) { return d.isDoctor; });
    if (doctors.empty())
        doctors = all;
    // Compares by Brazilian Portuguese rules, so that "Álvaro" comes before "Bruno"; a plain
    // comparison of character codes would put it after "Zélia". Case is ignored, and the stable
    // sort leaves equal names in record order.
    QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(doctors.begin(), doctors.end(), [&](const Doctor& a, const Doctor& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    // Clearing the box, adding its first item and choosing an index each change the current index.
    // Without the flag, every one of those steps would read a week in a visible window.
    m_filling = true;
    cbMedico->clear();
    // -1 leaves the box without a choice when there is no one to list, and doctor() then returns
    // none.
    int at = doctors.empty() ? -1 : 0;
    for (const Doctor& d : doctors) {
        cbMedico->addItem(d.name, d.id);
        if (chosen && *chosen == d.id)
            at = cbMedico->count() - 1;
    }
    cbMedico->setCurrentIndex(at);
    m_filling = false;
}

QDate TAGENDA_SEMANA::currentDay() const {
    const QModelIndex at = Grid1->currentIndex();
    return at.isValid() ? m_model->dayOf(at.column()) : QDate();
}

QTime TAGENDA_SEMANA::currentTime() const {
    const QModelIndex at = Grid1->currentIndex();
    return at.isValid() ? m_model->timeOf(at.row()) : QTime();
}

// The column is the distance in days from the Monday: with 3 March as Monday, 9 March is column 6
// and 10 March is 7, which is refused. On false the current cell is left as it was, so the caller
// can fall back to another one.
bool TAGENDA_SEMANA::setCurrentCell(const QDate& day, const QTime& time) {
    const int row = m_schedule.rowOf(time);
    const qint64 column = m_schedule.monday().isValid() ? m_schedule.monday().daysTo(day) : -1;
    if (row < 0 || column < 0 || column > 6)
        return false;
    const QModelIndex at = m_model->index(row, static_cast<int>(column));
    Grid1->setCurrentIndex(at);
    Grid1->scrollTo(at);
    return true;
}

// Remembers the current cell and the inputs, empties the grid, reads the week and then puts the
// cell back. The current cell has to be taken before the model is reset, because a reset makes the
// grid forget it. Errors from the read go to the caller.
void TAGENDA_SEMANA::reload() {
    // The cell shown is kept: the same week day and time, or the date picked when the week is
    // another.
    const QDate wasDay = currentDay();
    const QTime wasTime = currentTime();
    const QDate picked = dtsemana->date();
    const std::optional<int> who = doctor();
    // What was shown belongs to another week or doctor: gone even when the read fails.
    m_schedule = WeekSchedule();
    // The model is reset for the empty schedule as well, so that the grid does not keep rows of
    // the one just dropped.
    m_model->setSchedule(&m_schedule);
    Label3->clear();
    if (!who || !m_database || !m_transaction) {
        Label3->setText(QStringLiteral("Nenhum médico cadastrado."));
        return;
    }
    // When this throws, the grid stays empty and Label3 blank, and the doctor and date chosen
    // remain for another try.
    m_schedule = WeekSchedule::read(*m_database, *m_transaction, *who, picked);
    m_model->setSchedule(&m_schedule);
    Label3->setText(QStringLiteral("Expediente: %1").arg(m_schedule.hours().describe()));
    // The week day is carried over to the new week: from a Thursday cell, with Monday 17 March
    // picked, the day becomes 17 + 3 = 20 March. With no cell before, as at the first showing, the
    // picked date itself is used.
    QDate day = WeekSchedule::mondayOf(picked);
    if (wasDay.isValid())
        day = day.addDays(wasDay.dayOfWeek() - 1);
    else
        day = picked;
    // The old time may not be a row any more, for example when another doctor has other slots. If
    // the day's first row is booked and the second is free, the second becomes current.
    if (!setCurrentCell(day, wasTime) && m_model->rowCount() > 0) {
        // The first free slot of the day, else its first row.
        int row = 0;
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_schedule.cell(day, m_model->timeOf(r)) == WeekSchedule::Cell::Free) {
                row = r;
                break;
            }
        setCurrentCell(day, m_model->timeOf(row));
    }
}

// The box comes first because reload() reads the doctor chosen in it, and that choice may change
// when a doctor has left the list.
void TAGENDA_SEMANA::refresh() {
    fillDoctors();
    reload();
}

void TAGENDA_SEMANA::showEvent(QShowEvent* event) {
    // No remembered focus is taken as the first showing. It is asked before the base class handles
    // the event; on later showings the focus is left as the base class set it.
    const bool first = !rememberedFocus();
    Form::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. It does not read the week again.
    if (event->spontaneous())
        return;
    // Keyboard first: the grid has the focus at the first showing.
    if (first)
        Grid1->setFocus(Qt::ActiveWindowFocusReason);
    // What other desks committed since the last showing.
    ErrorReporter::run([this] { refresh(); });
}

// Setting the date emits dateChanged, whose handler reads the week, so there is no reload() here.
// From 12 March, -1 gives 5 March: the week day stays the same. The last search result is cleared
// because it no longer describes the view.
void TAGENDA_SEMANA::moveWeeks(int weeks) {
    Label4->clear();
    dtsemana->setDate(dtsemana->date().addDays(7 * static_cast<qint64>(weeks)));
}

void TAGENDA_SEMANA::BitBtn1Click() { moveWeeks(-1); }

void TAGENDA_SEMANA::BitBtn2Click() {
    Label4->clear();
    const QDate today = QDate::currentDate();
    // Setting the date it already has emits no signal, so the week is read directly in that case.
    // Otherwise the change handler reads it.
    if (dtsemana->date() == today)
        reload();
    else
        dtsemana->setDate(today);
    Grid1->setFocus(Qt::OtherFocusReason);
}

void TAGENDA_SEMANA::BitBtn3Click() { moveWeeks(1); }

// Searches from the date picked, not from the Monday of its week, and moves the view to the slot
// found. When nothing is found, only the message changes and the view stays where it was.
void TAGENDA_SEMANA::BitBtn4Click() {
    Label4->clear();
    if (!m_database || !m_transaction)
        return;
    const std::optional<int> who = doctor();
    // With the box ticked, every doctor listed is searched; otherwise just the one chosen, so
    // doctor 7 gives {7}. The list is empty only when there is no doctor to search, and it is
    // answered before nextFree() and whom.front() need an element.
    const std::vector<int> whom = CheckBox1->isChecked() ? doctors()
                                  : who                  ? std::vector<int>{*who}
                                                         : std::vector<int>{};
    if (whom.empty()) {
        Label4->setText(QStringLiteral("Nenhum médico cadastrado."));
        return;
    }
    const QDate from = dtsemana->date();
    // Today the slots already gone by are not offered.
    const QTime after = from == QDate::currentDate() ? QTime::currentTime() : QTime();
    const std::optional<FreeSlot> found =
        WeekSchedule::nextFree(*m_database, *m_transaction, whom, from, after);
    if (!found) {
        Label4->setText(QStringLiteral("Nenhum horário livre %1 nos %2 dias a partir de %3.")
                            .arg(whom.size() > 1
                                     ? QStringLiteral("de nenhum médico")
                                     : QStringLiteral("de %1").arg(doctorNamed(whom.front())))
                            .arg(WeekSchedule::SearchDays)
                            .arg(FieldText::formatDate(from)));
        return;
    }
    // The view moves there: the doctor, the week, the cell.
    m_filling = true;
    // Doctor and date may both change here, and each would read a week of its own, the first with
    // a mix of new doctor and old date. With the signals held back, the single reload() below
    // reads the final pair.
    if (const int at = cbMedico->findData(found->doctor); at >= 0)
        cbMedico->setCurrentIndex(at);
    dtsemana->setDate(found->day);
    m_filling = false;
    reload();
    // Must follow reload(), which puts back the previously current week day and time rather than
    // the slot found.
    setCurrentCell(found->day, found->time);
    Grid1->setFocus(Qt::OtherFocusReason);
    Label4->setText(QStringLiteral("Próximo horário livre: %1 às %2, %3.")
                        .arg(DaySchedule::dayText(found->day), DaySchedule::timeText(found->time),
                             doctorNamed(found->doctor)));
}

void TAGENDA_SEMANA::BitBtn5Click() {
    Label4->clear();
    refresh();
}

// What decides is whether an appointment stands in the slot, not the cell's colour. When several
// share it, the first one is opened; when there is none, a new one is started.
void TAGENDA_SEMANA::Grid1Enter() {
    const QDate day = currentDay();
    const QTime time = currentTime();
    const std::optional<int> who = doctor();
    if (!day.isValid() || !time.isValid() || !who)
        return;
    const std::vector<const WeekBooking*> there = m_schedule.at(day, time);
    if (!there.empty())
        open(*there.front());
    else
        book(day, time, *who);
}

void TAGENDA_SEMANA::book(const QDate& day, const QTime& time, int doctor) {
    Thorario* w = m_appointments;
    if (!w)
        return;
    // Insert() has to come before the date, time and doctor are set, or they would land in the
    // record that was current until then. If ending a pending appointment throws, nothing of the
    // new one has been entered yet.
    IBDataSet* ds = w->IBDataSet1;
    // As INSERIR: a pending appointment is ended first (posted when it was changed).
    ds->Insert();
    // The date as a click on the calendar gives it; the time and the doctor in their fields.
    w->MonthCalendar1->setSelectedDate(day);
    // Setting the selected date alone does not reach the record. This call puts it as pending text
    // into the date edit, from which the record set takes DATA when it collects the controls'
    // text.
    w->MonthCalendar1Click();
    // Only hour and minute are passed on, so any seconds in the row's time are dropped.
    ds->FieldByName(QStringLiteral("HORA"))->setValue(Value(QTime(time.hour(), time.minute())));
    ds->FieldByName(QStringLiteral("ID_MEDICO"))->setValue(Value(std::int32_t(doctor)));
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    // Once the window is up: its showing gives the focus to the control it last had.
    QTimer::singleShot(0, w->DBEdit5, [edit = QPointer<DBEdit>(w->DBEdit5)] {
        if (edit)
            edit->setFocus(Qt::OtherFocusReason);
    });
    // Runs until the appointment window is closed, with its own event loop, in which the focus
    // timer set above fires.
    w->ShowModal();
    // What was booked there, and by other desks meanwhile.
    reload();
    setCurrentCell(day, time);
}

// Narrows the appointment window's list to the booking's day, finds the booking there by ID and
// shows it on the record page. The week on screen may be out of date, so a booking that has gone
// is an expected outcome.
void TAGENDA_SEMANA::open(const WeekBooking& booking) {
    Thorario* w = m_appointments;
    if (!w)
        return;
    // Copied because the booking passed in belongs to the week shown, and reload() replaces that
    // week before these values are last used.
    const int id = booking.id;
    const QDate day = booking.day;
    const QTime time = booking.time;
    IBDataSet* ds = w->IBDataSet1;
    // A changed appointment pending there is posted first, as a move to another row posts it;
    // the list then shows the day of the appointment.
    if ((ds->state() == IBDataSet::State::Edit || ds->state() == IBDataSet::State::Insert) &&
        ds->Modified())
        ds->Post();
    // The same day at both ends makes the search select DATA >= day and DATA <= day, that is, this
    // day alone. The search closes the record set first, which is why a changed record has to be
    // posted before this point.
    w->dtini->setDate(day);
    w->dtfim->setDate(day);
    w->BitBtn6Click();
    // The search opens the record set with its first blocks only. Without the remaining rows, an
    // appointment late in the list would be taken for a missing one.
    ds->fetchAll();
    const Field* idField = ds->FieldByName(QStringLiteral("ID"));
    int row = -1;
    // The loop stops at the first match. The ID is wrapped as a 32-bit Value because values of
    // different types do not compare equal.
    for (int r = 0; r < ds->rowCount() && row < 0; ++r)
        if (ds->rowValue(r, idField->index()) == Value(std::int32_t(id)))
            row = r;
    if (row < 0) {
        // The week is read again before the error is raised, so that the grid behind the message
        // already shows the present state.
        reload();
        throw AppError(QStringLiteral("O agendamento nº %1 não está mais na agenda: outro posto o "
                                      "excluiu ou mudou de dia.")
                           .arg(id));
    }
    ds->MoveTo(row);
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    w->ShowModal();
    reload();
    // Goes back to the slot the booking was opened from, even if it was moved or deleted in the
    // meantime.
    setCurrentCell(day, time);
}
