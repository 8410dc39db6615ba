// The program driven as a Brazilian front desk drives it: the real program on an X server with
// a window manager, the keyboard layout set to the Brazilian ABNT2 one, and real X key events
// (xdotool, through XTest) for every key, dead keys included, so that each accented letter is
// composed by the keyboard layout and the input context on its way into the program, as at a
// desk. What the program stored is read back through a second connection, with its length in
// bytes: one byte for each letter, as the clinic's 8-bit text keeps it.

#include "common/TestDatabase.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

/// Runs xdotool with `args`; its standard output, trimmed, or nothing when it failed.
QString xdotool(const QStringList& args, bool* ok = nullptr) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool done = p.waitForFinished(20000);
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed() : QString();
}

/// The windows shown with this exact title.
QStringList visibleWindows(const QString& title) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/// The window shown with this exact title, or an empty text when there is none.
QString visibleWindow(const QString& title) { return visibleWindows(title).value(0); }

bool waitForWindow(const QString& title, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!visibleWindow(title).isEmpty())
            return true;
        QTest::qWait(100);
    }
    return false;
}

/// The keys an ABNT2 desk presses for one character: an accented letter is its dead key and
/// then the letter; "ç" has a key of its own.
QStringList keysFor(QChar c) {
    static const QHash<char16_t, QString> named = {
        {u' ', QStringLiteral("space")},        {u'/', QStringLiteral("slash")},
        {u':', QStringLiteral("colon")},        {u'-', QStringLiteral("minus")},
        {u'(', QStringLiteral("parenleft")},    {u')', QStringLiteral("parenright")},
        {u',', QStringLiteral("comma")},        {u'.', QStringLiteral("period")},
        {u'ç', QStringLiteral("ccedilla")},     {u'Ç', QStringLiteral("Ccedilla")},
        {0xA0, QStringLiteral("nobreakspace")}, {0xAD, QStringLiteral("hyphen")}};
    static const QHash<char16_t, QString> deadKeys = {{0x0301, QStringLiteral("dead_acute")},
                                                      {0x0300, QStringLiteral("dead_grave")},
                                                      {0x0303, QStringLiteral("dead_tilde")},
                                                      {0x0302, QStringLiteral("dead_circumflex")},
                                                      {0x0308, QStringLiteral("dead_diaeresis")}};
    if (named.contains(c.unicode()))
        return {named.value(c.unicode())};
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return {QString(c)};
    const QString parts = c.decomposition();
    if (parts.size() == 2 && deadKeys.contains(parts[1].unicode()))
        return {deadKeys.value(parts[1].unicode()), QString(parts[0])};
    return {QStringLiteral("U%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper()};
}

/// Key names, as xdotool spells them, pressed one after another.
void press(const QStringList& keys) {
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    bool ok = false;
    xdotool(args + keys, &ok);
    ASSERT_TRUE(ok) << "xdotool key " << keys.join(u' ').toStdString();
    QTest::qWait(100);
}

/// Types the text on the keyboard, each accent with its dead key.
void type(const QString& text) {
    QStringList keys;
    for (QChar c : text)
        keys += keysFor(c);
    press(keys);
}

void tab(int times = 1) {
    QStringList keys;
    for (int i = 0; i < times; ++i)
        keys << QStringLiteral("Tab");
    press(keys);
}

/// Clicks at a place of a window's client area.
void clickIn(const QString& window, int x, int y) {
    bool ok = false;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y), QStringLiteral("click"), QStringLiteral("1")},
            &ok);
    ASSERT_TRUE(ok);
    QTest::qWait(300);
}

