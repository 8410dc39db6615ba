/*
 * Checks the appointment window the way a user meets it: simulated clicks and keys go to the shown
 * window, then the controls, the messages and the stored rows are compared with what is expected.
 * The fixture fills a fresh database through a probe first and opens the window over it
 * afterwards; each session call shows the window and runs a lambda against it, and its result is
 * the window's modal result. Messages gather in boxes, and rows are read back through a separate
 * connection, so only committed work counts. The window keeps its page and its pending record
 * between sessions, so the order of steps matters within a test. The last part repeats the search
 * over a large clinic database, on a file and over the server.
 */
#include "AppointmentWindowSet.h"
#include "common/FailingWrites.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBLookupComboBox.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "data/text/RegionalSettings.h"
#include "forms/BitBtn.h"
#include "forms/ErrorBox.h"
#include "scheduling/agendamentoU.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One seeded employee or client. The name is pasted between apostrophes into the insert statements
// and converted as Latin-1, so it must hold no apostrophe and no character outside that set.
struct Person {
    int id;
    const char* name;
};
// The order and the initials matter to the name box tests. Typing b must stop at BRUNO LIMA and
// adding e must move on to BEATRIZ COSTA, which needs two names in B with BRUNO first; the filter
// on 'B%' counts on exactly those two.
const Person Employees[] = {
    {1, "ANA SOUZA"}, {2, "BRUNO LIMA"}, {3, "BEATRIZ COSTA"}, {4, "CARLOS DIAS"}};
// Clients 111 and 222 own the two stored appointments, and 333 has none, so a booking for 333 can
// only come from a test. Key 999 must stay unused: one test books a client who does not exist with
// it.
const Person Clients[] = {{111, "JOAO PEREIRA"}, {222, "MARIA SILVA"}, {333, "MARCOS ROCHA"}};
/// The generator's value before start-up; the first new appointment gets the next one.
constexpr int GeneratorStart = 10;
// These two dates must agree with the literals in SetUp's inserts. They are consecutive days, so a
// search whose bounds are off by one day lists a wrong appointment and fails.
const QDate Booked1(2010, 3, 5);
const QDate Booked2(2010, 3, 6);

using Rows = std::vector<std::vector<Value>>;

/// The appointment window over a fresh database holding employees, clients and two stored
/// appointments, its names looked up in record sets of the registers opened as their windows
/// open them; shown modally and driven as a user drives it.
class AppointmentWindow : public WindowTestSupport {
protected:
    // Fills the database and only then opens the window set. The record sets are opened while the
    // set is being built, so rows inserted later would not be in what the window first shows.
    void SetUp() override {
        WindowTestSupport::SetUp();
        // These tests go on when the offscreen platform leaves the window inactive.
        m_activeWindowOptional = true;
        // This connection lives until SetUp returns, alongside the window's own, and serves all
        // the seeding below.
        Probe probe(db.settings());
        for (const Person& e : Employees)
            probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1, '%2', 'MEDICO')")
                           .arg(e.id)
                           .arg(QString::fromLatin1(e.name)));
        for (const Person& c : Clients)
            probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                                      "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (%1, "
                                      "'%2', 'UNIMED', 'RUA A', '1', 'CENTRO', 'RECIFE', "
                                      "'50000-000', '(81)3333-4444')")
                           .arg(c.id)
                           .arg(QString::fromLatin1(c.name)));
        // Appointment 1 is the record the window opens on. Its keys 1, 111 and 2 are why tests
        // expect ANA SOUZA, JOAO PEREIRA and BRUNO LIMA in the three name boxes.
        probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, "
                                  "ID_MEDICO) values (1, '2010-03-05', '09:00', 1, 111, 2)"));
        // Appointment 2 shares no person with the first, so a name shown on the wrong row is
        // noticed: attendant 4 is CARLOS DIAS, client 222 MARIA SILVA, doctor 3 BEATRIZ COSTA.
        probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, "
                                  "ID_MEDICO) values (2, '2010-03-06', '10:30', 4, 222, 3)"));
        // Fixes the numbers new appointments get, so tests can name them ahead: with a start of 10
        // the first INSERIR shows 11, and the blank appointment that follows its GRAVAR shows 12.
        probe.exec(
            QStringLiteral("alter sequence GEN_HORARIOS_ID restart with %1").arg(GeneratorStart));
        windowSet = std::make_unique<AppointmentWindowSet>(db.connect());
        w = windowSet->window.get();
    }
    // The borrowed pointer is cleared before its owner goes, and the window set is destroyed
    // before the base class cleans up. The search interval is shared by all name boxes, so it is
    // put back here too: a test that set it to 0 and stopped early would otherwise change the
    // tests after it.
    void TearDown() override {
        w = nullptr;
        windowSet.reset();
        WindowTestSupport::TearDown();
        DBLookupComboBox::setSearchInterval(2000);
    }

    /// Whether the appointment window was given its name sources.
    bool haveNameSources() const {
        // Tests that pick or compare names skip themselves when this is false. The attendant's and
        // the client's boxes are looked at; the doctor's is not.
        return DBLookupComboBox1()->listSource() && w->DBLookupComboBox2->listSource();
    }
    DBLookupComboBox* DBLookupComboBox1() const { return w->DBLookupComboBox1; }

    // Hands the base class's helpers the window they drive. It is null once TearDown has cleared
    // the pointer.
    Form* window() const override { return w; }

    // The day grid inside the calendar widget, found as its table view child. Keys meant for the
    // days have to be sent with the focus on this view.
    QTableView* calendarView() const { return w->MonthCalendar1->findChild<QTableView*>(); }
    void clickCalendar(const QDate& day) { windowSet->clickCalendar(day); }
    /// Opens a name box's list with a click, clicks the entry with the name and sees the list
    /// close.
    void pickByClick(DBLookupComboBox* box, const QString& name) {
        // The qualified name is needed because this method hides the base class's one, and an
        // unqualified call would recurse. A fatal assertion in the helper only leaves the helper,
        // so the check below is skipped when the list was never picked from.
        WindowTestSupport::pickByClick(box, name);
        if (!HasFatalFailure()) {
            EXPECT_FALSE(box->view()->isVisible());
        }
    }
    // Reads one appointment over a new connection, so uncommitted changes do not appear. The
    // result is empty when the number is not stored, and the columns come in the select's order:
    // stored(1)[0][1] is the date and stored(1)[0][2] the time.
    Rows stored(int id) {
        return Probe(db.settings())
            .rows(QStringLiteral("select ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO from "
                                 "HORARIOS where ID = %1")
                      .arg(id));
    }
    // SetUp stores two appointments, so 2 means the test stored nothing and 3 means one booking
    // went through.
    long storedCount() { return Probe(db.settings()).count(QStringLiteral("HORARIOS")); }
    // Expected dates go through the program's own formatter, so comparisons with the date edit do
    // not hard-code a date pattern.
    QString dateText(const QDate& d) const { return FieldText::formatDate(d); }
    // Prints the collected messages when it fails, since the unexpected text usually tells which
    // step went wrong.
    void expectNoBoxes() { EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString(); }

    // Declared before the window set so that it is destroyed after it: the window's connection
    // must end before its database goes.
    TestDatabase db;
    std::unique_ptr<AppointmentWindowSet> windowSet;
    // Borrowed from windowSet. Whoever replaces the set must set this again, as the test that
    // moves to the server does.
    Thorario* w = nullptr;
};

