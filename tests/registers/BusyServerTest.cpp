#include "common/RelayedDesk.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "data/client/CallWatchdog.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "forms/WaitingBox.h"
#include "registers/cadastro_exames.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// The exams window of a desk on the test server whose inserts into EXAMES the server takes
/// long over: a trigger keeps the engine busy for as many loops as SLOW_DOWN holds. The wait for
/// a silent server is cut to 2 s, so that a save takes several times as long.
class BusyServer : public RegisterWindowTest<TCAD_EXAMES> {
public:
    static constexpr auto Limit = 2s;
    static constexpr double LimitSeconds = seconds(Limit);

    void SetUp() override {
        if (!TestServer::available())
            GTEST_SKIP() << "no test server";
        RegisterWindowTest::SetUp();
    }

    void start() {
        {
            // Made by the file's owner, before the server opens it.
            Probe owner(db->settings());
            owner.exec(QStringLiteral("create table SLOW_DOWN (K integer)"));
            owner.exec(QStringLiteral("insert into SLOW_DOWN values (0)"));
            owner.exec(QStringLiteral(
                "create trigger SLOW_EXAMES for EXAMES before insert as declare i integer = 0; "
                "declare k integer; begin select K from SLOW_DOWN into :k; "
                "while (i < k) do i = i + 1; end"));
            owner.exec(QStringLiteral("grant select on SLOW_DOWN to trigger SLOW_EXAMES"));
            owner.exec(QStringLiteral("grant all on SLOW_DOWN to public"));
        }
        build(TestServer::settingsFor(db->path()));
        Probe probe(TestServer::settingsFor(db->path()));
        loopsPerSecond = busyLoopsPerSecond([&probe](int loops) {
            probe.exec(QStringLiteral("execute block as declare i integer = 0; begin "
                                      "while (i < %1) do i = i + 1; end")
                           .arg(loops));
        });
    }

    /// Makes every later insert take about `wanted` seconds.
    void slowInsertsFor(double wanted) {
        Probe(TestServer::settingsFor(db->path()))
            .exec(QStringLiteral("update SLOW_DOWN set K = %1")
                      .arg(busyLoops(loopsPerSecond, wanted)));
    }

    /// Types the exam the tests save.
    void typeExam() {
        typeInto(w->DBEdit2, QStringLiteral("HEMOGRAMA"));
        typeInto(w->DBEdit3, QStringLiteral("25,5"));
    }

    long stored(const char* where) {
        return Probe(TestServer::settingsFor(db->path()))
            .count(QStringLiteral("EXAMES where ") + QLatin1String(where));
    }
    static QString boxText(WaitingBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("WaitingText"));
        return label ? label->text() : QString();
    }

    /// The busy loop's loops in a second on the test server, measured by start().
    double loopsPerSecond = 0;
    const WaitingBoxInstalled waitingBox;
    const ShortSilenceLimit shortLimit{Limit};
};

// GRAVAR of a new exam that the server takes about five times the limit over: the server answers
// its probe, so the insert is waited for and saved; after a few seconds the waiting box shows
// the time waited, the window thread goes on meanwhile (a timer of the window keeps firing),
// and the box goes once the save is done.
TEST_F(BusyServer, ASaveTheServerTakesLongOverIsWaitedForUnderTheWaitingBox) {
    start();
    slowInsertsFor(5 * LimitSeconds);
    double waited = 0;
    int ticks = 0;
    QStringList seen;
    session([&] {
        typeExam();
        waited = clickWatchingWaitingBox(w->BitBtn1, [&](WaitingBox* box) {
            ++ticks;
            if (box)
                seen << boxText(box);
        });
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        EXPECT_EQ(shownWaitingBox(), nullptr);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(waited, 2 * LimitSeconds);
    EXPECT_GT(ticks, 10) << "the window thread stood still while the server worked";
    ASSERT_FALSE(seen.isEmpty()) << "no waiting box";
    EXPECT_EQ(seen.first(), WaitingBox::text(CallWatchdog::BoxAfter));
    EXPECT_EQ(seen.first(), QStringLiteral("Aguardando o servidor… 0:02"));
    EXPECT_TRUE(seen.contains(QStringLiteral("Aguardando o servidor… 0:03")))
        << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(stored("NOME_EXAME = 'HEMOGRAMA' and VALOR_UNITARIO = 25.5"), 1);
}

// Cancelar in the waiting box cancels the insert the server is busy with: the error box gives
// the cancel's message, the typed exam stays pending as it was, and once the server is quick
// again the next GRAVAR saves it.
TEST_F(BusyServer, CancelarInTheWaitingBoxCancelsTheCallAndTheNextSaveWorks) {
    start();
    slowInsertsFor(30);
    double waited = 0;
    bool cancelled = false;
    session([&] {
        typeExam();
        waited = clickWatchingWaitingBox(w->BitBtn1, [&](WaitingBox* box) {
            if (!box || cancelled)
                return;
            auto* button = box->findChild<QPushButton*>(QStringLiteral("Cancelar"));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QStringLiteral("Cancelar"));
            cancelled = true;
            click(button);
        });
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        EXPECT_EQ(w->DBEdit2->text(), QStringLiteral("HEMOGRAMA"));
        EXPECT_EQ(w->DBEdit3->text(), QStringLiteral("25,5"));
        slowInsertsFor(0);
        click(w->BitBtn1);
        EXPECT_EQ(state(), IBDataSet::State::Browse);
    });
    EXPECT_TRUE(cancelled) << "no waiting box";
    EXPECT_LT(waited, seconds(CallWatchdog::BoxAfter) + 2.0);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("operation was cancelled")))
        << boxes.first().toStdString();
    EXPECT_EQ(stored("NOME_EXAME = 'HEMOGRAMA' and VALOR_UNITARIO = 25.5"), 1);
}

// An end signal while the waiting box is up (the signal's thread asks the watchdog to hurry):
// the insert the server is busy with ends within the ending limit, the box goes, and the click
// ends in the error box with the cancel's message instead of waiting for the server.
TEST_F(BusyServer, AnEndSignalEndsTheCallUnderTheWaitingBoxWithinTheEndingLimit) {
    start();
    slowInsertsFor(30);
    double waited = 0;
    bool hurried = false;
    session([&] {
        typeExam();
        waited = clickWatchingWaitingBox(w->BitBtn1, [&](WaitingBox* box) {
            if (!hurried && box) {
                hurried = true;
                CallWatchdog::hurry();
            }
        });
        EXPECT_EQ(shownWaitingBox(), nullptr);
    });
    EXPECT_TRUE(hurried) << "no waiting box";
    EXPECT_LT(waited,
              seconds(CallWatchdog::BoxAfter) + 0.2 + seconds(CallWatchdog::EndingLimit) + 1.0);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("operation was cancelled")))
        << boxes.first().toStdString();
}

} // namespace
