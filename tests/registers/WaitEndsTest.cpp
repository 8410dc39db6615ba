#include "common/RelayedDesk.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "data/client/CallWatchdog.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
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
using Clock = std::chrono::steady_clock;

const QString noAnswer = QString::fromUtf8(FbClient::noAnswerMessage);

/// What keeps a call waiting.
enum class Fault {
    HeldAnswer, ///< the server answered, and its answer is lost on the way
    Busy,       ///< the server works on the call's statement
    Frozen,     ///< the link forwards nothing either way (a pulled cable)
};
/// How the user ends the wait in the box, if at all.
enum class Cancel { None, Click, Esc, Enter, Space };

/// The exams window of a desk on the test server through a relay, with the desk's recovery and
/// the waiting box installed as the program installs them. The server's work can be made long:
/// at start-up (the connection's first read takes the database's options from AGENDA_OPCOES,
/// here a view over a procedure that keeps the engine busy) and in a save (a trigger on the
/// exams' inserts), each for as many loops as SLOW_DOWN holds.
class AWaitThatEnds : public RecoveringWindowTest<TCAD_EXAMES> {
public:
    void SetUp() override {
        if (!TestServer::available())
            GTEST_SKIP() << "no test server";
        RecoveringWindowTest::SetUp();
    }
    void TearDown() override {
        RecoveringWindowTest::TearDown();
        proxy.reset();
        CallWatchdog::setLimitForTests(0ms);
    }

    /// A fresh database with the slow parts, and a relay to the server.
    void prepare() {
        fresh();
        {
            // Made by the file's owner, before the server opens it.
            Probe owner(db->settings());
            for (const char* sql : {
                     "create table SLOW_DOWN (K integer)",
                     "insert into SLOW_DOWN values (0)",
                     "create trigger SLOW_EXAMES for EXAMES before insert as declare i integer = "
                     "0; declare k integer; begin select K from SLOW_DOWN into :k; while (i < k) "
                     "do i = i + 1; end",
                     "create procedure SLOW_OPTIONS returns (NOME varchar(30), VALOR "
                     "varchar(30)) as declare i integer = 0; declare k integer; begin select K "
                     "from SLOW_DOWN into :k; while (i < k) do i = i + 1; if (k < 0) then suspend; "
                     "end",
                     "create view AGENDA_OPCOES (NOME, VALOR) as select NOME, VALOR from "
                     "SLOW_OPTIONS",
                     "grant select on SLOW_DOWN to trigger SLOW_EXAMES",
                     "grant select on SLOW_DOWN to procedure SLOW_OPTIONS",
                     "grant execute on procedure SLOW_OPTIONS to view AGENDA_OPCOES",
                     "grant select on AGENDA_OPCOES to public",
                     "grant all on SLOW_DOWN to public",
                 })
                owner.exec(QString::fromLatin1(sql));
        }
        if (loopsPerSecond == 0) {
            Probe probe(TestServer::settingsFor(db->path()));
            loopsPerSecond = busyLoopsPerSecond([&probe](int loops) {
                probe.exec(QStringLiteral("execute block as declare i integer = 0; begin "
                                          "while (i < %1) do i = i + 1; end")
                               .arg(loops));
            });
        }
        proxy = std::make_unique<TcpProxy>(
            static_cast<std::uint16_t>(TestServer::address().section('/', 1).toUInt()));
    }

    ConnectionSettings relayed() const {
        ConnectionSettings s = TestServer::settingsFor(db->path());
        s.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(proxy->port()).arg(db->path());
        return s;
    }

    /// Makes the slow parts take about `wanted` seconds from now on.
    void slowFor(double wanted) {
        Probe(TestServer::settingsFor(db->path()))
            .exec(QStringLiteral("update SLOW_DOWN set K = %1")
                      .arg(busyLoops(loopsPerSecond, wanted)));
    }

    long stored() {
        return Probe(TestServer::settingsFor(db->path()))
            .count(QStringLiteral("EXAMES where NOME_EXAME = 'HEMOGRAMA' and "
                                  "VALOR_UNITARIO = 25.5"));
    }

    void typeExam() {
        typeInto(w->DBEdit2, QStringLiteral("HEMOGRAMA"));
        typeInto(w->DBEdit3, QStringLiteral("25,5"));
    }

