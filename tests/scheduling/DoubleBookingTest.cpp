#include "AppointmentWindowSet.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "data/clinic/DataModule.h"
#include "data/rows/DataSource.h"
#include "data/sql/FbStatement.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/BitBtn.h"
#include "forms/WaitingBox.h"
#include "scheduling/agendamentoU.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <future>
#include <thread>

namespace {

using Rows = std::vector<std::vector<Value>>;

const QDate Day(2010, 3, 5);
constexpr int GeneratorStart = 10;

/// The appointment window as one desk runs it, over a database with two doctors, two clients and
/// appointment 1 (5 March 2010, 09:00, client 111 with doctor 2), reached through the embedded
/// engine or, for two desks, through the test server. The appointment window is driven as a
/// user drives it; its question box is answered with keys.
class DoubleBooking : public WindowTestSupport {
public:
    void TearDown() override {
        close();
        WindowTestSupport::TearDown();
    }
    void close() {
        w = nullptr;
        windowSet.reset();
        deskA.reset();
    }
    Form* window() const override { return w; }

    /// Starts a table-driven case over: no window set, no other desk, a fresh database.
    void fresh() {
        close();
        db = std::make_unique<TestDatabase>();
        boxes.clear();
        questions.clear();
    }
    /// Seeds the database and starts this desk; `server` reaches it through the server, where
    /// desk A is attached too, and `relay` (when given) stands between both desks and it.
    void start(bool server, const TcpProxy* relay = nullptr) {
        m_activeWindowOptional = true;
        {
            // Seeded as the database's owner, before any desk attaches.
            Probe probe(db->settings());
            seed(probe);
        }
        settings = server ? TestServer::settingsFor(db->path()) : db->settings();
        if (relay)
            settings.DatabaseName =
                QStringLiteral("127.0.0.1/%1:%2").arg(relay->port()).arg(db->path());
        if (server)
            deskA = std::make_unique<TDataModule1>(settings);
        // This desk's connection, the registers' record sets and the appointment window, as
        // start-up makes them.
        windowSet =
            std::make_unique<AppointmentWindowSet>(std::make_unique<TDataModule1>(settings));
        w = windowSet->window.get();
    }
    static void seed(Probe& probe) {
        probe.exec("insert into FUNCIONARIOS values (1, 'ANA SOUZA', 'ATENDENTE')");
        probe.exec("insert into FUNCIONARIOS values (2, 'BRUNO LIMA', 'MEDICO')");
        probe.exec("insert into FUNCIONARIOS values (3, 'BEATRIZ COSTA', 'MEDICO')");
        for (const char* client : {"111, 'JOAO PEREIRA'", "222, 'MARIA SILVA'"})
            probe.exec(QStringLiteral("insert into CLIENTE values (%1, 'UNIMED', null, null, "
                                      "'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', "
                                      "'(81)3333-4444')")
                           .arg(QLatin1String(client)));
        probe.exec("insert into HORARIOS values (1, '2010-03-05', '09:00', 1, 111, 2, null)");
        probe.exec(
            QStringLiteral("alter sequence GEN_HORARIOS_ID restart with %1").arg(GeneratorStart));
    }

