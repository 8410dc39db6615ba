// A client's history as the desk sees it before booking, and the next appointment the
// appointment window shows beside a typed client key.
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "data/rows/DataSource.h"
#include "data/text/FieldText.h"
#include "forms/Label.h"
#include "AppointmentWindowSet.h"
#include "scheduling/historicoU.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QPrintPreviewDialog>

namespace {

// Each key is the CPF read as a number, so leading zeros are gone: 013.962.459-79 is stored as
// 1396245979, ten digits, and has to be padded to eleven before it can be punctuated.
constexpr std::int64_t Cpf = 1396245979;  ///< 013.962.459-79
constexpr std::int64_t Busy = 1234567890; ///< 012.345.678-90, with a long history
constexpr std::int64_t Other = 12345601;  ///< 000.123.456-01
// Read once at program start, so the seeded dates and the texts expected from them are worked out
// from the same day.
const QDate Today = QDate::currentDate();

/// Employees, three clients and their appointments: the client's past and future ones (one
/// with a doctor no longer in the register), hundreds for another, a few for a third.
void seed(Probe& p) {
    // The appointments below refer to these two by number: 2 is written as the attendant and 1 as
    // the doctor.
    p.exec(QStringLiteral("insert into FUNCIONARIOS values (1, 'DRA. HELENA', 'MEDICO')"));
    p.exec(QStringLiteral("insert into FUNCIONARIOS values (2, 'PAULA', 'ATENDENTE')"));
    for (const auto& [cpf, name] :
         {std::pair{Cpf, "JOÃO DA SILVA"}, std::pair{Busy, "MARIA"}, std::pair{Other, "PEDRO"}})
        p.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (%1, '%2', "
                              "'UNIMED', 'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000', "
                              "'(81)3333-4444')")
                   .arg(cpf)
                   .arg(QString::fromUtf8(name)));
    // 20 past ones over two years, 5 ahead, one of them with doctor 99, not in the register.
    p.exec(QStringLiteral(
               "execute block as declare i integer = 0; begin while (i < 25) do begin "
               "insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), dateadd((:i - 20) * "
               "30 day to date '%1'), time '08:00' + mod(:i, 8) * 1800, 2, %2, iif(:i = 22, "
               "99, 1), null); i = i + 1; end end")
               .arg(Today.toString(Qt::ISODate))
               .arg(Cpf));
    // One statement inserts 800 rows, one a day at 09:00: i = 0 falls 700 days ago, i = 700 today
    // and i = 799 in 99 days. The block before it steps by 30 days instead, from 600 days ago (i =
    // 0) to 120 days ahead (i = 24).
    p.exec(QStringLiteral(
               "execute block as declare i integer = 0; begin while (i < 800) do begin "
               "insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), dateadd(:i - 700 day "
               "to date '%1'), time '09:00', 2, %2, 1, null); i = i + 1; end end")
               .arg(Today.toString(Qt::ISODate))
               .arg(Busy));
    // The single appointment of this client. Its day and hour, three days ahead at 10:00, are
    // repeated in the text expected beside the typed key 12345601, so the two must change
    // together.
    p.exec(QStringLiteral("insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), '%1', "
                          "'10:00', 2, %2, 1, null)")
               .arg(Today.addDays(3).toString(Qt::ISODate))
               .arg(Other));
}

// The tests create the database themselves and fill module and w from it. Both pointers are still
// set when a test body ends, so TearDown does the releasing.
class ClientHistoryWindow : public WindowTestSupport {
public:
    // A window put in other wins over w. A test that drives another window leaves w empty, so
    // without other this would return null.
    Form* window() const override { return other ? other : w.get(); }
    // other may point into a window set local to the test body, which is gone by now, so it is
    // cleared first. w goes before module because it was built on the module's database and
    // transaction. The file chooser is static and its lambdas capture test locals by reference, so
    // it must not outlive the test.
    void TearDown() override {
        other = nullptr;
        w.reset();
        module.reset();
        THISTORICO_CLIENTE::setFileChooser({});
        WindowTestSupport::TearDown();
    }
    // Declared before w, so that even without TearDown the window would be destroyed first.
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<THISTORICO_CLIENTE> w;
    Form* other = nullptr; ///< another window the test drives instead
};

