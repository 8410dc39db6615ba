#include "common/RelayedDesk.h"
#include "common/TestDatabase.h"
#include "data/client/CallWatchdog.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/FbStatement.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool isCancel(const DatabaseError& e) { return e.gdsCode() == isc_cancelled; }

/// A statement that keeps the server busy for a time that grows with its parameter, answered
/// by one row.
const char* const busyLoop = "execute block (K integer = ?) returns (N integer) as "
                             "declare i integer = 0; begin while (i < :K) do i = i + 1; "
                             "N = i; suspend; end";

/// A statement that keeps the engine busy, answered by nothing but its end.
const char* const busyBlock = "execute block (K integer = ?) as declare i integer = 0; begin "
                              "while (i < :K) do i = i + 1; end";

/// Runs busyBlock, prepared in `busy`, for a number of loops (for busyLoopsPerSecond(), with
/// the full limit).
std::function<void(int)> running(FbStatement& busy) {
    return [&busy](int loops) {
        busy.setParam(0, std::int32_t{loops});
        busy.execute();
    };
}

// A server busy with a statement for four times the limit still answers a probe over a
// connection of its own: the statement is waited for and completes, and the connection stays.
// Once the server has gone silent in the middle of such a wait, the next probe goes unanswered
// and the call ends within the limit with the lost-connection error, as on any silent server.
TEST(CallWatchdogServer, ABusyServerIsWaitedForAndOneThatGoesSilentEndsTheCall) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const auto limit = 2s;
    const double limitSeconds = seconds(limit);
    double loopsPerSecond = 0; // of the first case's desk: the same server and relay for both
    for (const bool silenced : {false, true}) {
        SCOPED_TRACE(silenced ? "silent during the wait" : "busy");
        TestDatabase db;
        RelayedDesk desk(db);
        TDataModule1& dm = *desk.module;
        FbStatement busy(dm.IBDatabase1, dm.IBTransaction1);
        busy.prepare(QString::fromLatin1(busyBlock));
        if (loopsPerSecond == 0)
            loopsPerSecond = busyLoopsPerSecond(running(busy));
        busy.setParam(0, std::int32_t{busyLoops(loopsPerSecond, 4 * limitSeconds)});
        ShortSilenceLimit shortLimit(limit);
        std::thread freezer;
        if (silenced)
            freezer = std::thread([&desk, limitSeconds] {
                std::this_thread::sleep_for(std::chrono::duration<double>(1.25 * limitSeconds));
                desk.proxy.freeze();
            });
        const auto start = Clock::now();
        try {
            busy.execute();
            EXPECT_FALSE(silenced) << "the call went through a silent connection";
            EXPECT_GT(secondsSince(start), 2 * limitSeconds);
            // The connection goes on.
            FbStatement next(dm.IBDatabase1, dm.IBTransaction1);
            next.prepare(QStringLiteral("insert into EXAMES values (1, 'RAIO X', 10)"));
            next.execute();
            dm.IBTransaction1.CommitRetaining();
            EXPECT_EQ(Probe(TestServer::settingsFor(db.path())).count("EXAMES"), 1);
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(silenced) << e.message().toStdString();
            EXPECT_TRUE(e.linkLost()) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(FbClient::noAnswerMessage)));
            // Silent from 1.25 limits on: a probe is sent at most a limit later.
            EXPECT_LT(secondsSince(start), 1.25 * limitSeconds + limitSeconds + 1.0);
        }
        if (freezer.joinable())
            freezer.join();
    }
}