// Pins the window's layout and starting state without showing it. Positions and widths are given
// in design units and passed through scaled(), so the expectations hold at whatever scale the
// window uses.
TEST_F(AppointmentWindow, LayoutPagesFontsAndGridColumns) {
    EXPECT_EQ(w->objectName(), QStringLiteral("horario"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("AGENDAMENTO"));
    EXPECT_EQ(w->outerSize(), QSize(w->scaled(746), w->scaled(453)));
    EXPECT_EQ(w->PageControl1->tabText(0), QStringLiteral("AGENDAMENTO"));
    EXPECT_EQ(w->PageControl1->tabText(1), QStringLiteral("BUSCAR/FILTRAR"));
    struct Place {
        QWidget* control;
        int left, top, width, height;
    };
    // Left, top, width and height, relative to each control's parent. Each number is scaled
    // separately below, as four roundings, so scaling a right edge instead could differ by a
    // pixel.
    const Place places[] = {
        {w->MonthCalendar1, 8, 40, 204, 183}, {w->DBEdit1, 224, 40, 134, 21},
        {w->DBEdit2, 368, 40, 134, 21},       {w->DBEdit3, 520, 40, 153, 21},
        {w->DBEdit4, 224, 88, 49, 21},        {w->DBLookupComboBox1, 280, 88, 401, 21},
        {w->DBEdit5, 224, 136, 97, 21},       {w->DBLookupComboBox2, 328, 136, 353, 21},
        {w->DBEdit6, 224, 184, 49, 21},       {w->DBLookupComboBox3, 280, 184, 401, 21},
        {w->BitBtn1, 296, 248, 97, 25},       {w->BitBtn2, 344, 280, 97, 25},
        {w->BitBtn3, 448, 280, 97, 25},       {w->BitBtn4, 504, 248, 97, 25},
        {w->BitBtn5, 400, 248, 97, 25},       {w->CheckBox1, 224, 216, 89, 17},
        {w->DBGrid1, 16, 116, 681, 257},      {w->GroupBox1, 24, 8, 321, 65},
        {w->dtini, 8, 24, 129, 21},           {w->dtfim, 160, 24, 129, 21},
        {w->BitBtn6, 24, 80, 75, 25},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.control->geometry(), QRect(w->scaled(p.left), w->scaled(p.top),
                                               w->scaled(p.width), w->scaled(p.height)))
            << p.control->objectName().toStdString();
    EXPECT_EQ(w->MonthCalendar1->font().pixelSize(), 13);
    EXPECT_EQ(w->CheckBox1->font().pixelSize(), 16);
    EXPECT_EQ(w->CheckBox1->text(), QStringLiteral("Retorno"));
    EXPECT_FALSE(w->DBEdit1->isEnabled());
    EXPECT_FALSE(w->DBEdit2->isEnabled());
    // Five characters are just enough for a time while it is edited, such as 09:00; the longer
    // text with seconds is only shown when the edit has no focus.
    EXPECT_EQ(w->DBEdit3->lengthLimit(), 5);
    struct Mark {
        BitBtn* button;
        const char* caption;
        bool cancel;
        int result;
    };
    // The last number is the modal result the button gives the window: 0 leaves it open, while 2
    // and 7 are the mrCancel and mrNo that session returns in the Esc and EXCLUIR tests below. Two
    // buttons carry the cancel mark, and the Esc test expects CANCELAR to be the one that answers.
    const Mark marks[] = {{w->BitBtn1, "INSERIR", false, 0}, {w->BitBtn2, "GRAVAR", false, 0},
                          {w->BitBtn3, "CANCELAR", true, 2}, {w->BitBtn4, "EXCLUIR", true, 7},
                          {w->BitBtn5, "ALTERAR", false, 0}, {w->BitBtn6, "BUSCAR", false, 0}};
    for (const Mark& m : marks) {
        EXPECT_EQ(m.button->text(), QString::fromLatin1(m.caption));
        EXPECT_EQ(m.button->Cancel, m.cancel) << m.caption;
        EXPECT_EQ(m.button->ModalResult, m.result) << m.caption;
        EXPECT_EQ(m.button->font().bold(), m.button != w->BitBtn6) << m.caption;
    }
    EXPECT_TRUE(w->BitBtn1->icon().isNull());
    EXPECT_FALSE(w->BitBtn2->icon().isNull());
    EXPECT_TRUE(w->dtini->calendarPopup());
    EXPECT_EQ(w->dtini->date(), QDate::currentDate());
    EXPECT_EQ(w->dtfim->date(), QDate::currentDate());
    EXPECT_EQ(w->MonthCalendar1->selectedDate(), QDate::currentDate());

    DBGridModel* grid = w->DBGrid1->gridModel();
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c)
        titles << grid->headerData(c, Qt::Horizontal).toString();
    // The column order matters beyond the titles: other tests read cells by number, with 0 for the
    // ID, 2 for the time, 3 for the client and 4 for the attendant.
    EXPECT_EQ(titles, (QStringList{"ID", "DATA", "HORA", "CLIENTE", "ATENDENTE", "MEDICO"}));
    EXPECT_EQ(w->DBGrid1->columnWidth(3), w->scaled(148));
    EXPECT_EQ(w->DBGrid1->columnWidth(4), w->scaled(159));
    EXPECT_EQ(grid->data(grid->index(0, 2)).toString(), QStringLiteral("09:00:00"));
}

