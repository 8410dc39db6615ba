/*
 * Drives an edit mask without a control on screen: text is fitted into the mask, keys are played
 * into a plain state of text, cursor and selection, and the outcome is compared with what the
 * control would show and hand to its field. One table covers whole typing sessions; the other
 * tests look at positions, stored values, selection and paste. A date mask takes its separator
 * from the process-wide regional settings, so every test first puts a locale in force.
 */
#include "data/text/EditMask.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/text/RegionalSettings.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Three parts divided by semicolons: the pattern, whether literals are kept in the value, and the
// character shown for an empty position. In the pattern 9 is an optional digit, 0 a required one,
// and a backslash makes the next character a literal. A birth date may thus lack its day, but not
// its year.
const char* kNascimento = "!99/99/00;1;_";
const char* kCep = "00000\\-9999;1;_";
const char* kTelefone = "!\\(99\\)0000-0000;1;_";
const char* kHora = "!90:00;1;_";

// Puts a locale and a fixed day in force for one test. The destructor undoes both even when a
// fatal assertion returns early; otherwise later tests would run with these separators.
class LocaleScope {
public:
    explicit LocaleScope(const char* locale) : m_saved(RegionalSettings::current()) {
        RegionalSettings::setCurrent(RegionalSettings(QLocale(QString::fromLatin1(locale))));
        FieldText::setToday(QDate(2026, 6, 15));
    }
    ~LocaleScope() {
        RegionalSettings::setCurrent(m_saved);
        FieldText::setToday(QDate());
    }

private:
    RegionalSettings m_saved;
};

/// Plays keys into a masked control's state: '\b' is Backspace, '\x7f' Delete, '\x01' Home,
/// every other character is typed. Returns how many keys were refused.
int play(const EditMask& mask, EditMask::State& s, const QString& keys) {
    int refused = 0;
    for (QChar k : keys) {
        // Home leaves this true, so it never counts as refused.
        bool ok = true;
        if (k == u'\b')
            ok = mask.backspace(s);
        else if (k == u'\x7f')
            ok = mask.deleteChar(s);
        else if (k == u'\x01')
            s.cursor = 0, s.selLength = 0;
        else
            ok = mask.typeChar(s, k);
        refused += ok ? 0 : 1;
    }
    return refused;
}

struct MaskCase {
    const char* locale;
    const char* mask;
    const char* start; ///< the field's text fitted into the mask when the control takes the focus
    const char* keys;
    const char* shown; ///< the control's text afterwards
    int refusedKeys;   ///< keys refused with a beep
    int firstMissing;  ///< first empty required position, -1 when the text is complete
    const char* value; ///< the value handed to the field when complete
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.locale << " " << c.mask << " start '" << c.start << "' keys '" << c.keys << "'";
}

// Instantiated below as Masks/Mask, a suite name distinct from that of the plain Mask tests, so
// the two kinds of fixture do not clash.
class Mask : public testing::TestWithParam<MaskCase> {};

TEST_P(Mask, KeystrokesGiveTheValueHandedToTheField) {
    const auto& c = GetParam();
    // Has to come before the mask, whose "/" becomes the locale's date separator: the same birth
    // date mask gives "21/12/75" under pt_BR and "21.12.75" under de_DE.
    LocaleScope scope(c.locale);
    const EditMask mask(QString::fromUtf8(c.mask));
    // After the text come the cursor, the start of the selection and its length: every row begins
    // at position 0 with nothing selected.
    EditMask::State s{mask.fit(QString::fromUtf8(c.start)), 0, 0, 0};
    EXPECT_EQ(play(mask, s, QString::fromUtf8(c.keys)), c.refusedKeys);
    EXPECT_EQ(s.text.toStdString(), c.shown);
    EXPECT_EQ(mask.firstMissingRequired(s.text), c.firstMissing);
    if (c.firstMissing >= 0) {
        try {
            mask.validate(s.text);
            FAIL() << "incomplete text accepted";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message().toStdString(),
                      "Invalid input value.  Use escape key to abandon changes");
        }
    } else {
        EXPECT_NO_THROW(mask.validate(s.text));
        EXPECT_EQ(mask.value(s.text).toStdString(), c.value);
    }
}

