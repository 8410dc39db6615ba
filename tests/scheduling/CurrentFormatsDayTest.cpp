/*
 * Checks how a client's CPF is displayed by running real rows through a test database. Each test
 * inserts an employee, clients and appointments through a Probe, then connects a module and reads
 * the same day back. The first test compares the row texts, the CSV and the text extracted from
 * the PDF under both database formats; the second opens the window and measures its grid column.
 * The first test needs the pdftotext program to be runnable.
 */
#include "common/TestDatabase.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/agenda_diaU.h"

#include <QFontMetrics>
#include <QDateEdit>
#include <QTableView>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// With today's formats, the day's schedule shows each client's CPF as 000.000.000-00, leading
// zeros kept, on the window's rows, the PDF's pages and the CSV; without them, as a number.
TEST(CurrentFormatsDay, TheCpfShowsInItsFormOnTheRowsThePdfAndTheCsv) {
    const QDate day(2024, 6, 12);
    // Holds the texts expected on display, not the stored digits: 1234567890 has ten digits, so
    // the Atuais form pads it to 01234567890 and shows 012.345.678-90.
    struct Case {
        TestDatabase::Formats formats;
        const char* first;
        const char* second;
    } cases[] = {
        {TestDatabase::Formats::Atuais, "012.345.678-90", "529.982.247-25"},
        {TestDatabase::Formats::Classic, "1234567890", "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TestDatabase db(c.formats);
        const bool wide = c.formats == TestDatabase::Formats::Atuais;
        {
            Probe probe(db.settings());
            probe.exec(QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA MEDICA', 'M')"));
            // 52998224725 does not fit in a signed 32-bit integer, so the other format gets
            // 2147483647, the largest value that does.
            const QString second =
                wide ? QStringLiteral("52998224725") : QStringLiteral("2147483647");
            int id = 0;
            for (const QString& cpf : {QStringLiteral("1234567890"), second}) {
                ++id;
                probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, "
                                          "RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) "
                                          "values (%1, 'CLIENTE %2', 'SUS', 'R', '1', 'B', 'C', "
                                          "'50000-000', '(81)98765-4321')")
                               .arg(cpf)
                               .arg(id));
                // The hour is 8 + id, giving 9:00 for the first client and 10:00 for the second;
                // the checks below rely on that order of rows.
                probe.exec(QStringLiteral("insert into HORARIOS values (%1, '2024-06-12', "
                                          "'%2:00', 1, %3, 1, null)")
                               .arg(id)
                               .arg(8 + id)
                               .arg(cpf));
            }
        }
        auto module = db.connect();
        const DaySchedule schedule =
            DaySchedule::read(module->IBDatabase1, module->IBTransaction1, day);
        // Must stop the test on a mismatch, since rows 0 and 1 are indexed next.
        ASSERT_EQ(schedule.rows().size(), 2u);
        const QString first = QString::fromLatin1(c.first);
        const QString second = QString::fromLatin1(c.second);
        EXPECT_EQ(DaySchedule::columnTexts(schedule.rows()[0])[2], first);
        EXPECT_EQ(DaySchedule::columnTexts(schedule.rows()[1])[2], second);
        // The semicolons on both sides make the match a whole field, so a CPF with extra digits or
        // a lost leading zero does not pass.
        EXPECT_TRUE(schedule.csv().contains(u';' + first + u';')) << schedule.csv().toStdString();
        EXPECT_TRUE(schedule.csv().contains(u';' + second + u';'));

        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("dia.pdf"));
        schedule.writePdf(pdf, QDateTime(day, QTime(7, 0)));
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        // waitForFinished also returns false if the program cannot start or takes over 30 seconds.
        ASSERT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(text.contains(first)) << text.toStdString();
        EXPECT_TRUE(text.contains(second)) << text.toStdString();
    }
}

// The day's window shows the whole CPF in its form: its column is as wide as the text.
TEST(CurrentFormatsDay, TheWindowsCpfColumnHoldsTheWholeCpf) {
    TestDatabase db(TestDatabase::Formats::Atuais);
    {
        Probe probe(db.settings());
        probe.exec(QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA MEDICA', 'M')"));
        probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                                  "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values "
                                  "(52998224725, 'MARIA', 'SUS', 'R', '1', 'B', 'C', '50000-000', "
                                  "'(81)98765-4321')"));
        probe.exec(QStringLiteral("insert into HORARIOS values (1, '2024-06-12', '09:00', 1, "
                                  "52998224725, 1, null)"));
    }
    auto module = db.connect();
    TAGENDA_DIA w(&module->IBDatabase1, &module->IBTransaction1, nullptr);
    w.show();
    // QDateEdit signals only when its date changes, so passing through the 11th makes the 12th a
    // change whatever date the window opened on.
    w.dtdia->setDate(QDate(2024, 6, 11));
    w.dtdia->setDate(QDate(2024, 6, 12));
    const QAbstractItemModel* m = w.Grid1->model();
    ASSERT_EQ(m->rowCount(), 1);
    // The CPF is column 3 in the grid but index 2 in columnTexts.
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("529.982.247-25"));
    const QFontMetrics fm(w.Grid1->font());
    // The minimum is the text's width in the grid's own font, without any cell margin.
    EXPECT_GE(w.Grid1->columnWidth(3), fm.horizontalAdvance(QStringLiteral("529.982.247-25")));
}

} // namespace