    void clickCalendar(const QDate& day) { windowSet->clickCalendar(day); }
    /// INSERIR, a click on the day, the time and the keys typed (an empty key left empty).
    void book(const QDate& day, const QString& time, const QString& client, const QString& doctor) {
        showPage(0);
        click(w->BitBtn1);
        clickCalendar(day);
        typeFromStart(w->DBEdit3, time);
        typeFromStart(w->DBEdit4, QStringLiteral("1"));
        if (!client.isEmpty())
            typeFromStart(w->DBEdit5, client);
        if (!doctor.isEmpty())
            typeFromStart(w->DBEdit6, doctor);
    }
    /// The values of the pending appointment's data fields.
    std::vector<Value> pending() const {
        std::vector<Value> v;
        for (const char* f : {"ID", "DATA", "HORA", "ID_ATENDENTE", "ID_CLIENTE", "ID_MEDICO"})
            v.push_back(field(f));
        return v;
    }
    Rows stored() {
        return Probe(settings).rows(
            QStringLiteral("select ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO from "
                           "HORARIOS order by ID"));
    }
    static std::vector<Value> row(int id, const QDate& day, const QTime& time, const Value& client,
                                  const Value& doctor) {
        return {Value(id), Value(day), Value(time), Value(1), client, doctor};
    }
    /// Desk A books doctor 3 at 14:30 on the day for client 222 as GRAVAR does, on a thread of
    /// its own: the doctor's lock, then, `hold` later, the insert and the commit. Returns once
    /// the doctor is locked.
    std::thread deskABooksHolding(std::chrono::milliseconds hold) {
        std::promise<void> locked;
        std::future<void> held = locked.get_future();
        std::thread books([this, hold, locked = std::move(locked)]() mutable {
            Thorario::lockDoctor(deskA->IBDatabase1, deskA->IBTransaction1, Value(3));
            locked.set_value();
            std::this_thread::sleep_for(hold);
            FbStatement insert(deskA->IBDatabase1, deskA->IBTransaction1);
            insert.prepare(QStringLiteral("insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, "
                                          "1), '2010-03-05', '14:30', 1, 222, 3, null)"));
            insert.execute();
            deskA->IBTransaction1.CommitRetaining();
        });
        held.wait();
        return books;
    }
    void expectNoBoxes() { EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString(); }

    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
    ConnectionSettings settings;
    /// Another desk on the same server, attached before this one.
    std::unique_ptr<TDataModule1> deskA;
    std::unique_ptr<AppointmentWindowSet> windowSet;
    Thorario* w = nullptr;
};

const Value Nobody;

TEST_F(DoubleBooking, TwoDesksOnTheServerTheSecondIsAskedBeforeBookingTheSameDoctorAndTime) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    struct Case {
        const char* answer;
        std::vector<QKeyCombination> keys;
        bool booked;
    };
    const Case cases[] = {
        {"Esc answers Não", {QKeyCombination(Qt::Key_Escape)}, false},
        {"Enter on the focused Não", {QKeyCombination(Qt::Key_Return)}, false},
        {"Tab to Sim, then Enter",
         {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Return)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fresh();
        start(true);
        // Desk A, another program on the same server: books doctor 3 for client 222 at 14:30.
        {
            IBDataSet a(QStringLiteral("IBDataSet1"), &deskA->IBDatabase1, &deskA->IBTransaction1);
            RecordSets::setupHorarios(a, nullptr, nullptr, nullptr);
            a.Open();
            a.Insert();
            a.FieldByName(QStringLiteral("DATA"))->setValue(Day);
            a.FieldByName(QStringLiteral("HORA"))->setValue(QTime(14, 30));
            a.FieldByName(QStringLiteral("ID_CLIENTE"))->setValue(std::int32_t{222});
            a.FieldByName(QStringLiteral("ID_MEDICO"))->setValue(std::int32_t{3});
            a.Post();
            deskA->IBTransaction1.CommitRetaining();
        }
        const int deskAId = GeneratorStart + 1;
        const int mine = GeneratorStart + 2;
        // Desk B: the same doctor, date and time for client 111.
        session([&] {
            book(Day, QStringLiteral("1430"), QStringLiteral("111"), QStringLiteral("3"));
            answerQuestion(c.keys);
            click(w->BitBtn2);
            if (!c.booked) {
                EXPECT_EQ(state(), IBDataSet::State::Insert);
                EXPECT_EQ(pending(), row(mine, Day, QTime(14, 30), Value(111), Value(3)));
                EXPECT_EQ(w->DBEdit2->text(), FieldText::formatDate(Day));
                EXPECT_EQ(w->focusWidget(), w->DBEdit3);
            } else {
                EXPECT_EQ(state(), IBDataSet::State::Insert);
                EXPECT_EQ(field("ID"), Value(mine + 1));
            }
        });
        expectNoBoxes();
        EXPECT_EQ(questions,
                  QStringList{QStringLiteral("Já existe o agendamento nº %1 com o mesmo médico em "
                                             "%2 às 14:30: cliente MARIA SILVA, médico BEATRIZ "
                                             "COSTA.\n\nMarcar este horário mesmo assim?")
                                  .arg(deskAId)
                                  .arg(FieldText::formatDate(Day))});
        Rows expected = {
            row(1, Day, QTime(9, 0), Value(111), Value(2)),
            {Value(deskAId), Value(Day), Value(QTime(14, 30)), Nobody, Value(222), Value(3)}};
        if (c.booked)
            expected.push_back(row(mine, Day, QTime(14, 30), Value(111), Value(3)));
        EXPECT_EQ(stored(), expected);
    }
}

TEST_F(DoubleBooking, TwoDesksBookingTheSameDoctorAtOnceOverASlowLinkTheSecondWaitsAndIsAsked) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    struct Case {
        const char* answer;
        std::vector<QKeyCombination> keys;
        bool booked;
    };
    const Case cases[] = {
        {"Esc answers Não", {QKeyCombination(Qt::Key_Escape)}, false},
        {"Tab to Sim, then Enter",
         {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Return)},
         true},
    };
    const int port = TestServer::address().section(u'/', 1).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fresh();
        TcpProxy relay(static_cast<std::uint16_t>(port));
        start(true, &relay);
        // From here on every piece either way takes 150 ms.
        relay.setDelay(std::chrono::milliseconds(150));
        // Desk A books doctor 3 at 14:30, slower still than the link: its booking lands well
        // after desk B's check would have run, had desk B not waited for the doctor.
        std::thread deskABooks = deskABooksHolding(std::chrono::milliseconds(1500));
        // Desk B, within that while: the same doctor, date and time for client 111.
        session([&] {
            book(Day, QStringLiteral("1430"), QStringLiteral("111"), QStringLiteral("3"));
            answerQuestion(c.keys);
            click(w->BitBtn2);
        });
        deskABooks.join();
        expectNoBoxes();
        // Desk A's booking, whatever number it drew meanwhile.
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(
            QStringLiteral(
                "com o mesmo médico em %1 às 14:30: cliente MARIA SILVA, médico BEATRIZ COSTA.")
                .arg(FieldText::formatDate(Day))))
            << questions[0].toStdString();
        relay.setDelay(std::chrono::milliseconds(0));
        EXPECT_EQ(stored().size(), c.booked ? 3u : 2u);
        // Desk B holds no lock on the doctor now, though it committed nothing after "Não":
        // desk A books the doctor again at once instead of waiting for the lock to time out.
        EXPECT_NO_THROW(Thorario::lockDoctor(deskA->IBDatabase1, deskA->IBTransaction1, Value(3)));
        deskA->IBTransaction1.CommitRetaining();
        close();
    }
}

