/*
 * Checks how two desks meet on the same records in a Firebird database: a posted change is
 * committed and leaves no lock, a record held elsewhere is refused after a wait, and a record
 * changed since it was read is not overwritten. The window set is one desk, driven through modal
 * sessions; a second data module is the other, running statements directly in its own transaction.
 * Separate Probe connections read what was really stored. Each test walks its table of cases over
 * one database, so a case finds what the earlier ones left.
 */
#include "app/Application.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "data/clinic/DataModule.h"
#include "data/sql/FbStatement.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agendamentoU.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The date of the two seeded appointments. The booking made in the second test falls on it too, at
// 15:00, clear of 09:00 and 10:00.
const QDate Day(2010, 3, 5);

/// The program's window set on one desk and a second desk on the same database (a connection
/// and shared transaction of its own, as another desk's program has), each window shown modally
/// and driven as a user drives it.
class DeskLocks : public WindowTestSupport {
public:
    Form* window() const override { return m_window; }
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
        Probe probe(db.settings());
        probe.exec("insert into FUNCIONARIOS values (1, 'ANA SOUZA', 'ATENDENTE')");
        probe.exec("insert into FUNCIONARIOS values (2, 'BRUNO LIMA', 'MEDICO')");
        probe.exec("insert into FUNCIONARIOS values (3, 'CARLA DIAS', 'MEDICO')");
        // Each string fills the first two columns, key and name; the other columns are the same
        // for both clients.
        for (const char* client : {"111, 'JOAO PEREIRA'", "222, 'MARIA SILVA'"})
            probe.exec(QStringLiteral("insert into CLIENTE values (%1, 'UNIMED', null, null, "
                                      "'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', "
                                      "'(81)3333-4444')")
                           .arg(QLatin1String(client)));
        probe.exec("insert into EXAMES values (1, 'HEMOGRAMA', 10)");
        probe.exec("insert into EXAMES values (2, 'GLICEMIA', 20)");
        probe.exec("insert into HORARIOS values (1, '2010-03-05', '09:00', 1, 111, 2, null)");
        probe.exec("insert into HORARIOS values (2, '2010-03-05', '10:00', 1, 222, 2, null)");
        // Moves the sequence past IDs 1 and 2, which were inserted by hand, so an appointment made
        // in a window cannot collide with them.
        probe.exec("alter sequence GEN_HORARIOS_ID restart with 10");
        Application::createWindowSet(db.settings());
        // The other desk; the window set's connection stays the program's.
        TDataModule1* mine = DataModule1;
        other = std::make_unique<TDataModule1>(db.settings());
        // The global is saved before the second module is built and put back after, so the windows
        // go on using their own connection whatever the constructor does to it.
        DataModule1 = mine;
    }
    // The other desk goes first: closing it ends its transaction and frees any lock that a test
    // stopped early left held, before the windows are taken down.
    void TearDown() override {
        m_window = nullptr;
        other.reset();
        Application::destroyWindowSet();
        WindowTestSupport::TearDown();
    }
    // `form` is the current window only while the session runs. A failed ASSERT inside `actions`
    // leaves just that lambda, so the rest of the calling test, such as the stored value check
    // after it, still runs.
    void in(Form* form, const std::function<void()>& actions) {
        m_window = form;
        session(actions);
        m_window = nullptr;
    }
    /// The other desk runs a statement and commits; returns the seconds it took, or -1 when it
    /// failed (its message in `otherError`).
    double otherDeskRuns(const QString& sql) {
        QElapsedTimer t;
        t.start();
        try {
            FbStatement st(other->IBDatabase1, other->IBTransaction1);
            st.prepare(sql);
            st.execute();
            // Ends the change and its record locks but leaves the transaction open for the next
            // statement, so `other` serves all the cases without being started again. The rollback
            // below does the same for a failed statement.
            other->IBTransaction1.CommitRetaining();
        } catch (const AppError& e) {
            otherError = e.message();
            other->IBTransaction1.RollbackRetaining();
            return -1;
        }
        return static_cast<double>(t.elapsed()) / 1000.0;
    }
    /// The other desk books doctor 2 as its GRAVAR starts: the doctor's lock, then its commit.
    double otherDeskBooksDoctor2() {
        QElapsedTimer t;
        t.start();
        try {
            // Takes the doctor's lock and lets it go with the commit; no appointment is inserted
            // here, so several cases can call it without altering the rows a later one looks for.
            Thorario::lockDoctor(other->IBDatabase1, other->IBTransaction1, Value(2));
            other->IBTransaction1.CommitRetaining();
        } catch (const AppError& e) {
            otherError = e.message();
            other->IBTransaction1.RollbackRetaining();
            return -1;
        }
        return static_cast<double>(t.elapsed()) / 1000.0;
    }
    // The lookup goes by object name, which lets the tests treat the four windows alike; the
    // result is null if the form has no such grid.
    static DBGrid* gridOf(Form* form) {
        return form->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    }
    /// The grid row showing the record whose first column is `key`.
    static int rowOf(DBGrid* grid, const QString& key) {
        // Compares the text shown in column 0, so `key` has to be written as the grid displays it.
        // The result is -1 when no row matches, and it can change after a post or delete, so
        // callers look it up afresh.
        DBGridModel* model = grid->gridModel();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r, 0)).toString() == key)
                return r;
        return -1;
    }
    static int columnOf(DBGrid* grid, const QString& field) {
        // Goes by field name, so the tests do not depend on the order of the columns; -1 when the
        // grid does not show the field.
        DBGridModel* model = grid->gridModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->columnFieldName(c) == field)
                return c;
        return -1;
    }
    // Clicks the middle of the cell as it is laid out now. Events are then processed so that work
    // queued by the click is done before the caller looks at the result.
    static void clickCell(DBGrid* grid, int row, int column) {
        const QRect cell = grid->visualRect(grid->gridModel()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    }
    static void typeInGrid(const QString& text) {
        // The focus is asked for again at each character: the first key can open an editor inside
        // the cell, which takes the focus, and the remaining keys must go there and not to the
        // grid.
        for (QChar ch : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    }
    // Finds an edit by the database field it is bound to, so the case tables can name the same
    // field for an edit and for a grid column. Null when no edit has that field.
    static DBEdit* editOf(Form* form, const QString& field) {
        for (DBEdit* e : form->findChildren<DBEdit*>())
            if (e->dataField() == field)
                return e;
        return nullptr;
    }
    // The date is set to bring its cell into view and make it current; the click on the cell then
    // raises the signal that a plain change of date does not.
    void clickCalendar(const QDate& day) {
        horario->MonthCalendar1->setSelectedDate(day);
        auto* view = horario->MonthCalendar1->findChild<QTableView*>();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->currentIndex()).center());
    }

    TestDatabase db;
    std::unique_ptr<TDataModule1> other;
    // Keeps the last failure and is not emptied by a later success, so tests clear it before
    // calling the other desk.
    QString otherError;