/// The real program as a desk of the test server, on the X server of the test, with the
/// desk's own settings.
class Desk {
public:
    explicit Desk(const TestDatabase& db) {
        QDir().mkpath(config.path() + QStringLiteral("/agenda"));
        QFile ini(config.path() + QStringLiteral("/agenda/agenda.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the settings");
        ini.write("[General]\nDatabaseName=" + (TestServer::address() + ':' + db.path()).toUtf8() +
                  "\nuser_name=" + qgetenv("AGENDA_TEST_USER") + "\n");
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // What the desk saves by default (a printed file) goes to a home of the test's own.
        env.insert(QStringLiteral("HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The input context a desk without an input-method server has: Qt's own compose
        // context, which turns dead keys into committed text by the locale's compose table.
        env.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("compose"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_CTYPE"));
        env.insert(QStringLiteral("ISC_PASSWORD"), qEnvironmentVariable("AGENDA_TEST_PASSWORD"));
        env.remove(QStringLiteral("AGENDA_TEST_PASSWORD"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(AGENDA_BINARY), {});
    }
    ~Desk() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    /// Waits for the main window and makes it the active one.
    bool up() {
        if (!program.waitForStarted(10000) || !waitForWindow(QStringLiteral("AGENDA")))
            return false;
        bool ok = false;
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                 visibleWindow(QStringLiteral("AGENDA"))},
                &ok);
        QTest::qWait(300);
        return ok;
    }
    /// Opens a window from the main window's menu (Alt and the menu's letter, then the
    /// command's letter) and waits for it; the focus is then on its page tabs.
    void open(const QString& menuKey, const QString& commandKey, const QString& title) {
        press({QStringLiteral("alt+") + menuKey});
        press({commandKey});
        ASSERT_TRUE(waitForWindow(title)) << title.toStdString() << " did not open";
        QTest::qWait(300);
    }

    QTemporaryDir config;
    QProcess program;
};

/// The clients window's record page in tab order from its page tabs: CPF, Nome, RG, Data
/// Nascimento, Rua, Número, Bairro, Cidade, CEP; then past EXCLUIR, ALTERAR, GRAVAR, CANCELAR to
/// Convênio, past INSERIR to Telefone; back to GRAVAR, which Space presses.
void typeClient(const QStringList& f) {
    ASSERT_EQ(f.size(), 11);
    tab();
    for (int i = 0; i < 9; ++i) {
        if (!f[i].isEmpty())
            type(f[i]);
        tab();
    }
    tab(4);
    type(f[9]); // Convênio
    tab(2);
    type(f[10]); // Telefone
    press({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
           QStringLiteral("shift+Tab"), QStringLiteral("space")});
}

/// Rows of a select, each column as text (dates as YYYY-MM-DD, times as HH:MM:SS).
QStringList rowsAsText(Probe& probe, const QString& sql) {
    QStringList out;
    for (const auto& row : probe.rows(sql)) {
        QStringList cols;
        for (const Value& v : row) {
            if (const auto* s = std::get_if<QString>(&v))
                cols << *s;
            else if (const auto* i = std::get_if<std::int32_t>(&v))
                cols << QString::number(*i);
            else if (const auto* d = std::get_if<double>(&v))
                cols << QString::number(*d);
            else if (const auto* date = std::get_if<QDate>(&v))
                cols << date->toString(Qt::ISODate);
            else if (const auto* time = std::get_if<QTime>(&v))
                cols << time->toString(QStringLiteral("HH:mm:ss"));
            else
                cols << QStringLiteral("NULL");
        }
        out << cols.join(QStringLiteral(" | "));
    }
    return out;
}

/// Waits until the select gives the expected rows (the program works through the keys on its
/// own time), then compares.
void expectRows(Probe& probe, const QString& sql, const QStringList& expected) {
    QStringList got;
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(200);
        got = rowsAsText(probe, sql);
    } while (got != expected && t.elapsed() < 5000);
    EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString())
        << sql.toStdString();
}

struct DeskCase {
    const char* name;
    std::function<void(Probe&)> seed;
    std::function<void(Desk&)> drive;
    QString select;
    QStringList expected;
};

const QString clientSelect = QStringLiteral(
    "select ID_CPF, NOME_CLIENTE, octet_length(NOME_CLIENTE), RG, DATA_NASCIMENTO, RUA, "
    "octet_length(RUA), NUMERO_CASA, BAIRRO, octet_length(BAIRRO), CIDADE, octet_length(CIDADE), "
    "CEP, CONVENIO, TELEFONE from CLIENTE order by ID_CPF");

class DeskInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X server (run under tests/forms/under-window-manager)";
        for (const char* tool : {"xdotool", "setxkbmap"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (packages xdotool, x11-xkb-utils)";
        if (!TestServer::available())
            GTEST_SKIP() << "no test server";
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("br")}), 0);
        QProcess query;
        query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        ASSERT_TRUE(query.waitForFinished(5000));
        ASSERT_TRUE(query.readAllStandardOutput().contains("layout:     br"));
    }
};