// A booking that waits for another desk's lock on the doctor for longer than a moment waits off
// the window thread, under the waiting box: the windows go on meanwhile, and once the other
// desk has booked, this one is asked as usual.
TEST_F(DoubleBooking, ABookingThatWaitsForTheDoctorsLockWaitsUnderTheWaitingBox) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    start(true);
    int ticks = 0;
    bool boxSeen = false;
    {
        const WaitingBoxInstalled waitingBox;
        std::thread deskABooks = deskABooksHolding(std::chrono::milliseconds(3500));
        session([&] {
            book(Day, QStringLiteral("1430"), QStringLiteral("111"), QStringLiteral("3"));
            answerQuestion({QKeyCombination(Qt::Key_Escape)});
            clickWatchingWaitingBox(w->BitBtn2, [&](WaitingBox* box) {
                ++ticks;
                if (box)
                    boxSeen = true;
            });
        });
        deskABooks.join();
    }
    expectNoBoxes();
    EXPECT_TRUE(boxSeen) << "no waiting box while the doctor's lock was waited for";
    EXPECT_GT(ticks, 5) << "the window thread stood still while the lock was waited for";
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("cliente MARIA SILVA, médico BEATRIZ COSTA")))
        << questions[0].toStdString();
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(DoubleBooking, AGravarThatStoresNothingLeavesTheDoctorFreeForTheOtherDesks) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    start(true);
    session([&] {
        // No time: the post stops at its required check, after the doctor was locked.
        book(Day, QString(), QStringLiteral("111"), QStringLiteral("3"));
        click(w->BitBtn2);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
    });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Field 'HORA' must have a value.")});
    EXPECT_NO_THROW(Thorario::lockDoctor(deskA->IBDatabase1, deskA->IBTransaction1, Value(3)));
    deskA->IBTransaction1.CommitRetaining();
}