// A record set whose rows a busy server takes long to give, opened and read to its end on the
// thread that installed a waiting box (as the window thread does): the cursor's calls run off
// it, the box is shown while they wait, and every row arrives, in order, long past the limit.
TEST(CallWatchdogServer, ARecordSetsSlowRowsAreFetchedOffTheWindowThread) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const auto limit = 2s;
    TestDatabase db;
    {
        // Made by the file's owner, before the server opens it: each row of SLOW_EXAMS keeps
        // the engine busy for as many loops as SLOW_DOWN holds.
        Probe owner(db.settings());
        owner.storeExams(3);
        owner.exec(QStringLiteral("create table SLOW_DOWN (K integer)"));
        owner.exec(QStringLiteral("insert into SLOW_DOWN values (0)"));
        owner.exec(QStringLiteral(
            "create procedure SLOW_EXAMS returns (ID integer, NOME_EXAME varchar(20) character "
            "set none, VALOR_UNITARIO double precision) as declare i integer; declare k "
            "integer; begin select K from SLOW_DOWN into :k; for select ID, NOME_EXAME, "
            "VALOR_UNITARIO from EXAMES order by ID into :ID, :NOME_EXAME, :VALOR_UNITARIO do "
            "begin i = 0; while (i < k) do i = i + 1; suspend; end end"));
        for (const char* grant : {"grant select on EXAMES to procedure SLOW_EXAMS",
                                  "grant select on SLOW_DOWN to procedure SLOW_EXAMS",
                                  "grant execute on procedure SLOW_EXAMS to public",
                                  "grant all on SLOW_DOWN to public"})
            owner.exec(QString::fromLatin1(grant));
    }
    RelayedDesk desk(db);
    TDataModule1& dm = *desk.module;
    {
        FbStatement busy(dm.IBDatabase1, dm.IBTransaction1);
        busy.prepare(QString::fromLatin1(busyBlock));
        // Each row about one and a half limits: three rows, four and a half limits.
        Probe(TestServer::settingsFor(db.path()))
            .exec(QStringLiteral("update SLOW_DOWN set K = %1")
                      .arg(busyLoops(busyLoopsPerSecond(running(busy)), 1.5 * seconds(limit))));
    }
    IBDataSet exams(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupExames(exams);
    exams.setSelectSQL({QStringLiteral("select * from SLOW_EXAMS")});

    int shown = 0;
    bool finishedSeen = false;
    CallWatchdog::setWaitingBox(
        [&](const std::function<bool()>& finished, const std::function<void()>&) {
            ++shown;
            while (!finished())
                std::this_thread::sleep_for(10ms);
            finishedSeen = true;
        });
    struct NoBox {
        ~NoBox() { CallWatchdog::setWaitingBox({}); }
    } noBox;
    ShortSilenceLimit shortLimit(limit);
    const auto start = Clock::now();
    ASSERT_NO_THROW(exams.Open());
    ASSERT_NO_THROW(exams.Last());
    EXPECT_GT(secondsSince(start), 2 * seconds(limit));
    EXPECT_GE(shown, 1);
    EXPECT_TRUE(finishedSeen);
    ASSERT_EQ(exams.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(exams.rowValue(row, 0), Value(std::int32_t{row + 1}));
        EXPECT_EQ(exams.rowValue(row, 1), Value(QStringLiteral("EXAME %1").arg(row + 1)));
    }
}

// A row read back after a post (the refresh) that the server takes long over: its fetch, which
// waits on the server, runs off the thread that installed the waiting box, as the statement's
// run does, and the box is shown while it waits; the row read back is the one posted.
TEST(CallWatchdogServer, ARowReadBackAfterAPostIsFetchedOffTheWindowThread) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const auto limit = 2s;
    TestDatabase db;
    {
        // Made by the file's owner, before the server opens it: the exam read back keeps the
        // engine busy for as many loops as SLOW_DOWN holds.
        Probe owner(db.settings());
        owner.exec(QStringLiteral("create table SLOW_DOWN (K integer)"));
        owner.exec(QStringLiteral("insert into SLOW_DOWN values (0)"));
        owner.exec(QStringLiteral(
            "create procedure SLOW_EXAM (WANTED integer) returns (ID integer, NOME_EXAME "
            "varchar(20) character set none, VALOR_UNITARIO double precision) as declare i "
            "integer = 0; declare k integer; begin select K from SLOW_DOWN into :k; while (i < "
            "k) do i = i + 1; for select ID, NOME_EXAME, VALOR_UNITARIO from EXAMES where ID = "
            ":WANTED into :ID, :NOME_EXAME, :VALOR_UNITARIO do suspend; end"));
        for (const char* grant :
             {"grant select on EXAMES to procedure SLOW_EXAM",
              "grant select on SLOW_DOWN to procedure SLOW_EXAM",
              "grant execute on procedure SLOW_EXAM to public", "grant all on SLOW_DOWN to public"})
            owner.exec(QString::fromLatin1(grant));
    }
    RelayedDesk desk(db);
    TDataModule1& dm = *desk.module;
    {
        FbStatement busy(dm.IBDatabase1, dm.IBTransaction1);
        busy.prepare(QString::fromLatin1(busyBlock));
        // The row read back about three limits: well past the box's 2 s on a busy machine.
        Probe(TestServer::settingsFor(db.path()))
            .exec(QStringLiteral("update SLOW_DOWN set K = %1")
                      .arg(busyLoops(busyLoopsPerSecond(running(busy)), 3 * seconds(limit))));
    }
    IBDataSet exams(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupExames(exams);
    exams.setRefreshSQL({QStringLiteral("select * from SLOW_EXAM(:ID)")});
    ASSERT_NO_THROW(exams.Open());
    exams.Insert();
    exams.FieldByName(QStringLiteral("NOME_EXAME"))->setValue(QStringLiteral("HEMOGRAMA"));
    exams.FieldByName(QStringLiteral("VALOR_UNITARIO"))->setValue(25.5);

    int shown = 0;
    CallWatchdog::setWaitingBox(
        [&](const std::function<bool()>& finished, const std::function<void()>&) {
            ++shown;
            while (!finished())
                std::this_thread::sleep_for(10ms);
        });
    struct NoBox {
        ~NoBox() { CallWatchdog::setWaitingBox({}); }
    } noBox;
    ShortSilenceLimit shortLimit(limit);
    const auto start = Clock::now();
    ASSERT_NO_THROW(exams.Post());
    EXPECT_GT(secondsSince(start), seconds(CallWatchdog::BoxAfter));
    EXPECT_EQ(shown, 1) << "the row read back was waited for on the window thread";
    EXPECT_EQ(exams.FieldByName(QStringLiteral("NOME_EXAME"))->value(),
              Value(QStringLiteral("HEMOGRAMA")));
}