// The same stored time has two texts: the desktop's long form at rest and plain hours and minutes
// under the cursor. Going in and out of the edit must change neither the record's state nor the
// stored value.
TEST_F(AppointmentWindow, TheTimeShowsWholeWithoutTheFocusAndAsHoursAndMinutesWhileEdited) {
    struct Case {
        QLocale desktop;
        const char* shown; ///< the stored 09:00 without the focus
    };
    const Case cases[] = {{QLocale(QLocale::Portuguese, QLocale::Brazil), "09:00:00"},
                          {QLocale(QLocale::English, QLocale::UnitedStates), "9:00:00 AM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop.name().toStdString());
        // Set before the session so that the texts written while the window is shown already
        // follow this desktop.
        RegionalSettings::setCurrent(RegionalSettings(c.desktop));
        session([&] {
            showPage(0);
            click(w->BitBtn1); // a new appointment, then back to the first stored one
            click(w->BitBtn3);
            w->IBDataSet1->First();
            ASSERT_EQ(w->DBEdit1->text(), QStringLiteral("1"));
            EXPECT_EQ(w->DBEdit3->text(), QString::fromLatin1(c.shown));
            QTest::mouseClick(w->DBEdit3, Qt::LeftButton);
            EXPECT_EQ(w->DBEdit3->text(), QStringLiteral("09:00"));
            key(Qt::Key_Tab);
            EXPECT_EQ(w->DBEdit3->text(), QString::fromLatin1(c.shown));
            // Focusing the edit swaps its text, from 9:00:00 AM to 09:00 for instance. If that
            // swap counted as typing, the record would be in Edit here.
            EXPECT_EQ(state(), IBDataSet::State::Browse);
        });
    }
    expectNoBoxes();
    EXPECT_EQ(stored(1)[0][2], Value(QTime(9, 0)));
}

// The date pickers stand inside the FILTRO box's frame, where the layout puts them.
TEST_F(AppointmentWindow, TheDatePickersStandInsideTheGroupBoxFrame) {
    session([&] {
        showPage(1);
        expectControlsInsideFrame(w->GroupBox1);
    });
}

TEST_F(AppointmentWindow, TabWalksEachPageInTabOrder) {
    // The focus may sit on a child of the control, such as the day grid inside the calendar or the
    // line inside a date picker, so a descendant counts as the control itself. With no focus at
    // all the answer is false.
    const auto within = [](QWidget* control) {
        QWidget* focus = QApplication::focusWidget();
        return focus == control || (focus && control->isAncestorOf(focus));
    };
    session([&] {
        showPage(0);
        // The tab order as it is, not as the controls stand on the page: the name boxes come after
        // GRAVAR and CANCELAR. DBEdit1 and DBEdit2 are absent because they are disabled and cannot
        // take the focus.
        const std::vector<QWidget*> recordPage = {w->MonthCalendar1,    w->DBEdit3,
                                                  w->DBEdit4,           w->DBEdit5,
                                                  w->DBEdit6,           w->CheckBox1,
                                                  w->BitBtn2,           w->BitBtn3,
                                                  w->DBLookupComboBox1, w->DBLookupComboBox2,
                                                  w->DBLookupComboBox3, w->BitBtn1,
                                                  w->BitBtn4,           w->BitBtn5};
        // Starting from the tab bar makes the first Tab land on the page's first control.
        w->PageControl1->tabBar()->setFocus();
        for (QWidget* next : recordPage) {
            key(Qt::Key_Tab);
            EXPECT_TRUE(within(next)) << next->objectName().toStdString();
        }
        showPage(1);
        w->PageControl1->tabBar()->setFocus();
        for (QWidget* next : std::vector<QWidget*>{w->DBGrid1}) {
            key(Qt::Key_Tab);
            EXPECT_TRUE(within(next)) << next->objectName().toStdString();
        }
        // The pickers get a fresh start because Tab inside the grid moves between its cells, so
        // walking on from the grid would not reach them.
        w->dtini->setFocus();
        for (QWidget* next : std::vector<QWidget*>{w->dtfim, w->BitBtn6}) {
            key(Qt::Key_Tab);
            EXPECT_TRUE(within(next)) << next->objectName().toStdString();
        }
    });
    expectNoBoxes();
}

// On opening, the date edit shows the calendar's day although the current record is appointment 1,
// dated in 2010. The text is a copy from the calendar, not the field's value, and the state stays
// Browse.
TEST_F(AppointmentWindow, FirstOpeningShowsTheListAndTheCalendarDateInTheDateEdit) {
    session([&] {
        EXPECT_EQ(w->PageControl1->currentIndex(), 1);
        EXPECT_EQ(listedIds(), (std::vector<int>{1, 2}));
        EXPECT_EQ(w->DBEdit2->text(), dateText(QDate::currentDate()));
        EXPECT_EQ(w->DBEdit1->text(), QStringLiteral("1"));
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        // A title click does nothing.
        QHeaderView* header = w->DBGrid1->horizontalHeader();
        // Aims five pixels inside the DATA title, clear of the border where a press would resize
        // the column. The empty clause line checked next shows that the click added no condition
        // or order to the select.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        EXPECT_EQ(w->IBDataSet1->selectLine(Thorario::ClauseLine), QString());
        showPage(0);
    });
    expectNoBoxes();
    // The next opening shows the page last shown.
    session([&] { EXPECT_EQ(w->PageControl1->currentIndex(), 0); });
}

// Walks a whole booking: INSERIR, a day, a time, three names, GRAVAR. Picking a name fills the key
// beside it (CARLOS DIAS gives 4, MARCOS ROCHA 333), and GRAVAR leaves a new blank appointment
// pending.
TEST_F(AppointmentWindow, BookingStoresTheClickedDateTimeAndNamesThenStartsTheNextOne) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    const QDate day(2024, 6, 12);
    session([&] {
        showPage(0);
        click(w->BitBtn1);
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 1));
        clickCalendar(day);
        EXPECT_EQ(w->DBEdit2->text(), dateText(day));
        // The digits alone are enough, as the edit supplies the colon: 1430 is stored as 14:30.
        typeFromStart(w->DBEdit3, QStringLiteral("1430"));
        pickByClick(w->DBLookupComboBox1, QStringLiteral("CARLOS DIAS"));
        pickByClick(w->DBLookupComboBox2, QStringLiteral("MARCOS ROCHA"));
        pickByClick(w->DBLookupComboBox3, QStringLiteral("BEATRIZ COSTA"));
        EXPECT_EQ(w->DBEdit4->text(), QStringLiteral("4"));
        EXPECT_EQ(w->DBEdit5->text(), QStringLiteral("333"));
        EXPECT_EQ(w->DBLookupComboBox2->text(), QStringLiteral("MARCOS ROCHA"));
        EXPECT_EQ(w->DBEdit2->text(), dateText(day)); // survives the names
        click(w->BitBtn2);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 2));
        EXPECT_EQ(w->DBEdit2->text(), QString());
        EXPECT_EQ(w->DBLookupComboBox1->text(), QString());
        // The calendar keeps its day while the new appointment's date edit is empty. The selected
        // day is therefore not taken over by itself; the next booking needs its own click.
        EXPECT_EQ(w->MonthCalendar1->selectedDate(), day);
    });
    expectNoBoxes();
    EXPECT_EQ(stored(GeneratorStart + 1),
              (Rows{{Value(GeneratorStart + 1), Value(day), Value(QTime(14, 30)), Value(4),
                     Value(333), Value(3)}}));
}

// A calendar click while browsing only changes the text in the date edit; it does not start an
// edit. GRAVAR then has nothing to post and reports it, and the clicked day stays on show until
// ALTERAR reloads the record.
TEST_F(AppointmentWindow, GravarWhileBrowsingAfterOnlyACalendarClickStoresNothing) {
    session([&] {
        showPage(0);
        clickCalendar(QDate(2024, 6, 12));
        click(w->BitBtn2);
        EXPECT_EQ(w->DBEdit2->text(), dateText(QDate(2024, 6, 12)));
        // The disabled date edit cannot take the focus, so its text is not selected either.
        EXPECT_FALSE(w->DBEdit2->hasSelectedText());
        // ALTERAR puts the record in Edit and the text goes back to the stored date, so the day
        // clicked earlier cannot slip into the change.
        click(w->BitBtn5);
        EXPECT_EQ(state(), IBDataSet::State::Edit);
        EXPECT_EQ(w->DBEdit2->text(), dateText(Booked1));
    });
    EXPECT_EQ(boxes,
              QStringList{QStringLiteral("IBDataSet1: Dataset not in edit or insert mode.")});
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(stored(1)[0][1], Value(Booked1));
}

