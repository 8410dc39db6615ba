#include "app/Application.h"
#include "common/PrivateServer.h"
#include "common/RelayedDesk.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "data/client/FbClient.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agendamentoU.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// One of the windows a record is typed in.
struct DeskWindow {
    const char* name;
    Form* (*form)();
    const char* table;
    /// Clicks INSERIR and types a new record.
    std::function<void(WindowTestSupport&)> typeNew;
    /// What finds the typed record.
    const char* typedWhere;
    /// Changes the stored record's field (after ALTERAR).
    std::function<void(WindowTestSupport&)> change;
    /// What finds the stored record once changed.
    const char* changedWhere;
    /// CANCELAR's, ALTERAR's and GRAVAR's buttons.
    BitBtn* (*cancelar)();
    BitBtn* (*alterar)();
    BitBtn* (*gravar)();
    /// Whether INSERIR draws the new record's key from a generator.
    bool drawsKey;
};

void clickCalendar(const QDate& day) {
    horario->MonthCalendar1->setSelectedDate(day);
    auto* view = horario->MonthCalendar1->findChild<QTableView*>();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->currentIndex()).center());
}

const DeskWindow Windows[] = {
    {"clients", [] { return static_cast<Form*>(CADASTRO_CLIENTES); }, "CLIENTE",
     [](WindowTestSupport&) {
         TCADASTRO_CLIENTES* c = CADASTRO_CLIENTES;
         WindowTestSupport::click(c->BitBtn4);
         WindowTestSupport::typeInto(c->DBEdit1, QStringLiteral("123456789"));
         WindowTestSupport::typeInto(c->DBEdit2, QStringLiteral("MARIA DA SILVA"));
         c->DBComboBox1->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(c->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
         QTest::keyClick(c->DBComboBox1->view(), Qt::Key_Home);
         QTest::keyClick(c->DBComboBox1->view(), Qt::Key_Return);
         WindowTestSupport::typeInto(c->DBEdit6, QStringLiteral("RUA DAS FLORES"));
         WindowTestSupport::typeInto(c->DBEdit7, QStringLiteral("12"));
         WindowTestSupport::typeInto(c->DBEdit8, QStringLiteral("CENTRO"));
         WindowTestSupport::typeInto(c->DBEdit9, QStringLiteral("RECIFE"));
         WindowTestSupport::typeInto(c->DBEdit10, QStringLiteral("52011-020"));
         WindowTestSupport::typeInto(c->DBEdit3, QStringLiteral("(81)32215566"));
     },
     "ID_CPF = 123456789 and NOME_CLIENTE = 'MARIA DA SILVA' and CIDADE = 'RECIFE'",
     [](WindowTestSupport&) {
         WindowTestSupport::typeInto(CADASTRO_CLIENTES->DBEdit9, QStringLiteral("OLINDA"));
     },
     "ID_CPF = 111 and NOME_CLIENTE = 'JOAO PEREIRA' and CIDADE = 'OLINDA'",
     [] { return CADASTRO_CLIENTES->BitBtn2; }, [] { return CADASTRO_CLIENTES->BitBtn6; },
     [] { return CADASTRO_CLIENTES->BitBtn1; }, false},
    {"employees", [] { return static_cast<Form*>(CAD_FUNCIONARIOS); }, "FUNCIONARIOS",
     [](WindowTestSupport&) {
         WindowTestSupport::click(CAD_FUNCIONARIOS->BitBtn6);
         WindowTestSupport::typeInto(CAD_FUNCIONARIOS->DBEdit2, QStringLiteral("BRUNO LIMA"));
         WindowTestSupport::typeInto(CAD_FUNCIONARIOS->DBEdit3, QStringLiteral("ATENDENTE"));
     },
     "NOME_FUNCIONARIO = 'BRUNO LIMA' and TIPO_FUNCIONARIO = 'ATENDENTE'",
     [](WindowTestSupport&) {
         WindowTestSupport::typeInto(CAD_FUNCIONARIOS->DBEdit2, QStringLiteral("ANA LIMA"));
     },
     "ID = 1 and NOME_FUNCIONARIO = 'ANA LIMA' and TIPO_FUNCIONARIO = 'MEDICO'",
     [] { return CAD_FUNCIONARIOS->BitBtn2; }, [] { return CAD_FUNCIONARIOS->BitBtn4; },
     [] { return CAD_FUNCIONARIOS->BitBtn1; }, true},
    {"exams", [] { return static_cast<Form*>(CAD_EXAMES); }, "EXAMES",
     [](WindowTestSupport&) {
         WindowTestSupport::click(CAD_EXAMES->BitBtn6);
         WindowTestSupport::typeInto(CAD_EXAMES->DBEdit2, QStringLiteral("HEMOGRAMA"));
         WindowTestSupport::typeInto(CAD_EXAMES->DBEdit3, QStringLiteral("25,5"));
     },
     "NOME_EXAME = 'HEMOGRAMA' and VALOR_UNITARIO = 25.5",
     [](WindowTestSupport&) {
         WindowTestSupport::typeInto(CAD_EXAMES->DBEdit2, QStringLiteral("DEPOIS"));
     },
     "ID = 1 and NOME_EXAME = 'DEPOIS' and VALOR_UNITARIO = 10", [] { return CAD_EXAMES->BitBtn2; },
     [] { return CAD_EXAMES->BitBtn4; }, [] { return CAD_EXAMES->BitBtn1; }, true},
    {"appointments", [] { return static_cast<Form*>(horario); }, "HORARIOS",
     [](WindowTestSupport& t) {
         t.showPage(0);
         WindowTestSupport::click(horario->BitBtn1);
         clickCalendar(QDate(2024, 7, 1));
         WindowTestSupport::typeFromStart(horario->DBEdit3, QStringLiteral("1430"));
         WindowTestSupport::typeFromStart(horario->DBEdit4, QStringLiteral("1"));
         WindowTestSupport::typeFromStart(horario->DBEdit5, QStringLiteral("111"));
         WindowTestSupport::typeFromStart(horario->DBEdit6, QStringLiteral("1"));
     },
     "DATA = '2024-07-01' and HORA = '14:30' and ID_ATENDENTE = 1 and ID_CLIENTE = 111 and "
     "ID_MEDICO = 1",
     [](WindowTestSupport&) {
         WindowTestSupport::typeFromStart(horario->DBEdit3, QStringLiteral("1100"));
     },
     "ID = 1 and DATA = '2010-03-05' and HORA = '11:00' and ID_CLIENTE = 111 and ID_MEDICO = 1",
     [] { return horario->BitBtn3; }, [] { return horario->BitBtn5; },
     [] { return horario->BitBtn2; }, true},
};

/// How the link is lost, and how it comes back.
enum class Loss { RelayHeld, ServerFrozen, ServerKilled };

const char* lossName(Loss loss) {
    return loss == Loss::RelayHeld      ? "the relay holding"
           : loss == Loss::ServerFrozen ? "the server frozen"
                                        : "the server killed";
}

/// The program's window set on a server of the test's own, reached through a relay: the test
/// holds the relay (a frozen link), stops the server's process (SIGSTOP, a hung server) and
/// lets it go on, or kills the server and starts it again. The desk's
/// recovery is installed as the program installs it, and its boxes are real message boxes,
/// answered with OK as they come up and kept with their icon.
class LostLink : public WindowTestSupport, public ::testing::WithParamInterface<Loss> {
public:
    static constexpr auto Limit = 2s;

    Form* window() const override { return m_window; }
    void SetUp() override {
        WindowTestSupport::SetUp();
        releaseBoxes();
        m_activeWindowOptional = true;
        DataForm::installConnectionRecovery();
        m_answerer.setInterval(20);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                boxes << box->text();
                icons.push_back(box->icon());
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_answerer.start();
    }
    void TearDown() override {
        m_answerer.stop();
        end();
        ErrorReporter::setBeforeAction({});
        CallWatchdog::setLimitForTests(0ms);
        WindowTestSupport::TearDown();
    }

    /// A fresh database holding one record in each table, and the window set over the relay.
    void begin() {
        end();
        db = std::make_unique<TestDatabase>();
        boxes.clear();
        icons.clear();
        {
            // Seeded before the server opens the file.
            Probe probe(db->settings());
            probe.exec(
                QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA MEDICA', 'MEDICO')"));
            probe.exec(QStringLiteral(
                "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, "
                "CIDADE, CEP, TELEFONE) values (111, 'JOAO PEREIRA', 'UNIMED', 'RUA A', '1', "
                "'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"));
            probe.exec(QStringLiteral("insert into EXAMES values (1, 'ANTES', 10)"));
            probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, "
                                      "ID_CLIENTE, ID_MEDICO) values (1, '2010-03-05', '09:00', 1, "
                                      "111, 1)"));
            for (const char* generator :
                 {"GEN_FUNCIONARIOS_ID", "GEN_EXAMES_ID", "GEN_HORARIOS_ID"})
                probe.exec(QStringLiteral("alter sequence %1 restart with 10")
                               .arg(QLatin1String(generator)));
        }
        before = everything();
        proxy = std::make_unique<TcpProxy>(server.port());
        ConnectionSettings s = server.settingsFor(db->path());
        s.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(proxy->port()).arg(db->path());
        Application::createWindowSet(s);
        CallWatchdog::setLimitForTests(Limit);
    }
    void end() {
        m_window = nullptr;
        Application::destroyWindowSet();
        proxy.reset();
        if (!server.running())
            server.start();
    }

    void lose(Loss loss) {
        if (loss == Loss::RelayHeld)
            proxy->freeze();
        else if (loss == Loss::ServerFrozen)
            server.freeze();
        else
            server.kill();
    }
    void bringBack(Loss loss) {
        if (loss == Loss::RelayHeld)
            proxy->thaw();
        else if (loss == Loss::ServerFrozen)
            server.thaw();
        else
            server.start();
    }

    /// Every row of every table, read over a second connection.
    std::map<QString, std::vector<std::vector<Value>>> everything() {
        Probe probe(server.settingsFor(db->path()));
        std::map<QString, std::vector<std::vector<Value>>> all;
        for (const char* table : {"CLIENTE", "FUNCIONARIOS", "EXAMES", "HORARIOS"})
            all[QLatin1String(table)] =
                probe.rows(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
        return all;
    }
    long stored(const QString& table, const char* where) {
        return Probe(server.settingsFor(db->path()))
            .count(table + QStringLiteral(" where ") + QLatin1String(where));
    }
    /// Every table but `table` as it was at the start.
    void expectOthersAsBefore(const char* table) {
        auto now = everything();
        for (const auto& [name, rows] : before)
            if (name != QLatin1String(table)) {
                EXPECT_EQ(now[name], rows) << name.toStdString();
            }
    }

    void in(Form* form, const std::function<void()>& actions) {
        m_window = form;
        session(actions);
        m_window = nullptr;
    }

    PrivateServer server;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TcpProxy> proxy;
    std::map<QString, std::vector<std::vector<Value>>> before;
    std::vector<QMessageBox::Icon> icons;

private:
    Form* m_window = nullptr;
    QTimer m_answerer;
};

const QString Notice = QStringLiteral("A conexão com o servidor foi restabelecida.");
const QString InserirNotice = QString::fromUtf8(IBDataSet::NewRecordWithoutNumber);

// A record being typed (a new one after a change saved, or an edit of a stored one) when the
// link goes: the GRAVAR that meets the lost link fails and keeps it; the link back, the next
// GRAVAR attaches again, says so with the information icon, prepares again what it runs and
// stores the record, once; nothing else changes.
TEST_P(LostLink, ARecordBeingTypedIsStoredOnceByTheNextGravar) {
    const Loss loss = GetParam();
    for (const DeskWindow& d : Windows)
        for (bool editing : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + ", " + lossName(loss) +
                         (editing ? ", an edit" : ", a new record"));
            begin();
            IBDataSet::State pending = IBDataSet::State::Inactive;
            in(d.form(), [&] {
                if (editing) {
                    showPage(0);
                    click(d.cancelar());
                    click(d.alterar());
                    d.change(*this);
                } else {
                    // One change saved first: every statement a GRAVAR runs is prepared
                    // on the old connection.
                    showPage(0);
                    click(d.cancelar());
                    click(d.alterar());
                    d.change(*this);
                    click(d.gravar());
                    d.typeNew(*this);
                }
                pending = state();
                lose(loss);
                click(d.gravar()); // meets the lost link
                EXPECT_EQ(state(), pending);
                bringBack(loss);
                click(d.gravar());
                EXPECT_NE(state(), IBDataSet::State::Edit);
            });
            EXPECT_EQ(pending, editing ? IBDataSet::State::Edit : IBDataSet::State::Insert);
            EXPECT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
            if (boxes.size() < 2 || icons.size() < 2)
                continue;
            EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8(FbClient::noAnswerMessage)))
                << boxes[0].toStdString();
            EXPECT_EQ(icons[0], QMessageBox::Critical);
            EXPECT_EQ(boxes[1], Notice);
            EXPECT_EQ(icons[1], QMessageBox::Information);
            EXPECT_EQ(stored(QLatin1String(d.table), d.changedWhere), 1);
            if (!editing) {
                EXPECT_EQ(stored(QLatin1String(d.table), d.typedWhere), 1);
            }
            EXPECT_EQ(stored(QLatin1String(d.table), "1 = 1"), editing ? 1 : 2);
            expectOthersAsBefore(d.table);
        }
}

