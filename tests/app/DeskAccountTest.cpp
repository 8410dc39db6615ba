/*
 * Checks what a database account limited to the AGENDA_POSTO role can do, from the admin command
 * through the settings file to the program's windows. Each test creates the database on a private
 * server and adds the account; one then starts the program with a broken role setup and reads the
 * error box, the other saves records in four windows and reads them back as SYSDBA. Settings are
 * found through XDG_CONFIG_HOME, which belongs to the whole process, so each test changes it just
 * around the load or the start. The window being driven is the one in m_window.
 */
#include "../admin/AdminProcess.h"
#include "app/Application.h"
#include "common/PrivateServer.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "forms/ErrorBox.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agendamentoU.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QCalendarWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

/// A clinic set up as the README says: the database made on the server with the database
/// command, a desk account added with it, and the program run with that account.
class DeskAccount : public WindowTestSupport {
public:
    Form* window() const override { return m_window; }
    // The second test destroys the window set itself before its last checks, so this call also
    // happens when no set is left. It is still needed for a test that stops early at a failed
    // assertion.
    void TearDown() override {
        m_window = nullptr;
        Application::destroyWindowSet();
        WindowTestSupport::TearDown();
    }

    // The server's password goes into the child's environment alone, not into this process.
    // `input` carries what the command is to read, such as the new account's password with its
    // line end.
    CommandRun admin(const QStringList& arguments, const QByteArray& input = {}) {
        QProcessEnvironment env = adminEnvironment(home);
        env.insert(QStringLiteral("ISC_PASSWORD"), server.password());
        return runAdmin(env, arguments, input, 120000);
    }

    PrivateServer server{QStringLiteral("SYSDBA")};
    // Home of the admin commands; the settings that `desk` writes are later loaded from `config`
    // beneath it.
    QTemporaryDir home;
    Form* m_window = nullptr;
};

