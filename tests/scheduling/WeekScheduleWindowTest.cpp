#include "AppointmentWindowSet.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "forms/BitBtn.h"
#include "forms/Label.h"
#include "scheduling/WeekSchedule.h"
#include "scheduling/WorkingHours.h"
#include "scheduling/agenda_semanaU.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QDate Monday(2030, 3, 4);

/// The register: two doctors (one with hours of its own, one without), two attendants, two
/// clients; the week's appointments, stored out of order.
void storeClinic(Probe& probe) {
    for (const char* e : {"1, 'ANA SOUZA', 'ATENDENTE'", "2, 'BRUNO LIMA', 'MEDICO'",
                          "3, 'BEATRIZ COSTA', 'MEDICO'", "4, 'CARLOS DIAS', 'ATENDENTE'"})
        probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1)").arg(e));
    for (const char* c : {"111, 'JOAO PEREIRA', 'UNIMED', '(81)3333-4444'",
                          "222, 'MARIA SILVA', 'SUS', '(81)9999-0000'"})
        probe.exec(
            QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, TELEFONE, "
                           "RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP) values (%1, 'RUA A', '1', "
                           "'CENTRO', 'RECIFE', '50000-000')")
                .arg(c));
    for (const char* h : {
             // BRUNO LIMA (2): Monday 09:30; two in Wednesday's 11:00; one off the grid, in the
             // break on Monday; one the week after.
             "1, '2030-03-04', '09:30', 1, 111, 2",
             "2, '2030-03-06', '11:00', 4, 222, 2",
             "3, '2030-03-06', '11:00', null, 111, 2",
             "4, '2030-03-04', '10:10', 1, 222, 2",
             "5, '2030-03-11', '09:00', 1, 111, 2",
             // BEATRIZ COSTA (3): Tuesday 08:00, one off the grid inside Tuesday's 08:30, one of
             // a client no longer registered on Friday, one on Saturday.
             "6, '2030-03-05', '08:00', 4, 222, 3",
             "7, '2030-03-05', '08:40', 1, 111, 3",
             "8, '2030-03-08', '17:30', null, 999, 3",
             "9, '2030-03-09', '10:00', 1, 111, 3",
         })
        probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, "
                                  "ID_CLIENTE, ID_MEDICO) values (%1)")
                       .arg(h));
    probe.exec("set generator GEN_HORARIOS_ID to 100");
}

/// BRUNO LIMA's own hours: Monday, Wednesday and Friday, 09:00 to 12:00 with a break from 10:00
/// to 10:30, slots of 30 minutes.
void storeHours(Probe& probe) {
    for (const QString& sql : WorkingHours::createStatements())
        probe.exec(sql);
    probe.exec("insert into AGENDA_EXPEDIENTE values (2, 42, '09:00', '12:00', '10:00', '10:30', "
               "30)");
}