// A statement on a file of this computer is never silent: a busy one runs four times the limit
// and completes. An end signal still cuts it short within the ending limit.
TEST(CallWatchdog, ALocalStatementIsCancelledOnlyByAnEndSignal) {
    const auto limit = 1s;
    const double limitSeconds = seconds(limit);
    TestDatabase db;
    auto dm = db.connect();
    FbStatement busy(dm->IBDatabase1, dm->IBTransaction1);
    busy.prepare(QString::fromLatin1(busyBlock));
    const double loopsPerSecond = busyLoopsPerSecond(running(busy));
    const int loops = busyLoops(loopsPerSecond, 4 * limitSeconds);
    {
        ShortSilenceLimit shortLimit(limit);
        busy.setParam(0, std::int32_t{loops});
        const auto start = Clock::now();
        EXPECT_NO_THROW(busy.execute());
        EXPECT_GT(secondsSince(start), 2 * limitSeconds);
    }
    ShortSilenceLimit fullLimit(CallWatchdog::SilenceLimit); // undoes the hurry afterwards
    busy.setParam(0, std::int32_t{busyLoops(loopsPerSecond, 20)});
    std::thread ender([] {
        std::this_thread::sleep_for(500ms);
        CallWatchdog::hurry();
    });
    const auto start = Clock::now();
    try {
        busy.execute();
        ADD_FAILURE() << "an end signal left the local statement running";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(isCancel(e)) << e.message().toStdString();
    }
    ender.join();
    EXPECT_LT(secondsSince(start), 0.5 + seconds(CallWatchdog::EndingLimit) + 1.0);
}