TEST_F(DeskInput, TypedOnTheBrazilianKeyboardIsStoredAsTyped) {
    const auto employees = [](Probe& p) {
        p.exec(QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA', 'ATENDENTE')"));
        p.exec(QStringLiteral("insert into FUNCIONARIOS values (2, 'DR PAULO', 'MEDICO')"));
        p.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (123, 'JOANA', "
                              "'SUS ', 'R', '1', 'B', 'C', '01310-100', '(11)3333-4444')"));
    };
    const auto nothing = [](Probe&) {};
    const DeskCase cases[] = {
        {"a whole client: an accent in every text field, the birth date with its slashes",
         nothing,
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("CADASTRO CLIENTES"));
             typeClient({QStringLiteral("123456789"),
                         QStringLiteral("josé müller"),
                         {},
                         QStringLiteral("15/03/88"),
                         QStringLiteral("rua são joão à direita"),
                         QStringLiteral("10"),
                         QStringLiteral("três irmãs"),
                         QStringLiteral("lençóis"),
                         QStringLiteral("01310-100"),
                         QStringLiteral("UNIMED"),
                         QStringLiteral("(11)3333-4444")});
         },
         clientSelect,
         {QStringLiteral("123456789 | JOSÉ MÜLLER | 11 | NULL | 1988-03-15 | rua são joão à "
                         "direita | 22 | 10 | três irmãs | 10 | lençóis | 7 | 01310-100  | UNIMED "
                         "| (11)3333-4444")}},
        {"a birth date whose two-digit year would be in the future is in the past century",
         nothing,
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("CADASTRO CLIENTES"));
             typeClient({QStringLiteral("987"), QStringLiteral("maria"), QStringLiteral("55"),
                         QStringLiteral("21/12/75"), QStringLiteral("rua b"), QStringLiteral("2"),
                         QStringLiteral("centro"), QStringLiteral("santos"),
                         QStringLiteral("11010-000"), QStringLiteral("SUS"),
                         QStringLiteral("(13)3222-1111")});
         },
         clientSelect,
         {QStringLiteral("987 | MARIA | 5 | 55 | 1975-12-21 | rua b | 5 | 2 | centro | 6 | "
                         "santos | 6 | 11010-000  | SUS  | (13)3222-1111")}},
        {"a non-breaking space, a soft hyphen and a joiner in a name",
         nothing,
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("CADASTRO CLIENTES"));
             typeClient({QStringLiteral("55"),
                         QStringLiteral("jo\u00ADsé\u00A0sil\u200Dva"),
                         {},
                         {},
                         QStringLiteral("rua\u00A0c"),
                         QStringLiteral("3"),
                         QStringLiteral("centro"),
                         QStringLiteral("recife"),
                         QStringLiteral("50000-000"),
                         QStringLiteral("SOMED"),
                         QStringLiteral("(81)3000-0000")});
         },
         clientSelect,
         {QStringLiteral("55 | JOSÉ SILVA | 10 | NULL | NULL | rua c | 5 | 3 | centro | 6 | "
                         "recife | 6 | 50000-000  | SOMED | (81)3000-0000")}},
        {"an exam named with ç and õ, its price with a decimal comma",
         nothing,
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("CADASTRO DE EXAMES"));
             tab();
             type(QStringLiteral("punção de lesões"));
             tab();
             type(QStringLiteral("12,50"));
             tab();
             press({QStringLiteral("space")}); // GRAVAR
         },
         QStringLiteral("select NOME_EXAME, octet_length(NOME_EXAME), VALOR_UNITARIO from EXAMES"),
         {QStringLiteral("punção de lesões | 16 | 12.5")}},
        {"an accent as the first key typed into a grid cell",
         [](Probe& p) { p.storeExams(1); },
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("CADASTRO DE EXAMES"));
             press({QStringLiteral("ctrl+Tab")}); // the search page; its grid
             tab();
             press({QStringLiteral("Down"), QStringLiteral("Right")}); // the stored exam's name
             type(QStringLiteral("ácido úrico"));
             tab(); // the next cell
             // The record page's tab, then GRAVAR, with the mouse.
             const QString w = visibleWindow(QStringLiteral("CADASTRO DE EXAMES"));
             clickIn(w, 50, 21);
             clickIn(w, 9 + 120 + 40, 32 + 216 + 12);
         },
         QStringLiteral("select ID, NOME_EXAME, octet_length(NOME_EXAME) from EXAMES"),
         {QStringLiteral("1 | ácido úrico | 11")}},
        {"the E of a name typed while a button has the focus asks before it deletes",
         [](Probe& p) { p.storeExams(1); },
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("CADASTRO DE EXAMES"));
             const QString w = visibleWindow(QStringLiteral("CADASTRO DE EXAMES"));
             // The navigator's First button, then ALTERAR, with the mouse (layout places within
             // the record page, below the page tabs).
             clickIn(w, 9 + 120 + 30, 32 + 80 + 12);
             clickIn(w, 9 + 208 + 44, 32 + 216 + 12);
             type(QStringLiteral("e"));
             ASSERT_TRUE(waitForWindow(QStringLiteral("Confirm"), 3000)) << "no question";
             press({QStringLiteral("Escape")});
             EXPECT_TRUE(visibleWindow(QStringLiteral("Confirm")).isEmpty());
             EXPECT_FALSE(visibleWindow(QStringLiteral("CADASTRO DE EXAMES")).isEmpty());
         },
         QStringLiteral("select ID, NOME_EXAME from EXAMES"),
         {QStringLiteral("1 | EXAME 1")}},
        {"an appointment booked from the keyboard, the time typed as 9:30",
         employees,
         [](Desk& d) {
             d.open(QStringLiteral("a"), QStringLiteral("h"), QStringLiteral("AGENDAMENTO"));
             // Its record page's tab (it opens on the search page), INSERIR, then the calendar (its
             // row of day names, which leaves today's date selected), then the time, with the mouse
             // (places within the record page).
             const QString w = visibleWindow(QStringLiteral("AGENDAMENTO"));
             const int left = 17, top = 32;
             clickIn(w, 70, 21);
             clickIn(w, left + 296 + 48, top + 248 + 12);
             clickIn(w, left + 8 + 102, top + 40 + 40);
             clickIn(w, left + 520 + 70, top + 40 + 10);
             type(QStringLiteral("9:30"));
             tab();
             type(QStringLiteral("1"));
             tab();
             type(QStringLiteral("123"));
             tab();
             type(QStringLiteral("2"));
             tab(2); // past Retorno to GRAVAR
             press({QStringLiteral("space")});
         },
         QStringLiteral("select DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO from HORARIOS"),
         {QDate::currentDate().toString(Qt::ISODate) +
          QStringLiteral(" | 09:30:00 | 1 | 123 | 2")}},
        {"joao searched in lower case finds JOÃO, whose history opens, then a booking",
         [employees](Probe& p) {
             employees(p);
             p.exec(QStringLiteral("update CLIENTE set NOME_CLIENTE = 'JOÃO DA SILVA' where "
                                   "ID_CPF = 123"));
             p.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                                   "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (456, "
                                   "'MARIA', 'SUS', 'R', '1', 'B', 'C', '01310-100', "
                                   "'(11)3333-5555')"));
             p.exec(QStringLiteral("insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), "
                                   "'2020-01-10', '10:00', 1, "
                                   "123, 2, null)"));
         },
         [](Desk& d) {
             d.open(QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("CADASTRO CLIENTES"));
             const QString w = visibleWindow(QStringLiteral("CADASTRO CLIENTES"));
             const int left = 9, top = 32;          // the pages' place in the window
             press({QStringLiteral("ctrl+Tab")});   // the search page
             clickIn(w, left + 120, top + 80 + 10); // Edit1
             type(QStringLiteral("joao"));
             clickIn(w, left + 264 + 8 + 6, top + 16 + 24 + 8); // INICIO
             clickIn(w, left + 464 + 37, top + 72 + 12);        // BUSCAR
             press({QStringLiteral("ctrl+Tab")});               // the record page
             clickIn(w, left + 608 + 48, top + 344 + 12);       // HISTÓRICO
             // The title as a pattern xdotool matches byte by byte: Ó is two bytes.
             const QString history = QStringLiteral("HIST.*RICO DO CLIENTE");
             ASSERT_TRUE(waitForWindow(history, 5000)) << "no history: the search found no client";
             press({QStringLiteral("Escape")}); // Fechar
             QTest::qWait(300);
             ASSERT_TRUE(visibleWindow(history).isEmpty());
             press({QStringLiteral("Escape")}); // CANCELAR closes the clients window
             // The main window's menu answers once the clients window is gone (a loaded
             // machine takes its time).
             QElapsedTimer closing;
             closing.start();
             while (!visibleWindow(QStringLiteral("CADASTRO CLIENTES")).isEmpty() &&
                    closing.elapsed() < 5000)
                 QTest::qWait(100);
             d.open(QStringLiteral("a"), QStringLiteral("h"), QStringLiteral("AGENDAMENTO"));
             const QString a = visibleWindow(QStringLiteral("AGENDAMENTO"));
             clickIn(a, 70, 21);
             clickIn(a, 17 + 296 + 48, top + 248 + 12);
             clickIn(a, 17 + 8 + 102, top + 40 + 40);
             clickIn(a, 17 + 520 + 70, top + 40 + 10);
             type(QStringLiteral("14:00"));
             tab();
             type(QStringLiteral("1"));
             tab();
             type(QStringLiteral("123"));
             tab();
             type(QStringLiteral("2"));
             tab(2);
             press({QStringLiteral("space")});
         },
         QStringLiteral("select DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO from HORARIOS "
                        "order by ID"),
         {QStringLiteral("2020-01-10 | 10:00:00 | 1 | 123 | 2"),
          QDate::currentDate().toString(Qt::ISODate) +
              QStringLiteral(" | 14:00:00 | 1 | 123 | 2")}},
        {"a doctor's week: arrows to a free slot, Enter, the client's key typed, GRAVAR",
         employees,
         [](Desk& d) {
             d.open(QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("AGENDA DA SEMANA"));
             // The grid has the focus, on a slot of today: the next week, its Monday, the
             // second slot.
             press({QStringLiteral("Next"), QStringLiteral("Home"), QStringLiteral("Down")});
             press({QStringLiteral("Return")});
             ASSERT_TRUE(waitForWindow(QStringLiteral("AGENDAMENTO"))) << "no appointment window";
             QTest::qWait(300);
             // The focus is on the client's key; past the doctor's key and Retorno to GRAVAR.
             type(QStringLiteral("123"));
             tab(3);
             press({QStringLiteral("space")});
         },
         QStringLiteral("select DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO from HORARIOS"),
         {QDate::currentDate().addDays(8 - QDate::currentDate().dayOfWeek()).toString(Qt::ISODate) +
          QStringLiteral(" | 08:30:00 | NULL | 123 | 2")}},
    };
    for (const DeskCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        Probe probe(TestServer::settingsFor(db.path()));
        c.seed(probe);
        Desk desk(db);
        ASSERT_TRUE(desk.up()) << "the program did not show its main window";
        // The error box bears the program's title, as does a window of the program's own that
        // the desktop never shows.
        const auto titled = visibleWindows(QStringLiteral("agenda")).size();
        c.drive(desk);
        expectRows(probe, c.select, c.expected);
        EXPECT_EQ(visibleWindows(QStringLiteral("agenda")).size(), titled)
            << "an error box is shown";
    }
}

