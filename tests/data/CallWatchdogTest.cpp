#include "common/RelayedDesk.h"
#include "common/TestDatabase.h"
#include "data/CallWatchdog.h"
#include "data/DataModule.h"
#include "data/Errors.h"
#include "data/FbStatement.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"

#include <algorithm>
#include <chrono>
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

// A slow call cancelled at the moment its answer comes: over many rounds whose slow call ends
// right around the cancel (its length follows the cancels up and down), the cancel ends the
// slow call or nothing; the calls that follow at once (a record set closed and opened again)
// never fail, and the record set opens at the end. A cancel that reached them left the
// select's cursor open at the server, and every later open failed.
TEST(CallWatchdogServer, ACancelReachesOnlyTheCallItWasMeantFor) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const auto limit = 100ms;
    const auto cancelAt = limit - CallWatchdog::cancelLead(limit);
    TestDatabase db;
    Probe(TestServer::settingsFor(db.path())).storeExams(3);
    RelayedDesk desk(db);
    TDataModule1& dm = *desk.module;
    IBDataSet exams(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupExames(exams);
    exams.Open();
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
    for (int round = 0; round < 400; ++round) {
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

} // namespace