private:
    Form* m_window = nullptr;
};

/// How a change made in a window is posted.
enum class Posting { CellThenOtherRow, CtrlDelete, AlterarThenInserir };

// Each case posts one change, reads it back on another connection while the window is still open,
// and then has the other desk work on the same record or doctor. After a delete, the other desk
// inserts the same key again, which tests that the key is free and also restores the seeded row.
TEST_F(DeskLocks, AChangePostedInAWindowIsCommittedAndTheOtherDeskGoesOnAtOnce) {
    struct Case {
        const char* what;
        Form* form;
        // Used only by the AlterarThenInserir branch, where 0 brings up the record page; the other
        // two branches work on the grid's page, 1.
        int searchPage;
        const char* key;   ///< the record's first column
        const char* field; ///< the cell changed, or the edit typed into
        const char* typed;
        Posting posting;
        const char* seen;  ///< what the other desk's next read must give
        QVariant expected; ///< its value; invalid: no row
        const char*
            other; ///< what the other desk then does on the same record; null: books doctor 2
    };
    const Case cases[] = {
        {"clients: a cell changed, another row clicked", CADASTRO_CLIENTES, 1, "111", "CIDADE",
         "OLINDA", Posting::CellThenOtherRow, "select CIDADE from CLIENTE where ID_CPF = 111",
         QStringLiteral("OLINDA"), "update CLIENTE set BAIRRO = 'BOA VISTA' where ID_CPF = 111"},
        {"clients: a row deleted with Ctrl+Delete", CADASTRO_CLIENTES, 1, "222", nullptr, "",
         Posting::CtrlDelete, "select NOME_CLIENTE from CLIENTE where ID_CPF = 222", QVariant(),
         "insert into CLIENTE values (222, 'MARIA SILVA', 'UNIMED', null, null, 'RUA A', '1', "
         "'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"},
        {"employees: a cell changed, another row clicked", CAD_FUNCIONARIOS, 1, "3",
         "NOME_FUNCIONARIO", "CARLA DIAS LIMA", Posting::CellThenOtherRow,
         "select NOME_FUNCIONARIO from FUNCIONARIOS where ID = 3",
         QStringLiteral("CARLA DIAS LIMA"),
         "update FUNCIONARIOS set TIPO_FUNCIONARIO = 'MEDICO' where ID = 3"},
        {"exams: a cell changed, another row clicked", CAD_EXAMES, 1, "1", "NOME_EXAME",
         "HEMOGRAMA COMPLETO", Posting::CellThenOtherRow,
         "select NOME_EXAME from EXAMES where ID = 1", QStringLiteral("HEMOGRAMA COMPLETO"),
         "update EXAMES set VALOR_UNITARIO = 12 where ID = 1"},
        {"exams: a row deleted with Ctrl+Delete", CAD_EXAMES, 1, "2", nullptr, "",
         Posting::CtrlDelete, "select NOME_EXAME from EXAMES where ID = 2", QVariant(),
         "insert into EXAMES values (2, 'GLICEMIA', 20)"},
        {"appointments: a time changed, another row clicked", horario, 1, "2", "HORA", "11:00",
         Posting::CellThenOtherRow, "select HORA from HORARIOS where ID = 2",
         QStringLiteral("11:00:00"), nullptr},
        {"appointments: a row deleted with Ctrl+Delete", horario, 1, "2", nullptr, "",
         Posting::CtrlDelete, "select HORA from HORARIOS where ID = 2", QVariant(),
         "insert into HORARIOS values (2, '2010-03-05', '10:00', 1, 222, 2, null)"},
        {"appointments: ALTERAR, a time typed, then INSERIR", horario, 0, "1", "HORA", "1130",
         Posting::AlterarThenInserir, "select HORA from HORARIOS where ID = 1",
         QStringLiteral("11:30:00"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in(c.form, [&] {
            auto* pages = c.form->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            DBGrid* grid = gridOf(c.form);
            // The windows live through all the cases, so the page left by an earlier session of
            // the same form may already be the right one.
            if (pages->currentIndex() != 1)
                showPage(1);
            const int row = rowOf(grid, QString::fromLatin1(c.key));
            ASSERT_GE(row, 0);
            switch (c.posting) {
            case Posting::CellThenOtherRow: {
                clickCell(grid, row, columnOf(grid, QString::fromLatin1(c.field)));
                grid->setFocus();
                typeInGrid(QString::fromUtf8(c.typed));
                // Leaving the row is what posts the change. A record in row 0 moves to row 1 and
                // one further down moves to row 0, so the grid needs at least two rows.
                const int another = row == 0 ? 1 : 0;
                clickCell(grid, another, 0);
                break;
            }
            case Posting::CtrlDelete:
                clickCell(grid, row, 0);
                grid->setFocus();
                // Prepared before the key is sent, because the question is modal and holds up the
                // key press until it is answered. Tab moves to the next button and Space presses
                // it.
                answerQuestion({QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Space)});
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
                break;
            case Posting::AlterarThenInserir:
                clickCell(grid, row, 0);
                showPage(c.searchPage);
                click(horario->BitBtn5);
                typeFromStart(editOf(c.form, QString::fromLatin1(c.field)),
                              QString::fromUtf8(c.typed));
                // INSERIR is pressed with the edit still pending and GRAVAR never used, so the new
                // time reaches the database only if starting a new record first posts the old one.
                click(horario->BitBtn1);
                break;
            }
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            // Seen by the other desk's next read while this desk stays as it is.
            const auto rows = Probe(db.settings()).rows(QString::fromLatin1(c.seen));
            // An invalid QVariant marks the deletes, where the record must be gone.
            if (!c.expected.isValid()) {
                EXPECT_TRUE(rows.empty());
            } else {
                ASSERT_EQ(rows.size(), 1u);
                QString shown;
                // Text is trimmed of the padding a fixed-length column adds, and a time is written
                // out in full, so 11:00 compares as 11:00:00. A value of another type leaves
                // `shown` empty and fails.
                if (const auto* s = std::get_if<QString>(&rows[0][0]))
                    shown = s->trimmed();
                else if (const auto* t = std::get_if<QTime>(&rows[0][0]))
                    shown = t->toString(QStringLiteral("HH:mm:ss"));
                EXPECT_EQ(shown, c.expected.toString());
            }
            // The other desk is not held by a lock this desk kept.
            otherError.clear();
            const double took =
                c.other ? otherDeskRuns(QString::fromLatin1(c.other)) : otherDeskBooksDoctor2();
            EXPECT_GE(took, 0) << otherError.toStdString();
            // A lock still held here would make the other desk wait for the lock timeout, which
            // the next test finds to be 4 seconds or more; 2 seconds tells the two apart.
            EXPECT_LT(took, 2.0);
        });
        boxes.clear();
    }
}

// The change is typed, the other desk takes the lock, the post waits and is refused, the other
// desk commits, and the same post is tried again without retyping. The `held` statements set a
// column to its own value: that locks the record but leaves its contents as this desk read them,
// so the second post is not refused as a change made meanwhile.
TEST_F(DeskLocks, ARecordAnotherDeskHoldsIsRefusedInPortugueseAndWhatWasTypedKept) {
    struct Case {
        const char* what;
        Form* form;
        // Null stands for a new appointment, typed from scratch, in place of a record picked in
        // the grid.
        const char* key;   ///< the record's first column in the grid
        const char* field; ///< the edit or cell typed into
        const char* typed;
        const char* alterar; ///< the record page's ALTERAR; null: the change is typed in the grid
        const char* gravar;
        const char* held; ///< the other desk's change it keeps uncommitted; null: it books doctor 2
        const char* sentence;
        const char* stored; ///< once the other desk committed and the change is posted again
        const char* expected;
    };
    const Case cases[] = {
        {"clients: GRAVAR", CADASTRO_CLIENTES, "111", "CIDADE", "OLINDA", "BitBtn6", "BitBtn1",
         "update CLIENTE set BAIRRO = BAIRRO where ID_CPF = 111",
         "Outro posto está alterando este registro neste momento",
         "select CIDADE from CLIENTE where ID_CPF = 111", "OLINDA"},
        {"exams: GRAVAR", CAD_EXAMES, "1", "NOME_EXAME", "HEMOGRAMA COMPLETO", "BitBtn4", "BitBtn1",
         "update EXAMES set VALOR_UNITARIO = VALOR_UNITARIO where ID = 1",
         "Outro posto está alterando este registro neste momento",
         "select NOME_EXAME from EXAMES where ID = 1", "HEMOGRAMA COMPLETO"},
        {"employees: a cell changed, another row clicked", CAD_FUNCIONARIOS, "3",
         "NOME_FUNCIONARIO", "CARLA DIAS LIMA", nullptr, nullptr,
         "update FUNCIONARIOS set TIPO_FUNCIONARIO = TIPO_FUNCIONARIO where ID = 3",
         "Outro posto está alterando este registro neste momento",
         "select NOME_FUNCIONARIO from FUNCIONARIOS where ID = 3", "CARLA DIAS LIMA"},
        {"appointments: a booking of the doctor, GRAVAR", horario, nullptr, "HORA", "1500", nullptr,
         "BitBtn2", nullptr, "Outro posto está marcando um horário para este médico neste momento",
         "select count(*) from HORARIOS where HORA = '15:00' and ID_MEDICO = 2", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in(c.form, [&] {
            DBGrid* grid = gridOf(c.form);
            const auto button = [&](const char* name) {
                return c.form->findChild<BitBtn*>(QString::fromLatin1(name));
            };
            // Runs twice in each case, once against the lock and once after it is gone. Without a
            // GRAVAR button the post comes from moving to the row with key 1, a different record
            // from the one being changed, key 3.
            const auto post = [&] {
                if (c.gravar) {
                    click(button(c.gravar));
                } else {
                    showPage(1);
                    clickCell(grid, rowOf(grid, QStringLiteral("1")), 0);
                }
            };
            if (c.key) {
                showPage(1);
                const int row = rowOf(grid, QString::fromLatin1(c.key));
                ASSERT_GE(row, 0);
                // With ALTERAR the click only has to select the record, so column 0 will do;
                // otherwise it must land on the cell that is about to be typed over.
                clickCell(grid, row, c.alterar ? 0 : columnOf(grid, QString::fromLatin1(c.field)));
                if (c.alterar) {
                    showPage(0);
                    click(button(c.alterar));
                    typeInto(editOf(c.form, QString::fromLatin1(c.field)),
                             QString::fromUtf8(c.typed));
                } else {
                    grid->setFocus();
                    typeInGrid(QString::fromUtf8(c.typed));
                }
            } else {
                showPage(0);
                // Starts the new booking and fills it in. The 2 in DBEdit6 is the doctor, the same
                // one the other desk locks below; with another doctor the two would not meet.
                click(horario->BitBtn1);
                clickCalendar(Day);
                typeFromStart(horario->DBEdit3, QString::fromLatin1(c.typed));
                typeFromStart(horario->DBEdit4, QStringLiteral("1"));
                typeFromStart(horario->DBEdit5, QStringLiteral("222"));
                typeFromStart(horario->DBEdit6, QStringLiteral("2"));
            }
            // The other desk holds the record (or the doctor) in its transaction.
            if (c.held) {
                // The statement object ends with this block, but the lock belongs to the
                // transaction and lasts until the other desk commits further down.
                FbStatement st(other->IBDatabase1, other->IBTransaction1);
                st.prepare(QString::fromLatin1(c.held));
                st.execute();
            } else {
                Thorario::lockDoctor(other->IBDatabase1, other->IBTransaction1, Value(2));
            }
            QElapsedTimer t;
            t.start();
            post();
            // The post runs in this same thread and returns only after the wait, so the time
            // measured includes the whole lock timeout.
            const double waited = static_cast<double>(t.elapsed()) / 1000.0;
            // The lock timeout waited for, then the sentence, the engine's lines after it.
            EXPECT_GE(waited, 4.0);
            ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
            const QString text = boxes.first();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.sentence))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("update conflicts"))) << text.toStdString();
            EXPECT_LT(text.indexOf(QString::fromUtf8(c.sentence)),
                      text.indexOf(QStringLiteral("update conflicts")));
            boxes.clear();
            // Still pending as typed.
            const IBDataSet::State s = c.form->findChild<IBDataSet*>()->state();
            // Edit for a changed record, Insert for the new booking. Any other state would mean
            // that the refused post had thrown away what was typed.
            EXPECT_TRUE(s == IBDataSet::State::Edit || s == IBDataSet::State::Insert);
            if (c.key)
                EXPECT_EQ(c.form->findChild<IBDataSet*>()->FieldByName(c.field)->value(),
                          Value(QString::fromUtf8(c.typed)));
            else
                EXPECT_EQ(horario->IBDataSet1->FieldByName(QStringLiteral("HORA"))->value(),
                          Value(QTime(15, 0)));
            // Once the other desk is done, the same action stores it.
            other->IBTransaction1.CommitRetaining();
            post();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        });
        boxes.clear();
        // Read on a new connection after the session, so the value found is a committed one and
        // not just what the window shows.
        const Value got = Probe(db.settings()).scalar(QString::fromLatin1(c.stored));
        QString shown;
        // The registers give text and the booking gives a count; both are turned into text to
        // compare with `expected`. A count of 1 also shows that the refused first try left no
        // extra row.
        if (const auto* text = std::get_if<QString>(&got))
            shown = text->trimmed();
        else if (std::int64_t n = 0; wholeNumber(got, &n))
            shown = QString::number(n);
        EXPECT_EQ(shown, QString::fromUtf8(c.expected));
    }
}

