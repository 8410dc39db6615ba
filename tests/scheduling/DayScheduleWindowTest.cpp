/*
 * Drives the day's schedule window over a small seeded database and compares its grid, doctor box,
 * messages, files and print preview with a known day in March 2010. The fixture seeds the tables,
 * opens the employees' record set, builds the window on both and sets the date; tests then act
 * inside session and look at the collected message boxes afterwards. Save dialogs are answered
 * through a static chooser, while modal dialogs are handled by a zero timer queued before the
 * click that opens them. The last tests build DaySchedule directly from rows, without window or
 * database. PDF content is read back with the pdftotext program, which must be installed.
 */
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/BitBtn.h"
#include "forms/Label.h"
#include "forms/QtTranslations.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/agenda_diaU.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QScreen>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A fixed Friday, so weekday names, file names and printed dates can be written out as constants.
const QDate Day(2010, 3, 5);

/// What the grid shows per row: doctor, time, client, CPF, telephone, health plan, attendant.
using GridRows = std::vector<QStringList>;

/// The day: two doctors with two appointments each, one of them without a client, and an
/// appointment of the doctor on the next day that the day's list must not show.
const GridRows DayRows = {
    {"BEATRIZ COSTA", "08:00", "JOAO PEREIRA", "111", "(81)3333-4444", "UNIMED", ""},
    {"BEATRIZ COSTA", "11:00", "", "", "", "", "ANA SOUZA"},
    {"BRUNO LIMA", "09:00", "MARIA SILVA", "2147483647", "(81)9999-0000", "SUS", "CARLOS DIAS"},
    {"BRUNO LIMA", "10:30", "JOAO PEREIRA", "111", "(81)3333-4444", "UNIMED", "ANA SOUZA"},
};