TEST_F(DoubleBooking, TheSameClientOrDoctorAtTheSameTimeIsAskedAndNaoStoresNothing) {
    struct Case {
        const char* what;
        const char* client;
        const char* doctor;
        const char* question;
    };
    const Case cases[] = {
        {"the same client with another doctor", "111", "3",
         "Já existe o agendamento nº 1 com o mesmo cliente em %1 às 09:00: cliente JOAO PEREIRA, "
         "médico BRUNO LIMA."},
        {"the same doctor without a client", "", "2",
         "Já existe o agendamento nº 1 com o mesmo médico em %1 às 09:00: cliente JOAO PEREIRA, "
         "médico BRUNO LIMA."},
        {"the same client without a doctor", "111", "",
         "Já existe o agendamento nº 1 com o mesmo cliente em %1 às 09:00: cliente JOAO PEREIRA, "
         "médico BRUNO LIMA."},
        {"the same client and doctor", "111", "2",
         "Já existe o agendamento nº 1 com o mesmo médico e o mesmo cliente em %1 às 09:00: "
         "cliente JOAO PEREIRA, médico BRUNO LIMA."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        session([&] {
            book(Day, QStringLiteral("0900"), QString::fromLatin1(c.client),
                 QString::fromLatin1(c.doctor));
            answerQuestion({QKeyCombination(Qt::Key_Escape)});
            click(w->BitBtn2);
            EXPECT_EQ(state(), IBDataSet::State::Insert);
        });
        expectNoBoxes();
        EXPECT_EQ(questions,
                  QStringList{QString::fromUtf8(c.question).arg(FieldText::formatDate(Day)) +
                              QStringLiteral("\n\nMarcar este horário mesmo assim?")});
        EXPECT_EQ(stored(), (Rows{row(1, Day, QTime(9, 0), Value(111), Value(2))}));
    }
}

// With today's formats a client's key is an eleven-digit CPF in a BIGINT: the lock and the
// check, in one block, find the same client all the same.
TEST_F(DoubleBooking, WithTodaysFormatsTheSameClientIsFoundByItsCpf) {
    db = std::make_unique<TestDatabase>(TestDatabase::Formats::Atuais);
    {
        Probe probe(db->settings());
        probe.exec("insert into CLIENTE values (52998224725, 'CARLA NUNES', 'UNIMED', null, null, "
                   "'RUA B', '2', 'CENTRO', 'RECIFE', '50000-000', '(81)98888-7777')");
        probe.exec(
            "insert into HORARIOS values (2, '2010-03-05', '10:00', 1, 52998224725, 2, null)");
    }
    start(false);
    session([&] {
        book(Day, QStringLiteral("1000"), QStringLiteral("52998224725"), QStringLiteral("3"));
        answerQuestion({QKeyCombination(Qt::Key_Escape)});
        click(w->BitBtn2);
        EXPECT_EQ(state(), IBDataSet::State::Insert);
    });
    expectNoBoxes();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Já existe o agendamento nº 2 com o mesmo "
                                                    "cliente em %1 às 10:00: cliente CARLA NUNES, "
                                                    "médico BRUNO LIMA.")
                                         .arg(FieldText::formatDate(Day)) +
                                     QStringLiteral("\n\nMarcar este horário mesmo assim?")});
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(DoubleBooking, EveryAppointmentAtThatTimeIsNamed) {
    struct Case {
        const char* what;
        const char* second;
        const char* client;
        std::vector<QKeyCombination> answer;
        const char* secondLine;
        size_t stored;
    };
    const Case cases[] = {
        {"a client and a doctor booked elsewhere",
         "insert into HORARIOS values (2, '2010-03-05', '09:00', 1, 222, 3, null)",
         "222",
         {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Space)},
         "Já existe o agendamento nº 2 com o mesmo cliente em %1 às 09:00: cliente MARIA SILVA, "
         "médico BEATRIZ COSTA.",
         3u},
        {"two appointments of the doctor",
         "insert into HORARIOS values (2, '2010-03-05', '09:00', 1, 222, 2, null)",
         "",
         {QKeyCombination(Qt::Key_Escape)},
         "Já existe o agendamento nº 2 com o mesmo médico em %1 às 09:00: cliente MARIA SILVA, "
         "médico BRUNO LIMA.",
         2u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        Probe(settings).exec(c.second);
        session([&] {
            book(Day, QStringLiteral("0900"), QString::fromLatin1(c.client), QStringLiteral("2"));
            answerQuestion(c.answer);
            click(w->BitBtn2);
        });
        expectNoBoxes();
        const QString date = FieldText::formatDate(Day);
        EXPECT_EQ(questions, QStringList{QStringLiteral("Já existe o agendamento nº 1 com o mesmo "
                                                        "médico em %1 às 09:00: cliente JOAO "
                                                        "PEREIRA, médico BRUNO LIMA.\n")
                                             .arg(date) +
                                         QString::fromUtf8(c.secondLine).arg(date) +
                                         QStringLiteral("\n\nMarcar este horário mesmo assim?")});
        EXPECT_EQ(stored().size(), c.stored);
    }
}