// The blank character is only for show: "12345-678_" is handed over as "12345-678 ", and that
// stored blank is fitted back in as "_". Whether a literal is taken depends on the cursor: after
// "(" a ")" skips the optional area code, but as the very first key it is refused. Delete leaves a
// gap instead of pulling digits left, and the fifth digit of "14305" is refused because no
// position remains.
INSTANTIATE_TEST_SUITE_P(
    Masks, Mask,
    testing::Values(
        // postcode: eight digits give ten characters ending in a blank
        MaskCase{"pt_BR", kCep, "", "12345678", "12345-678_", 0, -1, "12345-678 "},
        MaskCase{"pt_BR", kCep, "", "12345-678", "12345-678_", 0, -1, "12345-678 "},
        MaskCase{"pt_BR", kCep, "", "123456789\b0", "12345-6780", 0, -1, "12345-6780"},
        MaskCase{"pt_BR", kCep, "", "1234a", "1234_-____", 1, 4, ""},
        MaskCase{"pt_BR", kCep, "12345-678 ", "", "12345-678_", 0, -1, "12345-678 "},
        MaskCase{"pt_BR", kCep, "12345-6789", "\x01\x7f", "_2345-6789", 0, 0, ""},
        // telephone: without an area code two blanks stand between the parentheses
        MaskCase{"pt_BR", kTelefone, "", "()12345678", "(__)1234-5678", 0, -1, "(  )1234-5678"},
        MaskCase{"pt_BR", kTelefone, "", "1133334444", "(11)3333-4444", 0, -1, "(11)3333-4444"},
        MaskCase{"pt_BR", kTelefone, "", ")", "(__)____-____", 1, 4, ""},
        MaskCase{"pt_BR", kTelefone, "(  )1234-5678", "", "(__)1234-5678", 0, -1, "(  )1234-5678"},
        // birth date: day, month, two-digit year
        MaskCase{"pt_BR", kNascimento, "", "211275", "21/12/75", 0, -1, "21/12/75"},
        // typed with its separators: each "/" ends its section, whose digits then stand at
        // the section's end under "!"
        MaskCase{"pt_BR", kNascimento, "", "15/03/88", "15/03/88", 0, -1, "15/03/88"},
        MaskCase{"pt_BR", kNascimento, "", "1/1/80", "_1/_1/80", 0, -1, " 1/ 1/80"},
        MaskCase{"pt_BR", kNascimento, "", "1/12/80", "_1/12/80", 0, -1, " 1/12/80"},
        MaskCase{"pt_BR", kNascimento, "", "2112", "21/12/__", 0, 6, ""},
        MaskCase{"pt_BR", kNascimento, "", "", "__/__/__", 0, 6, ""},
        MaskCase{"pt_BR", kNascimento, "21/12/1975", "", "21/12/75", 0, -1, "21/12/75"},
        MaskCase{"pt_BR", kNascimento, "", "21x12", "21/12/__", 1, 6, ""},
        MaskCase{"de_DE", kNascimento, "", "211275", "21.12.75", 0, -1, "21.12.75"},
        MaskCase{"de_DE", kNascimento, "21.12.1975", "", "21.12.75", 0, -1, "21.12.75"},
        // time: the first hour digit optional
        MaskCase{"pt_BR", kHora, "", "1430", "14:30", 0, -1, "14:30"},
        MaskCase{"pt_BR", kHora, "", "0930", "09:30", 0, -1, "09:30"},
        MaskCase{"pt_BR", kHora, "", "9:30", "_9:30", 0, -1, " 9:30"},
        MaskCase{"pt_BR", kHora, "", "14:30", "14:30", 0, -1, "14:30"},
        MaskCase{"pt_BR", kHora, "14:30", "", "14:30", 0, -1, "14:30"},
        MaskCase{"pt_BR", kHora, "", "14305", "14:30", 1, -1, "14:30"},
        // save flag 0 leaves the literals out; a blank character of its own
        MaskCase{"pt_BR", "00\\-00;0;*", "", "1234", "12-34", 0, -1, "1234"},
        MaskCase{"pt_BR", "99\\-99;0;*", "", "", "**-**", 0, -1, ""}));