TEST_F(AppointmentWindow, RequiredFieldsStopGravarAndInserirAndKeepTheAppointmentPending) {
    struct Case {
        const char* title;
        bool clickDay;
        BitBtn* Thorario::*button;
        const char* message;
    };
    // The date is checked before the time, so the first case, which lacks both, names DATA. The
    // last case shows that INSERIR on a pending appointment tries to save that one first and stops
    // at the same check.
    const Case cases[] = {
        {"GRAVAR without a calendar click", false, &Thorario::BitBtn2,
         "Field 'DATA' must have a value."},
        {"GRAVAR without a time", true, &Thorario::BitBtn2, "Field 'HORA' must have a value."},
        {"INSERIR again without a time", true, &Thorario::BitBtn1,
         "Field 'HORA' must have a value."},
    };
    const QDate day(2024, 7, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Messages pile up over the cases, and each case is compared with exactly one.
        boxes.clear();
        session([&] {
            showPage(0);
            click(w->BitBtn1);
            const QString id = w->DBEdit1->text();
            if (c.clickDay)
                clickCalendar(day);
            click(w->*c.button);
            EXPECT_EQ(state(), IBDataSet::State::Insert);
            // The same number as before the click proves that the refused appointment is still the
            // pending one and that no new one replaced it.
            EXPECT_EQ(w->DBEdit1->text(), id);
            if (c.clickDay) {
                // The refused attempt has already moved the clicked day from the text into the
                // field, and both must keep it.
                EXPECT_EQ(field("DATA"), Value(day));
                EXPECT_EQ(w->DBEdit2->text(), dateText(day));
            }
            // Drops the pending appointment so that the next case starts with an INSERIR of its
            // own rather than on this one's leftovers.
            click(w->BitBtn3);
        });
        EXPECT_EQ(boxes, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(storedCount(), 2);
    }
}

// The required check gives the time edit the focus with its cursor where typing starts, so
// the digits typed after the message are taken.
TEST_F(AppointmentWindow, CtrlTabChangesThePageFromInsideTheGridAndTabMovesBetweenCells) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool cellOpen; ///< typed into with F2 first
        int pageAfter;
        int columnAfter; ///< of the grid's current cell, when the page stays
    };
    // The window has two pages, so going forward or backward from the search page leads to page 0
    // alike. The column is -1 where the page changes, since the grid is not looked at then; a
    // plain Tab from cell 0 moves to cell 1 and stays on the page.
    const Case cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false, 0, -1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, 0, -1},
        {"Ctrl+Tab in an open cell", Qt::Key_Tab, Qt::ControlModifier, true, 0, -1},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session([&] {
            showPage(1);
            DBGrid* grid = w->DBGrid1;
            grid->setFocus();
            grid->setCurrentIndex(grid->gridModel()->index(0, 0));
            if (c.cellOpen) {
                key(Qt::Key_F2);
                // Makes sure a cell editor is really open, as a child of the grid that holds the
                // focus. Otherwise this case would only repeat the first one.
                ASSERT_NE(QApplication::focusWidget(), grid);
                ASSERT_TRUE(grid->isAncestorOf(QApplication::focusWidget()));
            }
            key(c.key, c.mods);
            EXPECT_EQ(w->PageControl1->currentIndex(), c.pageAfter);
            QWidget* focus = QApplication::focusWidget();
            if (c.pageAfter == 1) {
                EXPECT_TRUE(focus == grid || grid->isAncestorOf(focus));
                EXPECT_EQ(grid->currentIndex().column(), c.columnAfter);
            } else {
                // After the page change the focus must be somewhere usable, on the record page or
                // on the tab bar, and not left in the hidden grid.
                EXPECT_TRUE((focus && w->TabSheet1->isAncestorOf(focus)) ||
                            focus == w->PageControl1->tabBar())
                    << (focus ? focus->objectName().toStdString() : "none");
            }
        });
        EXPECT_EQ(state(), IBDataSet::State::Browse);
    }
    expectNoBoxes();
}

TEST_F(AppointmentWindow, AClickInTheListHighlightsTheAppointmentItMakesCurrent) {
    struct Case {
        const char* what;
        bool gravarFirst; ///< a booking saved, leaving the fresh blank one pending
    };
    // Both cases arrive at the grid with a blank appointment pending: right after INSERIR, or
    // after GRAVAR, which saves one and starts another.
    const Case cases[] = {{"after INSERIR", false}, {"after GRAVAR", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session([&] {
            showPage(0);
            click(w->BitBtn1);
            if (c.gravarFirst) {
                clickCalendar(QDate(2024, 7, 1));
                typeFromStart(w->DBEdit3, QStringLiteral("0800"));
                click(w->BitBtn2);
            }
            ASSERT_EQ(state(), IBDataSet::State::Insert);
            showPage(1);
            DBGrid* grid = w->DBGrid1;
            DBGridModel* model = grid->gridModel();
            // The last line, below the blank appointment.
            const int last = model->rowCount() - 1;
            // The number is read before the click, because the click gives up the blank
            // appointment and the rows below it move up. A row number kept from before would then
            // point to the wrong line.
            const QString id = model->data(model->index(last, 0)).toString();
            const QRect cell = grid->visualRect(model->index(last, 2));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QApplication::processEvents();
            EXPECT_EQ(state(), IBDataSet::State::Browse);
            EXPECT_EQ(field("ID"), Value(id.toInt()));
            // The highlighted line is compared by its ID, and its row header must carry the marker
            // of the current record. That catches a highlight left on the old position while the
            // record underneath has changed.
            const QModelIndexList highlighted = grid->selectionModel()->selectedIndexes();
            ASSERT_EQ(highlighted.size(), 1);
            EXPECT_EQ(model->data(model->index(highlighted.front().row(), 0)).toString(), id);
            EXPECT_EQ(model->headerData(highlighted.front().row(), Qt::Vertical).toString(),
                      DBGridModel::browseMarker());
            showPage(0);
            EXPECT_EQ(w->DBEdit1->text(), id);
        });
        expectNoBoxes();
    }
}

TEST_F(AppointmentWindow, AfterTheRequiredTimeMessageTheTimeTypedIsTaken) {
    // The real box, answered with Enter as a user does, so the window loses and regains its
    // activation around it.
    ErrorBox::setHook({});
    // The box blocks inside the click on GRAVAR, so it has to be answered from a timer running in
    // its own event loop. Ticks while no message box is up find another modal widget or none, and
    // do nothing.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start(50);
    session([&] {
        showPage(0);
        click(w->BitBtn1);
        clickCalendar(QDate(2024, 7, 1));
        click(w->BitBtn2);
        // Gives the window its activation back after the box, without which the focus checked next
        // could be nowhere on a platform that does not return it.
        activate();
        EXPECT_EQ(QApplication::focusWidget(), w->DBEdit3);
        EXPECT_EQ(w->DBEdit3->cursorPosition(), 0);
        // The keys go to whatever holds the focus, not to the time edit by name, so they arrive
        // there only if the check put the focus there. Four digits from position 0 give 11:00.
        for (const char* k : {"1", "1", "0", "0"})
            QTest::keyClick(QApplication::focusWidget(), k[0]);
        EXPECT_EQ(w->DBEdit3->text(), QStringLiteral("11:00"));
        click(w->BitBtn3);
    });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Field 'HORA' must have a value.")});
}

TEST_F(AppointmentWindow, TheDateTextSurvivesAKeyTypedOrANameChosenAndIsStored) {
    struct Case {
        const char* title;
        std::function<void()> change;
        int client;
    };
    // Three ways to change the client after the calendar click. Key 999 belongs to nobody: the
    // name stays empty, yet the key is stored as typed.
    const Case cases[] = {
        {"client key typed", [&] { typeFromStart(w->DBEdit5, QStringLiteral("222")); }, 222},
        {"client name chosen",
         [&] { pickByClick(w->DBLookupComboBox2, QStringLiteral("JOAO PEREIRA")); }, 111},
        {"client who does not exist", [&] { typeFromStart(w->DBEdit5, QStringLiteral("999")); },
         999},
    };
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    const QDate day(2024, 8, 20);
    // Kept outside the session so that the row can be read back after it; the value is replaced by
    // each case's new number.
    int id = GeneratorStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        session([&] {
            showPage(0);
            click(w->BitBtn1);
            id = std::get<std::int32_t>(field("ID"));
            clickCalendar(day);
            typeFromStart(w->DBEdit3, QStringLiteral("0815"));
            c.change();
            w->DBEdit3->setFocus(); // leaves the key edit
            EXPECT_EQ(w->DBEdit2->text(), dateText(day));
            if (c.client == 999) {
                EXPECT_EQ(w->DBLookupComboBox2->text(), QString());
            }
            click(w->BitBtn2);
        });
        expectNoBoxes();
        // The attendant and the doctor were never chosen and are stored as nulls, so of the fields
        // here only the date and the time hold GRAVAR back.
        EXPECT_EQ(stored(id), (Rows{{Value(id), Value(day), Value(QTime(8, 15)), Value(),
                                     Value(c.client), Value()}}));
    }
}