    /// Runs `action` while watching the waiting box: its texts go to `seen`; the first time it
    /// is up, `cancel` ends the wait as the user does, and `cancelledAt` says when. Returns the
    /// seconds the action took.
    double watching(const std::function<void()>& action, Cancel cancel, QStringList& seen,
                    Clock::time_point& cancelledAt) {
        bool done = false;
        struct Ended {
            AWaitThatEnds& t;
            ~Ended() { t.endedAt = Clock::now(); }
        };
        return watchingWaitingBox(
            [&] {
                const Ended ended{*this};
                action();
            },
            [&](WaitingBox* box) {
                if (!box)
                    return;
                if (auto* text = box->findChild<QLabel*>(QStringLiteral("WaitingText")))
                    seen << text->text();
                if (cancel == Cancel::None || done)
                    return;
                done = true;
                cancelledAt = Clock::now();
                auto* button = box->findChild<QPushButton*>(QStringLiteral("Cancelar"));
                ASSERT_NE(button, nullptr);
                QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
                switch (cancel) {
                case Cancel::Click: click(button); break;
                case Cancel::Esc: QTest::keyClick(focus, Qt::Key_Escape); break;
                case Cancel::Enter: QTest::keyClick(focus, Qt::Key_Return); break;
                case Cancel::Space: QTest::keyClick(focus, Qt::Key_Space); break;
                case Cancel::None: break;
                }
            });
    }

    inline static double loopsPerSecond = 0;
    Clock::time_point endedAt; ///< when the action watching() ran last ended
    std::unique_ptr<TcpProxy> proxy;
    const WaitingBoxInstalled waitingBox;
};

struct WaitCase {
    const char* name;
    bool atStartUp; ///< else during GRAVAR of a typed exam
    Fault fault;
    Cancel cancel;
};