// A desk account that connects without the desks' role, or with a role it was not given, is
// refused every table: the start-up box says so in Portuguese, names the settings file and the
// command that gives the role.
TEST_F(DeskAccount, WithoutItsRoleTheStartSaysWhichCommandGivesIt) {
    const QString location =
        server.address() + u':' + server.folder() + QStringLiteral("/clinica.fdb");
    CommandRun run = admin({QStringLiteral("create"), location});
    ASSERT_EQ(run.code, 0) << run;
    // The account is added in lower case and is RECEPCAO from here on, because Firebird keeps
    // unquoted user names in upper case.
    run =
        admin({QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("recepcao")},
              "senha-do-posto\n");
    ASSERT_EQ(run.code, 0) << run;
    struct Case {
        const char* what;
        // True takes the role away before the start. Nothing gives it back, so a case that relies
        // on the grant has to stand earlier in the array.
        bool revoked;
        const char* roleLine;
        QString expected;
        QString fix;
    } cases[] = {
        {"no role named", false, "", QStringLiteral("entra sem o papel AGENDA_POSTO"),
         QStringLiteral("agenda-admin desk %1 --user RECEPCAO").arg(location)},
        {"the role taken from the account", true, "sql_role_name=AGENDA_POSTO\n",
         QStringLiteral("não existe no banco %1 ou não foi dado a RECEPCAO").arg(location),
         QStringLiteral("agenda-admin upgrade %1").arg(location)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.revoked) {
            // Only a connection with the server owner's rights can revoke the role; the desk
            // account could not do this to itself.
            ConnectionSettings owner =
                server.settingsFor(server.folder() + QStringLiteral("/clinica.fdb"));
            Probe(owner).exec(QStringLiteral("REVOKE AGENDA_POSTO FROM USER RECEPCAO"));
        }
        QTemporaryDir config;
        QDir().mkpath(config.filePath(QStringLiteral("agenda")));
        QFile ini(config.filePath(QStringLiteral("agenda/agenda.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The role line is either empty or complete with its line end, so the file is well formed
        // in both cases. The password is left out and comes from ISC_PASSWORD below.
        ini.write("[General]\nDatabaseName=" + location.toUtf8() + "\nuser_name=RECEPCAO\n" +
                  c.roleLine);
        ini.close();
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("ISC_PASSWORD", "senha-do-posto");
        QStringList boxes;
        // The hook collects the message in place of a dialog. It stores caption and text as two
        // entries, so one box makes `boxes` two long.
        const auto previous = ErrorBox::setHook(
            [&](const QString& caption, const QString& text) { boxes << caption << text; });
        const int code = Application::run();
        // Put back before any assertion: a failed ASSERT leaves the function, and the hook holds a
        // reference to this pass's `boxes`.
        ErrorBox::setHook(previous);
        qputenv("XDG_CONFIG_HOME", previousConfig);
        qunsetenv("ISC_PASSWORD");
        EXPECT_EQ(code, 1);
        ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_EQ(boxes[0], QStringLiteral("Application Error"));
        // The second entry must hold all four pieces: what is wrong with the role, the command
        // that mends it, the path of the settings file and the permission that was refused.
        for (const QString& said : {c.expected, c.fix, ini.fileName(),
                                    QStringLiteral("Sem permissão: falta o direito de consultar")})
            EXPECT_TRUE(boxes[1].contains(said)) << boxes[1].toStdString();
    }
}

// The sessions build on each other: the appointment names employee 1 and client 123456789, both
// saved in earlier windows, so their order matters. Whatever is typed is compared at the end with
// the stored rows, read by another account.
TEST_F(DeskAccount, ADeskUserSavesInEveryWindowAndCannotChangeTheTables) {
    const QString location =
        server.address() + u':' + server.folder() + QStringLiteral("/clinica.fdb");
    CommandRun run = admin({QStringLiteral("create"), location});
    ASSERT_EQ(run.code, 0) << run;
    run =
        admin({QStringLiteral("user"), QStringLiteral("add"), location, QStringLiteral("recepcao")},
              "senha-do-posto\n");
    ASSERT_EQ(run.code, 0) << run;

    // The desk's settings as `desk` writes them and the program reads them.
    run = admin(
        {QStringLiteral("desk"), location, QStringLiteral("--user"), QStringLiteral("RECEPCAO")},
        "senha-do-posto\n");
    ASSERT_EQ(run.code, 0) << run;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    // Loading under the swapped variable proves that the file written by the admin command is one
    // the program can read; the variable is put back as soon as the settings are in memory.
    const ConnectionSettings desk = ConnectionSettings::load();
    qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(desk.user_name, QStringLiteral("RECEPCAO"));
    EXPECT_EQ(desk.sql_role_name, QStringLiteral("AGENDA_POSTO"));
    EXPECT_EQ(desk.password, QStringLiteral("senha-do-posto"));
    // Copied from the desk's settings so that it reaches the same database; the role is cleared
    // because SYSDBA does not need it.
    ConnectionSettings owner = desk;
    owner.user_name = QStringLiteral("SYSDBA");
    owner.password = server.password();
    owner.sql_role_name.clear();

    Application::createWindowSet(desk);
    m_window = CAD_FUNCIONARIOS;
    session([&] {
        typeInto(CAD_FUNCIONARIOS->DBEdit2, QStringLiteral("BRUNO LIMA"));
        typeInto(CAD_FUNCIONARIOS->DBEdit3, QStringLiteral("MEDICO"));
        click(CAD_FUNCIONARIOS->BitBtn1);
    });
    m_window = CAD_EXAMES;
    session([&] {
        typeInto(CAD_EXAMES->DBEdit2, QStringLiteral("HEMOGRAMA"));
        // Typed with a decimal comma and expected below as the number 25.5.
        typeInto(CAD_EXAMES->DBEdit3, QStringLiteral("25,5"));
        click(CAD_EXAMES->BitBtn1);
    });
    m_window = CADASTRO_CLIENTES;
    session([&] {
        TCADASTRO_CLIENTES* c = CADASTRO_CLIENTES;
        typeInto(c->DBEdit1, QStringLiteral("123456789"));
        // Typed in lower case; the stored name is expected in capitals.
        typeInto(c->DBEdit2, QStringLiteral("maria da silva"));
        c->DBComboBox1->setFocus(Qt::MouseFocusReason);
        // Alt+Down opens the list, Home goes to its first entry and Return takes it. The last two
        // keys go to the view, which is what the user works in once the list is open.
        QTest::keyClick(c->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(c->DBComboBox1->view(), Qt::Key_Home);
        QTest::keyClick(c->DBComboBox1->view(), Qt::Key_Return);
        typeInto(c->DBEdit6, QStringLiteral("Rua das Flores"));
        typeInto(c->DBEdit7, QStringLiteral("12"));
        typeInto(c->DBEdit8, QStringLiteral("Centro"));
        typeInto(c->DBEdit9, QStringLiteral("Recife"));
        typeInto(c->DBEdit10, QStringLiteral("52011-020"));
        typeInto(c->DBEdit3, QStringLiteral("(81)32215566"));
        click(c->BitBtn1);
    });
    m_window = horario;
    m_activeWindowOptional = true;
    const QDate day(2024, 7, 1);
    session([&] {
        showPage(0);
        click(horario->BitBtn1);
        // Setting the date only moves the selection. The mouse click on that day's cell in the
        // calendar's inner table is what raises the calendar's click signal, as a user's click
        // would.
        horario->MonthCalendar1->setSelectedDate(day);
        auto* view = horario->MonthCalendar1->findChild<QTableView*>();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->currentIndex()).center());
        typeFromStart(horario->DBEdit3, QStringLiteral("0930"));
        typeFromStart(horario->DBEdit4, QStringLiteral("1"));
        typeFromStart(horario->DBEdit5, QStringLiteral("123456789"));
        typeFromStart(horario->DBEdit6, QStringLiteral("1"));
        click(horario->BitBtn2);
    });
    m_window = nullptr;
    // The windows are closed before `boxes` is examined, so a message raised while closing counts
    // as a failure too.
    Application::destroyWindowSet();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // Each query compares the whole result, so a missing, doubled or extra record fails as well as
    // a wrong value.
    Probe check(owner);
    EXPECT_EQ(check.rows(QStringLiteral("select ID, NOME_FUNCIONARIO from FUNCIONARIOS")),
              (std::vector<std::vector<Value>>{{Value(1), Value(QStringLiteral("BRUNO LIMA"))}}));
    EXPECT_EQ(check.rows(QStringLiteral("select NOME_EXAME, VALOR_UNITARIO from EXAMES")),
              (std::vector<std::vector<Value>>{{Value(QStringLiteral("HEMOGRAMA")), Value(25.5)}}));
    EXPECT_EQ(check.rows(QStringLiteral("select ID_CPF, NOME_CLIENTE from CLIENTE")),
              (std::vector<std::vector<Value>>{
                  {Value(123456789), Value(QStringLiteral("MARIA DA SILVA"))}}));
    EXPECT_EQ(check.rows(QStringLiteral("select DATA, HORA, ID_CLIENTE, ID_MEDICO from HORARIOS")),
              (std::vector<std::vector<Value>>{
                  {Value(day), Value(QTime(9, 30)), Value(123456789), Value(1)}}));

    // What the role does not give is refused, and the message names the right first.
    struct Case {
        const char* sql;
        // Null where the refusal alone is checked and not its wording.
        const char* first;
    };
    const Case cases[] = {
        {"drop table HORARIOS",
         "Sem permissão: falta o direito de apagar (DROP) na tabela HORARIOS"},
        {"create table NOVA (A integer)", nullptr},
        {"alter table CLIENTE add X integer",
         "Sem permissão: falta o direito de alterar a estrutura (ALTER) na tabela CLIENTE"},
        {"grant select on CLIENTE to PUBLIC", nullptr},
    };
    Probe deskProbe(desk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            deskProbe.exec(QString::fromLatin1(c.sql));
            ADD_FAILURE() << "not refused";
        } catch (const DatabaseError& e) {
            if (c.first) {
                // Lines of the message are separated by CR LF; section 0 is the first line, the
                // one that names the missing right.
                EXPECT_EQ(e.message().section(QStringLiteral("\r\n"), 0, 0).toStdString(), c.first);
            }
        }
    }
    // The refusals are confirmed by their effect: HORARIOS still has its one row, and the system
    // table of relations has no NOVA.
    EXPECT_EQ(check.count(QStringLiteral("HORARIOS")), 1);
    EXPECT_EQ(check.scalar(QStringLiteral(
                  "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'NOVA'")),
              Value(0));
}

} // namespace
