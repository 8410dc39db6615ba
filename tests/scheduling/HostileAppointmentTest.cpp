// Hostile input in the appointment window: times out of range, signs and huge numbers in the
// key edits, control characters and characters outside the database's character set, empty
// required fields. Each case books one appointment as a user does, with one control's entry
// changed, and checks through a second connection that what was stored is what the window
// showed, or that the window said why nothing was stored.

#include "AppointmentWindowSet.h"
#include "common/HostileInput.h"
#include "common/HostileText.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBLookupComboBox.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/BitBtn.h"
#include "scheduling/agendamentoU.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QTest>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>

namespace {

using HostileInput::Entry;
constexpr Entry Type = Entry::Type;
constexpr Entry Paste = Entry::Paste;
constexpr int GeneratorStart = 10;
const QDate Day(2024, 6, 12);

/// The appointment window over a fresh database with one employee and one client, its names
/// looked up in record sets of the registers; each case starts it over.
class AppointmentHostile : public WindowTestSupport {
protected:
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
    }
    void TearDown() override {
        stop();
        WindowTestSupport::TearDown();
    }
    Form* window() const override { return w; }

    /// `booked`: one appointment stored before the start, 5 March 2010 at 09:00.
    void start(bool booked = false) {
        stop();
        db = std::make_unique<TestDatabase>();
        boxes.clear();
        Probe probe(db->settings());
        probe.exec(u8("insert into FUNCIONARIOS values (1, 'ANA SOUZA', 'MEDICO')"));
        probe.exec(u8("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, "
                      "BAIRRO, CIDADE, CEP, TELEFONE) values (111, 'JOAO', 'UNIMED', 'RUA A', "
                      "'1', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')"));
        if (booked)
            probe.exec(u8("insert into HORARIOS (ID, DATA, HORA, ID_ATENDENTE, ID_CLIENTE, "
                          "ID_MEDICO) values (1, '2010-03-05', '09:00', 1, 111, 1)"));
        probe.exec(
            QStringLiteral("alter sequence GEN_HORARIOS_ID restart with %1").arg(GeneratorStart));
        windowSet = std::make_unique<AppointmentWindowSet>(db->connect());
        w = windowSet->window.get();
    }
    void stop() {
        w = nullptr;
        windowSet.reset();
    }
    void clickCalendar(const QDate& day) { windowSet->clickCalendar(day); }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<AppointmentWindowSet> windowSet;
    Thorario* w = nullptr;
};

struct AppointmentCase {
    const char* what;
    const char* column;
    DBEdit* Thorario::*control;
    Entry how;
    QString input;
    Value stored;
    QString message;
    /// The time typed before the case's entry; empty leaves the time edit untouched.
    const char* time = "0930";
};