/// The week window over the appointment window of a connection of its own, as the window set
/// builds them.
class WeekWindow : public WindowTestSupport {
protected:
    void build(bool withHours = true) {
        {
            Probe probe(db.settings());
            storeClinic(probe);
            if (withHours)
                storeHours(probe);
        }
        set = std::make_unique<AppointmentWindowSet>(db.connect());
        week = std::make_unique<TAGENDA_SEMANA>(&set->module->IBDatabase1,
                                                &set->module->IBTransaction1, set->employees.get(),
                                                set->window.get());
        week->runCreateHandler();
        week->dtsemana->setDate(Monday);
    }
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
    }
    void TearDown() override {
        week.reset();
        set.reset();
        WindowTestSupport::TearDown();
    }
    Form* window() const override { return week.get(); }

    void chooseDoctor(const QString& name) {
        const int at = week->cbMedico->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        week->cbMedico->setFocus(Qt::TabFocusReason);
        // Down and Up walk the box as a user does, each choice reading the week.
        while (week->cbMedico->currentIndex() < at)
            QTest::keyClick(week->cbMedico, Qt::Key_Down);
        while (week->cbMedico->currentIndex() > at)
            QTest::keyClick(week->cbMedico, Qt::Key_Up);
        week->Grid1->setFocus(Qt::TabFocusReason);
    }
    QStringList rowTitles() const {
        QStringList t;
        const QAbstractItemModel* m = week->Grid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            t << m->headerData(r, Qt::Vertical).toString();
        return t;
    }
    QString cellText(const QDate& day, const QString& time) const {
        const auto row = static_cast<int>(rowTitles().indexOf(time));
        if (row < 0)
            return QStringLiteral("<no row %1>").arg(time);
        return week->Grid1->model()
            ->index(row, static_cast<int>(week->schedule().monday().daysTo(day)))
            .data()
            .toString();
    }
    /// Runs `actions` in the appointment window once it is up, shown modally over the week, then
    /// closes it when they left it open.
    void inAppointmentWindow(const std::function<void()>& actions) {
        QTimer::singleShot(0, [this, actions] {
            Thorario* a = set->window.get();
            QTRY_VERIFY(a->isModal() && a->isVisible());
            // Its own start (the focus on the client's key) comes first.
            QTest::qWait(50);
            QApplication::setActiveWindow(a);
            actions();
            if (a->isVisible())
                a->close();
        });
    }

    TestDatabase db;
    std::unique_ptr<AppointmentWindowSet> set;
    std::unique_ptr<TAGENDA_SEMANA> week;
};

/// The slots of the week and what stands in them, against the rows a second connection reads.
struct SlotsCase {
    const char* name;
    bool withHours;
    const char* doctor;
    int doctorId;
    QStringList rows;
    const char* hours;
};

class WeekSlots : public WeekWindow, public ::testing::WithParamInterface<SlotsCase> {};

QStringList defaultRows() {
    QStringList rows;
    for (int t = 8 * 60; t < 18 * 60; t += 30)
        rows << QTime(t / 60, t % 60).toString(QStringLiteral("HH:mm"));
    return rows;
}

