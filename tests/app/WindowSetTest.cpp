/*
 * Drives the real windows and the real start of the program against temporary databases and checks
 * what a user would see. The WindowSet tests build the windows in this process and send them
 * clicks, keys and menu choices, while the StartUp tests go through the start itself, by creating
 * the window set, calling Application::run() or launching the program as a child process. Error
 * boxes are caught by a hook that puts their texts in a list, so a test can demand none, or
 * exactly one. The windows are reached through global pointers such as AGENDA and horario, so a
 * window set has to be created before they are used and destroyed before the next test. ShowModal
 * and run() block, so whatever has to happen meanwhile is queued on a timer first.
 */
#include "app/Application.h"
#include "app/agendaU.h"
#include "app/infoU.h"
#include "common/TestDatabase.h"
#include "data/client/FbClient.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBLookupComboBox.h"
#include "data/text/Errors.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "forms/ErrorBox.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "registers/cadastro_funcionarios.h"
#include "scheduling/agenda_diaU.h"
#include "scheduling/agenda_semanaU.h"
#include "scheduling/agendamentoU.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>
#include <sys/types.h>

namespace {

/// The window set built against a fresh test database and shown as the program shows it.
class WindowSet : public ::testing::Test {
protected:
    // The reporter and the hook are installed before the windows are built, so that an error
    // raised while the record sets open is recorded in boxes like a later one.
    void SetUp() override {
        ErrorBox::installAsReporter();
        previousHook = ErrorBox::setHook([this](const QString& caption, const QString& text) {
            // One entry per box, caption and text joined by a bar. The StartUp tests that call
            // run() add caption and text as two entries instead, so a size of 2 there means one
            // box.
            boxes << caption + u'|' + text;
        });
        Application::createWindowSet(db.settings());
        AGENDA->show();
        AGENDA->activateWindow();
        // Focus and key events depend on the window being active. When this fails, the test body
        // is skipped but TearDown still runs, so the windows and the hook are put back either way.
        ASSERT_TRUE(QTest::qWaitForWindowActive(AGENDA));
    }
    void TearDown() override {
        // The windows go first, while the hook still points at this fixture and db still exists.
        // Restoring the hook afterwards matters because the lambda holds this, which dies with the
        // test.
        Application::destroyWindowSet();
        ErrorBox::setHook(previousHook);
    }

    /// Runs a command and reports which window was shown modally meanwhile; the shown window
    /// is closed with its close box.
    Form* shownBy(const std::function<void()>& command) {
        // A command that opens a modal window does not return until that window closes, so the
        // closing has to come from a timer that fires inside the window's own event loop. The
        // result is the last Form seen, or null when none was shown.
        Form* shown = nullptr;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // With no modal widget the cast gives null and the tick does nothing. Only a Form is
            // closed here, so a command that opens another kind of modal dialog would keep waiting
            // for somebody to close it.
            if (auto* f = qobject_cast<Form*>(QApplication::activeModalWidget());
                f && f->isModal()) {
                shown = f;
                f->close();
            }
        });
        closer.start();
        command();
        // Leaves time for a few more 5 ms ticks, so that a window opened just after the command
        // returned is caught too. A null result therefore means that nothing appeared in this time
        // either.
        QTest::qWait(20);
        return shown;
    }

    // Constructed before SetUp runs and destroyed after TearDown, so the database outlives the
    // windows that are connected to it.
    TestDatabase db;
    ErrorBox::Hook previousHook;
    QStringList boxes;
};

