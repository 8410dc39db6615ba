// A front desk works with the keyboard: every window of the program, driven with keys alone on
// its real controls, shows where the focus is and lets the desk reach each task.
#include "app/Application.h"
#include "app/agendaU.h"
#include "app/infoU.h"
#include "common/TestDatabase.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "forms/DatePicker.h"
#include "forms/ErrorBox.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agenda_diaU.h"
#include "scheduling/agendamentoU.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorBox::installAsReporter();
        previousHook = ErrorBox::setHook([this](const QString& caption, const QString& text) {
            boxes << caption + u'|' + text;
        });
        Application::createWindowSet(db.settings());
        AGENDA->show();
        AGENDA->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(AGENDA));
    }
    void TearDown() override {
        for (Form* f : {static_cast<Form*>(CADASTRO_CLIENTES), static_cast<Form*>(CAD_EXAMES),
                        static_cast<Form*>(CAD_FUNCIONARIOS), static_cast<Form*>(horario),
                        static_cast<Form*>(AGENDA_DIA), static_cast<Form*>(FormINFO)})
            if (f)
                f->hide();
        Application::destroyWindowSet();
        ErrorBox::setHook(previousHook);
    }

    /// Shows a window as the desk sees it, active, with its focus where it opens.
    static void open(Form* form) {
        form->show();
        form->activateWindow();
        (void)QTest::qWaitForWindowExposed(form);
        // The offscreen platform does not activate a window shown again.
        if (QApplication::activeWindow() != form)
            QApplication::setActiveWindow(form);
        QTest::qWait(20);
    }
    static void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no control has the focus";
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }
    static void typeKeys(const QString& text) {
        for (QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }

    TestDatabase db;
    ErrorBox::Hook previousHook;
    QStringList boxes;
};

