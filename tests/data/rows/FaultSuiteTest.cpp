#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QCoreApplication>
#include <QDate>
#include <QTest>
#include <QProcess>
#include <QTime>
#include <csignal>
#include <iostream>
#include <string>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

// Desks at once: 20 desks, each its own connection and shared transaction, book 50 appointments
// each at random moments through the appointment record set, as the appointment window does
// (INSERIR draws the ID, GRAVAR posts, starts the next appointment and commits retaining), and
// reopen their record set now and then. No booking is lost or stored twice, every ID comes from
// the generator, and every reopen shows what the other desks had committed before it.
TEST(FaultSuite, TwentyDesksBookingAtOnceLoseNothingAndSeeEachOther) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    constexpr int Desks = 20;
    constexpr int Bookings = 50;
    TestDatabase db;
    const ConnectionSettings settings = TestServer::settingsFor(db.path());

    std::mutex mutex;
    std::set<int> committed; // IDs whose commit has returned, at any desk
    std::vector<int> booked; // every ID a desk saw committed, duplicates kept
    std::vector<std::string> faults;

    auto desk = [&](int number) {
        try {
            TDataModule1 module(settings);
            IBDataSet ds(QStringLiteral("IBDataSet1"), &module.IBDatabase1, &module.IBTransaction1);
            RecordSets::setupHorarios(ds, nullptr, nullptr, nullptr);
            ds.Open();
            std::mt19937 random(static_cast<unsigned>(number));
            std::uniform_int_distribution<int> pause(0, 20);
            ds.Insert();
            for (int i = 0; i < Bookings; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
                ds.FieldByName("DATA")->setValue(QDate(2024, 1, 1).addDays(i));
                ds.FieldByName("HORA")->setValue(QTime(8, 0).addSecs(60 * number));
                ds.FieldByName("ID_ATENDENTE")->setValue(std::int32_t(number));
                ds.FieldByName("ID_CLIENTE")->setValue(std::int32_t(i));
                ds.FieldByName("ID_MEDICO")->setValue(std::int32_t(1));
                const int id = std::get<std::int32_t>(ds.FieldByName("ID")->value());
                ds.Post();
                ds.Insert();
                module.IBTransaction1.CommitRetaining();
                {
                    std::lock_guard lock(mutex);
                    committed.insert(id);
                    booked.push_back(id);
                }
                if (i % 10 == 9) {
                    // The next open shows every booking committed before it, at any desk.
                    std::set<int> before;
                    {
                        std::lock_guard lock(mutex);
                        before = committed;
                    }
                    ds.Close();
                    ds.Open();
                    std::set<int> seen;
                    ds.fetchAll();
                    for (int row = 0; row < ds.rowCount(); ++row)
                        seen.insert(std::get<std::int32_t>(ds.rowValue(row, 0)));
                    for (int id : before)
                        if (!seen.count(id)) {
                            std::lock_guard lock(mutex);
                            faults.push_back("desk " + std::to_string(number) + " missed " +
                                             std::to_string(id));
                            break;
                        }
                    ds.Insert();
                }
            }
            ds.Cancel(); // the next appointment, never saved
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex);
            faults.push_back("desk " + std::to_string(number) + ": " + e.what());
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(Desks);
    for (int n = 0; n < Desks; ++n)
        threads.emplace_back(desk, n + 1);
    for (std::thread& t : threads)
        t.join();

    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(booked.size(), size_t(Desks * Bookings));
    EXPECT_EQ(committed.size(), size_t(Desks * Bookings)) << "an ID was given twice";
    Probe probe(settings);
    EXPECT_EQ(probe.count("HORARIOS"), Desks * Bookings) << "a booking was lost";
    const auto rows = probe.rows("select ID from HORARIOS order by ID");
    std::set<int> stored;
    for (const auto& row : rows)
        stored.insert(std::get<std::int32_t>(row[0]));
    EXPECT_EQ(stored, committed);
    // Every ID drawn from the generator: none beyond its value, none below 1.
    const int generator = std::get<std::int32_t>(
        probe.scalar("select cast(gen_id(GEN_HORARIOS_ID, 0) as integer) from RDB$DATABASE"));
    EXPECT_GE(*stored.begin(), 1);
    EXPECT_LE(*stored.rbegin(), generator);
    // Each desk drew one ID more than it saved per reopen and at the end: the next appointment.
    EXPECT_EQ(generator, Desks * (Bookings + Bookings / 10 + 1));
}