TEST_F(WindowSet, ComponentsReachableByNameWithCaptionsAndSizes) {
    ASSERT_NE(DataModule1, nullptr);
    struct Case {
        Form* form;
        const char* name;
        const char* caption;
        // Unscaled outer sizes. The check below passes both numbers through the form's own
        // scaled(), so the table holds at whatever scale the test machine uses.
        int width, height;
    } cases[] = {{AGENDA, "AGENDA", "AGENDA", 878, 520},
                 {CADASTRO_CLIENTES, "CADASTRO_CLIENTES", "CADASTRO CLIENTES", 813, 458},
                 {CAD_EXAMES, "CAD_EXAMES", "CADASTRO DE EXAMES", 540, 324},
                 {CAD_FUNCIONARIOS, "CAD_FUNCIONARIOS", "CADASTRO FUNCIONARIOS", 707, 346},
                 {horario, "horario", "AGENDAMENTO", 746, 453},
                 {FormINFO, "FormINFO", "Informações", 386, 248},
                 {AGENDA_DIA, "AGENDA_DIA", "AGENDA DO DIA", 781, 480}};
    for (const Case& c : cases) {
        ASSERT_NE(c.form, nullptr) << c.name;
        EXPECT_EQ(c.form->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.form->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.form->outerSize(), QSize(c.form->scaled(c.width), c.form->scaled(c.height)));
        // The whole set is created at once, but only the main window may be visible; the others
        // wait hidden until a command shows them.
        EXPECT_EQ(c.form->isVisible(), c.form == AGENDA) << c.name;
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(WindowSet, TheAppointmentWindowListsTheNamesOfTheRegistersRecordSets) {
    // Each row ties one lookup field to two places, the combo box on the window and the grid
    // column of the same name, which must both draw on the same record set. ATENDENTE and MEDICO
    // share the employees' set.
    struct Case {
        const char* column;
        int gridColumn;
        DBLookupComboBox* box;
        IBDataSet* source;
    } cases[] = {{"ATENDENTE", 4, horario->DBLookupComboBox1, CAD_FUNCIONARIOS->IBDataSet1},
                 {"CLIENTE", 3, horario->DBLookupComboBox2, CADASTRO_CLIENTES->IBDataSet1},
                 {"MEDICO", 5, horario->DBLookupComboBox3, CAD_FUNCIONARIOS->IBDataSet1}};
    DBGridModel* grid = horario->DBGrid1->gridModel();
    for (const Case& c : cases) {
        EXPECT_EQ(c.box->listSource(), c.source) << c.column;
        // The columns are addressed by position, so the field name is asserted first. If the
        // columns were reordered, the next check would otherwise look at another column's source.
        ASSERT_EQ(grid->columnFieldName(c.gridColumn), QString::fromLatin1(c.column));
        EXPECT_EQ(grid->columnListSource(c.gridColumn), c.source) << c.column;
    }
}

TEST_F(WindowSet, EveryMainWindowCommandShowsItsWindowModally) {
    struct Case {
        const char* command;
        std::function<void()> run;
        Form* window;
    };
    // Both helpers only build the action; it runs later, inside shownBy. The inner lambda copies
    // the pointer because the parameter is gone by then.
    auto click = [](QWidget* b) { return [b] { QTest::mouseClick(b, Qt::LeftButton); }; };
    auto choose = [](QAction* a) { return [a] { a->trigger(); }; };
    const Case cases[] = {
        {"Clientes", click(AGENDA->BitBtn2), CADASTRO_CLIENTES},
        {"Funcionarios", click(AGENDA->BitBtn3), CAD_FUNCIONARIOS},
        {"Exames", click(AGENDA->BitBtn6), CAD_EXAMES},
        {"Marcar Horario", click(AGENDA->BitBtn1), horario},
        {"C&liente", choose(AGENDA->CLIENTE1), CADASTRO_CLIENTES},
        {"&Funcionários", choose(AGENDA->FUNCIONARIOS1), CAD_FUNCIONARIOS},
        {"&Exames", choose(AGENDA->EXAMES1), CAD_EXAMES},
        {"&Horários", choose(AGENDA->HORARIOS1), horario},
        {"&INFO", choose(AGENDA->PRODUTORES1), FormINFO},
        {"Agenda do &dia", choose(AGENDA->AGENDADIA1), AGENDA_DIA},
        {"Agenda da &semana", choose(AGENDA->AGENDASEMANA1), AGENDA_SEMANA},
        {"Semana", click(AGENDA->BitBtn7), AGENDA_SEMANA},
    };
    for (const Case& c : cases) {
        // The pointer comparison proves that the right window came up, and the two checks after it
        // that closing it hid it again and left the main window open for the next row.
        EXPECT_EQ(shownBy(c.run), c.window) << c.command;
        EXPECT_FALSE(c.window->isVisible()) << c.command;
        EXPECT_TRUE(AGENDA->isVisible()) << c.command;
    }
    EXPECT_EQ(shownBy([] { AGENDA->N6->trigger(); }), nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(WindowSet, MenusOpenWithAltAndTheMarkedLetterChoosesTheItem) {
    struct Case {
        Qt::Key menuKey;
        QMenu* menu;
        Qt::Key itemKey;
        Form* window;
    } cases[] = {{Qt::Key_C, AGENDA->CADASTRO1, Qt::Key_L, CADASTRO_CLIENTES},
                 {Qt::Key_C, AGENDA->CADASTRO1, Qt::Key_E, CAD_EXAMES},
                 {Qt::Key_A, AGENDA->AGENDA1, Qt::Key_H, horario},
                 {Qt::Key_A, AGENDA->AGENDA1, Qt::Key_D, AGENDA_DIA},
                 {Qt::Key_A, AGENDA->AGENDA1, Qt::Key_S, AGENDA_SEMANA},
                 {Qt::Key_J, AGENDA->SOBRE1, Qt::Key_I, FormINFO}};
    for (const Case& c : cases) {
        // The key goes to a button, not to the menu bar, because Alt with a marked letter has to
        // work from wherever the focus is in the window.
        QTest::keyClick(AGENDA->BitBtn2, c.menuKey, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == c.menu; }))
            << c.menu->title().toStdString();
        // Inside an open menu the marked letter works without Alt. The key click opens a modal
        // window and blocks, so it has to run through shownBy.
        EXPECT_EQ(shownBy([&] { QTest::keyClick(c.menu, c.itemKey); }), c.window);
        // The first two rows open the same menu. If the popup of one row were still up, the next
        // row's wait would succeed at once without its Alt key having done anything.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

TEST_F(WindowSet, TheDayAndTheWeekComeLastInTheAgendaMenuWithLettersOfTheirOwn) {
    QStringList agenda;
    for (QAction* a : AGENDA->AGENDA1->actions())
        agenda << a->text();
    EXPECT_EQ(agenda, QStringList({"&Horários", "Agenda do &dia", "Agenda da &semana"}));
    // No two items of one menu, and no two menus of the bar, share a marked letter.
    auto letter = [](const QString& text) {
        // Finds the letter after the ampersand, in upper case so that &d and &D count as the same
        // key. For "Agenda do &dia" the mark is at index 10 and the result is D; a text with no
        // mark, or with the mark at its very end, gives a null QChar.
        const qsizetype at = text.indexOf(u'&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
    };
    // The first group is the menu bar itself; the items of each menu follow as groups of their
    // own.
    QList<QList<QAction*>> groups{AGENDA->MainMenu1->actions()};
    for (QMenu* menu : {AGENDA->CADASTRO1, AGENDA->AGENDA1, AGENDA->SOBRE1})
        groups << menu->actions();
    for (const QList<QAction*>& group : groups) {
        // Started afresh for each group, since a letter may be used again in another menu. Items
        // with no marked letter are skipped and cannot clash.
        QSet<QChar> seen;
        for (QAction* a : group)
            if (const QChar l = letter(a->text()); !l.isNull()) {
                EXPECT_FALSE(seen.contains(l)) << a->text().toStdString();
                seen.insert(l);
            }
    }
}

TEST_F(WindowSet, MainWindowTabOrderAndEnterOnTheFocusedButton) {
    EXPECT_EQ(QApplication::focusWidget(), AGENDA->BitBtn2);
    QStringList order;
    // Six steps make the full round: the focus starts on the clients button, and the sixth Tab has
    // to bring it back there.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The unchecked cast relies on every tab stop being a push button; a new control of
        // another kind in the tab order needs this line changed.
        order << static_cast<QPushButton*>(QApplication::focusWidget())->text();
    }
    // The week's button, after the bar of the original layout, comes last.
    EXPECT_EQ(order, QStringList({"Funcionarios", "Sair", "Marcar Horario", "Exames", "Semana",
                                  "Clientes"}));
    // Esc does nothing here; Enter shows the clients window.
    EXPECT_EQ(shownBy([] { QTest::keyClick(AGENDA->BitBtn2, Qt::Key_Escape); }), nullptr);
    EXPECT_EQ(shownBy([] { QTest::keyClick(AGENDA->BitBtn2, Qt::Key_Return); }), CADASTRO_CLIENTES);
}

TEST_F(WindowSet, InformationTextKeepsEditsAndEscDoesNothing) {
    // ShowModal blocks, so the checks are queued first and run once its event loop starts. They
    // use EXPECT rather than ASSERT because a fatal check would return before close(), and
    // ShowModal would then never come back.
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(FormINFO));
        EXPECT_EQ(QApplication::focusWidget(), FormINFO->Memo1);
        QTest::keyClicks(FormINFO->Memo1, QStringLiteral("X"));
        QTest::keyClick(FormINFO->Memo1, Qt::Key_Escape);
        // Tab must neither move the focus nor enter a character: the first line is later expected
        // to read XPrograma, with nothing between the X and the old text.
        QTest::keyClick(FormINFO->Memo1, Qt::Key_Tab);
        EXPECT_TRUE(FormINFO->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), FormINFO->Memo1);
        FormINFO->close();
    });
    FormINFO->ShowModal();
    EXPECT_TRUE(FormINFO->Memo1->toPlainText().startsWith(u'X'));
    const QStringList lines = FormINFO->Memo1->toPlainText().split(u'\n');
    // Fatal, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("XPrograma de Agendamento Médicos."));
    EXPECT_EQ(lines[2], QStringLiteral("Desenvolvido por:"));
    QString again;
    // Shows the same window a second time and reads the text while it is open, which proves that
    // the typed X is not reset by a new showing. Closing the window without a button makes
    // ShowModal return mrCancel.
    QTimer::singleShot(0, [&] {
        again = FormINFO->Memo1->toPlainText();
        FormINFO->close();
    });
    EXPECT_EQ(FormINFO->ShowModal(), mrCancel);
    EXPECT_EQ(again, FormINFO->Memo1->toPlainText());
}