TEST_P(WeekSlots, TheRowsAreTheSlotsAndEveryBookingStandsInItsPlace) {
    const SlotsCase& c = GetParam();
    build(c.withHours);
    session([&] {
        chooseDoctor(QString::fromLatin1(c.doctor));
        EXPECT_EQ(week->Label3->text(), QString::fromUtf8(c.hours));
        QStringList rows = c.rows;
        rows.sort(); // "HH:mm" sorts as the times do
        EXPECT_EQ(rowTitles(), rows);
        // Every cell against the second connection's rows of the doctor's week: the client's
        // name and the attendant of each appointment at that time, one line each.
        Probe probe(db.settings());
        const auto stored = probe.rows(
            QStringLiteral("select H.DATA, H.HORA, C.NOME_CLIENTE, A.NOME_FUNCIONARIO, "
                           "H.ID_CLIENTE from HORARIOS H left join CLIENTE C on C.ID_CPF = "
                           "H.ID_CLIENTE left join FUNCIONARIOS A on A.ID = H.ID_ATENDENTE where "
                           "H.ID_MEDICO = %1 and H.DATA between '2030-03-04' and '2030-03-10' "
                           "order by H.DATA, H.HORA, H.ID")
                .arg(c.doctorId));
        std::map<std::pair<QDate, QString>, QStringList> expected;
        for (const auto& r : stored) {
            QString who =
                isNull(r[2])
                    ? QStringLiteral("(CPF %1 sem cadastro)").arg(std::get<std::int32_t>(r[4]))
                    : std::get<QString>(r[2]);
            if (!isNull(r[3]))
                who += QStringLiteral(" — ") + std::get<QString>(r[3]);
            expected[{std::get<QDate>(r[0]),
                      std::get<QTime>(r[1]).toString(QStringLiteral("HH:mm"))}]
                << who;
        }
        ASSERT_FALSE(expected.empty());
        for (int d = 0; d < 7; ++d)
            for (const QString& time : rowTitles()) {
                const QDate day = Monday.addDays(d);
                const auto it = expected.find({day, time});
                EXPECT_EQ(cellText(day, time),
                          it == expected.end() ? QString() : it->second.join(u'\n'))
                    << day.toString(Qt::ISODate).toStdString() << " " << time.toStdString();
            }
        // Free slots are plain; days off and rows of another day's appointment are not slots.
        const WeekSchedule& s = week->schedule();
        EXPECT_EQ(s.cell(Monday.addDays(6), QTime(9, 0)), WeekSchedule::Cell::Closed);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    DoctorsWithAndWithoutHours, WeekSlots,
    ::testing::Values(
        SlotsCase{"OwnHours",
                  true,
                  "BRUNO LIMA",
                  2,
                  // The break's appointment at 10:10 has a row of its own.
                  {"09:00", "09:30", "10:10", "10:30", "11:00", "11:30"},
                  "Expediente: seg,qua,sex, 09:00–12:00, intervalo 10:00–10:30, horários de 30 "
                  "min"},
        SlotsCase{"DefaultHours", true, "BEATRIZ COSTA", 3, defaultRows() + QStringList{"08:40"},
                  "Expediente: seg a sex, 08:00–18:00, horários de 30 min (padrão)"},
        // A database made before the table: every doctor works the default hours.
        SlotsCase{"DatabaseWithoutTheTable", false, "BRUNO LIMA", 2,
                  defaultRows() + QStringList{"10:10"},
                  "Expediente: seg a sex, 08:00–18:00, horários de 30 min (padrão)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeekWindow, OffTheGridAndTwoInOneSlot) {
    build();
    session([&] {
        chooseDoctor(QStringLiteral("BEATRIZ COSTA"));
        const WeekSchedule& s = week->schedule();
        const QDate tuesday = Monday.addDays(1);
        // 08:40 lies inside the 08:30 slot: its own row, and the slot is not offered as free.
        QStringList rows = rowTitles();
        ASSERT_TRUE(rows.contains(QStringLiteral("08:40")));
        EXPECT_EQ(rows.indexOf(QStringLiteral("08:40")), rows.indexOf(QStringLiteral("08:30")) + 1);
        EXPECT_EQ(cellText(tuesday, QStringLiteral("08:40")),
                  QStringLiteral("JOAO PEREIRA — ANA SOUZA"));
        EXPECT_EQ(s.cell(tuesday, QTime(8, 30)), WeekSchedule::Cell::Overlaid);
        EXPECT_EQ(s.cell(Monday, QTime(8, 40)), WeekSchedule::Cell::Closed);
        EXPECT_EQ(s.cell(Monday, QTime(8, 30)), WeekSchedule::Cell::Free);
        // Saturday is no working day: its appointment shows all the same.
        EXPECT_EQ(cellText(Monday.addDays(5), QStringLiteral("10:00")),
                  QStringLiteral("JOAO PEREIRA — ANA SOUZA"));
        chooseDoctor(QStringLiteral("BRUNO LIMA"));
        EXPECT_EQ(cellText(Monday.addDays(2), QStringLiteral("11:00")),
                  QStringLiteral("MARIA SILVA — CARLOS DIAS\nJOAO PEREIRA"));
        // The next week, by its key, and back.
        key(Qt::Key_PageDown);
        EXPECT_EQ(week->schedule().monday(), Monday.addDays(7));
        EXPECT_EQ(cellText(Monday.addDays(7), QStringLiteral("09:00")),
                  QStringLiteral("JOAO PEREIRA — ANA SOUZA"));
        key(Qt::Key_PageUp);
        EXPECT_EQ(week->schedule().monday(), Monday);
        // A booking from another desk shows on Atualizar.
        Probe(db.settings())
            .exec("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO) "
                  "values (50, '2030-03-08', '11:30', 4, 222, 2)");
        EXPECT_EQ(cellText(Monday.addDays(4), QStringLiteral("11:30")), QString());
        click(week->BitBtn5);
        EXPECT_EQ(cellText(Monday.addDays(4), QStringLiteral("11:30")),
                  QStringLiteral("MARIA SILVA — CARLOS DIAS"));
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Only today's heading is bold: the day headings look the same wherever the focused slot is, so
// that a desk moving through a week without today never sees a day marked as if it were today.
// Under a window manager the title bar and borders are part of the window's outer size: every
// control, the next free time's line at the bottom included, still stands whole inside.
TEST_F(WeekWindow, EveryControlStandsWholeInsideTheFramedWindow) {
    build();
    session([&] {
        // The frame is told after the window is up, and the window fitted to it then.
        QTest::qWaitFor([&] { return week->frameGeometry().size() == week->outerSize(); }, 5000);
        chooseDoctor(QStringLiteral("BEATRIZ COSTA"));
        key(Qt::Key_L, Qt::AltModifier);
        EXPECT_FALSE(week->Label4->text().isEmpty());
        for (QWidget* control : week->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible())
                continue;
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_TRUE(week->rect().contains(control->geometry()))
                << "inside " << week->width() << "x" << week->height() << ", at "
                << control->geometry().bottom();
        }
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(WeekWindow, TheDayHeadingsDoNotFollowTheFocusedSlot) {
    build();
    session([&] {
        chooseDoctor(QStringLiteral("BEATRIZ COSTA"));
        QHeaderView* days = week->Grid1->horizontalHeader();
        const QImage before = days->grab().toImage();
        for (int d = 1; d < 7; ++d) {
            SCOPED_TRACE(d);
            key(Qt::Key_Right);
            EXPECT_EQ(week->Grid1->currentIndex().column(), d);
            EXPECT_TRUE(days->grab().toImage() == before);
        }
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(WeekWindow, EnterOnAFreeSlotBooksThereThroughTheAppointmentWindow) {
    build();
    // Tuesday's view starts on its first free slot, 09:00 (08:00 is booked, 08:30 holds 08:40).
    week->dtsemana->setDate(Monday.addDays(1));
    session([&] {
        chooseDoctor(QStringLiteral("BEATRIZ COSTA"));
        EXPECT_EQ(week->currentDay(), Monday.addDays(1));
        EXPECT_EQ(week->currentTime(), QTime(9, 0));
        key(Qt::Key_Right);
        key(Qt::Key_Down);
        ASSERT_EQ(week->currentDay(), Monday.addDays(2));
        ASSERT_EQ(week->currentTime(), QTime(9, 30));
        Thorario* a = set->window.get();
        QStringList seen;
        inAppointmentWindow([&] {
            // A new appointment at that date, time and doctor, the focus on the client's key.
            EXPECT_EQ(a->IBDataSet1->state(), IBDataSet::State::Insert);
            EXPECT_EQ(a->PageControl1->currentWidget(), a->TabSheet1);
            EXPECT_EQ(a->DBEdit2->text(), FieldText::formatDate(Monday.addDays(2)));
            EXPECT_TRUE(a->DBEdit3->text().startsWith(QStringLiteral("09:30")))
                << a->DBEdit3->text().toStdString();
            EXPECT_EQ(a->DBEdit6->text(), QStringLiteral("3"));
            EXPECT_EQ(a->focusWidget(), a->DBEdit5);
            QTest::keyClicks(a->DBEdit5, QStringLiteral("222"));
            QTest::keyClick(a->DBEdit5, Qt::Key_Tab);
            click(a->BitBtn2);
            seen = boxes;
        });
        key(Qt::Key_Return);
        activate();
        EXPECT_TRUE(seen.isEmpty()) << seen.join(u'\n').toStdString();
        // Back in the week, the booking in its cell, read again.
        EXPECT_EQ(week->currentDay(), Monday.addDays(2));
        EXPECT_EQ(week->currentTime(), QTime(9, 30));
        EXPECT_EQ(cellText(Monday.addDays(2), QStringLiteral("09:30")),
                  QStringLiteral("MARIA SILVA"));
        // Enter on a booked slot opens that appointment: Tuesday's 08:00, past 08:40's row.
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Up);
        key(Qt::Key_Left);
        ASSERT_EQ(week->currentTime(), QTime(8, 0));
        int openedId = 0;
        inAppointmentWindow([&] {
            EXPECT_EQ(a->PageControl1->currentWidget(), a->TabSheet1);
            EXPECT_EQ(a->IBDataSet1->state(), IBDataSet::State::Browse);
            const Value id = a->IBDataSet1->FieldByName(QStringLiteral("ID"))->value();
            openedId = std::holds_alternative<std::int32_t>(id) ? std::get<std::int32_t>(id) : -1;
        });
        key(Qt::Key_Return);
        EXPECT_EQ(openedId, 6);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    Probe probe(db.settings());
    const auto rows =
        probe.rows("select DATA, HORA, ID_MEDICO, ID_CLIENTE from HORARIOS where ID > 100");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value(Monday.addDays(2)));
    EXPECT_EQ(rows[0][1], Value(QTime(9, 30)));
    EXPECT_EQ(rows[0][2], Value(std::int32_t(3)));
    EXPECT_EQ(rows[0][3], Value(std::int32_t(222)));
}

TEST_F(WeekWindow, ASlotAnotherDeskBookedMeanwhileAsksBeforeItIsBookedAgain) {
    build();
    week->dtsemana->setDate(Monday.addDays(1));
    session([&] {
        chooseDoctor(QStringLiteral("BEATRIZ COSTA"));
        ASSERT_EQ(week->currentTime(), QTime(9, 0));
        ASSERT_EQ(cellText(Monday.addDays(1), QStringLiteral("09:00")), QString());
        // Another desk books the slot while this one still shows it free.
        Probe(db.settings())
            .exec("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO) "
                  "values (60, '2030-03-05', '09:00', 4, 111, 3)");
        Thorario* a = set->window.get();
        bool stillPending = false;
        inAppointmentWindow([&] {
            QTest::keyClicks(a->DBEdit5, QStringLiteral("222"));
            QTest::keyClick(a->DBEdit5, Qt::Key_Tab);
            answerQuestion({QKeyCombination(Qt::Key_Escape)}); // "Não"
            click(a->BitBtn2);
            stillPending = a->IBDataSet1->state() == IBDataSet::State::Insert;
        });
        key(Qt::Key_Return);
        activate();
        EXPECT_TRUE(stillPending);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].startsWith(
            QStringLiteral("Já existe o agendamento nº 60 com o mesmo médico")))
            << questions[0].toStdString();
        // Back in the week, the other desk's booking in the slot.
        EXPECT_EQ(cellText(Monday.addDays(1), QStringLiteral("09:00")),
                  QStringLiteral("JOAO PEREIRA — CARLOS DIAS"));
    });
    EXPECT_EQ(Probe(db.settings())
                  .rows("select ID from HORARIOS where DATA = '2030-03-05' and HORA = '09:00'")
                  .size(),
              1u);
}

/// The next free time, from a date, of one doctor or of any.
struct NextFreeCase {
    const char* name;
    const char* doctor;
    bool anyDoctor;
    QDate from;
    /// Appointments stored first: doctor, first day, days, every slot of the default hours.
    int fullDoctor;
    QDate fullFrom;
    int fullDays;
    const char* foundDoctor; ///< empty: none found
    QDate day;
    QTime time;
};

class NextFree : public WeekWindow, public ::testing::WithParamInterface<NextFreeCase> {};

TEST_P(NextFree, FindsTheFirstFreeSlotAndMovesTheViewThere) {
    const NextFreeCase& c = GetParam();
    build();
    if (c.fullDays > 0) {
        // Every slot of the default hours booked, day after day (weekends too: they are no slots).
        Probe(db.settings())
            .exec(QStringLiteral(
                      "execute block as declare d date = '%1'; declare t integer; declare n "
                      "integer = 1000; begin while (d < dateadd(%2 day to cast('%1' as date))) do "
                      "begin t = 480; while (t < 1080) do begin insert into HORARIOS (ID, DATA, "
                      "HORA, ID_CLIENTE, ID_MEDICO) values (:n, :d, dateadd(:t minute to time "
                      "'00:00'), 111, %3); n = n + 1; t = t + 30; end d = d + 1; end end")
                      .arg(c.fullFrom.toString(Qt::ISODate))
                      .arg(c.fullDays)
                      .arg(c.fullDoctor));
    }
    week->dtsemana->setDate(c.from);
    session([&] {
        chooseDoctor(QString::fromLatin1(c.doctor));
        week->CheckBox1->setChecked(c.anyDoctor);
        click(week->BitBtn4);
        if (QString::fromLatin1(c.foundDoctor).isEmpty()) {
            EXPECT_TRUE(week->Label4->text().startsWith(QStringLiteral("Nenhum horário livre")))
                << week->Label4->text().toStdString();
            return;
        }
        EXPECT_EQ(week->cbMedico->currentText(), QString::fromLatin1(c.foundDoctor));
        EXPECT_EQ(week->schedule().monday(), WeekSchedule::mondayOf(c.day));
        EXPECT_EQ(week->currentDay(), c.day);
        EXPECT_EQ(week->currentTime(), c.time);
        EXPECT_EQ(week->schedule().cell(c.day, c.time), WeekSchedule::Cell::Free);
        EXPECT_TRUE(week->Label4->text().startsWith(QStringLiteral("Próximo horário livre")))
            << week->Label4->text().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), week->Grid1);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FromADate, NextFree,
    ::testing::Values(
        // BEATRIZ COSTA's Tuesday: 08:00 booked, 08:30 holds the 08:40 appointment.
        NextFreeCase{"PastABookingInsideASlot",
                     "BEATRIZ COSTA",
                     false,
                     QDate(2030, 3, 5),
                     0,
                     {},
                     0,
                     "BEATRIZ COSTA",
                     QDate(2030, 3, 5),
                     QTime(9, 0)},
        // BRUNO LIMA's Monday: 09:00 free.
        NextFreeCase{
            "OwnHours", "BRUNO LIMA", false, Monday, 0, {}, 0, "BRUNO LIMA", Monday, QTime(9, 0)},
        // A whole week of BEATRIZ COSTA booked: the next Monday.
        NextFreeCase{"AcrossAFullWeek", "BEATRIZ COSTA", false, Monday, 3, Monday, 7,
                     "BEATRIZ COSTA", Monday.addDays(7), QTime(8, 0)},
        // From a full Friday, over the weekend.
        NextFreeCase{"OverAWeekend", "BEATRIZ COSTA", false, QDate(2030, 3, 8), 3,
                     QDate(2030, 3, 8), 1, "BEATRIZ COSTA", QDate(2030, 3, 11), QTime(8, 0)},
        // Wednesday's 09:00: BEATRIZ COSTA is full that day, BRUNO LIMA's slot is free.
        NextFreeCase{"AnyDoctor", "BEATRIZ COSTA", true, QDate(2030, 3, 6), 3, QDate(2030, 3, 6), 1,
                     "BRUNO LIMA", QDate(2030, 3, 6), QTime(9, 0)},
        // Ninety full days: nothing.
        NextFreeCase{"NinetyFullDays", "BEATRIZ COSTA", false, Monday, 3, Monday, 90, "", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
