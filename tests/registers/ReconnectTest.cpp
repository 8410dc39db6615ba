#include "ExamsRecoveryFixture.h"
#include "common/PrivateServer.h"
#include "data/client/FbClient.h"
#include "data/rows/IBDataSet.h"

#include <gtest/gtest.h>

namespace {

/// The exams window of a desk whose server is one of the test's own, which it stops and starts
/// again under the open window.
class Reconnect : public ExamsRecoveryFixture {
public:
    long stored(const char* where) { return storedExams(server.settingsFor(db->path()), where); }
    PrivateServer server;
};

// The server stops under an open desk and starts again. The action that met the stopped server
// fails with the silent-link message and keeps the typed exam pending, and so does the next one
// while the server is still away; the first action once it is back (GRAVAR) attaches again, says
// once that the connection is back and which window lost its posted work, and saves the exam still
// typed in the edits; BUSCAR then works as before. What was committed before the loss is all there;
// what was posted and not committed is not.
TEST_F(Reconnect, TheNextActionAfterTheServerCameBackAttachesAgainAndKeepsWhatWasTyped) {
    build(server.settingsFor(db->path()));
    session([&] {
        saveOneAndPostAnother();
        typeAThird();
        server.stop();
        click(w->DBNavigator1->button(DBNavigator::nbFirst)); // its post meets no server
        EXPECT_EQ(state(), IBDataSet::State::Insert);
        click(w->BitBtn1); // GRAVAR, the server still away: tried again at the next action
        server.start();
        click(w->BitBtn1); // GRAVAR
        EXPECT_EQ(state(), IBDataSet::State::Browse);
        showPage(1);
        click(w->BitBtn5); // BUSCAR: every exam stored
        EXPECT_EQ(listedIds().size(), 2u);
    });
    ASSERT_EQ(boxes.size(), 3) << boxes.join(QStringLiteral(" | ")).toStdString();
    // The link lost under the first; the second found no server to reach.
    EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8(FbClient::noAnswerMessage)))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].startsWith(QString::fromUtf8(FbClient::unreachableMessage)))
        << boxes[1].toStdString();
    EXPECT_EQ(boxes[2], RenewedNotice);
    EXPECT_EQ(stored("NOME_EXAME = 'SALVO'"), 1);
    EXPECT_EQ(stored("NOME_EXAME = 'POSTADO'"), 0);
    EXPECT_EQ(stored("NOME_EXAME = 'DIGITADO' and VALOR_UNITARIO = 12"), 1);
}

} // namespace