TEST_F(WindowSet, SairClosesTheMainWindowAndEndsTheProgram) {
    QTest::mouseClick(AGENDA->BitBtn5, Qt::LeftButton);
    EXPECT_TRUE(Application::terminated());
    EXPECT_FALSE(AGENDA->isVisible());
}

// The start reads the registers' first blocks at most, however large the register and wherever
// the appointments' clients lie in it, one of them deleted: the names are read by key.
TEST(StartUp, AppointmentsOfAnyClientReadNoMoreThanTheRegistersFirstBlock) {
    TestDatabase db;
    // One block executed by the server inserts all the rows, which spares 100000 separate
    // statements. The counter runs from 0 to 99999, so the keys are 1 to 100000 and the names C1
    // to C100000.
    Probe probe(db.settings());
    const int clients = 100000;
    probe.exec(QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do begin "
                              "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (1 + :i, "
                              "'C' || (1 + :i), 'S', 'R', '1', 'B', 'C', '1', '2'); i = i + 1; end "
                              "end")
                   .arg(clients));
    // The first appointment's client is gone; the next one's is the register's last.
    probe.exec("insert into HORARIOS values (1, '2024-05-02', '10:30', null, 999999, null, null)");
    // The client is key 100000, named C100000. Finding that name by reading the register from its
    // start would mean fetching nearly all of it, which the row counts below would reveal.
    probe.exec(QStringLiteral("insert into HORARIOS values (2, '2024-05-02', '11:00', null, %1, "
                              "null, null)")
                   .arg(clients));
    ErrorBox::installAsReporter();
    QStringList boxes;
    const ErrorBox::Hook previous = ErrorBox::setHook(
        [&](const QString& caption, const QString& text) { boxes << caption + u'|' + text; });
    Application::createWindowSet(db.settings());
    AGENDA->show();
    QTest::qWait(100); // the hidden windows' views lay themselves out meanwhile
    IBDataSet* list = CADASTRO_CLIENTES->IBDataSet1;
    // The two checks belong together: few rows alone could also mean a short table, while
    // canFetchMore shows that the rest is there and was left unread.
    EXPECT_LE(list->rowCount(), IBDataSet::BufferChunks);
    EXPECT_TRUE(list->canFetchMore());
    IBDataSet* appointments = horario->IBDataSet1;
    const int name = appointments->FieldByName(QStringLiteral("CLIENTE"))->index();
    ASSERT_EQ(appointments->rowCount(), 1); // the list waits for its window's first showing
    EXPECT_TRUE(isNull(appointments->rowValue(0, name)));
    // Moves to the second appointment, which brings in its row, so the name of the register's last
    // client can be looked up.
    appointments->Next();
    EXPECT_EQ(appointments->rowValue(1, name), Value{QStringLiteral("C%1").arg(clients)});
    // Repeated after the lookup, since resolving C100000 is the step that could have pulled the
    // client list forward.
    EXPECT_LE(list->rowCount(), IBDataSet::BufferChunks);
    Application::destroyWindowSet();
    ErrorBox::setHook(previous);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST(StartUp, UnreachableDatabaseShowsOneStartupBoxAndExitsWithOne) {
    QTemporaryDir config;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    // The program looks for agenda/agenda.ini below this folder, so a temporary one keeps the test
    // away from the settings of whoever runs it.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QDir().mkpath(config.path() + QStringLiteral("/agenda"));
    QFile ini(config.path() + QStringLiteral("/agenda/agenda.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nDatabaseName=127.0.0.1/1:/nonexistent.fdb\nuser_name=SYSDBA\n");
    ini.close();
    QStringList boxes;
    const auto previous = ErrorBox::setHook(
        [&](const QString& caption, const QString& text) { boxes << caption << text; });
    const int code = Application::run();
    ErrorBox::setHook(previous);
    qputenv("XDG_CONFIG_HOME", previousConfig);
    EXPECT_EQ(code, 1);
    // Fatal, because both entries are indexed below; the size also proves that the failure was
    // reported once and not again by a later step of the start.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(boxes[0], QStringLiteral("Application Error"));
    // The first line, then the connection error's message (the server's lines) and a period.
    const QString text = boxes[1];
    const qsizetype firstBreak = text.indexOf(QStringLiteral("\r\n"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Exception \\w+ in module test_app at [0-9A-F]{8}\\.$"))
            .match(text.left(firstBreak))
            .hasMatch())
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(".\r\n"))) << text.toStdString();
    // The line break after the first line takes 2 characters and the closing period with its line
    // break 3, so more than 5 means that some message stands between them.
    EXPECT_GT(text.size() - firstBreak, 5);
    EXPECT_EQ(AGENDA, nullptr);
    EXPECT_EQ(DataModule1, nullptr);
}

} // namespace

