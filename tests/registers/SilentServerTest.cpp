#include "forms/BitBtn.h"
#include "common/RelayedDesk.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBNavigator.h"
#include "data/client/CallWatchdog.h"
#include "data/client/FbClient.h"
#include "data/rows/IBDataSet.h"
#include "registers/cadastro_exames.h"

#include <QTest>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// The exams window of a desk that reaches the test server through a relay, which the test
/// freezes to make the server go silent as a pulled cable does. The wait for the server is
/// cut to 2 s so that each case takes seconds.
class SilentServer : public RegisterWindowTest<TCAD_EXAMES> {
public:
    static constexpr auto Limit = 2s;

    void SetUp() override {
        if (!TestServer::available())
            GTEST_SKIP() << "no test server";
        RegisterWindowTest::SetUp();
    }
    void TearDown() override {
        RegisterWindowTest::TearDown();
        CallWatchdog::setLimitForTests(0ms);
    }

    /// Seeds `exams` exams through the server, then builds the window over the relay; the wait
    /// for a silent server is cut to `Limit` from then on (a busy machine may take longer than
    /// that over the seeding).
    void start(int exams) {
        Probe probe(TestServer::settingsFor(db->path()));
        probe.storeExams(exams);
        proxy = std::make_unique<TcpProxy>(
            static_cast<std::uint16_t>(TestServer::address().section('/', 1).toUInt()));
        ConnectionSettings s = TestServer::settingsFor(db->path());
        s.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(proxy->port()).arg(db->path());
        build(s);
        CallWatchdog::setLimitForTests(Limit);
    }

    long stored(const char* where) {
        return Probe(TestServer::settingsFor(db->path()))
            .count(QStringLiteral("EXAMES where ") + QLatin1String(where));
    }

    std::unique_ptr<TcpProxy> proxy;
};

const QString noAnswer = QString::fromUtf8(FbClient::noAnswerMessage);

// The server goes silent during a save's insert, during the save's commit and while a move to
// the last row fetches: the click ends in the error box with the lost-connection message
// within the limit, the window stays usable (a record not sent keeps what was typed) and both
// the window and the connection close without waiting again.
TEST_F(SilentServer, AClickWaitingOnItEndsInTheErrorBoxAndTheWindowCloses) {
    struct Case {
        const char* name;
        int exams;
        bool typed;                                  // a new exam typed before the click
        std::function<void(SilentServer&)> silenced; // freezes the relay and clicks
        IBDataSet::State stateAfter;                 // the record set's state after the error box
    };
    const Case cases[] = {
        {"GRAVAR, during the insert", 0, true,
         [](SilentServer& t) {
             t.proxy->freeze();
             click(t.w->BitBtn1);
         },
         IBDataSet::State::Insert},
        {"GRAVAR, during the commit", 0, true,
         [](SilentServer& t) {
             // Silent from the moment the record is posted, before the commit goes out.
             QObject::connect(t.w->IBDataSet1, &IBDataSet::stateChanged, t.w.get(), [&t] {
                 if (t.state() == IBDataSet::State::Browse)
                     t.proxy->freeze();
             });
             click(t.w->BitBtn1);
         },
         IBDataSet::State::Browse},
        {"last row, while fetching", 20000, false,
         [](SilentServer& t) {
             t.proxy->freeze();
             click(t.w->DBNavigator1->button(DBNavigator::nbLast));
         },
         IBDataSet::State::Insert}, // the blank record of creation stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        start(c.exams);
        std::chrono::steady_clock::time_point clicked;
        double waited = 0;
        EXPECT_EQ(session([&] {
                      if (c.typed) {
                          typeInto(w->DBEdit2, QStringLiteral("HEMOGRAMA"));
                          typeInto(w->DBEdit3, QStringLiteral("25,5"));
                      }
                      clicked = std::chrono::steady_clock::now();
                      c.silenced(*this);
                      waited = secondsSince(clicked);
                      EXPECT_EQ(state(), c.stateAfter);
                      if (c.typed && c.stateAfter == IBDataSet::State::Insert) {
                          EXPECT_EQ(w->DBEdit2->text(), QStringLiteral("HEMOGRAMA"));
                          EXPECT_EQ(w->DBEdit3->text(), QStringLiteral("25,5"));
                      }
                      // Still usable: CANCELAR drops what was pending.
                      click(w->BitBtn2);
                  }),
                  int(mrCancel));
        EXPECT_LT(waited, 2 * std::chrono::duration<double>(Limit).count());
        EXPECT_EQ(boxes, QStringList{noAnswer + QStringLiteral("\r\nError reading data from the "
                                                               "connection.")});
        const auto closing = std::chrono::steady_clock::now();
        w.reset();
        module.reset();
        EXPECT_LT(secondsSince(closing), 1.0) << "closing waited on the server again";
        EXPECT_EQ(stored("NOME_EXAME = 'HEMOGRAMA'"), 0) << "nothing half-done was committed";
        EXPECT_EQ(stored("1 = 1"), c.exams);
    }
}

// BUSCAR over 60,000 exams while the server goes silent, and again afterwards: each search
// ends in the error box with the same message, which says first, in Portuguese, that the server
// did not answer, then gives the engine's text.
TEST_F(SilentServer, EveryFailureOfASilentLinkSaysTheServerDidNotAnswer) {
    start(60000);
    session([&] {
        showPage(1);
        typeInto(w->Edit1, QStringLiteral("EXAME"));
        proxy->freeze();
        click(w->BitBtn5);
        click(w->BitBtn5);
    });
    EXPECT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral(" | ")).toStdString();
    for (const QString& box : boxes)
        EXPECT_TRUE(box.startsWith(noAnswer + QStringLiteral("\r\n"))) << box.toStdString();
}

} // namespace
