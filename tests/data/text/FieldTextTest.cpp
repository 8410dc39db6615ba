/*
 * Checks the way from typed text to a field's value and back to the text shown, under several
 * locales and with error messages compared word for word. In the main table each row names a
 * locale, a field and a text; the text must either raise the given message or give the given
 * value, which is then turned into display text again. The other tests cover the formats derived
 * from a locale, the window for two-digit years, the characters a field lets through and the
 * cutting of lookup text. Locale and current day are process-wide, so tests that depend on them
 * hold a LocaleScope.
 */
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/text/RegionalSettings.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace {

FieldDef def(const char* name, FieldKind kind, int size = 0) {
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.kind = kind;
    d.size = size;
    return d;
}

// The table rows point to these definitions instead of copying them, so they have to live as long
// as the program.
const FieldDef kCpf = def("ID_CPF", FieldKind::Integer);
const FieldDef kValor = def("VALOR_UNITARIO", FieldKind::Float);
// Differs from kData in its year window, which ends today: "21/12/75" typed in 2026 gives 1975
// here and 2075 there.
const FieldDef kNascimento = [] {
    FieldDef d = def("DATA_NASCIMENTO", FieldKind::Date);
    d.yearWindow = YearWindow::Past;
    return d;
}();
const FieldDef kData = def("DATA", FieldKind::Date);
const FieldDef kHora = def("HORA", FieldKind::Time);
// The size is what cuts the text: of "1234567890123" the first ten characters are kept.
const FieldDef kRg = def("RG", FieldKind::String, 10);

/// Runs a test under a desktop locale with "today" fixed, and puts both back afterwards.
class LocaleScope {
public:
    // The rows with short or left-out years count on this default day: "15/06/26" is today and
    // stays in 2026, "16/06/26" would be tomorrow and becomes 1926, and "5/3" takes the year 2026.
    // Changing the day means working out those rows again.
    LocaleScope(const char* locale, QDate today = QDate(2026, 6, 15))
        : m_saved(RegionalSettings::current()) {
        RegionalSettings::setCurrent(RegionalSettings(QLocale(QString::fromLatin1(locale))));
        FieldText::setToday(today);
    }
    ~LocaleScope() {
        RegionalSettings::setCurrent(m_saved);
        FieldText::setToday(QDate());
    }

private:
    // An object of its own and not a reference, so it still holds the earlier settings after
    // setCurrent has replaced them.
    RegionalSettings m_saved;
};

struct SettingsCase {
    const char* locale;
    const char* date;
    const char* time;
    char16_t dateSep, timeSep, decimal;
};

TEST(RegionalSettings, MapsLocaleFormatsToTheDesktopsOwn) {
    // Day and month are expected with two digits and the year with four, even where the locale's
    // own short date is briefer, as in en_US. A null time skips the checks of the exact time
    // format and of its separator, so the 0 beside it is not read.
    const SettingsCase cases[] = {
        {"pt_BR", "dd/MM/yyyy", "HH:mm:ss", u'/', u':', u','},
        {"en_US", "MM/dd/yyyy", "h:mm:ss AP", u'/', u':', u'.'},
        {"de_DE", "dd.MM.yyyy", "HH:mm:ss", u'.', u':', u','},
        {"ja_JP", "yyyy/MM/dd", nullptr, u'/', 0, u'.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Built straight from the locale without being made current, so nothing has to be
        // restored.
        const RegionalSettings rs(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(rs.shortDateFormat().toStdString(), c.date);
        if (c.time) {
            EXPECT_EQ(rs.longTimeFormat().toStdString(), c.time);
            EXPECT_EQ(rs.timeSeparator(), QChar(c.timeSep));
        }
        // In Qt's time formats "t" stands for the time zone, which long formats carry by default;
        // it has to be gone for every locale, including the one whose exact format is not
        // compared.
        EXPECT_FALSE(rs.longTimeFormat().contains(u't'));
        EXPECT_EQ(rs.dateSeparator(), QChar(c.dateSep));
        EXPECT_EQ(rs.decimalSeparator(), QChar(c.decimal));
    }
}

/// One conversion: text typed into a field, and the value it gives or the error it raises.
struct ConversionCase {
    const char* locale;
    const FieldDef* field;
    QString text;
    Value expected;        ///< when no error
    const char* error;     ///< exact message, or nullptr
    const char* shownBack; ///< display text of the value, or nullptr to skip
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversionCase. It lets a failing row be recognised by its locale, field and text.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.locale << " " << c.field->name.toStdString() << " '" << c.text.toStdString() << "'";
}

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, TypedTextGivesValueOrMessage) {
    const auto& c = GetParam();
    LocaleScope scope(c.locale);
    if (c.error) {
        try {
            FieldText::fromText(*c.field, c.text);
            FAIL() << "accepted " << c.text.toStdString();
        } catch (const ConversionError& e) {
            // Integer and floating point messages quote the text and name the field; date and time
            // messages quote the text alone.
            EXPECT_EQ(e.message().toStdString(), c.error);
        }
        return;
    }
    const Value v = FieldText::fromText(*c.field, c.text);
    // Values are variants, so the comparison covers the type as well as the content: an integer
    // field that gave the double 12345.0 would fail here.
    EXPECT_EQ(v, c.expected) << c.text.toStdString();
    if (c.shownBack) {
        // Shows the value just converted, not the expected one, so the row follows a single value
        // both ways. NULL is shown as empty text.
        EXPECT_EQ(FieldText::displayText(*c.field, v).toStdString(), c.shownBack);
    }
}

// What empty text gives for each kind in the table, without an error.
const Value kNull = std::monostate{};

// The integer rows stand on both edges of 32 bits: 2147483647 passes and 2147483648 is refused,
// and the lowest value is written as a subtraction because its digits alone do not fit the type.
// Floating point text is shown with at most 15 significant digits, so 123456789012345678 comes
// back as 1,23456789012346E17, and 1e400, too large for a double, is refused instead of becoming
// infinity. Blanks left by an edit mask are accepted beside a digit, as in " 5/ 3/10" or "1 :30",
// but a part with no digit at all is refused.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Conversion,
    testing::Values(
        // integer
        ConversionCase{"pt_BR", &kCpf, "12345", std::int32_t(12345), nullptr, "12345"},
        ConversionCase{"pt_BR", &kCpf, "-42", std::int32_t(-42), nullptr, "-42"},
        ConversionCase{"pt_BR", &kCpf, "+7", std::int32_t(7), nullptr, "7"},
        ConversionCase{"pt_BR", &kCpf, "2147483647", std::int32_t(2147483647), nullptr,
                       "2147483647"},
        ConversionCase{"en_US", &kCpf, "-2147483648", std::int32_t(-2147483647 - 1), nullptr,
                       "-2147483648"},
        ConversionCase{"pt_BR", &kCpf, "2147483648", kNull,
                       "'2147483648' is not a valid integer value for field 'ID_CPF'", nullptr},
        ConversionCase{"pt_BR", &kCpf, "-2147483649", kNull,
                       "'-2147483649' is not a valid integer value for field 'ID_CPF'", nullptr},
        ConversionCase{"pt_BR", &kCpf, "12345678901", kNull,
                       "'12345678901' is not a valid integer value for field 'ID_CPF'", nullptr},
        ConversionCase{"en_US", &kCpf, "12a", kNull,
                       "'12a' is not a valid integer value for field 'ID_CPF'", nullptr},
        ConversionCase{"pt_BR", &kCpf, "-", kNull,
                       "'-' is not a valid integer value for field 'ID_CPF'", nullptr},
        ConversionCase{"pt_BR", &kCpf, "", kNull, nullptr, ""},
        // float
        ConversionCase{"pt_BR", &kValor, "12,5", 12.5, nullptr, "12,5"},
        ConversionCase{"en_US", &kValor, "12.5", 12.5, nullptr, "12.5"},
        ConversionCase{"pt_BR", &kValor, "12.5", kNull,
                       "'12.5' is not a valid floating point value for field 'VALOR_UNITARIO'",
                       nullptr},
        ConversionCase{"en_US", &kValor, "12,5", kNull,
                       "'12,5' is not a valid floating point value for field 'VALOR_UNITARIO'",
                       nullptr},
        ConversionCase{"pt_BR", &kValor, "-1,5E3", -1500.0, nullptr, "-1500"},
        ConversionCase{"pt_BR", &kValor, "1e20", 1e20, nullptr, "1E20"},
        ConversionCase{"pt_BR", &kValor, "0,00001", 0.00001, nullptr, "1E-5"},
        ConversionCase{"pt_BR", &kValor, "0,1", 0.1, nullptr, "0,1"},
        ConversionCase{"pt_BR", &kValor, "123456789012345678", 123456789012345678.0, nullptr,
                       "1,23456789012346E17"},
        ConversionCase{"pt_BR", &kValor, "1e400", kNull,
                       "'1e400' is not a valid floating point value for field 'VALOR_UNITARIO'",
                       nullptr},
        ConversionCase{"pt_BR", &kValor, "", kNull, nullptr, ""},
        // date: the window is 1976-2075 in 2026
        ConversionCase{"pt_BR", &kData, "21/12/75", QDate(2075, 12, 21), nullptr, "21/12/2075"},
        ConversionCase{"en_US", &kData, "12/21/75", QDate(2075, 12, 21), nullptr, nullptr},
        // a birth date never in the future: a short year past today is in the century before
        ConversionCase{"pt_BR", &kNascimento, "21/12/75", QDate(1975, 12, 21), nullptr,
                       "21/12/1975"},
        ConversionCase{"pt_BR", &kNascimento, "22/12/75", QDate(1975, 12, 22), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "15/06/26", QDate(2026, 6, 15), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "16/06/26", QDate(1926, 6, 16), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "1/1/5", QDate(2005, 1, 1), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "21/12/2075", QDate(2075, 12, 21), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "21/12/80", QDate(1980, 12, 21), nullptr,
                       "21/12/1980"},
        ConversionCase{"pt_BR", &kNascimento, "01/01/76", QDate(1976, 1, 1), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "01/01/00", QDate(2000, 1, 1), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "5/3/2010", QDate(2010, 3, 5), nullptr, "05/03/2010"},
        ConversionCase{"pt_BR", &kNascimento, " 5/ 3/10", QDate(2010, 3, 5), nullptr, nullptr},
        ConversionCase{"pt_BR", &kNascimento, "5/3", QDate(2026, 3, 5), nullptr, nullptr},
        ConversionCase{"en_US", &kNascimento, "3/5/2010", QDate(2010, 3, 5), nullptr, "03/05/2010"},
        ConversionCase{"en_US", &kNascimento, "12/21/75", QDate(1975, 12, 21), nullptr, nullptr},
        ConversionCase{"en_US", &kNascimento, "3/5", QDate(2026, 3, 5), nullptr, nullptr},
        ConversionCase{"en_US", &kNascimento, "21/12/1975", kNull,
                       "'21/12/1975' is not a valid date", nullptr},
        ConversionCase{"pt_BR", &kNascimento, "31/02/2020", kNull,
                       "'31/02/2020' is not a valid date", nullptr},
        ConversionCase{"pt_BR", &kNascimento, "  /  /75", kNull, "'  /  /75' is not a valid date",
                       nullptr},
        ConversionCase{"pt_BR", &kNascimento, "21-12-1975", kNull,
                       "'21-12-1975' is not a valid date", nullptr},
        ConversionCase{"pt_BR", &kNascimento, "", kNull, nullptr, ""},
        // time
        ConversionCase{"pt_BR", &kHora, "14:30", QTime(14, 30), nullptr, "14:30:00"},
        ConversionCase{"pt_BR", &kHora, " 9:05", QTime(9, 5), nullptr, "09:05:00"},
        ConversionCase{"pt_BR", &kHora, "23:59:59", QTime(23, 59, 59), nullptr, "23:59:59"},
        ConversionCase{"en_US", &kHora, "2:30:00 PM", QTime(14, 30), nullptr, "2:30:00 PM"},
        ConversionCase{"en_US", &kHora, "14:30", QTime(14, 30), nullptr, nullptr},
        ConversionCase{"pt_BR", &kHora, "24:00", kNull, "'24:00' is not a valid time", nullptr},
        ConversionCase{"pt_BR", &kHora, "12:60", kNull, "'12:60' is not a valid time", nullptr},
        ConversionCase{"pt_BR", &kHora, "1 :30", QTime(1, 30), nullptr, nullptr},
        ConversionCase{"pt_BR", &kHora, "  :30", kNull, "'  :30' is not a valid time", nullptr},
        ConversionCase{"pt_BR", &kHora, "", kNull, nullptr, ""},
        // string: cut to its size; empty is NULL
        ConversionCase{"pt_BR", &kRg, "1234567890123", QString("1234567890"), nullptr,
                       "1234567890"},
        ConversionCase{"pt_BR", &kRg, "MG-12", QString("MG-12"), nullptr, "MG-12"},
        ConversionCase{"pt_BR", &kRg, "", kNull, nullptr, ""}));

TEST(Conversion, TwoDigitYearWindowFollowsTheCurrentYear) {
    // Uses the real day in place of the fixed one, so the window is checked against whatever year
    // the test runs in.
    LocaleScope scope("pt_BR", QDate::currentDate());
    const int year = QDate::currentDate().year();
    const int first = year - 50; // the window's first year
    // The window holds exactly 100 years, so each two-digit ending occurs in it once. In 2026 it
    // runs from 1976 to 2075, and the neighbouring endings 76 and 75 land at its opposite ends.
    const int last = first + 99;
    // The padding keeps a year such as 2005 at two digits, "05".
    const auto twoDigits = [](int y) { return QString::number(y % 100).rightJustified(2, u'0'); };
    // The first of January reads the same with day or month first, so only the year is under test.
    EXPECT_EQ(FieldText::fromText(kData, "01/01/" + twoDigits(first)), Value(QDate(first, 1, 1)));
    EXPECT_EQ(FieldText::fromText(kData, "01/01/" + twoDigits(last)), Value(QDate(last, 1, 1)));
    // A birth date's window ends today.
    EXPECT_EQ(FieldText::fromText(kNascimento, "01/01/" + twoDigits(last)),
              Value(QDate(last - 100, 1, 1)));
}

// Characters are judged singly, without their place in the text: a sign is let through for an
// integer field, although "-" by itself is refused once the whole text is converted. For a
// floating point field just the locale's own decimal separator passes, so "." is refused under
// pt_BR and "," under en_US.
TEST(Conversion, TypableCharactersFollowTheKindAndSeparator) {
    struct Case {
        const char* locale;
        const FieldDef* field;
        const char* allowed;
        const char* refused;
    } cases[] = {
        {"pt_BR", &kCpf, "0123456789+-", "a.,E "},
        {"pt_BR", &kValor, "0123456789+-Ee,", ".a/ "},
        {"en_US", &kValor, "0123456789+-Ee.", ",a/ "},
        {"pt_BR", &kRg, "aZ9 -./", ""},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        for (const char* p = c.allowed; *p; ++p)
            EXPECT_TRUE(FieldText::isValidChar(*c.field, QChar(*p))) << c.locale << " " << *p;
        // An empty list runs no checks: the string field has no character here that it must
        // refuse.
        for (const char* p = c.refused; *p; ++p)
            EXPECT_FALSE(FieldText::isValidChar(*c.field, QChar(*p))) << c.locale << " " << *p;
    }
}

// Lookup text is cut when it is shown, 50 letters to 40, whereas a string field's text is cut
// already on conversion. No locale is set, since plain text has no separators to follow.
TEST(Conversion, LookupTextIsCutToItsSize) {
    const FieldDef lookup = def("CLIENTE", FieldKind::Lookup, 40);
    EXPECT_EQ(FieldText::displayText(lookup, QString(50, u'A')), QString(40, u'A'));
}

} // namespace