namespace {

// Every way a start can fail ends in one start-up box naming the problem and exit code 1,
// without showing the main window or changing the settings. What the program says itself is
// Portuguese, names the settings file (or the password file) and the command that fixes it.
TEST(StartUp, FailedStartsShowOneBoxNamingTheProblem) {
    TestDatabase db;
    // The appointment window's record set is the last to open, after every window was built.
    TestDatabase noAppointments;
    Probe(noAppointments.settings()).exec(QStringLiteral("drop table HORARIOS"));
    QTemporaryDir scratch;
    const QString notADatabase = scratch.filePath(QStringLiteral("not-a-database.fdb"));
    {
        // The inner block closes the file, so its bytes are on disk before a start reads it. The
        // file exists but holds no database, which separates this case from the missing file.
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(16384, 'x'));
    }
    struct Case {
        const char* name;
        QByteArray ini;
        QByteArray passwordFile; // written mode 0644 when not empty
        QString password;        // ISC_PASSWORD when not empty
        // A row with this set is skipped when no test server is available; the others run
        // everywhere.
        bool needsServer;
        QString expected;
        QString fix; ///< the command the box names; none for the engine's own texts
        bool namesPasswordFile = false;
    };
    const QByteArray serverIni =
        "[General]\nDatabaseName=" + (TestServer::address() + ':' + db.path()).toUtf8() +
        "\nuser_name=" + qgetenv("AGENDA_TEST_USER") + "\n";
    const std::vector<Case> cases{
        {"wrong password",
         serverIni,
         {},
         qEnvironmentVariable("AGENDA_TEST_PASSWORD") + "-x",
         true,
         QStringLiteral("recusou o usuário"),
         QStringLiteral("agenda-admin desk")},
        {"no DatabaseName",
         "[General]\nuser_name=SYSDBA\n",
         {},
         {},
         false,
         QStringLiteral("falta DatabaseName"),
         QStringLiteral("agenda-admin desk")},
        {"database file missing",
         "[General]\nDatabaseName=" + (db.path() + QStringLiteral(".missing.fdb")).toUtf8() +
             "\nuser_name=SYSDBA\n",
         {},
         {},
         false,
         QStringLiteral("indica o banco de dados %1.missing.fdb, que não existe").arg(db.path()),
         QStringLiteral("agenda-admin create %1.missing.fdb").arg(db.path())},
        // Attached while the main window is built: the failed attach still ends the start.
        {"not a database",
         "[General]\nDatabaseName=" + notADatabase.toUtf8() + "\nuser_name=SYSDBA\n",
         {},
         {},
         false,
         QStringLiteral("não pôde ser aberto"),
         QStringLiteral("agenda-admin check %1").arg(notADatabase)},
        {"server unreachable",
         "[General]\nDatabaseName=127.0.0.1/1:/nonexistent.fdb\nuser_name=SYSDBA\n",
         {},
         {},
         false,
         QStringLiteral("não pôde ser alcançado"),
         QStringLiteral("agenda-admin desk")},
        {"a table missing",
         "[General]\nDatabaseName=" + noAppointments.path().toUtf8() + "\nuser_name=SYSDBA\n",
         {},
         {},
         false,
         QStringLiteral("HORARIOS"),
         {}},
        {"password file others can read",
         "[General]\nDatabaseName=" + db.path().toUtf8() + "\n",
         "secret\n",
         {},
         false,
         QStringLiteral("pode ser lido por outros usuários"),
         QStringLiteral("chmod 600"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsServer && !TestServer::available())
            continue;
        // Each row gets its own folder, so a password file written for one row cannot affect
        // another.
        QTemporaryDir config;
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray previousPassword = qgetenv("ISC_PASSWORD");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // The variable is removed, not just left alone, so that a password set in the tester's own
        // environment does not reach the rows that expect none.
        if (c.password.isEmpty())
            qunsetenv("ISC_PASSWORD");
        else
            qputenv("ISC_PASSWORD", c.password.toUtf8());
        QDir().mkpath(config.path() + QStringLiteral("/agenda"));
        QFile ini(config.path() + QStringLiteral("/agenda/agenda.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.ini);
        ini.close();
        const QString passwordPath = config.path() + QStringLiteral("/agenda/password");
        if (!c.passwordFile.isEmpty()) {
            QFile pw(passwordPath);
            ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
            pw.write(c.passwordFile);
            pw.close();
            // Set explicitly, because the mode a new file gets depends on the umask of the test
            // run, and this row needs a file that group and others can read.
            pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        QStringList boxes;
        const auto previous = ErrorBox::setHook(
            [&](const QString& caption, const QString& text) { boxes << caption << text; });
        const int code = Application::run();
        ErrorBox::setHook(previous);
        // The environment is restored before the result checks, since a fatal one leaves the test
        // at once and later tests would inherit the temporary folder and password.
        qputenv("XDG_CONFIG_HOME", previousConfig);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing; the distinction decides between removing it and writing it
        // back.
        if (previousPassword.isNull())
            qunsetenv("ISC_PASSWORD");
        else
            qputenv("ISC_PASSWORD", previousPassword);

        EXPECT_EQ(code, 1);
        ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_EQ(boxes[0], QStringLiteral("Application Error"));
        EXPECT_TRUE(boxes[1].contains(c.expected)) << boxes[1].toStdString();
        if (!c.fix.isEmpty()) {
            EXPECT_TRUE(boxes[1].contains(c.fix)) << boxes[1].toStdString();
            EXPECT_TRUE(boxes[1].contains(c.namesPasswordFile ? passwordPath : ini.fileName()))
                << boxes[1].toStdString();
        }
        // The content of the password file must not be repeated in the box, even though the box
        // names the file.
        EXPECT_FALSE(boxes[1].contains(QStringLiteral("secret")));
        EXPECT_EQ(AGENDA, nullptr);
        EXPECT_EQ(DataModule1, nullptr);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_EQ(ini.readAll(), c.ini) << "the settings are left as they were";
    }
}

// A new user's first start: with no settings and no database the program makes both, as the
// database command's create and desk do, shows its main window and says once, in Portuguese,
// where the database is and that agenda-admin backup keeps it safe; the next start says nothing.
TEST(StartUp, TheFirstStartMakesTheDatabaseAndSaysOnceWhereItIs) {
    QTemporaryDir home;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QString database = home.filePath(QStringLiteral("data/agenda/agenda.fdb"));
    const QString settings = home.filePath(QStringLiteral("config/agenda/agenda.ini"));
    // Both starts share one home folder. The first finds it empty, the second finds the database
    // and settings that the first one made.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        QStringList boxes;
        bool shown = false;
        const auto previous = ErrorBox::setHook(
            [&](const QString& caption, const QString& text) { boxes << caption << text; });
        // Ends the program once its main window is shown (and a box told, on the first start).
        QTimer ender;
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms from inside run(). The first start counts as shown once the main
        // window is visible and a box was recorded; the second needs only the window.
        QObject::connect(&ender, &QTimer::timeout, [&] {
            if (AGENDA && AGENDA->isVisible() && (start == 2 || !boxes.isEmpty()))
                shown = true;
            // If the window of the second start is up after 200 ms, the ticks return here until
            // 500 ms have passed, and only then is the program ended.
            if (shown && start == 2 && waited.elapsed() < 500)
                return; // time for a box that should not come
            // After 60 seconds the program is ended anyway with shown still false, so a start that
            // gets stuck in its loop fails the check below rather than hanging the test run.
            if (shown || waited.elapsed() > 60000)
                Application::terminate();
        });
        ender.start(20);
        const int code = Application::run();
        ErrorBox::setHook(previous);
        EXPECT_EQ(code, 0) << boxes.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_TRUE(shown);
        if (start == 1) {
            ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral("\n---\n")).toStdString();
            EXPECT_EQ(boxes[0], ErrorBox::programTitle());
            EXPECT_TRUE(boxes[1].contains(QStringLiteral("O banco de dados deste posto foi criado "
                                                         "em\n%1\n")
                                              .arg(database)))
                << boxes[1].toStdString();
            EXPECT_TRUE(boxes[1].contains(QStringLiteral("agenda-admin backup %1").arg(database)))
                << boxes[1].toStdString();
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("\n---\n")).toStdString();
        }
        EXPECT_TRUE(QFileInfo(database).size() > 0);
        QFile ini(settings);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        // The trailing line break is part of the match, so the path has to be complete and not
        // merely the beginning of a longer one.
        EXPECT_TRUE(ini.readAll().contains("DatabaseName=" + database.toUtf8() + "\n"));
    }
    // Made as the database command makes it: the four tables and the desks' role.
    Probe made(ConnectionSettings{database});
    EXPECT_EQ(made.count(QStringLiteral("CLIENTE")), 0);
    EXPECT_EQ(made.count(QStringLiteral("RDB$ROLES WHERE RDB$ROLE_NAME = 'AGENDA_POSTO'")), 1);
    // Masks the two read bits and expects none left: neither the group nor other users may read
    // the patients' data.
    EXPECT_EQ(QFileInfo(database).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions{});
    qputenv("XDG_CONFIG_HOME", previousConfig);
    qputenv("XDG_DATA_HOME", previousData);
}

} // namespace