TEST_F(AppointmentWindow, BuscarListsTheAppointmentsBetweenThePickersDates) {
    struct Case {
        QDate start, end;
        std::vector<int> ids;
    };
    // Both ends of the range are included, so the same day twice finds that day's appointment. A
    // range that ends before it starts lists nothing and raises no message.
    const Case cases[] = {
        {Booked1, Booked1, {1}},
        {Booked2, Booked2, {2}},
        {Booked1, Booked2, {1, 2}},
        {Booked2, Booked1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString() + " " +
                     c.end.toString(Qt::ISODate).toStdString());
        session([&] {
            w->dtini->setDate(c.start);
            w->dtfim->setDate(c.end);
            click(w->BitBtn6);
            EXPECT_EQ(listedIds(), c.ids);
            EXPECT_EQ(w->IBDataSet1->selectLine(Thorario::ClauseLine),
                      Thorario::dateRangeClause(c.start, c.end));
        });
    }
    expectNoBoxes();
}

TEST_F(AppointmentWindow, TheDateRangeLiteralIsMonthDayYearOnEveryDesktop) {
    // 5 March reads as a valid date in either order. If a desktop's day-first form got into the
    // clause, it would mean 3 May and find nothing, so the search at the end can tell the two
    // apart.
    const QDate day(2010, 3, 5);
    const QLocale desktops[] = {QLocale(QLocale::Portuguese, QLocale::Brazil),
                                QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::German, QLocale::Germany),
                                QLocale(QLocale::Chinese, QLocale::China)};
    for (const QLocale& desktop : desktops) {
        RegionalSettings::setCurrent(RegionalSettings(desktop));
        EXPECT_EQ(Thorario::dateRangeClause(day, day),
                  QStringLiteral("WHERE DATA >= '03/05/2010' AND DATA<= '03/05/2010'"))
            << desktop.name().toStdString();
    }
    // And the server reads it as that day, whatever the desktop.
    session([&] {
        // Runs under the last desktop of the loop, which is still set, so a month-first literal is
        // sent while the window's own dates follow another format.
        w->dtini->setDate(day);
        w->dtfim->setDate(day);
        click(w->BitBtn6);
        EXPECT_EQ(listedIds(), std::vector<int>{1});
    });
    expectNoBoxes();
}

// BUSCAR reads the list again, and a half-typed appointment has no place in it: it is dropped
// without a question, and the record page goes back to the first listed one.
TEST_F(AppointmentWindow, BuscarWhileHalfEnteredDiscardsTheAppointmentWithoutAMessage) {
    session([&] {
        showPage(0);
        click(w->BitBtn1);
        clickCalendar(QDate(2024, 1, 2));
        typeFromStart(w->DBEdit3, QStringLiteral("1100"));
        showPage(1);
        w->dtini->setDate(Booked1);
        w->dtfim->setDate(Booked2);
        click(w->BitBtn6);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        EXPECT_EQ(listedIds(), (std::vector<int>{1, 2}));
        showPage(0);
        EXPECT_EQ(w->DBEdit2->text(), dateText(Booked1));
    });
    expectNoBoxes();
    EXPECT_EQ(storedCount(), 2);
}

TEST_F(AppointmentWindow, EscClosesOnTheRecordPageOnlyAndTheCloseBoxKeepsThePendingOne) {
    // Esc on the search page goes to the focused control: the window stays.
    EXPECT_EQ(session([&] {
                  w->DBGrid1->setFocus();
                  key(Qt::Key_Escape);
                  EXPECT_TRUE(w->isVisible());
              }),
              0);
    // The close box keeps a new appointment pending for the next opening.
    session([&] {
        showPage(0);
        click(w->BitBtn1);
    });
    // Readable although the window is closed, because the record set belongs to the window object
    // and lives on between sessions. That is also how the pending appointment is found again at
    // the next opening.
    const Value pendingId = field("ID");
    EXPECT_EQ(state(), IBDataSet::State::Insert);
    // Esc on the record page is CANCELAR: the new appointment goes and the window closes.
    EXPECT_EQ(session([&] {
                  EXPECT_EQ(state(), IBDataSet::State::Insert);
                  EXPECT_EQ(field("ID"), pendingId);
                  // Esc is pressed with the focus in an ordinary edit, which lets the key through
                  // to the window's cancel button.
                  w->DBEdit4->setFocus();
                  key(Qt::Key_Escape);
              }),
              mrCancel);
    EXPECT_EQ(state(), IBDataSet::State::Browse);
    expectNoBoxes();
    EXPECT_EQ(storedCount(), 2);
}

// After GRAVAR the current record is the new blank appointment, so EXCLUIR removes that one and
// the saved booking stays: two seeded rows plus one make 3.
TEST_F(AppointmentWindow, ExcluirRightAfterGravarOnlyDropsTheFreshAppointment) {
    EXPECT_EQ(session([&] {
                  showPage(0);
                  click(w->BitBtn1);
                  clickCalendar(QDate(2024, 2, 3));
                  typeFromStart(w->DBEdit3, QStringLiteral("0900"));
                  click(w->BitBtn2);
                  // Has to be prepared before the click, since the question blocks inside it. Tab
                  // moves to OK and Space presses it.
                  answerQuestion({Qt::Key_Tab, Qt::Key_Space}); // OK
                  click(w->BitBtn4);
              }),
              mrNo);
    EXPECT_EQ(questions, QStringList{"Delete record?"});
    expectNoBoxes();
    EXPECT_EQ(storedCount(), 3);
    EXPECT_EQ(state(), IBDataSet::State::Browse);
}

TEST_F(AppointmentWindow, KeyEditsTakeASignAndDigitsOnlyAndTheCalendarKeyboardCopiesNothing) {
    session([&] {
        showPage(0);
        click(w->BitBtn1);
        typeFromStart(w->DBEdit4, QStringLiteral("-1a2b"));
        // The letters are swallowed and the rest is kept in order, so -1a2b leaves -12.
        EXPECT_EQ(w->DBEdit4->text(), QStringLiteral("-12"));
        const QString before = w->DBEdit2->text();
        calendarView()->setFocus();
        key(Qt::Key_Right);
        // The selection started on today and the arrow key moved it. The date edit's text must
        // stay as it was: a mouse click copies the day, the keyboard does not.
        EXPECT_NE(w->MonthCalendar1->selectedDate(), QDate::currentDate());
        EXPECT_EQ(w->DBEdit2->text(), before);
        click(w->BitBtn3);
    });
    expectNoBoxes();
}