// Every wait on the server ends, at start-up (the attach and the connection's first read) and
// during a save. An answer lost on the way (the relay holds what the server sends: at start-up
// every piece larger than 600 bytes, as a link that drops packets too large for its path, in a
// save the answers of the desk's connection) is declared lost by the probe, which asks the
// server what it does for the connection, long before the limit; the click then ends in the
// lost-link message with the typed exam kept, and the next GRAVAR attaches again and saves it.
// A busy server is waited for past the limit, with the box counting. Cancelar, Esc, Enter or
// Space in the box ends each wait within 2 s (a cancel the server honours, or the connection
// closed when it cannot answer), the exam typed kept, and the next action works. A link that
// forwards nothing: the save's wait is cancelled the same way, and so is the attach again that
// the next GRAVAR makes while the link is still down.
TEST_F(AWaitThatEnds, AtStartUpAndDuringASaveWithinTheBoundOrAtTheUsersCancel) {
    const WaitCase cases[] = {
        {"start-up, an answer lost on the way", true, Fault::HeldAnswer, Cancel::None},
        {"start-up, a busy server", true, Fault::Busy, Cancel::None},
        {"start-up, an answer lost, Esc", true, Fault::HeldAnswer, Cancel::Esc},
        {"start-up, a busy server, Enter", true, Fault::Busy, Cancel::Enter},
        {"save, an answer lost on the way", false, Fault::HeldAnswer, Cancel::None},
        {"save, a busy server", false, Fault::Busy, Cancel::None},
        {"save, an answer lost, Cancelar clicked", false, Fault::HeldAnswer, Cancel::Click},
        {"save, a busy server, Space", false, Fault::Busy, Cancel::Space},
        {"save, a link that forwards nothing, Esc", false, Fault::Frozen, Cancel::Esc},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        // A busy server is shown waited for past a short limit; the other waits have a limit
        // long enough for the box (after 2 s) and the probe (4 s in) to come well before it.
        const auto limit = c.fault == Fault::Busy && c.cancel == Cancel::None ? 2s : 12s;
        const double limitSeconds = seconds(limit);
        const double busySeconds = c.cancel == Cancel::None ? 6 * limitSeconds : 60;
        const double beforeTheCancelOfTheLimit =
            limitSeconds - seconds(CallWatchdog::cancelLead(limit));
        QStringList seen;
        Clock::time_point cancelledAt{};
        double waited = 0;
        QString failure; // of the start-up, or of the save (the error box)
        Clock::time_point firstEnded{};

        if (c.atStartUp) {
            if (c.fault == Fault::Busy)
                slowFor(busySeconds);
            else
                proxy->limitPieces(TcpProxy::Direction::ToClient, 600);
            const ShortSilenceLimit shortLimit(limit);
            waited = watching(
                [&] {
                    try {
                        build(relayed());
                    } catch (const AppError& e) {
                        failure = e.message();
                    }
                },
                c.cancel, seen, cancelledAt);
            firstEnded = endedAt;
        } else {
            build(relayed());
            session([&] {
                typeExam();
                const ShortSilenceLimit shortLimit(limit);
                switch (c.fault) {
                case Fault::HeldAnswer: proxy->holdAnswers(); break;
                case Fault::Busy: slowFor(busySeconds); break;
                case Fault::Frozen: proxy->freeze(); break;
                }
                waited = watching([&] { click(w->BitBtn1); }, c.cancel, seen, cancelledAt);
                firstEnded = endedAt;
                failure = boxes.value(0);
                // Kept as typed.
                if (!failure.isEmpty()) {
                    EXPECT_EQ(state(), IBDataSet::State::Insert);
                    EXPECT_EQ(w->DBEdit2->text(), QStringLiteral("HEMOGRAMA"));
                    EXPECT_EQ(w->DBEdit3->text(), QStringLiteral("25,5"));
                }
                if (c.fault == Fault::Frozen) {
                    // The next GRAVAR attaches again over the link still down: its wait is
                    // cancelled the same way (what was typed is held for the attach that works).
                    QStringList again;
                    Clock::time_point cancelledAgain{};
                    const auto clicked = Clock::now();
                    watching([&] { click(w->BitBtn1); }, c.cancel, again, cancelledAgain);
                    EXPECT_FALSE(again.isEmpty()) << "no waiting box over the attach";
                    EXPECT_LT(seconds(endedAt - cancelledAgain), 2.0);
                    EXPECT_LT(secondsSince(clicked), seconds(CallWatchdog::BoxAfter) + 2.0);
                    EXPECT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral(" | ")).toStdString();
                    proxy->thaw();
                }
                // The next action works: the exam is saved (attaching again first when the
                // connection was lost).
                slowFor(0);
                click(w->BitBtn1);
                EXPECT_EQ(state(), IBDataSet::State::Browse)
                    << boxes.join(QStringLiteral(" | ")).toStdString();
            });
            EXPECT_EQ(stored(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
        }

        EXPECT_FALSE(seen.isEmpty()) << "no waiting box";
        EXPECT_EQ(seen.value(0), QStringLiteral("Aguardando o servidor… 0:02"));
        if (c.cancel != Cancel::None) {
            // The box ends within 2 s of the user's cancel, whatever the link does.
            ASSERT_NE(cancelledAt, Clock::time_point{}) << "never cancelled";
            EXPECT_LT(seconds(firstEnded - cancelledAt), 2.0);
            EXPECT_FALSE(failure.isEmpty()) << "the cancelled call went through";
            if (c.fault == Fault::Busy) {
                EXPECT_TRUE(failure.contains(QStringLiteral("operation was cancelled")))
                    << failure.toStdString();
            }
        } else if (c.fault == Fault::HeldAnswer) {
            // Declared lost by the probe, before the limit would have cancelled it.
            EXPECT_TRUE(failure.startsWith(noAnswer)) << failure.toStdString();
            EXPECT_LT(waited, beforeTheCancelOfTheLimit);
        } else {
            // Waited for past the limit, the box counting, and done.
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_GT(waited, 2 * limitSeconds);
            EXPECT_TRUE(seen.contains(QStringLiteral("Aguardando o servidor… 0:04")))
                << seen.join(QStringLiteral(" | ")).toStdString();
        }

        if (c.atStartUp) {
            // The next start works, and so does its save.
            proxy->limitPieces(TcpProxy::Direction::ToClient, TcpProxy::NoLimit);
            slowFor(0);
            boxes.clear();
            if (!module) {
                ASSERT_NO_THROW(build(relayed()));
            }
            session([&] {
                typeExam();
                click(w->BitBtn1);
                EXPECT_EQ(state(), IBDataSet::State::Browse);
            });
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(stored(), 1);
        }
    }
}

} // namespace