// A slow call cancelled at the moment its answer comes: over many rounds whose slow call ends
// right around the cancel (its length follows the cancels up and down), the cancel ends the
// slow call or nothing; the calls that follow at once (a record set closed and opened again)
// never fail, and the record set opens at the end. A cancel that reached them left the
// select's cursor open at the server, and every later open failed.
TEST(CallWatchdogServer, ACancelReachesOnlyTheCallItWasMeantFor) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    // The server has the rest of the limit after the cancel to answer it, or the link counts as
    // lost: a machine busy with other work may take 50 ms to, not 150.
    const auto limit = 300ms;
    const auto cancelAt = limit - CallWatchdog::cancelLead(limit);
    TestDatabase db;
    Probe(TestServer::settingsFor(db.path())).storeExams(3);
    RelayedDesk desk(db);
    TDataModule1& dm = *desk.module;
    IBDataSet exams(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupExames(exams);
    exams.Open();
    // The cancel of a server that does not answer: this one would answer a probe, and its slow
    // call would be waited for.
    CallWatchdog::setProbe(*dm.IBDatabase1.handle(), {});
    FbStatement slow(dm.IBDatabase1, dm.IBTransaction1);
    slow.prepare(QString::fromLatin1(busyLoop));
    // The short wait from here on: the set-up above may be slow on a busy machine.
    ShortSilenceLimit shortLimit(limit);

    // The busy statement for `count` loops; a statement dropped after a cancel is prepared again.
    const auto runSlow = [&slow](int count) {
        if (!slow.isPrepared())
            slow.prepare(QString::fromLatin1(busyLoop));
        slow.setParam(0, std::int32_t{count});
        slow.execute();
        slow.fetch();
        slow.closeCursor();
    };

    // The loop count that takes about as long as the cancel waits.
    // On a busy machine one doubling may already reach the cancel: that is the count, then.
    int k = 1000;
    for (auto took = 0ms; took < cancelAt / 2 && k < (1 << 28); k *= 2) {
        const auto start = Clock::now();
        try {
            runSlow(k);
        } catch (const DatabaseError& e) {
            ASSERT_TRUE(isCancel(e)) << e.message().toStdString();
            break;
        }
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    k /= 2;

    int slowCancelled = 0, slowDone = 0;
    QStringList failures; // of the calls that follow the slow one
    for (int round = 0; round < 200; ++round) {
        try {
            runSlow(k);
            ++slowDone;
            k += std::max(1, k / 50); // longer, towards the cancel
        } catch (const DatabaseError& e) {
            ASSERT_TRUE(isCancel(e)) << e.message().toStdString();
            ++slowCancelled;
            k -= std::max(1, k / 50); // shorter, towards the cancel
        }
        // Calls far shorter than the cancel's wait, one right after the other.
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            try {
                exams.Close();
                exams.Open();
            } catch (const AppError& e) {
                // Only a call that itself waited that long may be cancelled.
                if (!e.message().contains(QStringLiteral("cancelled")) ||
                    Clock::now() - start < cancelAt)
                    failures << e.message();
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty())
        << failures.size() << " calls failed, the first with: " << failures.value(0).toStdString();
    // The rounds did reach the cancel's moment, from both sides.
    EXPECT_GT(slowCancelled, 10);
    EXPECT_GT(slowDone, 10);
    exams.Close();
    EXPECT_NO_THROW(exams.Open());
    exams.Last();
    EXPECT_EQ(exams.rowCount(), 3);
}

// A window call the user cancels in the waiting box ends within 2 s of the cancel, whatever the
// link does: a server busy with it is asked to cancel and ends it with "operation was
// cancelled", the connection staying; a link that holds the answer has the connection closed
// CancelGrace later (the lost-link error), and the desk attaches again; an attach to a silent
// server is given up at once. The cancel comes from the box's own loop while the worker and the
// watchdog threads are busy with the call.
TEST(CallWatchdogServer, AWindowCallCancelledInTheBoxEndsWithinTwoSeconds) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    enum class Link { Busy, Held, Attach };
    for (const Link link : {Link::Busy, Link::Held, Link::Attach}) {
        SCOPED_TRACE(link == Link::Busy ? "busy" : link == Link::Held ? "held" : "attach");
        TestDatabase db;
        RelayedDesk desk(db);
        std::unique_ptr<FbStatement> busy;
        if (link == Link::Busy) {
            busy = std::make_unique<FbStatement>(desk.module->IBDatabase1,
                                                 desk.module->IBTransaction1);
            busy->prepare(QString::fromLatin1(busyBlock));
            busy->setParam(0, std::int32_t{busyLoops(busyLoopsPerSecond(running(*busy)), 20)});
        }
        if (link == Link::Attach)
            desk.module.reset();
        Clock::time_point cancelledAt{};
        int shown = 0;
        CallWatchdog::setWaitingBox(
            [&](const std::function<bool()>& finished, const std::function<void()>& cancel) {
                ++shown;
                std::this_thread::sleep_for(300ms);
                cancelledAt = Clock::now();
                cancel();
                while (!finished())
                    std::this_thread::sleep_for(10ms);
            });
        struct NoBox {
            ~NoBox() { CallWatchdog::setWaitingBox({}); }
        } noBox;
        if (link != Link::Busy)
            desk.proxy.freeze();
        try {
            if (link == Link::Busy) {
                busy->execute();
            } else if (link == Link::Held) {
                FbStatement st(desk.module->IBDatabase1, desk.module->IBTransaction1);
                st.prepare(QStringLiteral("insert into EXAMES values (1, 'RAIO X', 10)"));
            } else {
                TDataModule1 dm(desk.settings(db));
            }
            ADD_FAILURE() << "the call was not cancelled";
        } catch (const DatabaseError& e) {
            if (link == Link::Held)
                EXPECT_TRUE(e.linkLost()) << e.message().toStdString();
            else
                EXPECT_TRUE(isCancel(e)) << e.message().toStdString();
        }
        EXPECT_EQ(shown, 1);
        EXPECT_LT(secondsSince(cancelledAt), 2.0);
        CallWatchdog::setWaitingBox({});
        desk.proxy.thaw();
        if (link == Link::Attach)
            continue;
        if (link == Link::Held) {
            EXPECT_TRUE(desk.module->linkLost());
            ASSERT_NO_THROW(desk.module->reconnect());
        }
        FbStatement next(desk.module->IBDatabase1, desk.module->IBTransaction1);
        next.prepare(QStringLiteral("insert into EXAMES values (2, 'HEMOGRAMA', 20)"));
        ASSERT_NO_THROW(next.execute());
        desk.module->IBTransaction1.CommitRetaining();
        EXPECT_EQ(Probe(TestServer::settingsFor(db.path())).count("EXAMES where ID = 2"), 1);
    }
}

} // namespace