// The names shown are the database's: a client the clients window's filter leaves out still
// shows his name, one deleted at another desk shows none, one renamed there his new name, one
// registered there his name at the next BUSCAR. Over the server BUSCAR brings them with its
// rows (no statement of their own: no round trip of their own); on a file of this computer it
// reads them by key in one statement. The clients' list reads none of its rows for them.
TEST_F(AppointmentWindow, BuscarShowsTheDatabasesNamesWhateverTheClientsListHolds) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    // Both passes run on the same database, so each gives client 111 a different new name. With
    // one name for both, the second pass would succeed even if the window never noticed the
    // change.
    const struct {
        bool overServer;
        const char* renamed;
    } links[] = {{false, "JOAO PEREIRA NETO"}, {true, "JOAO PEREIRA FILHO"}};
    for (const auto& link : links) {
        if (link.overServer && !TestServer::available())
            continue;
        SCOPED_TRACE(link.overServer ? "over the server" : "on a file of this computer");
        if (link.overServer) {
            // The server keeps the file to itself: the desk and the other desk reach it there.
            w = nullptr;
            // Resetting first ends the old connection before the new one is opened. Assigning
            // alone would build the new set while the old one still held the file.
            windowSet.reset();
            windowSet = std::make_unique<AppointmentWindowSet>(
                std::make_unique<TDataModule1>(TestServer::settingsFor(db.path())));
            w = windowSet->window.get();
        }
        const QString renamed = QString::fromLatin1(link.renamed);
        IBDataSet* clients = w->DBLookupComboBox2->listSource();
        clients->Close();
        // Leaves only client 333 in the clients' list, so neither appointment's client can be
        // found there. The set is closed around the change, and the condition takes effect with
        // the Open that follows.
        clients->setSelectLine(4, QStringLiteral("where CLIENTE.ID_CPF = 333"));
        clients->Open();
        Probe probe(link.overServer ? TestServer::settingsFor(db.path()) : db.settings());
        probe.exec(QStringLiteral("update CLIENTE set NOME_CLIENTE = '%1' where ID_CPF = 111")
                       .arg(renamed));
        probe.exec("delete from CLIENTE where ID_CPF = 222");
        QAbstractItemModel* grid = w->DBGrid1->model();
        session([&] {
            w->dtini->setDate(Booked1);
            w->dtfim->setDate(Booked2);
            // The counter only grows, so the cost of the search is the difference from here.
            const long before = w->IBDataSet1->lookupStatements();
            click(w->BitBtn6);
            ASSERT_EQ(listedIds(), (std::vector<int>{1, 2}));
            EXPECT_EQ(w->IBDataSet1->lookupStatements() - before, link.overServer ? 0 : 1);
            ASSERT_EQ(grid->headerData(3, Qt::Horizontal).toString(), QStringLiteral("CLIENTE"));
            // Appointment 1 shows the new name, and appointment 2 none, since its client is gone.
            // Its attendant is still named, which rules out that the names of that row simply
            // failed to load.
            EXPECT_EQ(grid->index(0, 3).data().toString(), renamed);
            EXPECT_EQ(grid->index(1, 3).data().toString(), QString());
            EXPECT_EQ(grid->index(1, 4).data().toString(), QStringLiteral("CARLOS DIAS"));
            showPage(0);
            EXPECT_EQ(w->DBLookupComboBox2->text(), renamed);
            // Still the one filtered row, so the names did not come by reading more of the
            // clients' list.
            EXPECT_EQ(clients->rowCount(), 1);
        });
        // Registers the deleted client again under a longer name, from the other desk. The next
        // BUSCAR must show it on appointment 2, which was blank a moment ago.
        probe.exec("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, "
                   "BAIRRO, CIDADE, CEP, TELEFONE) values (222, 'MARIA SILVA SANTOS', 'UNIMED', "
                   "'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')");
        session([&] {
            showPage(1);
            click(w->BitBtn6);
            ASSERT_EQ(listedIds(), (std::vector<int>{1, 2}));
            EXPECT_EQ(grid->index(1, 3).data().toString(), QStringLiteral("MARIA SILVA SANTOS"));
            EXPECT_EQ(clients->rowCount(), 1);
        });
    }
    expectNoBoxes();
}

// A deleted client's appointment: opening the client name box's list or stepping from it reads
// the register's first block, not the whole register in search of a key no row has.
TEST_F(AppointmentWindow, TheNameBoxOfADeletedClientDoesNotReadTheWholeRegister) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    Probe probe(db.settings());
    // One block executed by the engine adds 5,000 clients with keys from 1000 to 5999, enough to
    // tell one block of rows from the whole register. Deleting 111 afterwards leaves appointment 1
    // with a key that no client has.
    probe.exec("execute block as declare i int = 0; begin while (i < 5000) do begin "
               "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, "
               "CIDADE, CEP, TELEFONE) values (1000 + :i, 'CLIENTE ' || :i, 'S', 'R', '1', 'B', "
               "'C', '1', '2'); i = i + 1; end end");
    probe.exec("delete from CLIENTE where ID_CPF = 111");
    IBDataSet* clients = w->DBLookupComboBox2->listSource();
    const std::function<void()> ways[] = {
        [&] {
            click(w->DBLookupComboBox2);
            key(Qt::Key_Escape);
        },
        [&] {
            w->DBLookupComboBox2->setFocus();
            key(Qt::Key_Down);
        },
    };
    for (const auto& way : ways) {
        // Both sets are reopened for each way, because rows once read stay counted in rowCount and
        // the first way would spoil the measure for the second.
        clients->Close();
        clients->Open();
        w->IBDataSet1->Close();
        w->IBDataSet1->Open();
        session([&] {
            showPage(0);
            // Confirms the starting point: the key is still shown although its name is gone.
            ASSERT_EQ(w->DBEdit5->text(), QStringLiteral("111"));
            EXPECT_EQ(w->DBLookupComboBox2->text(), QString());
            way();
            // The list's first block, and the row its first showing read (5,002 rows before).
            EXPECT_LE(clients->rowCount(), IBDataSet::BufferChunks + 1);
            // Gives up the edit that stepping to another name may have started, so nothing is left
            // pending for the next way.
            click(w->BitBtn3);
        });
    }
    expectNoBoxes();
}

// A filter in the employees window limits the names both lists offer, not the names shown.
TEST_F(AppointmentWindow, AFilterInTheEmployeesWindowLimitsBothNameLists) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    IBDataSet* employees = w->DBLookupComboBox1->listSource();
    employees->Close();
    // Keeps BRUNO LIMA and BEATRIZ COSTA, hence the two entries expected in each list. The
    // attendant's and the doctor's boxes read the same record set, so one filter reaches both.
    employees->setSelectLine(4, QStringLiteral("Where FUNCIONARIOS.NOME_FUNCIONARIO LIKE 'B%'"));
    employees->Open();
    session([&] {
        // Reading the list again resolves the names against the filtered rows.
        w->IBDataSet1->Close();
        w->IBDataSet1->Open();
        showPage(0);
        for (DBLookupComboBox* box : {w->DBLookupComboBox1, w->DBLookupComboBox3}) {
            click(box);
            EXPECT_EQ(box->view()->model()->rowCount(), 2);
            key(Qt::Key_Escape);
        }
        // ANA SOUZA is filtered out of the list, not out of the database.
        EXPECT_EQ(w->DBLookupComboBox1->text(), QStringLiteral("ANA SOUZA"));
        EXPECT_EQ(w->DBLookupComboBox3->text(), QStringLiteral("BRUNO LIMA"));
    });
    expectNoBoxes();
}