/// The whole window set over a fresh database, with the day's schedule window shown modally.
class DayScheduleWindow : public WindowTestSupport {
protected:
    // The order counts: rows are committed by the probe before the window's connection is made,
    // and the record set is set up and opened before the window receives it.
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
        Probe probe(db.settings());
        for (const char* e : {"1, 'ANA SOUZA', 'ATENDENTE'", "2, 'BRUNO LIMA', 'MEDICO'",
                              "3, 'BEATRIZ COSTA', 'MEDICO'", "4, 'CARLOS DIAS', 'ATENDENTE'"})
            probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1)").arg(e));
        // Each string fills the first four of the named columns; the address is the same for both.
        // The second key, 2147483647, is the largest 32-bit signed number, so a narrower or
        // rounded key would show.
        for (const char* c : {"111, 'JOAO PEREIRA', 'UNIMED', '(81)3333-4444'",
                              "2147483647, 'MARIA SILVA', 'SUS', '(81)9999-0000'"})
            probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, "
                                      "TELEFONE, RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP) values "
                                      "(%1, 'RUA A', '1', 'CENTRO', 'RECIFE', '50000-000')")
                           .arg(c));
        // Stored out of order, so that the list's order is the window's own.
        for (const char* h :
             {"1, '2010-03-05', '10:30', 1, 111, 2", "2, '2010-03-05', '11:00', 1, null, 3",
              "3, '2010-03-05', '09:00', 4, 2147483647, 2",
              "4, '2010-03-06', '08:30', 1, 2147483647, 2",
              "5, '2010-03-05', '08:00', null, 111, 3"})
            probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, "
                                      "ID_CLIENTE, ID_MEDICO) values (%1)")
                           .arg(h));
        // The window as the window set builds it, over the employees' record set as the
        // employees window opens it.
        module = db.connect();
        // The window receives a bare pointer to this record set, so the fixture owns it and must
        // keep it alive longer than the window.
        employees = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                                &module->IBTransaction1);
        RecordSets::setupFuncionarios(*employees);
        employees->Open();
        window_ = std::make_unique<TAGENDA_DIA>(&module->IBDatabase1, &module->IBTransaction1,
                                                employees.get());
        w = window_.get();
        // The create handler runs before the date is set, so whatever day it may choose, the tests
        // start from Day.
        w->runCreateHandler();
        w->dtdia->setDate(Day);
    }
    // The chooser is static and would otherwise reach the next test. After that things go in
    // reverse order of building: window, record set, connection.
    void TearDown() override {
        TAGENDA_DIA::setFileChooser({});
        w = nullptr;
        window_.reset();
        employees.reset();
        module.reset();
        WindowTestSupport::TearDown();
    }
    Form* window() const override { return w; }

    // Reads the model's display text rather than painted cells, so columns cut off on the screen
    // still compare whole.
    GridRows gridRows() const {
        GridRows rows;
        const QAbstractItemModel* m = w->Grid1->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->index(r, c).data().toString();
            rows.push_back(row);
        }
        return rows;
    }
    // Filters the expected rows, not the grid's, and keeps their order by time.
    GridRows rowsOf(const QString& doctor) const {
        GridRows rows;
        for (const QStringList& r : DayRows)
            if (r[0] == doctor)
                rows.push_back(r);
        return rows;
    }

    /// Answers the next save dialog with `path`; `offered` gets the file it offered first.
    void answerFileDialog(const QString& path, QString* offered = nullptr) {
        // Serves one dialog and then removes itself, so a test has to call this again before each
        // further save, as the PDF and CSV test does. The offered string is written when the
        // dialog is asked for and must live until then.
        TAGENDA_DIA::setFileChooser([this, path, offered](QWidget* parent, const QString&,
                                                          const QString& first, const QString&) {
            EXPECT_EQ(parent, w);
            if (offered)
                *offered = first;
            TAGENDA_DIA::setFileChooser({});
            return path;
        });
    }

    /// Chooses a doctor as a user does: the box focused, the name's first letters typed.
    void chooseDoctor(const QString& letters) {
        // Letters typed later than this start a new search.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        w->cbMedico->setFocus(Qt::TabFocusReason);
        // The letters typed in quick succession form one search from the start of the names: B
        // alone stops at BEATRIZ COSTA, BR goes on to BRUNO LIMA, and T returns to the entry for
        // all doctors.
        QTest::keyClicks(w->cbMedico, letters);
    }

    // The -layout option keeps the columns of a page side by side, and the final dash sends the
    // text to standard output. Pages come separated by form feeds, which callers split on.
    static QString pdfText(const QString& file) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), file, QStringLiteral("-")});
        // The function returns a value, so it cannot use ASSERT. It records the failure and
        // returns whatever text there is. A missing program ends up here too.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    /// Whether a page line shows the row's cells from the time on, left to right.
    static bool pageShows(const QString& page, const QStringList& row) {
        // Starts at 1 because the doctor is in the page heading, not on the row. Empty cells leave
        // no trace in the text, so the row of 11:00 without a client is looked for as 11:00, white
        // space, ANA SOUZA.
        QStringList cells;
        for (qsizetype c = 1; c < row.size(); ++c)
            if (!row[c].isEmpty())
                cells << QRegularExpression::escape(row[c]);
        // Anchored at both ends, so a line with additional text after the last cell does not count
        // as the row.
        const QRegularExpression line(QStringLiteral("(^|\\n)\\s*") +
                                      cells.join(QStringLiteral("\\s+")) +
                                      QStringLiteral("\\s*(\\n|$)"));
        return line.match(page).hasMatch();
    }
    // Reads the file back into rows of the grid's shape, checking the byte-order mark, the line
    // ends, the field count and the date column on the way.
    static GridRows csvRows(const QString& file, QString* header) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "no UTF-8 byte-order mark";
        bytes.remove(0, 3);
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        // Splitting a text that ends with CR LF leaves an empty last piece. Taking it off both
        // checks the ending and keeps it from being read as a row.
        EXPECT_EQ(lines.takeLast(), QString()) << "the last line ends with CR LF";
        *header = lines.isEmpty() ? QString() : lines.takeFirst();
        GridRows rows;
        for (const QString& l : lines) {
            // A plain split is enough, because no value in the seeded day holds a semicolon or a
            // quote. Quoted fields have a test of their own further down.
            QStringList fields = l.split(u';');
            // Eight fields are the date followed by the grid's seven columns. The date is checked
            // and dropped, so the result compares directly with gridRows().
            EXPECT_EQ(fields.size(), 8) << l.toStdString();
            EXPECT_EQ(fields.value(0), QStringLiteral("05/03/2010"));
            fields.removeFirst(); // the day
            rows.push_back(fields);
        }
        return rows;
    }

    // Declared in the order of building, so that the implicit destruction also runs from the
    // window back to the database.
    TestDatabase db;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> employees;
    std::unique_ptr<TAGENDA_DIA> window_;
    // Borrowed from window_, and set to null first in TearDown so that window() does not return a
    // window already destroyed.
    TAGENDA_DIA* w = nullptr;
    QTemporaryDir out;
};