/// How a change typed into the grid is posted.
enum class Leave { ClickOtherRow, DownOnTheLastRow, Inserir };

TEST_F(DoubleBooking, ADateOrTimeChangedInTheGridIsAskedBeforeItIsPosted) {
    struct Case {
        const char* what;
        const char* second; ///< appointment 2: date, time (client 222, doctor 2)
        int column;         ///< of the grid: 1 DATA, 2 HORA
        QString typed;
        Leave leave;
        bool yes;
        std::vector<Value> stored; ///< appointment 2 after the program ended
    };
    const Case cases[] = {
        {"the time, another row clicked, Não", "'2010-03-05', '10:00'", 2, QStringLiteral("09:00"),
         Leave::ClickOtherRow, false, row(2, Day, QTime(11, 0), Value(222), Value(2))},
        {"the time, another row clicked, Sim", "'2010-03-05', '10:00'", 2, QStringLiteral("09:00"),
         Leave::ClickOtherRow, true, row(2, Day, QTime(9, 0), Value(222), Value(2))},
        {"the date, Down on the last row, Não", "'2010-03-06', '09:00'", 1,
         FieldText::formatDate(Day), Leave::DownOnTheLastRow, false,
         row(2, Day, QTime(11, 0), Value(222), Value(2))},
        {"the time, then INSERIR on the record page, Não", "'2010-03-05', '10:00'", 2,
         QStringLiteral("09:00"), Leave::Inserir, false,
         row(2, Day, QTime(11, 0), Value(222), Value(2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        Probe(settings).exec(
            QStringLiteral("insert into HORARIOS values (2, %1, 1, 222, 2, null)").arg(c.second));
        // The list read again, so that it shows appointment 2.
        IBDataSet* ds = w->IBDataSet1;
        ds->Close();
        ds->Open();
        DBGrid* grid = w->DBGrid1;
        DBGridModel* model = grid->gridModel();
        const auto rowOf = [&](int id) {
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->data(model->index(r, 0)).toString() == QString::number(id))
                    return r;
            return -1;
        };
        const auto clickCell = [&](int r, int column) {
            const QRect cell = grid->visualRect(model->index(r, column));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QApplication::processEvents();
        };
        const auto typeInGrid = [&](const QString& text) {
            for (QChar ch : text)
                QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        };
        const auto leave = [&] {
            switch (c.leave) {
            case Leave::ClickOtherRow: clickCell(rowOf(1), 3); break;
            case Leave::DownOnTheLastRow:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                break;
            case Leave::Inserir:
                showPage(0);
                click(w->BitBtn1);
                break;
            }
            QApplication::processEvents();
        };
        session([&] {
            ASSERT_EQ(w->PageControl1->currentIndex(), 1);
            ASSERT_EQ(rowOf(2), model->rowCount() - 1);
            clickCell(rowOf(2), c.column);
            grid->setFocus();
            typeInGrid(c.typed);
            if (c.yes)
                answerQuestion({QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Space)});
            else
                answerQuestion({QKeyCombination(Qt::Key_Escape)});
            leave();
            EXPECT_EQ(questions.size(), 1);
            if (c.yes) {
                EXPECT_EQ(state(), IBDataSet::State::Browse);
                return;
            }
            // Kept pending as typed, the focus back on the cell changed once the window is
            // active again.
            activate();
            EXPECT_EQ(state(), IBDataSet::State::Edit);
            EXPECT_EQ(field("ID"), Value(2));
            EXPECT_EQ(field("DATA"), Value(Day));
            EXPECT_EQ(field("HORA"), Value(QTime(9, 0)));
            if (c.leave == Leave::Inserir) {
                EXPECT_EQ(QApplication::focusWidget(), w->DBEdit3);
                typeInGrid(QStringLiteral("1100"));
                showPage(1);
            } else {
                EXPECT_TRUE(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
                EXPECT_EQ(grid->currentIndex(), model->index(rowOf(2), c.column));
                const QModelIndexList highlighted = grid->selectionModel()->selectedIndexes();
                EXPECT_EQ(highlighted, QModelIndexList{grid->currentIndex()});
                // Typing lands in the cell; 11:00 is free.
                clickCell(rowOf(2), 2);
                typeInGrid(QStringLiteral("11:00"));
            }
            clickCell(rowOf(1), 3);
            EXPECT_EQ(state(), IBDataSet::State::Browse);
            EXPECT_EQ(questions.size(), 1);
        });
        expectNoBoxes();
        // Nothing more is asked, and the program's end commits what the desk said.
        close();
        const Rows all = stored();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1], c.stored);
    }
}