// Runs the whole check on a fresh database for each of the two formats. The expected rows and
// counts are queried over the probe's own connection, not written down as constants, because they
// depend on the day and hour of the run.
TEST_F(ClientHistoryWindow, ListsTheClientsAppointmentsNewestFirstAsASecondConnectionCounts) {
    for (const auto formats : {TestDatabase::Formats::Classic, TestDatabase::Formats::Atuais}) {
        const bool atuais = formats == TestDatabase::Formats::Atuais;
        SCOPED_TRACE(atuais ? "today's formats" : "classic");
        TestDatabase db(formats);
        Probe probe(db.settings());
        seed(probe);
        module = db.connect();
        w = std::make_unique<THISTORICO_CLIENTE>(&module->IBDatabase1, &module->IBTransaction1);
        for (const std::int64_t cpf : {Cpf, Busy, Other}) {
            SCOPED_TRACE(cpf);
            session([&] { w->load(cpf); });
            // The ID settles the order of appointments that share a day and an hour, so the
            // comparison row by row has one right answer.
            const auto listed = probe.rows(QStringLiteral("select DATA, HORA from HORARIOS "
                                                          "where ID_CLIENTE = %1 order by DATA "
                                                          "desc, HORA desc, ID desc")
                                               .arg(cpf));
            // Has to stop here on a mismatch: the loop below runs to the grid's row count and
            // indexes listed with it.
            ASSERT_EQ(w->Grid1->rowCount(), static_cast<int>(listed.size()));
            for (int r = 0; r < w->Grid1->rowCount(); ++r) {
                // Asserted rather than expected, so that a wrong order is reported once and not
                // for each of up to 800 rows.
                ASSERT_EQ(w->Grid1->item(r, 0)->text(),
                          FieldText::formatDate(std::get<QDate>(listed[r][0])))
                    << "row " << r;
                ASSERT_EQ(w->Grid1->item(r, 1)->text(),
                          std::get<QTime>(listed[r][1]).toString(QStringLiteral("HH:mm")));
                EXPECT_EQ(w->Grid1->item(r, 4)->text(), QStringLiteral("UNIMED"));
            }
            // Takes an SQL condition as text and counts this client's appointments that meet it,
            // as the second connection sees them.
            const auto count = [&](const char* when) {
                return std::get<std::int32_t>(probe.scalar(
                    QStringLiteral("select count(*) from HORARIOS where ID_CLIENTE = %1 and %2")
                        .arg(cpf)
                        .arg(QLatin1String(when))));
            };
            // An appointment of today belongs to either side depending on the hour. Cpf has one
            // today at 10:00 (i = 20, and 20 mod 8 gives four half hours after 08:00) and Busy one
            // at 09:00, so 20 past ones in the morning become 21 later in the day.
            const int past = count("(DATA < current_date or (DATA = current_date and HORA < "
                                   "current_time))");
            EXPECT_EQ(w->history().pastCount(), past);
            EXPECT_EQ(w->history().futureCount(), static_cast<int>(listed.size()) - past);
            EXPECT_TRUE(w->Label2->text().startsWith(QString::number(past)))
                << w->Label2->text().toStdString();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        }
        // The client's heading, and the doctor missing from the register named by number.
        session([&] { w->load(Cpf); });
        // The classic format shows the key as the bare number, today's as 013.962.459-79 with its
        // leading zero restored.
        EXPECT_EQ(
            w->Label1->text(),
            QStringLiteral("Paciente: JOÃO DA SILVA (CPF %1) — Convênio: UNIMED")
                .arg(atuais ? QStringLiteral("013.962.459-79") : QStringLiteral("1396245979")));
        // Of the 25 rows just the one with i = 22, sixty days ahead, has doctor 99. It must stay
        // in the list although no employee matches it, so a lookup that drops unmatched rows would
        // already fail the row count above.
        int missing = 0;
        for (int r = 0; r < w->Grid1->rowCount(); ++r) {
            const QString doctor = w->Grid1->item(r, 2)->text();
            missing += doctor == QStringLiteral("(nº 99 sem cadastro)");
            EXPECT_TRUE(doctor == QStringLiteral("DRA. HELENA") ||
                        doctor == QStringLiteral("(nº 99 sem cadastro)"));
            EXPECT_EQ(w->Grid1->item(r, 3)->text(), QStringLiteral("PAULA"));
        }
        EXPECT_EQ(missing, 1);
        // Released inside the loop, window first, because db is a local of this pass and the
        // connection should be gone before it.
        w.reset();
        module.reset();
    }
}

// Writes the same loaded history twice, to an ordinary name and then to a symbolic link, and
// checks what is on disk after each.
TEST_F(ClientHistoryWindow, PdfWritesTheHistoryToTheFileChosen) {
    TestDatabase db;
    Probe probe(db.settings());
    seed(probe);
    module = db.connect();
    w = std::make_unique<THISTORICO_CLIENTE>(&module->IBDatabase1, &module->IBTransaction1);
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("historico.pdf"));
    // Stands in for the save dialog. The lambda refers to file by reference, which is valid until
    // the test body ends; TearDown then removes it.
    THISTORICO_CLIENTE::setFileChooser(
        [&](QWidget*, const QString&, const QString& offered, const QString&) {
            // The name offered carries the key as plain digits, whatever format the window shows
            // it in.
            EXPECT_TRUE(offered.endsWith(QStringLiteral("historico-1396245979.pdf")));
            return file;
        });
    session([&] {
        w->load(Cpf);
        click(w->BitBtn2);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    // The history is a patient's data, so neither the group nor other users may read the file:
    // mode 0600 passes, 0644 does not.
    EXPECT_EQ(pdf.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_TRUE(w->Label3->text().contains(QStringLiteral("PDF gravado em")));

    // A link under the name chosen is refused: the file it points at stays as it was.
    const QString victim = dir.filePath(QStringLiteral("outro.txt"));
    QString link = dir.filePath(QStringLiteral("link.pdf"));
    {
        // The block closes the file, so its content is on disk before the link is tried.
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("intocado");
    }
    ASSERT_TRUE(QFile::link(victim, link));
    THISTORICO_CLIENTE::setFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return link; });
    // No second load is needed, as the window still holds the history. The refusal is expected as
    // exactly one message box, and the assertion on the size also guards boxes[0].
    session([&] { click(w->BitBtn2); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("link simbólico"))) << boxes[0].toStdString();
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("intocado"));
}