TEST(Mask, ParsesPositionsLiteralsAndFlags) {
    LocaleScope scope("pt_BR");
    const EditMask tel(QString::fromLatin1(kTelefone));
    // The "!" and the backslashes take no position: "(" is 0, the area code 1 and 2, ")" 3, the
    // next digits 4 to 7, "-" 8 and the last digits 9 to 12.
    EXPECT_EQ(tel.length(), 13);
    EXPECT_EQ(EditMask(kNascimento).length(), 8);
    EXPECT_EQ(EditMask(kCep).length(), 10);
    EXPECT_EQ(EditMask(kHora).length(), 5);
    EXPECT_TRUE(tel.saveLiterals());
    EXPECT_EQ(tel.blank(), QChar(u'_'));
    EXPECT_EQ(tel.emptyText(), QStringLiteral("(__)____-____"));
    EXPECT_FALSE(tel.isRequired(1));
    EXPECT_TRUE(tel.isRequired(4));
    EXPECT_TRUE(tel.isLiteral(8));
    EXPECT_EQ(tel.nextEditable(3), 4);
    EXPECT_EQ(tel.prevEditable(4), 2);
    EXPECT_TRUE(EditMask().isEmpty());
}

TEST(Mask, StoredTimeShowsItsHoursAndMinutes) {
    LocaleScope scope("pt_BR");
    FieldDef hora;
    hora.name = QStringLiteral("HORA");
    hora.kind = FieldKind::Time;
    hora.editMask = QString::fromLatin1(kHora);
    EXPECT_EQ(FieldText::maskedEditText(hora, QTime(14, 30, 0)), QStringLiteral("14:30"));
    // Seconds are cut, not rounded, and the hour gets its leading zero although the mask makes
    // that digit optional.
    EXPECT_EQ(FieldText::maskedEditText(hora, QTime(9, 5, 59)), QStringLiteral("09:05"));
    EXPECT_EQ(FieldText::maskedEditText(hora, Value{}), QStringLiteral("__:__"));
    FieldDef nascimento;
    nascimento.kind = FieldKind::Date;
    nascimento.editMask = QString::fromLatin1(kNascimento);
    EXPECT_EQ(FieldText::maskedEditText(nascimento, QDate(1975, 12, 21)),
              QStringLiteral("21/12/75"));
}

TEST(Mask, TypingOverSelectionClearsItFirst) {
    LocaleScope scope("pt_BR");
    const EditMask mask(kCep);
    // All ten positions are selected: they are blanked before the 9 goes in at the first one,
    // which leaves the cursor at 1.
    EditMask::State s{QStringLiteral("12345-6789"), 0, 0, 10};
    ASSERT_TRUE(mask.typeChar(s, u'9'));
    EXPECT_EQ(s.text, QStringLiteral("9____-____"));
    EXPECT_EQ(s.cursor, 1);
    // Four positions from 3 cover "4", "5", "-" and "6": the literal stays, and the digits after
    // the selection do not move up.
    s = {QStringLiteral("12345-6789"), 0, 3, 4};
    ASSERT_TRUE(mask.clearSelection(s));
    EXPECT_EQ(s.text, QStringLiteral("123__-_789"));
    s = {QStringLiteral("_____-____"), 0, 0, 0};
    // The pasted "-" falls on the literal at 5 instead of using up a digit's place, so nine
    // characters leave just the tenth position blank.
    ASSERT_TRUE(mask.paste(s, QStringLiteral("01310-100")));
    EXPECT_EQ(s.text, QStringLiteral("01310-100_"));
}

} // namespace