TEST_F(DoubleBooking, AfterNaoTheTimeTypedReplacesTheOneAsked) {
    struct Case {
        const char* what;
        BitBtn* Thorario::*button; ///< the one that posts
    };
    const Case cases[] = {{"GRAVAR", &Thorario::BitBtn2}, {"INSERIR", &Thorario::BitBtn1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        const int mine = GeneratorStart + 1;
        session([&] {
            book(Day, QStringLiteral("0900"), QStringLiteral("111"), QStringLiteral("2"));
            answerQuestion({QKeyCombination(Qt::Key_Escape)});
            click(w->*c.button);
            // The box took the window's activation; the focus comes back with it.
            activate();
            EXPECT_EQ(QApplication::focusWidget(), w->DBEdit3);
            for (const char* k : {"1", "0", "0", "0"})
                QTest::keyClick(QApplication::focusWidget(), k[0]);
            EXPECT_EQ(w->DBEdit3->text(), QStringLiteral("10:00"));
            // 10:00 is free: a second question would mean the typing was lost.
            answerQuestion({QKeyCombination(Qt::Key_Escape)});
            click(w->BitBtn2);
            EXPECT_EQ(field("ID"), Value(mine + 1));
        });
        expectNoBoxes();
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(stored(), (Rows{row(1, Day, QTime(9, 0), Value(111), Value(2)),
                                  row(mine, Day, QTime(10, 0), Value(111), Value(2))}));
    }
}

TEST_F(DoubleBooking, NoQuestionWhenNothingElseHoldsThatTime) {
    struct Case {
        const char* what;
        std::function<void(DoubleBooking&)> change;
        std::vector<Value> stored;
    };
    const Case cases[] = {
        {"appointment 1 saved again unchanged in time: not its own clash",
         [](DoubleBooking& t) {
             t.showPage(0);
             t.click(t.w->BitBtn5);
             t.typeFromStart(t.w->DBEdit4, QStringLiteral("3"));
         },
         {Value(1), Value(Day), Value(QTime(9, 0)), Value(3), Value(111), Value(2)}},
        {"appointment 1 moved to a free time",
         [](DoubleBooking& t) {
             t.showPage(0);
             t.click(t.w->BitBtn5);
             t.typeFromStart(t.w->DBEdit3, QStringLiteral("1000"));
         },
         row(1, Day, QTime(10, 0), Value(111), Value(2))},
        {"a new appointment at that time without a client or a doctor",
         [](DoubleBooking& t) { t.book(Day, QStringLiteral("0900"), {}, {}); },
         row(GeneratorStart + 1, Day, QTime(9, 0), Nobody, Nobody)},
        {"another doctor and client at that time",
         [](DoubleBooking& t) {
             t.book(Day, QStringLiteral("0900"), QStringLiteral("222"), QStringLiteral("3"));
         },
         row(GeneratorStart + 1, Day, QTime(9, 0), Value(222), Value(3))},
        {"the same doctor and client on another day",
         [](DoubleBooking& t) {
             t.book(Day.addDays(1), QStringLiteral("0900"), QStringLiteral("111"),
                    QStringLiteral("2"));
         },
         row(GeneratorStart + 1, Day.addDays(1), QTime(9, 0), Value(111), Value(2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        start(false);
        session([&] {
            c.change(*this);
            answerQuestion({QKeyCombination(Qt::Key_Escape)}); // should none be expected
            click(w->BitBtn2);
            EXPECT_EQ(state(), IBDataSet::State::Insert);
        });
        expectNoBoxes();
        EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
        const Rows all = stored();
        EXPECT_NE(std::find(all.begin(), all.end(), c.stored), all.end()) << c.what;
    }
}

} // namespace
