#include "common/RelayedDesk.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/client/CallWatchdog.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/FbStatement.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/IBTransaction.h"
#include "data/clinic/RecordSets.h"
#include "data/sql/Savepoint.h"

#include <chrono>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

// A desk whose network goes away: every later statement fails with the client's message, the
// program never attaches again, and ending it neither hangs nor crashes.
TEST(ConnectionServer, LostConnectionFailsEveryLaterStatementWithAMessage) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db;
    const QString address = TestServer::address();
    const auto port = static_cast<std::uint16_t>(address.section('/', 1).toUInt());
    TcpProxy proxy(port);
    ConnectionSettings s = TestServer::settingsFor(db.path());
    s.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(db.path());

    auto dm = std::make_unique<TDataModule1>(s);
    {
        FbStatement st(dm->IBDatabase1, dm->IBTransaction1);
        st.prepare("insert into EXAMES values (1, 'RAIO X', 10)");
        st.execute();
    }
    proxy.cut();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            FbStatement st(dm->IBDatabase1, dm->IBTransaction1);
            st.prepare("select count(*) from EXAMES");
            st.execute();
            st.fetch();
            ADD_FAILURE() << "a statement went through a cut connection";
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_THROW(dm->IBTransaction1.CommitRetaining(), DatabaseError);
    dm.reset(); // ends the transaction and detaches, ignoring the errors
}

namespace {

using namespace std::chrono_literals;

// A server that goes silent (the relay stops forwarding and keeps the sockets open, as a pulled
// cable or a dead switch does): the call that waits on it ends with the lost-connection error
// once the silence limit has passed, every later call fails at once, and the connection ends
// without waiting again.
TEST(ConnectionServer, SilentServerEndsTheWaitingCallWithTheLostConnectionError) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const auto limit = 2s;
    ShortSilenceLimit shortLimit(limit);
    TestDatabase db;
    Probe(TestServer::settingsFor(db.path()))
        .exec("execute block as declare i int = 0; begin while (i < 20000) do begin "
              "insert into EXAMES values (:i, 'EXAME ' || :i, 1); i = i + 1; end end");

    struct Case {
        const char* name;
        std::function<void(TDataModule1&, FbStatement&, TcpProxy&)> silenced;
    };
    const Case cases[] = {
        {"statement",
         [](TDataModule1&, FbStatement& st, TcpProxy& proxy) {
             st.prepare("insert into EXAMES values (-1, 'RAIO X', 10)");
             proxy.freeze();
             st.execute();
         }},
        {"fetch",
         [](TDataModule1&, FbStatement& st, TcpProxy& proxy) {
             st.prepare("select * from EXAMES");
             st.execute();
             ASSERT_TRUE(st.fetch());
             proxy.freeze();
             while (st.fetch()) {
             }
         }},
        {"commit",
         [](TDataModule1& dm, FbStatement& st, TcpProxy& proxy) {
             st.prepare("insert into EXAMES values (-1, 'RAIO X', 10)");
             st.execute();
             proxy.freeze();
             dm.IBTransaction1.CommitRetaining();
         }},
        {"prepare",
         [](TDataModule1&, FbStatement& st, TcpProxy& proxy) {
             proxy.freeze();
             st.prepare("select count(*) from CLIENTE");
         }},
        {"savepoint around an update",
         [](TDataModule1& dm, FbStatement&, TcpProxy& proxy) {
             proxy.freeze();
             Savepoint one(dm.IBDatabase1, dm.IBTransaction1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayedDesk desk(db);
        auto start = std::chrono::steady_clock::now();
        try {
            FbStatement st(desk.module->IBDatabase1, desk.module->IBTransaction1);
            start = std::chrono::steady_clock::now();
            c.silenced(*desk.module, st, desk.proxy);
            ADD_FAILURE() << "the call went through a silent connection";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(),
                      QString::fromUtf8(FbClient::noAnswerMessage) +
                          QStringLiteral("\r\nError reading data from the connection"));
            EXPECT_TRUE(e.linkLost());
            EXPECT_EQ(e.sqlCode(), -902);
        }
        EXPECT_LT(secondsSince(start), 2 * std::chrono::duration<double>(limit).count());
        start = std::chrono::steady_clock::now();
        // Every later call says the same first.
        for (const char* later : {"prepare", "commit"}) {
            try {
                if (later == std::string("prepare")) {
                    FbStatement again(desk.module->IBDatabase1, desk.module->IBTransaction1);
                    again.prepare("select count(*) from EXAMES");
                } else {
                    desk.module->IBTransaction1.CommitRetaining();
                }
                ADD_FAILURE() << later << " went through a silent connection";
            } catch (const DatabaseError& e) {
                EXPECT_TRUE(e.linkLost()) << later << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(FbClient::noAnswerMessage)));
            }
        }
        desk.module.reset(); // commit, rollback and detach fail and are ignored
        EXPECT_LT(secondsSince(start), 1.0) << "a later call waited again";
    }
    // Nothing the silent desks did reached the database.
    EXPECT_EQ(Probe(TestServer::settingsFor(db.path())).count("EXAMES where ID < 0"), 0);
}