// A client key typed in the appointment window shows that client's next appointment beside
// the name; a client with none shows nothing, and the next key typed replaces what was shown.
// A line longer than its place (a doctor's name of 50 letters) ends in "…" within it, the whole
// line in its tool tip, rather than being cut at the window's edge.
TEST_F(ClientHistoryWindow, ATypedClientKeyShowsItsNextAppointmentInTheAppointmentWindow) {
    TestDatabase db;
    Probe probe(db.settings());
    seed(probe);
    // Both clients start without appointments. 778 gets one below, 777 keeps none.
    for (const int cpf : {777, 778})
        probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                                  "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (%1, 'SEM "
                                  "CONSULTA', 'SUS', 'RUA A', '1', 'CENTRO', 'RECIFE', "
                                  "'50000-000', '(81)3333-4444')")
                       .arg(cpf));
    const QString longName = QStringLiteral("DRA. MARIA DA CONCEIÇÃO GUIMARÃES DE ALBUQUERQUE");
    probe.exec(QStringLiteral("insert into FUNCIONARIOS values (3, '%1', 'MEDICO')").arg(longName));
    probe.exec(QStringLiteral("insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), '%1', "
                              "'11:30', 2, 778, 3, null)")
                   .arg(Today.addDays(5).toString(Qt::ISODate)));
    AppointmentWindowSet set(db.connect());
    Thorario* h = set.window.get();
    struct Case {
        const char* key;
        QString shown;
    };
    // The order matters: 777 follows a client with an appointment both times, so text left over
    // from the previous key would show up as a failure.
    const Case cases[] = {
        {"12345601", QStringLiteral("Próximo: %1 às 10:00, DRA. HELENA")
                         .arg(FieldText::formatDate(Today.addDays(3)))},
        {"777", QString()},
        {"778", QStringLiteral("Próximo: %1 às 11:30, %2")
                    .arg(FieldText::formatDate(Today.addDays(5)), longName)},
        {"777", QString()},
    };
    m_activeWindowOptional = true;
    // Must be set before session, since w is empty in this test and window() would have nothing to
    // return.
    other = h;
    session([&] {
        showPage(0);
        click(h->BitBtn1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            typeFromStart(h->DBEdit5, QString::fromLatin1(c.key));
            h->DBEdit3->setFocus(); // leaves the key edit
            // Lets the event loop run, so that work queued by leaving the edit is done before the
            // label is read.
            QTest::qWait(50);
            const QLabel* next = h->LabelProximo;
            EXPECT_EQ(next->toolTip(), c.shown);
            // The expected text is shortened with the label's own font and width, so the test
            // holds whatever fonts are installed. For a client without an appointment both sides
            // are empty.
            EXPECT_EQ(next->text(), next->fontMetrics().elidedText(c.shown, Qt::ElideRight,
                                                                   next->contentsRect().width()));
            EXPECT_LE(next->fontMetrics().horizontalAdvance(next->text()),
                      next->contentsRect().width());
        }
        click(h->BitBtn3);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The history's print preview is driven from the keyboard as the day's is: its tool buttons take
// the focus with Tab, and Ctrl+P, named in the print command's tool tip, prints.
TEST_F(ClientHistoryWindow, ThePrintPreviewsCommandsAreReachableFromTheKeyboard) {
    TestDatabase db;
    Probe probe(db.settings());
    seed(probe);
    module = db.connect();
    w = std::make_unique<THISTORICO_CLIENTE>(&module->IBDatabase1, &module->IBTransaction1);
    QStringList untabbable;
    QString printTip;
    // An ASSERT inside the timer's lambda leaves just that lambda. This flag tells the test body
    // whether the dialog was really found, as empty results would otherwise look like success for
    // the buttons.
    bool seen = false;
    session([&] {
        w->load(Cpf);
        // Queued before the click, because the click does not return while the modal preview is
        // open. The timer fires in the preview's own event loop, inspects it and closes it.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            seen = true;
            // Hidden buttons are skipped, since nobody could tab to them. Any other without Tab
            // focus is noted by its tool tip.
            for (QToolButton* b : preview->findChildren<QToolButton*>())
                if (b->isVisibleTo(preview) && !(b->focusPolicy() & Qt::TabFocus))
                    untabbable << b->toolTip();
            for (QAction* a : preview->findChildren<QAction*>())
                if (a->shortcut() == QKeySequence(QKeySequence::Print))
                    printTip = a->toolTip();
            preview->reject();
        });
        click(w->BitBtn1);
    });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(untabbable.isEmpty()) << untabbable.join(u',').toStdString();
    EXPECT_TRUE(printTip.endsWith(QStringLiteral("(Ctrl+P)"))) << printTip.toStdString();
}

} // namespace