// Follows a user through the window: all doctors, one doctor, the next day, the day before, and
// back. The chosen doctor must survive each change of date.
TEST_F(DayScheduleWindow, DayRowsByDoctorAndTimeWithTheirNames) {
    session([&] {
        EXPECT_EQ(gridRows(), DayRows);
        EXPECT_EQ(w->cbMedico->currentText(), QStringLiteral("Todos os médicos"));
        // The doctors, by name, after the choice of all doctors.
        QStringList names;
        for (int i = 0; i < w->cbMedico->count(); ++i)
            names << w->cbMedico->itemText(i);
        // The two attendants among the four employees are left out, and the doctors come by name
        // although BRUNO LIMA has the lower number.
        EXPECT_EQ(names, QStringList({"Todos os médicos", "BEATRIZ COSTA", "BRUNO LIMA"}));
        chooseDoctor(QStringLiteral("BR"));
        EXPECT_EQ(w->cbMedico->currentText(), QStringLiteral("BRUNO LIMA"));
        EXPECT_EQ(gridRows(), rowsOf(QStringLiteral("BRUNO LIMA")));
        // The next day holds the doctor's other appointment, the day before nothing.
        click(w->BitBtn2);
        EXPECT_EQ(w->dtdia->date(), Day.addDays(1));
        EXPECT_EQ(gridRows(), GridRows({{"BRUNO LIMA", "08:30", "MARIA SILVA", "2147483647",
                                         "(81)9999-0000", "SUS", "ANA SOUZA"}}));
        // Two clicks back from the 6th reach the 4th, passing over the seeded day.
        click(w->BitBtn1);
        click(w->BitBtn1);
        EXPECT_EQ(w->dtdia->date(), Day.addDays(-1));
        EXPECT_TRUE(gridRows().empty());
        click(w->BitBtn2);
        chooseDoctor(QStringLiteral("T"));
        EXPECT_EQ(w->cbMedico->currentText(), QStringLiteral("Todos os médicos"));
        EXPECT_EQ(gridRows(), DayRows);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The box is built from two sources: employees whose role marks them as doctors, on any day, and
// those booked as doctor on the day shown, whatever the register says of them.
TEST_F(DayScheduleWindow, TheDoctorBoxListsTheDoctorsAndWhoeverIsADoctorOfTheDay) {
    {
        Probe probe(db.settings());
        // The role is written with spaces around it, in mixed case, accented and in the feminine,
        // and must still count as a doctor's.
        probe.exec("insert into FUNCIONARIOS values (5, 'DORA MELO', ' Médica ')");
        // An attendant booked as doctor on the 7th, and a doctor no longer registered on the 8th.
        probe.exec("insert into HORARIOS (ID, DATA, HORA, ID_MEDICO) values "
                   "(6, '2010-03-07', '08:00', 4)");
        probe.exec("insert into HORARIOS (ID, DATA, HORA, ID_MEDICO) values "
                   "(7, '2010-03-08', '08:00', 99)");
    }
    // The record set was opened in SetUp, before these rows existed, so it is reopened to fetch
    // DORA MELO.
    employees->Close();
    employees->Open();
    // The extra names belong to their own day: CARLOS DIAS appears on the 7th and is gone again on
    // the 8th, where number 99, having no name, is listed by number at the end.
    const struct {
        QDate day;
        QStringList names;
    } cases[] = {
        {Day, {"Todos os médicos", "BEATRIZ COSTA", "BRUNO LIMA", "DORA MELO"}},
        {QDate(2010, 3, 7),
         {"Todos os médicos", "BEATRIZ COSTA", "BRUNO LIMA", "CARLOS DIAS", "DORA MELO"}},
        {QDate(2010, 3, 8),
         {"Todos os médicos", "BEATRIZ COSTA", "BRUNO LIMA", "DORA MELO",
          "Médico 99 (não cadastrado)"}},
    };
    session([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
            // Changing the date is enough to rebuild the box; no refresh button is pressed.
            w->dtdia->setDate(c.day);
            QStringList names;
            for (int i = 0; i < w->cbMedico->count(); ++i)
                names << w->cbMedico->itemText(i);
            EXPECT_EQ(names, c.names);
        }
        // The attendant's day, chosen by name, lists his appointment.
        w->dtdia->setDate(QDate(2010, 3, 7));
        chooseDoctor(QStringLiteral("CA"));
        EXPECT_EQ(w->cbMedico->currentText(), QStringLiteral("CARLOS DIAS"));
        EXPECT_EQ(gridRows().size(), 1u);
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Puts one appointment with long names in doctor, client and attendant on an otherwise empty day,
// and measures the columns against the text.
TEST_F(DayScheduleWindow, FiftyCharacterNamesShowWholeInTheGrid) {
    const QString doctor = QStringLiteral("DR. BARTOLOMEU DE GUSMAO ALBUQUERQUE CAVALCANTI FO");
    const QString client = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA DE ALBUQUERQUE");
    const QString attendant = QStringLiteral("ANA CRISTINA DE VASCONCELOS MONTENEGRO DE ARAUJO");
    // Checks the test's own data: a shortened name would let the test pass without trying the full
    // length.
    ASSERT_EQ(doctor.size(), 50);
    ASSERT_EQ(client.size(), 50);
    {
        Probe probe(db.settings());
        probe.exec(
            QStringLiteral("insert into FUNCIONARIOS values (6, '%1', 'MEDICO')").arg(doctor));
        probe.exec(QStringLiteral("insert into FUNCIONARIOS values (7, '%1', 'ATENDENTE')")
                       .arg(attendant));
        probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, TELEFONE, "
                                  "RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP) values (333, '%1', "
                                  "'PORTO SEGURO SAUDE', '(81)3333-4444', 'RUA A', '1', 'CENTRO', "
                                  "'RECIFE', '50000-000')")
                       .arg(client));
        probe.exec("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, ID_MEDICO) "
                   "values (8, '2010-03-09', '08:00', 7, 333, 6)");
    }
    // The new doctor and attendant are not in the rows fetched by SetUp until the record set is
    // reopened.
    employees->Close();
    employees->Open();
    session([&] {
        w->dtdia->setDate(QDate(2010, 3, 9));
        // Stops the lambda if the row is absent, because the loop reads row 0.
        ASSERT_EQ(gridRows().size(), 1u);
        const QFontMetrics m(w->Grid1->font());
        const QAbstractItemModel* model = w->Grid1->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString text = model->index(0, c).data().toString();
            SCOPED_TRACE(text.toStdString());
            // Measured in the grid's own font, with at least six pixels to spare beside the text,
            // so the result does not depend on the fonts installed.
            EXPECT_GE(w->Grid1->columnWidth(c), m.horizontalAdvance(text) + 6);
        }
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Label3 names the file last written and Label4 explains an empty list. Each case first writes a
// file, so there is a line to clear, then changes the list and expects the line gone, even when
// Atualizar brings back the same rows.
TEST_F(DayScheduleWindow, AnEmptyDaySaysSoAndTheFileLineGoesWhenTheListChanges) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool empty; ///< the list shown after the change holds nothing
        const char* said;
    };
    const Case cases[] = {
        {"the day before", [this] { click(w->BitBtn1); }, true, "Nenhum agendamento neste dia."},
        {"a doctor chosen", [this] { chooseDoctor(QStringLiteral("BR")); }, false, ""},
        {"Atualizar", [this] { click(w->BitBtn6); }, false, ""},
        {"a doctor's empty day",
         [this] {
             // BEATRIZ COSTA has appointments on the 5th and none on the 6th, while the 6th itself
             // is not empty. That is why the message speaks of this doctor and not of the day.
             chooseDoctor(QStringLiteral("BE"));
             click(w->BitBtn2);
         },
         true, "Nenhum agendamento deste médico neste dia."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session([&] {
            // Puts the window back to the full day, since the previous case may have left another
            // date or doctor.
            w->dtdia->setDate(Day);
            w->cbMedico->setCurrentIndex(0);
            EXPECT_FALSE(w->Label4->isVisible());
            answerFileDialog(out.filePath(QStringLiteral("dia.pdf")));
            click(w->BitBtn4);
            EXPECT_TRUE(w->Label3->text().startsWith(QStringLiteral("PDF gravado em ")));
            c.change();
            EXPECT_EQ(w->Label3->text(), QString());
            EXPECT_EQ(gridRows().empty(), c.empty);
            // Checked inside session, while the window is open: isVisible is false for a label
            // whose window is not shown, whatever the label's own setting.
            EXPECT_EQ(w->Label4->isVisible(), c.empty);
            if (c.empty) {
                EXPECT_EQ(w->Label4->text(), QString::fromUtf8(c.said));
            }
        });
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// An icon can be non-null and still yield no picture at a given size, so both the icon and a
// rendered pixmap are checked.
TEST_F(DayScheduleWindow, ButtonsWithoutADesktopThemeShowTheirOwnPictures) {
    for (BitBtn* b : {w->BitBtn3, w->BitBtn6, w->BitBtn7}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_FALSE(b->icon().pixmap(18, 18).isNull());
    }
}

// The document name is built from the date in ISO order and, when one doctor is chosen, his number
// instead of his name: agenda-2010-03-05-medico-2 for BRUNO LIMA. It therefore has no slashes,
// spaces or accents.
TEST_F(DayScheduleWindow, ThePrintPreviewIsLargeAndItsDocumentNameIsASafeFileName) {
    const struct {
        QString doctorLetters;
        QString docName;
    } cases[] = {{{}, QStringLiteral("agenda-2010-03-05")},
                 {QStringLiteral("BR"), QStringLiteral("agenda-2010-03-05-medico-2")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.docName.toStdString());
        QString docName;
        QSize size, room;
        session([&] {
            w->cbMedico->setCurrentIndex(0);
            if (!c.doctorLetters.isEmpty())
                chooseDoctor(c.doctorLetters);
            // Has to be queued before BitBtn3 is clicked, as the click blocks until the preview
            // closes. If no preview appears, docName stays empty and the comparison below fails.
            QTimer::singleShot(0, [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(top);
                        dialog && dialog->isVisible()) {
                        docName = dialog->printer()->docName();
                        size = dialog->size();
                        room = dialog->screen()->availableGeometry().size();
                        dialog->reject();
                    }
            });
            click(w->BitBtn3);
        });
        EXPECT_EQ(docName, c.docName);
        // Multiplied before dividing, as 4 / 5 in whole numbers would be 0. On a free area of 1000
        // by 800 the dialog must be at least 800 by 720.
        EXPECT_GE(size.width(), room.width() * 4 / 5);
        EXPECT_GE(size.height(), room.height() * 9 / 10);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// No file chooser is set here, so the save button opens the real Qt dialog, whose button texts
// come from the installed translation.
TEST_F(DayScheduleWindow, QtsOwnDialogsSpeakPortugueseOnAPortugueseDesktop) {
    struct Case {
        QLocale locale;
        bool portuguese;
    };
    const Case cases[] = {{QLocale(QLocale::Portuguese, QLocale::Brazil), true},
                          {QLocale(QLocale::Portuguese, QLocale::Portugal), true},
                          {QLocale(QLocale::English, QLocale::UnitedStates), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The return value tells whether Portuguese was installed. Both Brazil and Portugal must
        // give true, English false.
        EXPECT_EQ(QtTranslations::install(c.locale), c.portuguese);
        QStringList fileButtons, previewActions;
        session([&] {
            // Each timer is queued just before its own click. If both were queued at once, both
            // would fire while the file dialog is open and the second would find no print preview.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                for (QAbstractButton* b :
                     dialog->findChildren<QDialogButtonBox*>().value(0)->buttons())
                    fileButtons << b->text();
                // Cancelling means no file is written, and it lets the click return so that the
                // preview can be tried next.
                dialog->reject();
            });
            click(w->BitBtn4);
            QTimer::singleShot(0, [&] {
                auto* dialog =
                    qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                for (QAction* a : dialog->findChildren<QAction*>())
                    if (!a->text().isEmpty())
                        previewActions << a->text();
                dialog->reject();
            });
            click(w->BitBtn3);
        });
        // Removed before the checks, so that the next locale starts from Qt's own English texts
        // and not from the last translation.
        QtTranslations::remove();
        const QStringList buttons =
            c.portuguese ? QStringList{"&Salvar", "Cancelar"} : QStringList{"&Save", "Cancel"};
        EXPECT_EQ(fileButtons, buttons);
        // Looks for three known actions among all those of the preview, so further actions do not
        // matter.
        for (const char* action :
             c.portuguese
                 ? std::vector<const char*>{"Próxima página", "Configuração da página", "Imprimir"}
                 : std::vector<const char*>{"Next page", "Page setup", "Print"})
            EXPECT_TRUE(previewActions.contains(QString::fromUtf8(action)))
                << action << ": " << previewActions.join(u'|').toStdString();
    }
}

// The window reads in the transaction it shares with the rest of the program. So it must see what
// other connections commit and what this one has sent but not committed, and must not end the
// transaction itself.
TEST_F(DayScheduleWindow, ReadsInTheSharedTransactionSeesOtherDesksAndCommitsNothing) {
    Probe other(db.settings());
    session([&] {
        ASSERT_EQ(gridRows().size(), DayRows.size());
        // Another desk books and commits: seen once the list is read again.
        other.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, "
                                  "ID_CLIENTE, ID_MEDICO) values (6, '2010-03-05', '07:15', 4, "
                                  "2147483647, 2)"));
        // The grid shows what was last read; another desk's booking appears after the list is read
        // again with BitBtn6.
        EXPECT_EQ(gridRows().size(), DayRows.size());
        click(w->BitBtn6);
        GridRows rows = gridRows();
        ASSERT_EQ(rows.size(), DayRows.size() + 1);
        // Index 2, since the doctor's name sorts before the hour: two rows of BEATRIZ COSTA come
        // first, then 07:15 as the earliest of BRUNO LIMA.
        EXPECT_EQ(rows[2], QStringList({"BRUNO LIMA", "07:15", "MARIA SILVA", "2147483647",
                                        "(81)9999-0000", "SUS", "CARLOS DIAS"}));
        // A row this desk sent and has not committed shows here (one transaction) ...
        FbStatement st(module->IBDatabase1, module->IBTransaction1);
        st.prepare(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_MEDICO) values "
                                  "(7, '2010-03-05', '18:00', 3)"));
        st.execute();
        // Going to the next day and back makes the window read the list again, which is where an
        // unwanted commit would happen.
        click(w->BitBtn2);
        click(w->BitBtn1);
        EXPECT_EQ(gridRows().size(), DayRows.size() + 2);
    });
    // ... and the window committed nothing of it.
    EXPECT_EQ(other.count(QStringLiteral("HORARIOS")), 6);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Saves the shown list in both forms and reads each back: the PDF must give every doctor a page
// with just his rows, the CSV must hold all rows in the grid's order.
TEST_F(DayScheduleWindow, PdfAndCsvHoldTheRowsOfTheGrid) {
    struct Case {
        const char* what;
        QDate day;
        QString doctorLetters; ///< empty: all doctors
        GridRows rows;
        QStringList pageDoctors; ///< the doctor named on each page, in order
    };
    const Case cases[] = {
        {"all doctors", Day, {}, DayRows, {"BEATRIZ COSTA", "BRUNO LIMA"}},
        {"one doctor",
         Day,
         QStringLiteral("BE"),
         rowsOf(QStringLiteral("BEATRIZ COSTA")),
         {"BEATRIZ COSTA"}},
        {"a day without appointments", Day.addDays(-1), {}, {}, {"Todos os médicos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file in an empty folder of its own, where the dialog has nothing to select.
        const QString folder = out.filePath(QString::fromLatin1(c.what));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pdf")));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/csv")));
        const QString pdf = folder + QStringLiteral("/pdf/agenda do dia.pdf");
        const QString csv = folder + QStringLiteral("/csv/agenda do dia.csv");
        QString offered;
        session([&] {
            w->dtdia->setDate(c.day);
            if (!c.doctorLetters.isEmpty())
                chooseDoctor(c.doctorLetters);
            EXPECT_EQ(gridRows(), c.rows);
            answerFileDialog(pdf, &offered);
            click(w->BitBtn4);
            answerFileDialog(csv);
            click(w->BitBtn5);
            // The choice of doctor outlives a change of date, so it is put back for the next case.
            chooseDoctor(QStringLiteral("T"));
        });
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        // With BEATRIZ COSTA chosen the name ends in /agenda-2010-03-05-medico-3.pdf, 3 being her
        // number in the register.
        EXPECT_TRUE(offered.endsWith(QStringLiteral("/agenda-") + c.day.toString(Qt::ISODate) +
                                     (c.doctorLetters.isEmpty() ? "" : "-medico-3") + ".pdf"))
            << offered.toStdString();

        // pdftotext ends each page with a form feed, so the empty piece after the last one is
        // skipped.
        const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
        QStringList doctors;
        for (const QString& page : pages) {
            EXPECT_TRUE(page.contains(QStringLiteral("AGENDA DO DIA - sexta-feira, 05/03/2010")) ||
                        page.contains(QStringLiteral("AGENDA DO DIA - quinta-feira, 04/03/2010")))
                << page.toStdString();
            // doctors gains one entry per page further down, so its size plus one is the number of
            // the page being read.
            EXPECT_TRUE(page.contains(QStringLiteral("Página %1 de %2")
                                          .arg(doctors.size() + 1)
                                          .arg(c.pageDoctors.size())))
                << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("Impresso em "))) << page.toStdString();
            // The capture is lazy and stops before trailing spaces, so the name can be compared
            // exactly.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Médico: ([^\\n]*?)\\s*\\n")).match(page);
            doctors << m.captured(1);
            // Checks both directions: a row has to be on its own doctor's page and must be absent
            // from the others.
            for (const QStringList& row : c.rows)
                EXPECT_EQ(pageShows(page, row), row[0] == m.captured(1))
                    << row.join(u'|').toStdString() << "\n"
                    << page.toStdString();
            EXPECT_EQ(page.contains(QStringLiteral("Nenhum agendamento neste dia.")),
                      c.rows.empty());
        }
        // A day without appointments still gives one page, headed by the choice of all doctors.
        EXPECT_EQ(doctors, c.pageDoctors);

        QString header;
        // The header is expected in every case, so the CSV of an empty day consists of that one
        // line.
        EXPECT_EQ(csvRows(csv, &header), c.rows);
        EXPECT_EQ(header,
                  QStringLiteral("Data;Médico;Hora;Cliente;CPF;Telefone;Convênio;Atendente"));
    }
}