// A server that still answers but takes long (here: the row is locked by another desk) is
// waited for past the limit, not cancelled: the call ends with the server's own conflict
// ("update conflicts") once the transaction's lock timeout has passed, and the connection
// stays.
TEST(ConnectionServer, SlowServerIsWaitedForAndKeepsTheConnection) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    // The limit's cancel would come after 1 s, before the transaction's own lock timeout.
    ShortSilenceLimit shortLimit(2s);
    TestDatabase db;
    Probe(TestServer::settingsFor(db.path())).exec("insert into EXAMES values (1, 'RAIO X', 10)");
    auto other = std::make_unique<TDataModule1>(TestServer::settingsFor(db.path()));
    FbStatement lock(other->IBDatabase1, other->IBTransaction1);
    lock.prepare("update EXAMES set VALOR_UNITARIO = 11 where ID = 1");
    lock.execute();

    RelayedDesk desk(db);
    {
        FbStatement st(desk.module->IBDatabase1, desk.module->IBTransaction1);
        st.prepare("update EXAMES set VALOR_UNITARIO = 12 where ID = 1");
        const auto start = std::chrono::steady_clock::now();
        try {
            st.execute();
            ADD_FAILURE() << "the update went through a locked row";
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.message().contains(QStringLiteral("cancelled")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("update conflicts")))
                << e.message().toStdString();
        }
        // Past the limit, near the lock timeout.
        EXPECT_GT(secondsSince(start), IBTransaction::LockTimeoutSeconds - 1.5);
    }
    other->IBTransaction1.Commit();
    FbStatement st(desk.module->IBDatabase1, desk.module->IBTransaction1);
    st.prepare("update EXAMES set VALOR_UNITARIO = 13 where ID = 1");
    st.execute();
    desk.module->IBTransaction1.CommitRetaining();
    EXPECT_EQ(Probe(TestServer::settingsFor(db.path())).scalar("select VALOR_UNITARIO from EXAMES"),
              Value(13.0));
}

} // namespace

namespace {

// The program asked to end (an end signal) while a call waits on a silent server: the call
// ends within seconds instead of the full limit, and so does every later one.
TEST(ConnectionServer, AnEndRequestCutsTheWaitOnASilentServerShort) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    ShortSilenceLimit fullLimit(CallWatchdog::SilenceLimit); // undoes the hurry afterwards
    TestDatabase db;
    RelayedDesk desk(db);
    FbStatement st(desk.module->IBDatabase1, desk.module->IBTransaction1);
    st.prepare("insert into EXAMES values (1, 'RAIO X', 10)");
    desk.proxy.freeze();
    std::thread ender([] {
        std::this_thread::sleep_for(500ms);
        CallWatchdog::hurry();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(st.execute(), DatabaseError);
    ender.join();
    const double limit = std::chrono::duration<double>(CallWatchdog::EndingLimit).count();
    EXPECT_LT(secondsSince(start), 0.5 + 2 * limit);
}

} // namespace

namespace {

// A desk started while the server is silent (the relay takes the connection and forwards
// nothing): the attach ends within the bound with the silent server's message, instead of
// waiting for ever; and sooner when the program is asked to end meanwhile.
TEST(ConnectionServer, AnAttachToASilentServerEndsWithinTheBound) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const auto limit = 2s;
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "asked to end meanwhile" : "waiting");
        ShortSilenceLimit shortLimit(ending ? CallWatchdog::SilenceLimit : limit);
        TestDatabase db;
        RelayedDesk desk(db);
        desk.module.reset();
        desk.proxy.freeze();
        std::thread ender;
        if (ending)
            ender = std::thread([] {
                std::this_thread::sleep_for(500ms);
                CallWatchdog::hurry();
            });
        const auto start = std::chrono::steady_clock::now();
        try {
            TDataModule1 dm(desk.settings(db));
            ADD_FAILURE() << "attached to a silent server";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.linkLost());
            EXPECT_EQ(e.message(),
                      QString::fromUtf8(FbClient::noAnswerMessage) +
                          QStringLiteral("\r\nError reading data from the connection"));
        }
        const double bound =
            ending ? 0.5 + std::chrono::duration<double>(CallWatchdog::EndingLimit).count()
                   : std::chrono::duration<double>(limit).count();
        EXPECT_LT(secondsSince(start), bound + 1.0);
        EXPECT_GT(secondsSince(start), bound - 0.5);
        if (ender.joinable())
            ender.join();
    }
}

} // namespace

namespace {

// A reconnect asked for while a call of the window thread is out (an action handled in the
// waiting box's loop, here 5,000 exams being read over a link held for a moment) is refused
// before it touches anything: the read goes on to its last row, the record set and the shared
// transaction stay, and the connection works on.
TEST(ConnectionServer, AReconnectWhileACallIsOutIsRefusedBeforeItTouchesAnything) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db;
    Probe(TestServer::settingsFor(db.path())).storeExams(5000);
    RelayedDesk desk(db);
    TDataModule1& dm = *desk.module;
    IBDataSet exams(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
    RecordSets::setupExames(exams);
    exams.Open();

    bool refused = false;
    QString refusal;
    CallWatchdog::setWaitingBox(
        [&](const std::function<bool()>& finished, const std::function<void()>&) {
            try {
                dm.reconnect();
            } catch (const DataError& e) {
                refused = true;
                refusal = e.message();
            }
            desk.proxy.thaw();
            while (!finished())
                std::this_thread::sleep_for(10ms);
        });
    struct NoBox {
        ~NoBox() { CallWatchdog::setWaitingBox({}); }
    } noBox;
    desk.proxy.freeze();
    ASSERT_NO_THROW(exams.Last());
    EXPECT_TRUE(refused);
    EXPECT_EQ(refusal, QStringLiteral("O programa ainda aguarda o servidor: tente de novo quando "
                                      "a espera terminar."));
    EXPECT_EQ(exams.rowCount(), 5000);
    EXPECT_TRUE(exams.Active());
    EXPECT_TRUE(dm.IBTransaction1.InTransaction());
    EXPECT_FALSE(dm.needsRecovery());
    EXPECT_NO_THROW(dm.IBTransaction1.CommitRetaining());
    exams.Close();
    EXPECT_NO_THROW(exams.Open());
}

} // namespace