// INSERIR meets the lost link: the new record is started all the same, its number drawn once
// the link is back, so that what is typed next goes into it and never over the stored record;
// the box says so. The link back, GRAVAR stores the new record once and nothing else changes.
TEST_P(LostLink, InserirThatMeetsTheLostLinkStartsTheNewRecord) {
    const Loss loss = GetParam();
    for (const DeskWindow& d : Windows) {
        // The clients window's INSERIR asks the server nothing (the key is typed): its GRAVAR
        // meets the lost link instead, as above.
        if (!d.drawsKey)
            continue;
        SCOPED_TRACE(std::string(d.name) + ", " + lossName(loss));
        begin();
        in(d.form(), [&] {
            showPage(0);
            click(d.cancelar()); // on the stored record
            lose(loss);
            d.typeNew(*this); // INSERIR meets the lost link
            EXPECT_EQ(state(), IBDataSet::State::Insert);
            bringBack(loss);
            click(d.gravar());
        });
        EXPECT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
        if (boxes.size() < 2 || icons.size() < 2)
            continue;
        EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8(FbClient::noAnswerMessage)))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith(InserirNotice)) << boxes[0].toStdString();
        EXPECT_EQ(boxes[1], Notice);
        EXPECT_EQ(icons[1], QMessageBox::Information);
        EXPECT_EQ(stored(QLatin1String(d.table), d.typedWhere), 1);
        EXPECT_EQ(stored(QLatin1String(d.table), "1 = 1"), 2);
        expectOthersAsBefore(d.table);
        // The stored record as it was.
        EXPECT_EQ(everything()[QLatin1String(d.table)][0], before[QLatin1String(d.table)][0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, LostLink,
                         ::testing::Values(Loss::ServerKilled, Loss::RelayHeld, Loss::ServerFrozen),
                         [](const ::testing::TestParamInfo<Loss>& info) {
                             return std::string(info.param == Loss::ServerKilled ? "ServerKilled"
                                                : info.param == Loss::RelayHeld  ? "RelayHeld"
                                                                                 : "ServerFrozen");
                         });

} // namespace