TEST_F(DayScheduleWindow, PrintPreviewShowsOnePagePerDoctor) {
    // Starts at -1 so that a preview that never opened is not mistaken for one without pages.
    int pages = -1;
    session([&] {
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(top);
                    dialog && dialog->isVisible()) {
                    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
                        pages = preview->pageCount();
                    dialog->reject();
                }
        });
        click(w->BitBtn3);
    });
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Checks the keyboard alone: the tab ring, Enter and Esc. session returns the window's result,
// which is how the closing by Esc is told apart from others.
TEST_F(DayScheduleWindow, TabReachesEveryControlEnterOnlyOnTheFocusedButtonEscCloses) {
    const int result = session([&] {
        EXPECT_EQ(QApplication::focusWidget(), w->dtdia);
        // The date has the focus at the start and stands last here, so ten presses of Tab must go
        // once round the ring and come back to it.
        const QList<QWidget*> expected = {w->BitBtn1, w->BitBtn2, w->cbMedico, w->Grid1,
                                          w->BitBtn3, w->BitBtn4, w->BitBtn5,  w->BitBtn6,
                                          w->BitBtn7, w->dtdia};
        QList<QWidget*> order;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            key(Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        EXPECT_EQ(order, expected);
        // Enter in the grid presses nothing; on a focused button it presses that button.
        w->Grid1->setFocus(Qt::TabFocusReason);
        // Return in the grid must not reach a default button: the date would move or the window
        // close.
        key(Qt::Key_Return);
        EXPECT_EQ(w->dtdia->date(), Day);
        EXPECT_TRUE(w->isVisible());
        w->BitBtn2->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        EXPECT_EQ(w->dtdia->date(), Day.addDays(1));
        // Esc closes the window, from any control.
        w->Grid1->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Escape);
    });
    // Esc pressed in the grid has to end the window as a cancel.
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Tries four targets that cannot be written and compares the whole message, then expects the CSV
// writer to refuse them too.
TEST_F(DayScheduleWindow, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothingHalfWritten) {
    const DaySchedule day = DaySchedule::read(module->IBDatabase1, module->IBTransaction1, Day);
    ASSERT_EQ(day.rows().size(), DayRows.size());
    // The reason in Portuguese first, the system's words after it: the same for root and for
    // any other user.
    QFile plain(out.filePath(QStringLiteral("um-arquivo")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The first three reasons carry the system's words in brackets. The last, a folder given as
    // the file, is described in Portuguese alone.
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {plain.fileName() + QStringLiteral("/agenda.pdf"),
         "parte do caminho não é uma pasta (Not a directory)"},
        {out.filePath(QStringLiteral("no-such-folder/agenda.pdf")),
         "o arquivo ou a pasta não existe (No such file or directory)"},
        {QStringLiteral("/sys/kernel/agenda.pdf"), "sem permissão de acesso (Permission denied)"},
        {out.path(), "o nome é de um dispositivo, pipe ou pasta, não de um arquivo comum"},
    };
    for (const auto& [file, reason] : cases) {
        try {
            day.writePdf(file, QDateTime::currentDateTime());
            ADD_FAILURE() << "no error for " << file.toStdString();
        } catch (const AppError& e) {
            // Both values go in with one call of arg, so a percent sign in the path could not be
            // taken for the second placeholder.
            EXPECT_EQ(e.message(), QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                       .arg(file, QString::fromUtf8(reason)));
        }
        // The folder's path normally has no .pdf in it, so the replacement leaves it as it is and
        // the CSV writer is given the same folder.
        EXPECT_THROW(
            day.writeCsv(QString(file).replace(QStringLiteral(".pdf"), QStringLiteral(".csv"))),
            AppError);
    }
}

// Builds the schedule from a single row, so the quoting is tested without window, database or
// file.
TEST(DayScheduleCsv, FieldsWithTheSeparatorQuotesOrLineBreaksAreQuoted) {
    struct Case {
        QString client;
        QString field;
    } cases[] = {{QStringLiteral("PLAIN NAME"), QStringLiteral("PLAIN NAME")},
                 {QStringLiteral("SILVA; FILHA"), QStringLiteral("\"SILVA; FILHA\"")},
                 {QStringLiteral("JOSE \"ZE\""), QStringLiteral("\"JOSE \"\"ZE\"\"\"")},
                 {QStringLiteral("A\nB"), QStringLiteral("\"A\nB\"")}};
    for (const Case& c : cases) {
        DayAppointment row;
        row.time = QTime(9, 0);
        row.doctorId = 2;
        row.doctor = QStringLiteral("BRUNO LIMA");
        row.clientId = 111;
        row.client = c.client;
        const QString csv = DaySchedule(Day, std::nullopt, {row}).csv();
        // Section 0 is the header and section 1 the row. The client with a bare line feed stays in
        // one section, since records are split at CR LF. After the CPF come three empty fields:
        // telephone, health plan and attendant.
        EXPECT_EQ(csv.section(QStringLiteral("\r\n"), 1, 1),
                  QStringLiteral("05/03/2010;BRUNO LIMA;09:00;") + c.field +
                      QStringLiteral(";111;;;"))
            << csv.toStdString();
    }
}

// Long names compete for the width of one printed line. The first case has one of them, the second
// has a long client, attendant and health plan together, where wrapping is expected rather than
// shortening.
TEST(DaySchedulePages, FiftyCharacterNamesPrintWhole) {
    const QString doctor = QStringLiteral("DR. BARTOLOMEU DE GUSMAO ALBUQUERQUE CAVALCANTI FO");
    const QString client = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA DE ALBUQUERQUE");
    const QString attendant = QStringLiteral("ANA CRISTINA DE VASCONCELOS MONTENEGRO DE ARAUJO XX");
    const struct {
        const char* what;
        QString attendant;
        QString healthPlan;
    } cases[] = {
        {"a long client", QStringLiteral("ANA SOUZA"), QStringLiteral("UNIMED")},
        {"a long client and a long attendant", attendant, QStringLiteral("PORTO SEGURO SAUDE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DayAppointment a;
        a.id = 1;
        a.time = QTime(8, 0);
        a.doctorId = 6;
        a.doctor = doctor;
        a.clientId = 2147483647;
        a.client = client;
        a.telephone = QStringLiteral("(81)93333-4444");
        a.healthPlan = c.healthPlan;
        a.attendant = c.attendant;
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("names.pdf"));
        DaySchedule(Day, std::nullopt, {a}).writePdf(pdf, QDateTime::currentDateTime());
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Nothing cut: every word of every name, in order, a long one wrapped in its column.
        EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
        // The doctor stands in the page heading, which must hold all 50 characters on one line:
        // the line break is expected directly after the name.
        EXPECT_TRUE(text.contains(QStringLiteral("Médico: ") + doctor + u'\n'))
            << text.toStdString();
        for (const QString& name : {client, c.attendant, c.healthPlan}) {
            QStringList words = name.split(u' ');
            for (QString& word : words)
                word = QRegularExpression::escape(word);
            // Between two words of a name any text may stand, line breaks included, because a
            // wrapped name is interleaved with the cells of the neighbouring columns. What is
            // checked is that the words are all there and in order.
            EXPECT_TRUE(QRegularExpression(words.join(QStringLiteral("\\b[\\s\\S]*?\\b")))
                            .match(text)
                            .hasMatch())
                << name.toStdString() << "\n"
                << text.toStdString();
        }
        // A short name keeps its line.
        if (c.attendant.size() < 20) {
            EXPECT_TRUE(text.contains(c.attendant + u'\n')) << text.toStdString();
        }
    }
}

// Fills more than one page for the first doctor and checks headings, page numbers and that page
// breaks neither lose nor repeat a row.
TEST(DaySchedulePages, ALongDayGoesOnOnPagesOfItsOwnWithEveryRowOnce) {
    // 150 appointments of one doctor, then one of another.
    std::vector<DayAppointment> rows;
    for (int i = 0; i < 151; ++i) {
        DayAppointment a;
        a.id = i + 1;
        // Five minutes apart from 07:00, so the last, i = 150, falls at 19:30 and no time wraps
        // past midnight.
        a.time = QTime(7, 0).addSecs(i * 300);
        // Rows 0 to 149 belong to doctor 2 and row 150 to doctor 3. The pages follow the rows as
        // given, so BEATRIZ COSTA comes last here although her name sorts first.
        a.doctorId = i < 150 ? 2 : 3;
        a.doctor = i < 150 ? QStringLiteral("BRUNO LIMA") : QStringLiteral("BEATRIZ COSTA");
        a.clientId = 1000 + i;
        a.client = QStringLiteral("CLIENTE %1").arg(i);
        rows.push_back(a);
    }
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("long.pdf"));
    DaySchedule(Day, std::nullopt, rows).writePdf(pdf, QDateTime::currentDateTime());
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList pages =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    // At least two pages for the long list and one for the other doctor. Fewer would leave the
    // heading of a continued page untested.
    ASSERT_GE(pages.size(), 3);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const bool last = i + 1 == pages.size();
        // The line break after the name on the first and last pages shows that they are not marked
        // as continued; the pages between must be.
        EXPECT_TRUE(pages[i].contains(last ? QStringLiteral("Médico: BEATRIZ COSTA\n")
                                      : i == 0
                                          ? QStringLiteral("Médico: BRUNO LIMA\n")
                                          : QStringLiteral("Médico: BRUNO LIMA (continuação)")))
            << i << pages[i].toStdString();
        EXPECT_TRUE(
            pages[i].contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages.size())));
    }
    const QString all = pages.join(QString());
    // The word boundaries keep CLIENTE 1 from also being counted in CLIENTE 10 or CLIENTE 150, so
    // each number must occur exactly once in the whole document.
    for (int i = 0; i < 151; ++i)
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("\\bCLIENTE %1\\b").arg(i))), 1) << i;
}

} // namespace