TEST_F(AppointmentWindow, NameBoxKeyboard) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    DBLookupComboBox* box = w->DBLookupComboBox3; // doctors: every employee
    IBDataSet* employees = box->listSource();
    session([&] {
        showPage(0);
        click(w->BitBtn1);
        box->setFocus();
        struct Step {
            const char* keys; ///< letters, or "<bs>", "<up>", "<down>"
            const char* shown;
        };
        // The letters build up a search. After be, x matches nothing and is ignored; Backspace
        // clears the whole search, so c starts afresh. The arrows move the entry but keep the
        // search, so a after them makes ca and returns to CARLOS DIAS. After another Backspace the
        // same a finds ANA SOUZA.
        const Step steps[] = {
            {"b", "BRUNO LIMA"},       {"e", "BEATRIZ COSTA"},      {"x", "BEATRIZ COSTA"},
            {"<bs>", "BEATRIZ COSTA"}, {"c", "CARLOS DIAS"},        {"<up>", "BEATRIZ COSTA"},
            {"<up>", "BRUNO LIMA"},    {"<down>", "BEATRIZ COSTA"}, {"a", "CARLOS DIAS"},
            {"<bs>", "CARLOS DIAS"},   {"a", "ANA SOUZA"},
        };
        for (const Step& s : steps) {
            const QString keys = QString::fromLatin1(s.keys);
            if (keys == "<bs>")
                key(Qt::Key_Backspace);
            else if (keys == "<up>")
                key(Qt::Key_Up);
            else if (keys == "<down>")
                key(Qt::Key_Down);
            else
                QTest::keyClicks(box, keys);
            EXPECT_EQ(box->text(), QString::fromLatin1(s.shown)) << s.keys;
            // The source stays on the person shown.
            EXPECT_EQ(employees->FieldByName(QStringLiteral("NOME_FUNCIONARIO"))->displayText(),
                      box->text())
                << s.keys;
        }
        // The last step shows ANA SOUZA, and her key must have reached the record, not just the
        // box's text.
        EXPECT_EQ(field("ID_MEDICO"), Value(1));
        // Letters typed further apart than the interval start a new search.
        DBLookupComboBox::setSearchInterval(0);
        // With no time allowed between letters, e is a search of its own. No name begins with E,
        // so the box stays on BRUNO LIMA where be would have led to BEATRIZ COSTA.
        QTest::keyClicks(box, QStringLiteral("b"));
        QTest::keyClicks(box, QStringLiteral("e"));
        EXPECT_EQ(box->text(), QStringLiteral("BRUNO LIMA"));
        DBLookupComboBox::setSearchInterval(2000);

        // Esc on the open list closes it, changes nothing and leaves the window open.
        key(Qt::Key_Down, Qt::AltModifier);
        // The keys below are sent to the list itself, so the test stops here if it is not open.
        ASSERT_TRUE(box->view()->isVisible());
        QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Escape);
        EXPECT_FALSE(box->view()->isVisible());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->ModalResult(), 0);
        EXPECT_EQ(box->text(), QStringLiteral("BRUNO LIMA"));
        // Enter on the open list takes the highlighted entry.
        key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(box->view()->isVisible());
        // Down moves from BRUNO LIMA to BEATRIZ COSTA, and Enter takes her with key 3. The modal
        // result must stay 0: the Enter belongs to the list and must not press a button of the
        // window.
        QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Return);
        EXPECT_FALSE(box->view()->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("BEATRIZ COSTA"));
        EXPECT_EQ(field("ID_MEDICO"), Value(3));
        EXPECT_EQ(w->ModalResult(), 0);
        click(w->BitBtn3);
    });
    expectNoBoxes();
}

TEST_F(AppointmentWindow, ChoosingANameWhileBrowsingStartsTheEditAndDropsTheDateText) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    // In a new appointment the clicked day survives a chosen name; here the record was only being
    // browsed. Choosing the name starts the edit, which loads the stored values again, and the day
    // from the calendar gives way to the stored date.
    session([&] {
        showPage(0);
        clickCalendar(QDate(2024, 3, 3));
        pickByClick(w->DBLookupComboBox1, QStringLiteral("BRUNO LIMA"));
        EXPECT_EQ(state(), IBDataSet::State::Edit);
        EXPECT_EQ(field("ID_ATENDENTE"), Value(2));
        EXPECT_EQ(w->DBEdit2->text(), dateText(Booked1));
        click(w->BitBtn3);
    });
    expectNoBoxes();
}

TEST_F(AppointmentWindow, StartUpEndsTheRegisterWindowsBlankRecords) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    // The sources must be at rest in Browse once the window is created, and the boxes must show
    // the people of appointment 1, keys 1 and 111.
    EXPECT_EQ(w->DBLookupComboBox1->listSource()->state(), IBDataSet::State::Browse);
    EXPECT_EQ(w->DBLookupComboBox2->listSource()->state(), IBDataSet::State::Browse);
    EXPECT_EQ(w->DBLookupComboBox1->text(), QStringLiteral("ANA SOUZA"));
    EXPECT_EQ(w->DBLookupComboBox2->text(), QStringLiteral("JOAO PEREIRA"));
}

// GRAVAR while the desk's writes to its database file are refused: the commit fails and the
// appointment stays in the transaction. Another program reads the appointments meanwhile, and
// the engine marks the transaction as one that can never commit. Once the writes work again,
// the next GRAVAR renews the transaction, says so as after a lost connection, and books the
// appointment as it was typed; nothing else was lost, so no window is named.
TEST_F(AppointmentWindow, AGravarThatMeetsATransactionThatCanNoLongerCommitBooksInANewOne) {
    if (!haveNameSources())
        GTEST_SKIP() << "the register windows give no record sets yet";
    const QDate day(2024, 6, 12);
    // The refused GRAVAR may leave any number of messages, so their count is noted and only those
    // of the second GRAVAR are compared.
    qsizetype boxesBefore = 0;
    session([&] {
        showPage(0);
        click(w->BitBtn1);
        clickCalendar(day);
        typeFromStart(w->DBEdit3, QStringLiteral("1430"));
        pickByClick(w->DBLookupComboBox1, QStringLiteral("CARLOS DIAS"));
        pickByClick(w->DBLookupComboBox2, QStringLiteral("MARCOS ROCHA"));
        pickByClick(w->DBLookupComboBox3, QStringLiteral("BEATRIZ COSTA"));
        {
            // The writes are refused for as long as this object lives, so the inner braces mark
            // the fault's extent. The second GRAVAR must stay outside them.
            FailingWrites readOnly(db.path());
            // Without an open descriptor of the database file caught here, no write would be
            // refused and the test would prove nothing.
            ASSERT_GT(readOnly.descriptors(), 0);
            click(w->BitBtn2); // GRAVAR: the commit is refused
            EXPECT_FALSE(boxes.isEmpty());
            // More than a check: this read by another connection, while the refused commit is
            // pending, is what leaves the transaction unable to commit. Removing it or moving it
            // out of the braces would leave the renewal untested.
            EXPECT_EQ(Probe(db.settings()).count(QStringLiteral("HORARIOS")), 2);
            EXPECT_GT(FailingWrites::refused(), 0);
        }
        boxesBefore = boxes.size();
        click(w->BitBtn2); // GRAVAR, the file writable again
        EXPECT_EQ(state(), IBDataSet::State::Insert);
    });
    EXPECT_EQ(boxes.mid(boxesBefore),
              QStringList{QStringLiteral("A conexão com o servidor foi restabelecida.")})
        << boxes.join(u'\n').toStdString();
    // Every typed value is in the condition, and exactly one row may match: the booking was
    // neither lost in the old transaction nor stored twice.
    EXPECT_EQ(Probe(db.settings())
                  .count(QStringLiteral("HORARIOS where DATA = '2024-06-12' and HORA = '14:30' "
                                        "and ID_ATENDENTE = 4 and ID_CLIENTE = 333 and "
                                        "ID_MEDICO = 3")),
              1);
    EXPECT_EQ(storedCount(), 3);
}