TEST_F(AppointmentHostile, EachHostileEntryIsStoredAsShownOrRefusedWithItsMessage) {
    const auto integerMessage = [](const QString& text, const char* field) {
        return QStringLiteral("'%1' is not a valid integer value for field '%2'")
            .arg(text, QString::fromLatin1(field));
    };
    // clang-format off
    const AppointmentCase cases[] = {
        // Times.
        {"25:61", "HORA", &Thorario::DBEdit3, Type, u8("2561"), {}, u8("'25:61' is not a valid time.")},
        {"24:00", "HORA", &Thorario::DBEdit3, Type, u8("2400"), {}, u8("'24:00' is not a valid time.")},
        {"23:59", "HORA", &Thorario::DBEdit3, Type, u8("2359"), QTime(23, 59), {}},
        {"00:00", "HORA", &Thorario::DBEdit3, Type, u8("0000"), QTime(0, 0), {}},
        {"a time half typed", "HORA", &Thorario::DBEdit3, Type, u8("12"), {},
         u8("Invalid input value.  Use escape key to abandon changes.")},
        {"a pasted time", "HORA", &Thorario::DBEdit3, Paste, u8("14:45"), QTime(14, 45), {}},
        {"a pasted time with a line break", "HORA", &Thorario::DBEdit3, Paste, u8("14\n45"),
         QTime(14, 45), {}},
        {"an emoji pasted into the time changes nothing", "HORA", &Thorario::DBEdit3, Paste,
         u8("😀"), QTime(9, 30), {}},
        {"letters typed into the time change nothing", "HORA", &Thorario::DBEdit3, Type,
         u8("ab"), QTime(9, 30), {}},
        {"no time", "HORA", &Thorario::DBEdit3, Type, {}, {}, u8("Field 'HORA' must have a value."),
         ""},
        // Key edits take what their integer fields take.
        {"a negative attendant", "ID_ATENDENTE", &Thorario::DBEdit4, Type, u8("-5"),
         Value(std::int32_t(-5)), {}},
        {"a signed attendant", "ID_ATENDENTE", &Thorario::DBEdit4, Type, u8("+1"),
         Value(std::int32_t(1)), {}},
        {"the smallest client CPF", "ID_CLIENTE", &Thorario::DBEdit5, Type, u8("-2147483648"),
         Value(std::int32_t(INT32_MIN)), {}},
        {"a client CPF past the range", "ID_CLIENTE", &Thorario::DBEdit5, Type, u8("2147483648"),
         {}, integerMessage(u8("2147483648"), "ID_CLIENTE")},
        {"a sign alone", "ID_MEDICO", &Thorario::DBEdit6, Type, u8("-"), {},
         integerMessage(u8("-"), "ID_MEDICO")},
        {"letters typed into the doctor are refused", "ID_MEDICO", &Thorario::DBEdit6, Type,
         u8("1a2"), Value(std::int32_t(12)), {}},
        {"an emoji typed into the doctor is refused", "ID_MEDICO", &Thorario::DBEdit6, Type,
         u8("7😀"), Value(std::int32_t(7)), {}},
        {"a pasted doctor of letters", "ID_MEDICO", &Thorario::DBEdit6, Paste, u8("abc"), {},
         integerMessage(u8("abc"), "ID_MEDICO")},
        {"a pasted doctor with a tab", "ID_MEDICO", &Thorario::DBEdit6, Paste, u8("1\t2"), {},
         integerMessage(u8("1 2"), "ID_MEDICO")},
        {"a pasted NUL in the client", "ID_CLIENTE", &Thorario::DBEdit5, Paste,
         withControls({u'1', 0, u'1', u'1'}), Value(std::int32_t(111)), {}},
        {"a 10,000-digit attendant", "ID_ATENDENTE", &Thorario::DBEdit4, Paste,
         HostileInput::longText(10000, u'9'), {},
         integerMessage(HostileInput::longText(10000, u'9'), "ID_ATENDENTE")},
    };
    // clang-format on
    for (const AppointmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        QString shown;
        session([&] {
            showPage(0);
            click(w->BitBtn1);
            clickCalendar(Day);
            if (*c.time)
                HostileInput::enter(w->DBEdit3, Type, u8(c.time));
            HostileInput::enter(w->*c.control, c.how, c.input);
            shown = (w->*c.control)->text();
            click(w->BitBtn2);
        });
        Probe probe(db->settings());
        const auto rows = probe.rows(QStringLiteral("select %1 from HORARIOS where ID = %2")
                                         .arg(QString::fromLatin1(c.column))
                                         .arg(GeneratorStart + 1));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(boxes.join(u'\n').toStdString(), c.message.toStdString());
            EXPECT_TRUE(rows.empty()) << "stored";
            // Still the first appointment, pending: nothing was reported as saved.
            EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 1));
            EXPECT_EQ(state(), IBDataSet::State::Insert);
            continue;
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        if (rows.size() != 1u) {
            ADD_FAILURE() << rows.size() << " rows stored";
            continue;
        }
        EXPECT_EQ(rows[0][0], c.stored);
        // The next appointment is pending: the first was saved.
        EXPECT_EQ(w->DBEdit1->text(), QString::number(GeneratorStart + 2));
        // What the edit showed is what was stored (the time edit shows its mask's form).
        if ((w->*c.control)->editMask().isEmpty()) {
            const FieldDef& def = recordSet()->FieldByName(QString::fromLatin1(c.column))->def();
            EXPECT_EQ(FieldText::fromText(def, shown), rows[0][0]);
        }
    }
}

TEST_F(AppointmentHostile, DatesAndTimesTypedIntoTheGridAreStoredAsShownOrRefused) {
    struct Case {
        const char* what;
        int column; ///< 1 DATA, 2 HORA
        const char* keys;
        Value stored; ///< the column's value afterwards
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"31/02", 1, "31/02/2010", QDate(2010, 3, 5), "'31/02/2010' is not a valid date."},
        {"00/00/00", 1, "00/00/00", QDate(2010, 3, 5), "'00/00/00' is not a valid date."},
        {"a date of letters", 1, "ontem", QDate(2010, 3, 5), "'ontem' is not a valid date."},
        {"a good date", 1, "29/02/2012", QDate(2012, 2, 29), ""},
        {"25:61", 2, "25:61", QTime(9, 0), "'25:61' is not a valid time."},
        {"24:00", 2, "24:00", QTime(9, 0), "'24:00' is not a valid time."},
        {"a good time", 2, "23:59:59", QTime(23, 59, 59), ""},
    };
    // clang-format on
    const char* const columns[] = {"ID", "DATA", "HORA"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        session([&] {
            showPage(1);
            // The window may stay inactive here: the keys go to the grid and its cell editor
            // themselves.
            w->DBGrid1->setFocus();
            w->DBGrid1->setCurrentIndex(w->DBGrid1->gridModel()->index(0, c.column));
            QTest::keyClick(w->DBGrid1, Qt::Key_F2);
            auto* cell = w->DBGrid1->findChild<QLineEdit*>();
            ASSERT_NE(cell, nullptr);
            QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cell, QString::fromLatin1(c.keys));
            EXPECT_EQ(cell->text(), QString::fromLatin1(c.keys)) << "typed over the selection";
            QTest::keyClick(cell, Qt::Key_Return);
            QApplication::processEvents(); // the cell's text is committed after the key
            if (*c.message) {
                // The cell keeps the text; Esc drops it and then the record's change.
                QTest::keyClick(cell, Qt::Key_Escape);
                QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
                EXPECT_EQ(state(), IBDataSet::State::Browse);
                return;
            }
            showPage(0);
            click(w->BitBtn2);
        });
        EXPECT_EQ(boxes.join(u'\n').toStdString(), c.message);
        const auto rows = Probe(db->settings())
                              .rows(QStringLiteral("select %1 from HORARIOS where ID = 1")
                                        .arg(QString::fromLatin1(columns[c.column])));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], c.stored);
    }
}

} // namespace