// The focused control of a window just opened draws itself apart from how it looks without the
// focus: a focus frame, not only once Tab was pressed in the window. (A focus left unseen on
// EXCLUIR once turned a Space into "Delete record?".)
TEST_F(Keyboard, EveryWindowOpensWithItsFocusInSight) {
    const struct {
        const char* name;
        std::function<Form*()> form;
    } windows[] = {
        {"AGENDA", [] { return static_cast<Form*>(AGENDA); }},
        {"CADASTRO_CLIENTES", [] { return static_cast<Form*>(CADASTRO_CLIENTES); }},
        {"CAD_EXAMES", [] { return static_cast<Form*>(CAD_EXAMES); }},
        {"CAD_FUNCIONARIOS", [] { return static_cast<Form*>(CAD_FUNCIONARIOS); }},
        {"horario", [] { return static_cast<Form*>(horario); }},
        {"AGENDA_DIA", [] { return static_cast<Form*>(AGENDA_DIA); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        Form* form = w.form();
        // Opened, then opened again; the main window stays open.
        for (int showing = 0; showing < (form == AGENDA ? 1 : 2); ++showing) {
            if (form != AGENDA)
                open(form);
            (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            ASSERT_EQ(focus->window(), form);
            const QImage focused = focus->grab().toImage();
            focus->clearFocus();
            QTest::qWait(10);
            const QImage unfocused = focus->grab().toImage();
            EXPECT_NE(focused, unfocused)
                << focus->metaObject()->className() << " " << focus->objectName().toStdString()
                << " looks the same with and without the focus";
            if (form != AGENDA)
                form->hide();
            QTest::qWait(10);
        }
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Every date picker of the program takes a date typed whole, from its first part on, after
// Home, after Ctrl+A or as Tab reached it; a date that does not exist leaves the date as it was.
TEST_F(Keyboard, DatePickersTakeADateTypedWhole) {
    const struct {
        const char* name;
        std::function<Form*()> form;
        std::function<QDateEdit*()> picker;
    } pickers[] = {
        {"dtini", [] { return static_cast<Form*>(horario); }, [] { return horario->dtini; }},
        {"dtfim", [] { return static_cast<Form*>(horario); }, [] { return horario->dtfim; }},
        {"dtdia", [] { return static_cast<Form*>(AGENDA_DIA); }, [] { return AGENDA_DIA->dtdia; }},
    };
    const QDate before(2026, 11, 20);
    const struct {
        const char* how;
        QKeyCombination first; // pressed before typing; no key when Tab reached the picker
        const char* typed;
        QDate expected;
    } cases[] = {
        {"after Home, with slashes", Qt::Key_Home, "07/01/2027", QDate(2027, 1, 7)},
        {"after Home, digits only", Qt::Key_Home, "07012027", QDate(2027, 1, 7)},
        {"after Ctrl+A", QKeyCombination(Qt::ControlModifier, Qt::Key_A), "15/03/2027",
         QDate(2027, 3, 15)},
        {"reached with Tab", QKeyCombination(), "31/12/2026", QDate(2026, 12, 31)},
        {"one-digit day and month", Qt::Key_Home, "7/1/2027", QDate(2027, 1, 7)},
        {"a leap day, through a month that has no 29th this year", Qt::Key_Home, "29/02/2028",
         QDate(2028, 2, 29)},
        {"a day the month does not have", Qt::Key_Home, "31/04/2027", before},
    };
    for (const auto& p : pickers) {
        Form* form = p.form();
        open(form);
        if (form == horario)
            horario->PageControl1->setCurrentIndex(1);
        QDateEdit* picker = p.picker();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.how);
            picker->setDate(before);
            picker->clearFocus();
            picker->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(picker->hasFocus());
            if (c.first.key() != Qt::Key_unknown)
                key(c.first.key(), c.first.keyboardModifiers());
            typeKeys(QString::fromLatin1(c.typed));
            EXPECT_EQ(picker->date(), c.expected) << picker->date().toString().toStdString();
        }
        // Alt+Down and F4 open the calendar, as a click on the arrow does; Esc closes it.
        for (QKeyCombination opens :
             {QKeyCombination(Qt::AltModifier, Qt::Key_Down), QKeyCombination(Qt::Key_F4)}) {
            picker->setFocus(Qt::TabFocusReason);
            key(opens.key(), opens.keyboardModifiers());
            QTest::qWait(20);
            ASSERT_NE(picker->calendarWidget(), nullptr);
            EXPECT_TRUE(picker->calendarWidget()->isVisible()) << p.name;
            picker->calendarWidget()->window()->close();
        }
        form->hide();
    }
}

// On the booking page, the arrow keys move the calendar's selection without copying it; Enter
// or Space copies the selected day into "Data", as a click does.
TEST_F(Keyboard, EnterOrSpaceOnTheCalendarTakesItsDay) {
    open(horario);
    horario->PageControl1->setCurrentIndex(0);
    horario->BitBtn1->click(); // INSERIR
    auto* days = horario->MonthCalendar1->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    const QDate start(2027, 1, 13);
    horario->MonthCalendar1->setSelectedDate(start);
    days->setFocus(Qt::TabFocusReason);
    const QString shown = horario->DBEdit2->text();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(horario->DBEdit2->text(), shown) << "an arrow key copied the date";
    key(Qt::Key_Return);
    EXPECT_EQ(horario->DBEdit2->text(), QStringLiteral("15/01/2027"));
    EXPECT_TRUE(days->hasFocus()) << "Enter left the calendar or opened its date editor";
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    EXPECT_EQ(horario->DBEdit2->text(), QStringLiteral("22/01/2027"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The day's print preview: its tool buttons take the focus with Tab, and its commands name
// their keys in their tool tips (Ctrl+P, the desktop's key for printing, prints; the desk-input
// test presses it on the real keyboard).
TEST_F(Keyboard, ThePrintPreviewsCommandsAreReachableFromTheKeyboard) {
    open(AGENDA_DIA);
    QStringList untabbable, tips;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        seen = true;
        for (QToolButton* b : preview->findChildren<QToolButton*>())
            if (b->isVisibleTo(preview) && !(b->focusPolicy() & Qt::TabFocus))
                untabbable << b->toolTip();
        for (QAction* a : preview->findChildren<QAction*>())
            if (!a->shortcut().isEmpty())
                tips << a->toolTip();
        preview->reject();
    });
    AGENDA_DIA->BitBtn3->click(); // "Imprimir..."
    ASSERT_TRUE(seen);
    EXPECT_TRUE(untabbable.isEmpty()) << untabbable.join(u',').toStdString();
    for (const char* tip : {"Print (Ctrl+P)", "Page setup (Ctrl+Shift+P)", "Zoom in (Ctrl++)",
                            "Next page (Ctrl+PgDown)"})
        EXPECT_TRUE(tips.contains(QString::fromLatin1(tip)))
            << tip << " among " << tips.join(u'|').toStdString();
}

// In a list, Tab moves between cells; Esc with nothing pending takes the focus out of the grid
// to the search edit (the first date in the appointment window), and with a record pending it
// still drops that record first.
TEST_F(Keyboard, EscLeavesAGridWithNothingPending) {
    const struct {
        const char* name;
        std::function<Form*()> form;
        std::function<QTabWidget*()> pages;
        std::function<DBGrid*()> grid;
        std::function<QWidget*()> search;
    } windows[] = {
        {"CADASTRO_CLIENTES", [] { return static_cast<Form*>(CADASTRO_CLIENTES); },
         [] { return CADASTRO_CLIENTES->PageControl1; }, [] { return CADASTRO_CLIENTES->DBGrid1; },
         [] { return static_cast<QWidget*>(CADASTRO_CLIENTES->Edit1); }},
        {"CAD_EXAMES", [] { return static_cast<Form*>(CAD_EXAMES); },
         [] { return CAD_EXAMES->PageControl1; }, [] { return CAD_EXAMES->DBGrid1; },
         [] { return static_cast<QWidget*>(CAD_EXAMES->Edit1); }},
        {"CAD_FUNCIONARIOS", [] { return static_cast<Form*>(CAD_FUNCIONARIOS); },
         [] { return CAD_FUNCIONARIOS->PageControl1; }, [] { return CAD_FUNCIONARIOS->DBGrid1; },
         [] { return static_cast<QWidget*>(CAD_FUNCIONARIOS->Edit1); }},
        {"horario", [] { return static_cast<Form*>(horario); },
         [] { return horario->PageControl1; }, [] { return horario->DBGrid1; },
         [] { return static_cast<QWidget*>(horario->dtini); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        Form* form = w.form();
        open(form);
        w.pages()->setCurrentIndex(1);
        QTest::qWait(10);
        DBGrid* grid = w.grid();
        grid->setFocus(Qt::TabFocusReason);
        IBDataSet* ds = grid->dataSource()->DataSet();
        ASSERT_NE(ds, nullptr);
        ds->Insert();
        key(Qt::Key_Escape);
        EXPECT_EQ(ds->state(), IBDataSet::State::Browse) << "Esc kept the pending record";
        EXPECT_TRUE(grid->hasFocus()) << "Esc left the grid while a record was pending";
        key(Qt::Key_Escape);
        EXPECT_TRUE(w.search()->hasFocus())
            << "the focus is on "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "nothing");
        EXPECT_TRUE(form->isVisible());
        form->hide();
    }
}

// The filter options: while none is chosen, the first arrow key chooses the option it reaches,
// so that BUSCAR does not silently list every row.
TEST_F(Keyboard, TheFirstArrowKeyChoosesAFilterOption) {
    const struct {
        const char* name;
        std::function<Form*()> form;
        std::function<QTabWidget*()> pages;
        std::function<QList<QRadioButton*>()> options;
    } windows[] = {
        {"CADASTRO_CLIENTES", [] { return static_cast<Form*>(CADASTRO_CLIENTES); },
         [] { return CADASTRO_CLIENTES->PageControl1; },
         [] {
             return QList<QRadioButton*>{CADASTRO_CLIENTES->RBINICIO, CADASTRO_CLIENTES->RBQUALQUER,
                                         CADASTRO_CLIENTES->RBFIM};
         }},
        {"CAD_EXAMES", [] { return static_cast<Form*>(CAD_EXAMES); },
         [] { return CAD_EXAMES->PageControl1; },
         [] {
             return QList<QRadioButton*>{CAD_EXAMES->rbinicio, CAD_EXAMES->rbqualquer,
                                         CAD_EXAMES->rbfim};
         }},
        {"CAD_FUNCIONARIOS", [] { return static_cast<Form*>(CAD_FUNCIONARIOS); },
         [] { return CAD_FUNCIONARIOS->PageControl1; },
         [] {
             return QList<QRadioButton*>{CAD_FUNCIONARIOS->rbinicio, CAD_FUNCIONARIOS->rbqualquer,
                                         CAD_FUNCIONARIOS->rbfim};
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        Form* form = w.form();
        open(form);
        w.pages()->setCurrentIndex(1);
        const QList<QRadioButton*> options = w.options();
        options[0]->setFocus(Qt::TabFocusReason);
        for (QRadioButton* o : options)
            EXPECT_FALSE(o->isChecked());
        key(Qt::Key_Down);
        EXPECT_TRUE(options[1]->hasFocus());
        EXPECT_TRUE(options[1]->isChecked()) << "the option reached was not chosen";
        key(Qt::Key_Up);
        EXPECT_TRUE(options[0]->isChecked());
        EXPECT_FALSE(options[1]->isChecked());
        form->hide();
    }
}

} // namespace
