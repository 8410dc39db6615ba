#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/DataModule.h"
#include "data/Errors.h"
#include "data/FbStatement.h"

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