// Here the other desk really changes the record and commits while the edit is open, so no lock is
// in the way and the refusal must come from the record no longer being as it was read. The two
// desks change different columns, and even so the post must be refused as a whole.
TEST_F(DeskLocks, ARecordAnotherDeskChangedSinceItWasReadIsRefusedInPortugueseNothingOverwritten) {
    struct Case {
        const char* what;
        Form* form;
        const char* key;     ///< the record's first column in the grid
        const char* field;   ///< the edit or cell typed into
        const char* typed;   ///< typed from the field's start
        const char* alterar; ///< the record page's ALTERAR; null: the change is typed in the grid
        const char* gravar;  ///< null: another row of the grid clicked
        const char* other;   ///< the other desk's change of the same record, committed meanwhile
        // Joins this desk's column and the other's with a slash, so one string shows both
        // outcomes. For the exam, HEMOGRAMA/12 means that the name typed here was not stored and
        // the other desk's price was kept.
        const char* stored;  ///< the record as stored at the end
        const char* expected;
    };
    const Case cases[] = {
        {"clients: GRAVAR", CADASTRO_CLIENTES, "111", "CIDADE", "OLINDA", "BitBtn6", "BitBtn1",
         "update CLIENTE set BAIRRO = 'BOA VISTA' where ID_CPF = 111",
         "select CIDADE || '/' || BAIRRO from CLIENTE where ID_CPF = 111", "RECIFE/BOA VISTA"},
        {"exams: GRAVAR", CAD_EXAMES, "1", "NOME_EXAME", "HEMOGRAMA COMPLETO", "BitBtn4", "BitBtn1",
         "update EXAMES set VALOR_UNITARIO = 12 where ID = 1",
         "select NOME_EXAME || '/' || cast(VALOR_UNITARIO as integer) from EXAMES where ID = 1",
         "HEMOGRAMA/12"},
        {"employees: a cell changed, another row clicked", CAD_FUNCIONARIOS, "3",
         "NOME_FUNCIONARIO", "CARLA DIAS LIMA", nullptr, nullptr,
         "update FUNCIONARIOS set TIPO_FUNCIONARIO = 'ATENDENTE' where ID = 3",
         "select NOME_FUNCIONARIO || '/' || TIPO_FUNCIONARIO from FUNCIONARIOS where ID = 3",
         "CARLA DIAS/ATENDENTE"},
        {"appointments: GRAVAR", horario, "1", "HORA", "1130", "BitBtn5", "BitBtn2",
         "update HORARIOS set ID_CLIENTE = 222 where ID = 1",
         "select cast(HORA as varchar(13)) || '/' || ID_CLIENTE from HORARIOS where ID = 1",
         "09:00:00.0000/222"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in(c.form, [&] {
            DBGrid* grid = gridOf(c.form);
            const auto button = [&](const char* name) {
                return c.form->findChild<BitBtn*>(QString::fromLatin1(name));
            };
            showPage(1);
            const int row = rowOf(grid, QString::fromLatin1(c.key));
            ASSERT_GE(row, 0);
            // The click also fixes which record is current, and its values as read at this point
            // are the ones the other desk's change will make out of date.
            clickCell(grid, row, c.alterar ? 0 : columnOf(grid, QString::fromLatin1(c.field)));
            if (c.alterar) {
                showPage(0);
                click(button(c.alterar));
                typeFromStart(editOf(c.form, QString::fromLatin1(c.field)),
                              QString::fromUtf8(c.typed));
            } else {
                grid->setFocus();
                typeInGrid(QString::fromUtf8(c.typed));
            }
            // The other desk saves its change of the same record while this one is typed.
            otherError.clear();
            // Success here shows as well that an edit merely begun in the window holds no lock on
            // the record, since this thread could not release one while the other desk waits.
            EXPECT_GE(otherDeskRuns(QString::fromLatin1(c.other)), 0) << otherError.toStdString();
            if (c.gravar)
                click(button(c.gravar));
            else
                clickCell(grid, row == 0 ? 1 : 0, 0);
            ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
            EXPECT_TRUE(boxes.first().contains(QStringLiteral(
                "Outro posto alterou ou excluiu este registro depois que ele foi lido aqui")))
                << boxes.first().toStdString();
            boxes.clear();
            // Still pending as typed, to be typed again over the record as it is now.
            const IBDataSet::State s = c.form->findChild<IBDataSet*>()->state();
            EXPECT_EQ(s, IBDataSet::State::Edit);
            // Dropped, as CANCELAR does: the appointment window's lookups end the registers'
            // pending records.
            c.form->findChild<IBDataSet*>()->Cancel();
        });
        boxes.clear();
        const Value got = Probe(db.settings()).scalar(QString::fromLatin1(c.stored));
        const auto* text = std::get_if<QString>(&got);
        // A result that is not text becomes an empty string, which matches none of the expected
        // values, so it is reported as a failure.
        EXPECT_EQ(text ? text->trimmed() : QString(), QString::fromUtf8(c.expected));
    }
}

} // namespace