/// Books appointments on an embedded database as the appointment window does, one per line
/// read from its standard input ("go" commits the one posted; after "free" it books on without
/// waiting), telling each step on its standard output. Run by the test below as a process of
/// its own, to be killed.
void bookUntilKilled(const QString& database) {
    ConnectionSettings settings;
    settings.DatabaseName = database;
    TDataModule1 module(settings);
    IBDataSet ds(QStringLiteral("IBDataSet1"), &module.IBDatabase1, &module.IBTransaction1);
    RecordSets::setupHorarios(ds, nullptr, nullptr, nullptr);
    ds.Open();
    ds.Insert();
    bool waiting = true;
    for (int i = 0;; ++i) {
        ds.FieldByName("DATA")->setValue(QDate(2024, 1, 1).addDays(i % 300));
        ds.FieldByName("HORA")->setValue(QTime(8, 0));
        ds.FieldByName("ID_CLIENTE")->setValue(std::int32_t(i));
        ds.Post();
        ds.Insert();
        std::cout << "posted " << i << std::endl;
        std::string line;
        if (waiting && (!std::getline(std::cin, line) || line == "free"))
            waiting = false;
        module.IBTransaction1.CommitRetaining();
        std::cout << "committed " << i << std::endl;
    }
}

TEST(FaultWorker, BookUntilKilled) {
    const QString database = qEnvironmentVariable("AGENDA_FAULT_WORKER");
    if (database.isEmpty())
        GTEST_SKIP() << "run by FaultSuite.KilledBetweenPostAndCommit";
    bookUntilKilled(database);
}

// Killed mid-save, embedded: the program killed with SIGKILL after a post and before its commit
// (and, in the last cases, at a random moment while it books without pause) leaves a database
// that passes a full validation and holds every commit made before the kill, and nothing of
// the booking it had not committed.
TEST(FaultSuite, KilledBetweenPostAndCommitLeavesASoundDatabaseWithEveryCommit) {
    struct Case {
        int commitsFirst; // bookings committed before the one left uncommitted; -1: random kill
        int killAfterMs;  // for a random kill: how long it books first
    } cases[] = {{0, 0}, {1, 0}, {5, 0}, {-1, 150}, {-1, 400}, {-1, 800}};
    TestDatabase db;
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commitsFirst >= 0 ? "after " + std::to_string(c.commitsFirst) + " commits"
                                         : "at " + std::to_string(c.killAfterMs) + " ms");
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AGENDA_FAULT_WORKER"), db.path());
        worker.setProcessEnvironment(env);
        worker.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=FaultWorker.BookUntilKilled")});
        ASSERT_TRUE(worker.waitForStarted(10000));
        int posted = -1, committed = -1;
        auto readLines = [&] {
            while (worker.canReadLine()) {
                const QByteArray line = worker.readLine().trimmed();
                if (line.startsWith("posted "))
                    posted = line.mid(7).toInt();
                else if (line.startsWith("committed "))
                    committed = line.mid(10).toInt();
            }
        };
        if (c.commitsFirst >= 0) {
            for (int i = 0; i <= c.commitsFirst; ++i) {
                while (posted < i && worker.state() == QProcess::Running) {
                    worker.waitForReadyRead(10000);
                    readLines();
                }
                ASSERT_EQ(posted, i) << worker.readAllStandardError().toStdString();
                if (i < c.commitsFirst)
                    worker.write("go\n");
            }
            while (committed < c.commitsFirst - 1 && worker.state() == QProcess::Running) {
                worker.waitForReadyRead(10000);
                readLines();
            }
        } else {
            worker.write("free\n");
            QTest::qWait(c.killAfterMs);
            readLines();
        }
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        ASSERT_TRUE(worker.waitForFinished(10000));
        readLines();
        const int before = committed + 1; // bookings whose commit was reported

        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"),
                   {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), db.path()});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        const QByteArray report = gfix.readAll();
        EXPECT_EQ(gfix.exitCode(), 0) << report.toStdString();
        // A writer killed mid-page may leave a page allocated but not yet listed, which
        // validation counts as a warning; anything else it reports is damage.
        QByteArrayList damage;
        for (const QByteArray& line : report.split('\n'))
            if (!line.trimmed().isEmpty() && !line.contains("warnings") &&
                !line.startsWith("Summary of validation errors"))
                damage << line;
        EXPECT_TRUE(damage.isEmpty()) << report.toStdString();

        // The next start: every commit there, the uncommitted booking not.
        Probe probe(db.settings());
        const long count = probe.count("HORARIOS");
        if (c.commitsFirst >= 0) {
            EXPECT_EQ(count, expected + c.commitsFirst);
        } else {
            // A commit may have ended just before the kill without its line being read.
            EXPECT_GE(count, expected + before);
            EXPECT_LE(count, expected + before + 1);
            EXPECT_GT(before, 0) << "nothing was booked before the kill";
        }
        expected = static_cast<int>(count);
        probe.database.detach();
    }
}

} // namespace
