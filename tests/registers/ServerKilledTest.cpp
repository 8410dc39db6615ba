#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBNavigator.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_exames.h"

#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

/// The exams window of a desk on a server of the test's own, which the test kills with SIGKILL
/// (a crash, a power cut) in the middle of what a click does.
class ServerKilled : public RegisterWindowTest<TCAD_EXAMES> {
public:
    void SetUp() override {
        if (!TestServer::available())
            GTEST_SKIP() << "no test server (the test database grants its user)";
        RegisterWindowTest::SetUp();
    }
    void TearDown() override {
        RegisterWindowTest::TearDown();
        server.reset();
    }

    /// Seeds `exams` exams, then builds the window over the server.
    void start(int exams) {
        if (!server)
            server = std::make_unique<PrivateServer>();
        else if (!server->running())
            server->start();
        Probe(server->settingsFor(db->path())).storeExams(exams);
        // New exams get IDs past the seeded ones.
        Probe(server->settingsFor(db->path()))
            .scalar(QStringLiteral("select gen_id(GEN_EXAMES_ID, 100000) from RDB$DATABASE"));
        module = std::make_unique<TDataModule1>(server->settingsFor(db->path()));
        w = std::make_unique<TCAD_EXAMES>();
        w->runCreateHandler();
    }

    /// INSERIR, then a new exam typed.
    void type(const char* name) {
        click(w->BitBtn6);
        typeInto(w->DBEdit2, QString::fromLatin1(name));
        typeInto(w->DBEdit3, QStringLiteral("10"));
    }

    std::unique_ptr<PrivateServer> server;
};

// The server killed during a save's insert, during the save's commit and while the last row is
// fetched: no crash, no hang, the error box with the client library's message, and the window
// and connection close. Started again, the server has every commit made before the kill and
// nothing of what was half done.
TEST_F(ServerKilled, ClickEndsInTheErrorBoxAndEveryEarlierCommitSurvives) {
    struct Case {
        const char* name;
        int exams;
        std::function<void(ServerKilled&)> killedDuring;
    };
    const Case cases[] = {
        {"GRAVAR, during the insert", 0,
         [](ServerKilled& t) {
             t.type("HALF DONE");
             t.w->IBDataSet1->setStatementObserver([&t](const QString& sql) {
                 if (sql.startsWith(QStringLiteral("insert"), Qt::CaseInsensitive) &&
                     t.server->running())
                     t.server->kill();
             });
             click(t.w->BitBtn1);
         }},
        {"GRAVAR, during the commit", 0,
         [](ServerKilled& t) {
             t.type("HALF DONE");
             QObject::connect(t.w->IBDataSet1, &IBDataSet::stateChanged, t.w.get(), [&t] {
                 if (t.state() == IBDataSet::State::Browse && t.server->running())
                     t.server->kill();
             });
             click(t.w->BitBtn1);
         }},
        {"last row, while fetching", 20000,
         [](ServerKilled& t) {
             t.server->kill();
             click(t.w->DBNavigator1->button(DBNavigator::nbLast));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        start(c.exams);
        session([&] {
            // One exam saved and committed before the kill.
            type("SAVED");
            click(w->BitBtn1);
            ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            c.killedDuring(*this);
            w->IBDataSet1->setStatementObserver({});
        });
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("connection"))) << boxes[0].toStdString();
        w.reset();
        module.reset(); // commit, rollback and detach fail and are ignored

        server->start();
        Probe probe(server->settingsFor(db->path()));
        EXPECT_EQ(probe.count("EXAMES where NOME_EXAME = 'SAVED'"), 1);
        EXPECT_EQ(probe.count("EXAMES where NOME_EXAME = 'HALF DONE'"), 0);
        EXPECT_EQ(probe.count("EXAMES"), c.exams + 1);
    }
}

} // namespace