// The waiting box from the keyboard: GRAVAR of an exam that a trigger keeps the server busy
// over brings up "Aguardando o servidor…" after 2 s; Esc, Enter or Space (real X key events)
// cancels the insert as a click on Cancelar does, the box going within 2 s of the key and the
// error box saying it was cancelled; once the server is quick again the next GRAVAR saves the
// exam as it was typed.
TEST_F(DeskInput, TheWaitingBoxIsCancelledWithEscEnterOrSpace) {
    double loopsPerSecond = 0;
    for (const char* key : {"Escape", "Return", "space"}) {
        SCOPED_TRACE(key);
        TestDatabase db;
        {
            // Made by the file's owner, before the server opens it.
            Probe owner(db.settings());
            const char* const slowTrigger =
                "create trigger SLOW_EXAMES for EXAMES before insert as declare i integer = 0; "
                "declare k integer; begin select K from SLOW_DOWN into :k; while (i < k) do i "
                "= i + 1; end";
            for (const char* sql :
                 {"create table SLOW_DOWN (K integer)", "insert into SLOW_DOWN values (0)",
                  slowTrigger, "grant select on SLOW_DOWN to trigger SLOW_EXAMES",
                  "grant all on SLOW_DOWN to public"})
                owner.exec(QString::fromLatin1(sql));
        }
        Probe probe(TestServer::settingsFor(db.path()));
        const auto busyLoop = [&probe](int loops) {
            probe.exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < "
                                      "%1) do i = i + 1; end")
                           .arg(loops));
        };
        if (loopsPerSecond == 0) {
            QElapsedTimer t;
            t.start();
            busyLoop(2000000);
            loopsPerSecond = 2000000 / std::max(static_cast<double>(t.elapsed()) / 1000.0, 0.001);
        }
        probe.exec(QStringLiteral("update SLOW_DOWN set K = %1")
                       .arg(static_cast<int>(std::min(2e9, loopsPerSecond * 60))));
        Desk desk(db);
        ASSERT_TRUE(desk.up()) << "the program did not show its main window";
        const QStringList before = visibleWindows(QStringLiteral("agenda"));
        desk.open(QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("CADASTRO DE EXAMES"));
        tab();
        type(QStringLiteral("hemograma"));
        tab();
        type(QStringLiteral("25,5"));
        tab();
        press({QStringLiteral("space")}); // GRAVAR
        // The waiting box: a window of the program's title that was not there before.
        QString box;
        QElapsedTimer waiting;
        waiting.start();
        while (box.isEmpty() && waiting.elapsed() < 10000) {
            for (const QString& w : visibleWindows(QStringLiteral("agenda")))
                if (!before.contains(w))
                    box = w;
            QTest::qWait(100);
        }
        ASSERT_FALSE(box.isEmpty()) << "no waiting box";
        QTest::qWait(500);
        QElapsedTimer cancelling;
        cancelling.start();
        press({QString::fromLatin1(key)});
        while (visibleWindows(QStringLiteral("agenda")).contains(box) &&
               cancelling.elapsed() < 10000)
            QTest::qWait(50);
        EXPECT_LT(cancelling.elapsed(), 2000) << "the box stayed after the key";
        EXPECT_EQ(probe.count(QStringLiteral("EXAMES")), 0);
        // The error box of the cancel, closed with Enter; then GRAVAR again, quick now.
        QTest::qWait(300);
        EXPECT_EQ(visibleWindows(QStringLiteral("agenda")).size(), before.size() + 1)
            << "no error box";
        press({QStringLiteral("Return")});
        probe.exec(QStringLiteral("update SLOW_DOWN set K = 0"));
        press({QStringLiteral("space")}); // GRAVAR, which kept the focus
        expectRows(probe, QStringLiteral("select NOME_EXAME, VALOR_UNITARIO from EXAMES"),
                   {QStringLiteral("hemograma | 25.5")});
    }
}

