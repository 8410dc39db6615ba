#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "data/text/Errors.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
QString currentUser(const ConnectionSettings& s) {
    Probe probe(s);
    return std::get<QString>(probe.scalar("select current_user from rdb$database")).trimmed();
}
} // namespace

// The fault tests' own server: its user is its own, it comes back on the same port and files after
// a kill, and its folder goes with it.
TEST(PrivateServer, ServesItsOwnUserComesBackAfterAKillAndLeavesNothing) {
    TestDatabase db;
    QString folder;
    {
        PrivateServer server;
        folder = server.folder();
        const std::uint16_t port = server.port();
        EXPECT_EQ(currentUser(server.settingsFor(db.path())), "AGENDA_TEST");

        ConnectionSettings wrong = server.settingsFor(db.path());
        wrong.password += QLatin1Char('x');
        EXPECT_THROW(currentUser(wrong), DatabaseError);

        server.kill();
        EXPECT_FALSE(server.running());
        EXPECT_THROW(currentUser(server.settingsFor(db.path())), DatabaseError);

        server.start();
        EXPECT_EQ(server.port(), port);
        EXPECT_EQ(currentUser(server.settingsFor(db.path())), "AGENDA_TEST");
        server.stop();
        EXPECT_FALSE(server.running());
    }
    EXPECT_FALSE(QDir(folder).exists());
}
