#include "AppointmentWindowSet.h"
#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/BitBtn.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/agendamentoU.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

/// The appointment window and the registers' record sets on a server of the test's own, which
/// the test kills and starts again under them, and every kind of statement the program keeps
/// prepared between uses: a record set's select, insert, update, delete and refresh, open or
/// closed meanwhile; the connection's kept statements (the day's schedule); the appointment
/// window's lock and clash block.
class KeptStatements : public WindowTestSupport {
public:
    Form* window() const override { return windowSet ? windowSet->window.get() : nullptr; }
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
        {
            Probe probe(db.settings());
            probe.exec(
                QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA MEDICA', 'MEDICO')"));
            probe.exec(QStringLiteral(
                "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, "
                "CIDADE, CEP, TELEFONE) values (111, 'JOAO PEREIRA', 'UNIMED', 'RUA A', '1', "
                "'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"));
            probe.exec(QStringLiteral("alter sequence GEN_FUNCIONARIOS_ID restart with 10"));
        }
        windowSet = std::make_unique<AppointmentWindowSet>(
            std::make_unique<TDataModule1>(server.settingsFor(db.path())));
        closedSet = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"),
                                                &windowSet->module->IBDatabase1,
                                                &windowSet->module->IBTransaction1, nullptr);
        RecordSets::setupFuncionarios(*closedSet);
    }
    void TearDown() override {
        closedSet.reset();
        windowSet.reset();
        WindowTestSupport::TearDown();
    }

    TDataModule1& module() const { return *windowSet->module; }

    /// Uses each kept statement once; `n` tells the rounds apart.
    void useEveryStatement(int n) {
        const QDate day(2024, 7, n);
        SCOPED_TRACE(n);
        // The appointment window books: its lock and clash block.
        session([&] {
            Thorario* w = windowSet->window.get();
            showPage(0);
            click(w->BitBtn1);
            windowSet->clickCalendar(day);
            typeFromStart(w->DBEdit3, QStringLiteral("1430"));
            typeFromStart(w->DBEdit4, QStringLiteral("1"));
            typeFromStart(w->DBEdit5, QStringLiteral("111"));
            typeFromStart(w->DBEdit6, QStringLiteral("1"));
            click(w->BitBtn2);
        });
        // An open record set's insert (and refresh), update and delete.
        IBDataSet& exams = *windowSet->exams;
        exams.Insert();
        exams.FieldByName(QStringLiteral("NOME_EXAME"))->setValue(QStringLiteral("NOVO"));
        exams.FieldByName(QStringLiteral("VALOR_UNITARIO"))->setValue(10.0);
        exams.Post();
        exams.Edit();
        exams.FieldByName(QStringLiteral("NOME_EXAME"))->setValue(QStringLiteral("MUDADO"));
        exams.Post();
        exams.Insert();
        exams.FieldByName(QStringLiteral("NOME_EXAME"))->setValue(QStringLiteral("APAGADO"));
        exams.FieldByName(QStringLiteral("VALOR_UNITARIO"))->setValue(10.0);
        exams.Post();
        exams.Delete();
        // A record set closed between its uses: its select and insert.
        closedSet->Open();
        closedSet->Insert();
        closedSet->FieldByName(QStringLiteral("NOME_FUNCIONARIO"))
            ->setValue(QStringLiteral("FUNCIONARIO %1").arg(n));
        closedSet->FieldByName(QStringLiteral("TIPO_FUNCIONARIO"))
            ->setValue(QStringLiteral("ATENDENTE"));
        closedSet->Post();
        closedSet->Close();
        module().IBTransaction1.CommitRetaining();
        // The day's schedule, kept by the connection.
        EXPECT_EQ(
            DaySchedule::read(module().IBDatabase1, module().IBTransaction1, day).rows().size(),
            1u);
    }

    PrivateServer server;
    TestDatabase db;
    std::unique_ptr<AppointmentWindowSet> windowSet;
    std::unique_ptr<IBDataSet> closedSet;
};

// Every statement prepared before the server was killed is prepared again on the new
// connection at its next use: each works as before the loss, and stores what it did once.
TEST_F(KeptStatements, EachIsPreparedAgainAfterAReconnect) {
    useEveryStatement(1);
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    server.kill();
    server.start();
    EXPECT_NO_THROW(module().reconnect());
    useEveryStatement(2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    Probe probe(server.settingsFor(db.path()));
    EXPECT_EQ(probe.count(QStringLiteral("HORARIOS where HORA = '14:30'")), 2);
    EXPECT_EQ(probe.count(QStringLiteral("EXAMES where NOME_EXAME = 'MUDADO'")), 2);
    EXPECT_EQ(probe.count(QStringLiteral("EXAMES")), 2);
    EXPECT_EQ(probe.count(QStringLiteral("FUNCIONARIOS where NOME_FUNCIONARIO like 'FUNC%'")), 2);
}

} // namespace