/// The text of a date as the desk's pickers show it.
QString shown(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// A desk's morning with the keyboard alone, not one mouse event: the appointment window, a day
// chosen on its calendar with the arrow keys and taken with Enter, the booking typed and saved;
// the list searched between two dates typed into its pickers (Esc takes the focus out of the
// grid to the first date once nothing is pending there); the appointment found given a new time;
// the day's schedule for that day, typed into its picker, previewed and printed to a file with
// Ctrl+P. Every focused control shows its focus frame on the way (see the window tests); here what
// was stored, and printed, is read back.
TEST_F(DeskInput, ABookingFoundAndPrintedWithTheKeyboardAlone) {
    TestDatabase db;
    Probe probe(TestServer::settingsFor(db.path()));
    probe.exec(QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA', 'ATENDENTE')"));
    probe.exec(QStringLiteral("insert into FUNCIONARIOS values (2, 'DR PAULO', 'MEDICO')"));
    probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (123, 'JOANA', "
                              "'SUS ', 'R', '1', 'B', 'C', '01310-100', '(11)3333-4444')"));
    Desk desk(db);
    ASSERT_TRUE(desk.up()) << "the program did not show its main window";
    const auto titled = visibleWindows(QStringLiteral("agenda")).size();
    const QDate day = QDate::currentDate().addDays(4);
    const QString select =
        QStringLiteral("select DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO from HORARIOS");

    // The booking page from the page tabs, the calendar, INSERIR (the eleventh stop after it),
    // back to the calendar past EXCLUIR, ALTERAR and the page tabs; four days on, Enter.
    desk.open(QStringLiteral("a"), QStringLiteral("h"), QStringLiteral("AGENDAMENTO"));
    press({QStringLiteral("Left")});
    tab(12);
    press({QStringLiteral("space")}); // INSERIR
    tab(4);
    press({QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
           QStringLiteral("Right"), QStringLiteral("Return")});
    tab();
    type(QStringLiteral("10:30"));
    tab();
    type(QStringLiteral("1"));
    tab();
    type(QStringLiteral("123"));
    tab();
    type(QStringLiteral("2"));
    tab(2); // past Retorno to GRAVAR
    press({QStringLiteral("space")});
    expectRows(probe, select,
               {day.toString(Qt::ISODate) + QStringLiteral(" | 10:30:00 | 1 | 123 | 2")});

    // The list page: from GRAVAR back to the page tabs, the next page, into the grid; Esc leaves
    // it for the first date; the dates typed whole; BUSCAR.
    press({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
           QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
           QStringLiteral("shift+Tab")});
    press({QStringLiteral("Right")});
    tab();
    // The first Esc drops the new appointment GRAVAR started, the second leaves the grid.
    press({QStringLiteral("Escape"), QStringLiteral("Escape")});
    press({QStringLiteral("Home")});
    type(shown(day.addDays(-1)));
    tab();
    press({QStringLiteral("ctrl+a")});
    type(shown(day.addDays(1)));
    tab();
    press({QStringLiteral("space")}); // BUSCAR: the booking is the current appointment
    // Back on the booking page (Ctrl+Tab; the calendar takes the focus), ALTERAR (the
    // thirteenth stop after it), the time.
    press({QStringLiteral("ctrl+Tab")});
    tab(13);
    press({QStringLiteral("space")}); // ALTERAR
    tab(3);
    press({QStringLiteral("ctrl+a")});
    type(QStringLiteral("11:45"));
    tab(5);
    press({QStringLiteral("space")}); // GRAVAR
    expectRows(probe, select,
               {day.toString(Qt::ISODate) + QStringLiteral(" | 11:45:00 | 1 | 123 | 2")});
    press({QStringLiteral("Escape")}); // the booking page closes the window
    QTest::qWait(300);

    // The day's schedule: its date typed into the picker, Imprimir... (five stops back), the
    // preview, Ctrl+P, and the print dialog's Imprimir to the file it offers.
    desk.open(QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("AGENDA DO DIA"));
    press({QStringLiteral("Home")});
    type(shown(day));
    press({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
           QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Imprimir agenda do dia"))) << "no preview";
    QTest::qWait(500);
    press({QStringLiteral("ctrl+p")});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Imprimir"))) << "Ctrl+P opened no print dialog";
    QTest::qWait(300);
    press({QStringLiteral("Return")});
    const QString printed =
        desk.config.path() + QStringLiteral("/agenda-%1.pdf").arg(day.toString(Qt::ISODate));
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(printed) && t.elapsed() < 10000)
        QTest::qWait(200);
    QFile pdf(printed);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << printed.toStdString() << " was not printed";
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    press({QStringLiteral("Escape")}); // the preview
    EXPECT_EQ(visibleWindows(QStringLiteral("agenda")).size(), titled) << "an error box is shown";
}

} // namespace