namespace {

// A desktop logging out ends the program with a signal: the real program, started on a
// database of its own, ends in order and leaves the database usable; a failed start waiting
// on its box ends too, with the failed start's exit code.
// A database in a folder with accents starts under the C locale too (exit code 0, not 1).
TEST(StartUp, AnEndSignalEndsTheProgramInOrder) {
    TestDatabase db;
    QTemporaryDir config;
    QDir().mkpath(config.path() + QStringLiteral("/agenda"));
    // A folder with accents, opened under the C locale (a session started with no LANG).
    const QString accented = config.path() + QStringLiteral("/Clínica São José");
    QDir().mkpath(accented);
    // The accented case works on a copy, so the same database content is opened and only the path
    // differs.
    ASSERT_TRUE(QFile::copy(db.path(), accented + QStringLiteral("/agenda.fdb")));
    struct Case {
        int signal;
        QByteArray database;
        int exitCode;
        bool cLocale = false;
    } cases[] = {
        {SIGTERM, db.path().toUtf8(), 0},
        {SIGHUP, db.path().toUtf8(), 0},
        {SIGINT, db.path().toUtf8(), 0},
        {SIGTERM, db.path().toUtf8() + ".missing", 1},
        {SIGTERM, (accented + QStringLiteral("/agenda.fdb")).toUtf8(), 0, true},
    };
    for (const Case& c : cases) {
        // SIGTERM occurs in three rows, so the signal alone would not tell which one failed; the
        // database path is traced as well.
        SCOPED_TRACE(c.signal);
        SCOPED_TRACE(c.database.toStdString());
        QFile ini(config.path() + QStringLiteral("/agenda/agenda.ini"));
        // The rows share one settings file. Opening it for writing only empties it, so each row
        // replaces the text of the row before.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nDatabaseName=" + c.database + "\n");
        ini.close();
        QProcess program;
        // A copy that is handed to the child alone; this process keeps its own environment and has
        // nothing to restore.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (c.cLocale) {
            // LC_ALL takes precedence over LANG and the single LC_ variables, so the child runs
            // under the C locale whatever the test run was started with.
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
            env.remove(QStringLiteral("LANG"));
        }
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(AGENDA_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Up and waiting: in its loop, or on the failed start's box.
        QTest::qWait(1500);
        // A program that has already ended by itself would make the signal meaningless, so it has
        // to be still running; if it is not, its error output explains why.
        ASSERT_EQ(program.state(), QProcess::Running)
            << program.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
        // A signal left to its default action kills the process, which QProcess reports as
        // CrashExit. NormalExit therefore proves that the program took the signal and left by its
        // own way out.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
    }
    // Opened after the children have ended: a query that still answers shows that none of the
    // signals left the shared database unusable.
    Probe probe(db.settings());
    EXPECT_EQ(probe.count(QStringLiteral("EXAMES")), 0);
}

} // namespace