/// The appointment window over a clinic's rows (50,000 clients, 200,000 appointments, some of
/// clients deleted since), on a file of this computer or over the server.
struct ClinicLink {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores, as googletest requires.
    const char* name;
    // Decides the width of the client keys too: the Atuais format holds a whole CPF such as
    // 52998224725, which does not fit in 32 bits.
    TestDatabase::Formats formats;
    bool server;
};

class ClinicAppointmentWindow : public WindowTestSupport,
                                public ::testing::WithParamInterface<ClinicLink> {
protected:
    // Opens no window, unlike the other fixture: the test does that itself once it knows from its
    // parameter which database and which link to use.
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
    }
    void TearDown() override {
        w = nullptr;
        windowSet.reset();
        WindowTestSupport::TearDown();
    }
    Form* window() const override { return w; }
    void expectNoBoxes() { EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString(); }

    std::unique_ptr<AppointmentWindowSet> windowSet;
    Thorario* w = nullptr;
};

// Every search the window runs lists its appointments in the order of its select as written,
// each with the names the database holds for its keys (none for a deleted client's), cut to 40
// characters, with 32- and 64-bit keys. Over the server the select's rows bring every name; on
// a file of this computer the day's are read by key (one statement), and once the day showed
// its clients to be mostly new keys, the month's rows bring theirs, the employees' being read
// by key once.
TEST_P(ClinicAppointmentWindow, BuscarListsTheSearchsRowsInTheirOrderWithTheDatabasesNames) {
    const ClinicLink& link = GetParam();
    if (link.server && !TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db(TestDatabase::Rows::Clinic, link.formats);
    const ConnectionSettings settings =
        link.server ? TestServer::settingsFor(db.path()) : db.settings();
    // Uses the same route as the window. The server keeps the file to itself, so a probe opening
    // the file directly would not get in beside it.
    Probe probe(settings);
    // The day of the first appointment of a deleted client, and a month around it.
    const Value first = probe.scalar(
        "select first 1 h.DATA from HORARIOS h where not exists (select 1 from CLIENTE c where "
        "c.ID_CPF = h.ID_CLIENTE) order by h.ID");
    // With no such appointment the value would not be a date, and the std::get below would throw
    // instead of failing with a message.
    ASSERT_TRUE(std::holds_alternative<QDate>(first));
    const QDate day = std::get<QDate>(first);
    windowSet = std::make_unique<AppointmentWindowSet>(std::make_unique<TDataModule1>(settings));
    w = windowSet->window.get();
    // The day has to come before the month: what the window learns from the day's clients decides
    // how it fetches the month's names. The month spans 31 days, 15 on each side of that day.
    for (const auto& range : {std::pair{day, day}, std::pair{day.addDays(-15), day.addDays(15)}}) {
        const QDate from = range.first, to = range.second;
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString() + " to " +
                     to.toString(Qt::ISODate).toStdString());
        // The select as the window writes it, run as written at the second desk.
        const QString clause = Thorario::dateRangeClause(from, to);
        // The select has no ORDER BY, so the expected order is simply the one the engine returns
        // for the same text. The window must keep it even when names are joined to its rows.
        std::vector<int> ids;
        for (const auto& row : probe.rows(QStringLiteral("select ID from HORARIOS\r\n") + clause))
            ids.push_back(std::get<std::int32_t>(row[0]));
        // Keyed by appointment number, since this joined select may return its rows in another
        // order. The left joins give null for a deleted person, and DATA in the clause becomes
        // h.DATA to name the appointments' column.
        QHash<int, std::vector<Value>> names;
        for (const auto& row : probe.rows(
                 QStringLiteral("select h.ID, substring(a.NOME_FUNCIONARIO from 1 for 40), "
                                "substring(c.NOME_CLIENTE from 1 for 40), "
                                "substring(m.NOME_FUNCIONARIO from 1 for 40) from HORARIOS h "
                                "left join FUNCIONARIOS a on a.ID = h.ID_ATENDENTE left join "
                                "CLIENTE c on c.ID_CPF = h.ID_CLIENTE left join FUNCIONARIOS m on "
                                "m.ID = h.ID_MEDICO ") +
                 QString(clause).replace(QStringLiteral("DATA"), QStringLiteral("h.DATA"))))
            names.insert(std::get<std::int32_t>(row[0]), {row[1], row[2], row[3]});
        ASSERT_GT(ids.size(), 100u);
        session([&] {
            showPage(1);
            w->dtini->setDate(from);
            w->dtfim->setDate(to);
            IBDataSet* list = recordSet();
            const long before = list->lookupStatements();
            click(w->BitBtn6);
            // Reads the list to its end, so that the comparison covers every row and the statement
            // count includes the names of the rows fetched late.
            list->Last();
            ASSERT_EQ(listedIds(), ids);
            EXPECT_EQ(list->lookupStatements() - before, link.server ? 0 : 1);
            int blank = 0;
            for (int r = 0; r < list->rowCount(); ++r) {
                const std::vector<Value>& expected = names.value(ids[static_cast<size_t>(r)]);
                // A number missing from the hash gives an empty vector, so this check must come
                // before the indexing below.
                ASSERT_EQ(expected.size(), 3u);
                int column = 0;
                // The order must match the probe's columns: attendant, client, doctor.
                for (const char* field : {"ATENDENTE", "CLIENTE", "MEDICO"})
                    ASSERT_EQ(list->rowValue(r, list->FieldByName(QLatin1String(field))->index()),
                              expected[static_cast<size_t>(column++)])
                        << field << " of appointment " << ids[static_cast<size_t>(r)];
                // Counts the rows whose client no longer exists. The day was chosen for having
                // one, so a count of zero there would mean that the case under test never
                // occurred.
                blank += isNull(expected[1]) ? 1 : 0;
            }
            if (from == to)
                EXPECT_GT(blank, 0); // the deleted client's appointment is there
        });
    }
    expectNoBoxes();
}

// The empty first argument leaves the suite's name without a prefix, and the lambda names each run
// after its link. The server run skips itself when no test server is there.
INSTANTIATE_TEST_SUITE_P(
    , ClinicAppointmentWindow,
    ::testing::Values(ClinicLink{"OnAFile", TestDatabase::Formats::Classic, false},
                      ClinicLink{"OnAFileWithTodaysFormats", TestDatabase::Formats::Atuais, false},
                      ClinicLink{"OverTheServer", TestDatabase::Formats::Classic, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
