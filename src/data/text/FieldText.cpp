/*
 * Converts field values to the text a control shows and back, following the desktop's regional
 * settings. Going out, displayText picks a format by field kind, and maskedEditText fits the
 * result into the field's mask; coming back, fromText picks a parser by the same kind. The parsers
 * report failure by a false result or an invalid date or time, and fromText alone turns that into
 * a ConversionError with its message. Short years and dates without a year depend on today(),
 * which reads the one piece of shared state here, a date that setToday can fix.
 */
#include "data/text/FieldText.h"

#include "data/text/EditMask.h"
#include "data/text/Errors.h"
#include "data/text/RegionalSettings.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Invalid until setToday gives it a date; while it is invalid, today() follows the system clock.
QDate g_today;

QString integerMessage(const QString& text, const FieldDef& field) {
    // Both arguments go in with one call, so a "%2" within the typed text is not taken for the
    // place of the field's name.
    return QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field.name);
}

QString floatMessage(const QString& text, const FieldDef& field) {
    return QStringLiteral("'%1' is not a valid floating point value for field '%2'")
        .arg(text, field.name);
}

// An empty text is refused, so a lone sign or an empty part of a date does not pass as zero. Only
// 0 to 9 count, since the callers compute with these characters.
bool allDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

/// Optional sign then decimal digits, within the 64-bit range.
bool parseLargeInt(const QString& text, std::int64_t& out) {
    const QString t = text.trimmed();
    QStringView digits(t);
    bool negative = false;
    if (!digits.isEmpty() && (digits[0] == u'+' || digits[0] == u'-')) {
        negative = digits[0] == u'-';
        digits = digits.mid(1);
    }
    if (!allDigits(digits))
        return false;
    // Accumulated negatively, so that the most negative value fits.
    std::int64_t v = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (QChar c : digits) {
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, because signed overflow is undefined. The division rounds
        // towards zero, which gives the exact limit: at -922337203685477580 a further 8 passes and
        // reaches the lowest value, while a 9 is refused.
        if (v < (lowest + digit) / 10)
            return false;
        v = v * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 without a minus is
        // refused here instead of overflowing in the negation.
        if (v == lowest)
            return false;
        v = -v;
    }
    out = v;
    return true;
}

/// Optional sign then decimal digits, within the 32-bit range.
bool parseInteger(const QString& text, std::int32_t& out) {
    std::int64_t v = 0;
    if (!parseLargeInt(text, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

/// The number laid out in the field's display format: each "0" takes one digit, the number
/// padded with leading zeros to as many digits; a number with more digits than the format
/// shows them all in front.
QString formatted(const QString& format, std::int64_t value) {
    // A negative number has no place for its sign in the format, so it is shown plain.
    if (format.isEmpty() || value < 0)
        return QString::number(value);
    const int places = int(format.count(u'0'));
    QString digits = QString::number(value).rightJustified(places, u'0');
    QString out;
    // The count of digits beyond the format's places, 0 when they all fit. In "000.000.000-00" the
    // number 191 becomes "000.000.001-91"; in "00-0" the number 12345 has two too many and gives
    // "1234-5".
    int next = int(digits.size()) - places;
    out += digits.left(next);
    for (QChar c : format)
        out += c == u'0' ? digits[next++] : c;
    return out;
}

/// The digits of a text laid out exactly in the display format; false when it is not.
bool unformatted(const QString& format, const QString& text, QString& digits) {
    // Equal length lets both texts be compared by the same index. After a false result the digits
    // may be half filled and must not be used.
    if (format.isEmpty() || text.size() != format.size())
        return false;
    digits.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (format[i] == u'0') {
            if (text[i] < u'0' || text[i] > u'9')
                return false;
            digits += text[i];
        } else if (text[i] != format[i]) {
            return false;
        }
    }
    return true;
}

/// A decimal number with the desktop's separator and an optional exponent.
bool parseFloat(const QString& text, double& out) {
    const QString t = text.trimmed();
    const QChar sep = RegionalSettings::current().decimalSeparator();
    QString normal;
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        normal += t[i++];
    int mantissaDigits = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
        normal += t[i++];
        ++mantissaDigits;
    }
    if (i < n && t[i] == sep) {
        normal += u'.';
        ++i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            normal += t[i++];
            ++mantissaDigits;
        }
    }
    // Digits may stand on either side of the separator, so with a comma ",5" and "5," both pass,
    // but a comma alone does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        normal += u'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            normal += t[i++];
        int expDigits = 0;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            normal += t[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over refuses the text, thousands separators included: with a decimal comma,
    // "1.234,5" stops at the point.
    if (i != n)
        return false;
    if (normal.endsWith(u'.'))
        normal += u'0';
    // Gives a bare point its digit before an exponent too: "1,e3" has become "1.e3" and is read as
    // "1.0e3".
    normal.replace(QStringLiteral(".e"), QStringLiteral(".0e"));
    bool ok = false;
    const double v = normal.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

/// A year of one or two digits falls in the hundred years that begin 50 years before now.
int windowedYear(int twoDigits) {
    // With today in 2030 the window starts at 1980: 80 gives 1980, while 79 gives 1979, which lies
    // before the window and becomes 2079.
    const int first = FieldText::today().year() - 50;
    int year = first / 100 * 100 + twoDigits;
    if (year < first)
        year += 100;
    return year;
}

// Goes by the type the value holds, not by the field's kind, and gives an empty text for a null
// value.
QString genericText(const Value& value) {
    if (auto v = std::get_if<std::int32_t>(&value))
        return QString::number(*v);
    if (auto v = std::get_if<std::int64_t>(&value))
        return QString::number(*v);
    if (auto v = std::get_if<double>(&value))
        return FieldText::formatFloat(*v);
    if (auto v = std::get_if<QDate>(&value))
        return FieldText::formatDate(*v);
    if (auto v = std::get_if<QTime>(&value))
        return FieldText::formatTime(*v);
    if (auto v = std::get_if<QString>(&value))
        return *v;
    return {};
}

/// Takes a leading or trailing AM/PM designator off the text; 0 none, 1 AM, 2 PM.
int takeDesignator(QString& text) {
    const auto& rs = RegionalSettings::current();
    // AM and PM texts alternate, and the test on k below relies on that order. The desktop's own
    // come first; the English ones are understood as well.
    const QString candidates[] = {rs.amText(), rs.pmText(), QStringLiteral("AM"),
                                  QStringLiteral("PM")};
    for (int k = 0; k < 4; ++k) {
        const QString& d = candidates[k];
        // Every text ends with the empty one, so without this skip a desktop that has no
        // designators would turn each time into AM.
        if (d.isEmpty())
            continue;
        const int kind = (k % 2 == 0) ? 1 : 2;
        if (text.endsWith(d, Qt::CaseInsensitive)) {
            text.chop(d.size());
            text = text.trimmed();
            return kind;
        }
        if (text.startsWith(d, Qt::CaseInsensitive)) {
            text.remove(0, d.size());
            text = text.trimmed();
            return kind;
        }
    }
    return 0;
}

} // namespace

namespace FieldText {

QDate today() { return g_today.isValid() ? g_today : QDate::currentDate(); }

QString telephoneDigits(const QString& pasted) {
    QString t;
    for (QChar c : pasted)
        if (!c.isSpace() && c != u'.' && c != u'-' && c != u'/' && c != u'(' && c != u')')
            t += c;
    // The separators are gone by now, so a prefix written with them is found too: "+55 (81)
    // 3333-4444" and "(081) 3333-4444" both give "8133334444".
    if (t.startsWith(QLatin1String("+55")))
        t.remove(0, 3);
    else if (t.startsWith(u'0'))
        t.remove(0, 1);
    return t;
}

// An invalid date brings back the system clock.
void setToday(const QDate& date) { g_today = date; }

QString formatFloat(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Catches negative zero as well, which would otherwise show a minus sign.
    if (value == 0.0)
        return QStringLiteral("0");
    // Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 shows as 0.3.
    QString s = QString::number(value, 'g', 15);
    // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        QString sign;
        if (exponent.startsWith(u'+') || exponent.startsWith(u'-')) {
            if (exponent[0] == u'-')
                sign = QStringLiteral("-");
            exponent.remove(0, 1);
        }
        // Stops at the last digit, so the exponent is never left empty.
        while (exponent.size() > 1 && exponent[0] == u'0')
            exponent.remove(0, 1);
        s = mantissa + u'E' + sign + exponent;
    }
    s.replace(u'.', RegionalSettings::current().decimalSeparator());
    return s;
}

QString formatDate(const QDate& date) {
    return date.isValid() ? date.toString(RegionalSettings::current().shortDateFormat())
                          : QString();
}

QString formatTime(const QTime& time) {
    return time.isValid() ? time.toString(RegionalSettings::current().longTimeFormat()) : QString();
}

// Returns an invalid date for whatever it cannot read. Two parts are a day and month of the
// current year; three follow the desktop's order.
QDate parseDate(const QString& text, YearWindow window) {
    const auto& rs = RegionalSettings::current();
    const QStringList parts = text.trimmed().split(rs.dateSeparator());
    if (parts.size() != 2 && parts.size() != 3)
        return {};
    int numbers[3] = {0, 0, 0};
    int yearLength = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        // The limit of four digits also keeps toInt within range.
        if (!allDigits(p) || p.size() > 4)
            return {};
        numbers[i] = p.toInt();
        // The year's length is kept as typed, because the number alone cannot tell "05" from
        // "0005": the first falls in the window, the second is the year 5.
        if (parts.size() == 3 &&
            i == (rs.dateOrder() == RegionalSettings::DateOrder::YearMonthDay ? 0 : 2))
            yearLength = int(p.size());
    }
    int day = 0, month = 0, year = 0;
    if (parts.size() == 2) {
        year = today().year();
        // Without a year, both other orders put the month first.
        if (rs.dateOrder() == RegionalSettings::DateOrder::DayMonthYear) {
            day = numbers[0];
            month = numbers[1];
        } else {
            month = numbers[0];
            day = numbers[1];
        }
    } else {
        switch (rs.dateOrder()) {
        case RegionalSettings::DateOrder::DayMonthYear:
            day = numbers[0], month = numbers[1], year = numbers[2];
            break;
        case RegionalSettings::DateOrder::MonthDayYear:
            month = numbers[0], day = numbers[1], year = numbers[2];
            break;
        case RegionalSettings::DateOrder::YearMonthDay:
            year = numbers[0], month = numbers[1], day = numbers[2];
            break;
        }
        // A birth date's mask takes two or four digits: three are a year half typed.
        if (window == YearWindow::Past && yearLength == 3)
            return {};
        if (yearLength <= 2) {
            // With today 15/06/2030, "30" first gives 2030. For a birth date, 01/12/30 would then
            // lie ahead and goes back to 1930, while 01/02/30 stays in 2030.
            year = windowedYear(year);
            // A birth date is never in the future: its short year belongs to the hundred
            // years before today.
            if (window == YearWindow::Past && QDate(year, month, day).isValid() &&
                QDate(year, month, day) > today())
                year -= 100;
        }
    }
    // A year typed as "0000" ends here; QDate has no year 0.
    if (year < 1)
        return {};
    return QDate(year, month, day); // invalid when the day or month is out of range
}

QTime parseTime(const QString& text) {
    const auto& rs = RegionalSettings::current();
    QString t = text.trimmed();
    // The designator goes first, since it would otherwise stay attached to an hour or a last part
    // and fail the digit test.
    const int designator = takeDesignator(t);
    const QStringList parts = t.split(rs.timeSeparator());
    if (parts.size() != 2 && parts.size() != 3)
        return {};
    // Seconds stay 0 when only hours and minutes are given.
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (!allDigits(p) || p.size() > 2)
            return {};
        numbers[i] = p.toInt();
    }
    int hour = numbers[0];
    if (designator != 0) {
        if (hour < 1 || hour > 12)
            return {};
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and
        // 3 PM is 15.
        hour = hour % 12 + (designator == 2 ? 12 : 0);
    }
    if (hour > 23 || numbers[1] > 59 || numbers[2] > 59)
        return {};
    return QTime(hour, numbers[1], numbers[2]);
}

// A value whose type does not match the field's kind leaves the switch and is shown by its own
// type, so a mismatch still gives a text instead of an error.
QString displayText(const FieldDef& field, const Value& value) {
    if (isNull(value))
        return {};
    switch (field.kind) {
    case FieldKind::Integer:
        if (auto v = std::get_if<std::int32_t>(&value))
            return QString::number(*v);
        break;
    case FieldKind::Float:
        if (auto v = std::get_if<double>(&value))
            return formatFloat(*v);
        // A whole number in a float field goes through the same formatting as a fraction.
        if (auto v = std::get_if<std::int32_t>(&value))
            return formatFloat(*v);
        break;
    case FieldKind::Date:
        if (auto v = std::get_if<QDate>(&value))
            return formatDate(*v);
        break;
    case FieldKind::Time:
        if (auto v = std::get_if<QTime>(&value))
            return formatTime(*v);
        break;
    case FieldKind::LargeInt:
        if (std::int64_t v = 0; wholeNumber(value, &v))
            return formatted(field.displayFormat, v);
        break;
    case FieldKind::String: break;
    case FieldKind::Lookup: return genericText(value).left(field.size > 0 ? field.size : 40);
    }
    return genericText(value);
}

// Editing starts from exactly what is displayed, so a change to displayText also changes the text
// fromText has to read back.
QString editText(const FieldDef& field, const Value& value) { return displayText(field, value); }

Value fromText(const FieldDef& field, const QString& text) {
    // Only a text with no characters means null; one of spaces goes on to the parsers, which
    // refuse it for numbers, dates and times.
    if (text.isEmpty())
        return std::monostate{};
    switch (field.kind) {
    case FieldKind::Integer: {
        std::int32_t v = 0;
        if (!parseInteger(text, v))
            throw ConversionError(integerMessage(text, field));
        return v;
    }
    case FieldKind::LargeInt: {
        // The shown form ("529.982.247-25") reads back as well as the bare digits.
        QString digits;
        std::int64_t v = 0;
        // The condition runs before either text is chosen, so the digits are filled by the time
        // they are used. A text not in the display format, or a field without one, is parsed as
        // typed, sign included.
        if (!parseLargeInt(unformatted(field.displayFormat, text, digits) ? digits : text, v))
            throw ConversionError(integerMessage(text, field));
        return v;
    }
    case FieldKind::Float: {
        double v = 0;
        if (!parseFloat(text, v))
            throw ConversionError(floatMessage(text, field));
        return v;
    }
    case FieldKind::Date: {
        const QDate d = parseDate(text, field.yearWindow);
        if (!d.isValid()) {
            // A year's optional places left blank are no part of what was typed.
            QString typed = text;
            while (typed.endsWith(u' '))
                typed.chop(1);
            throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(typed));
        }
        return d;
    }
    case FieldKind::Time: {
        const QTime t = parseTime(text);
        if (!t.isValid())
            throw ConversionError(QStringLiteral("'%1' is not a valid time").arg(text));
        return t;
    }
    case FieldKind::String:
    case FieldKind::Lookup: {
        // Without a size of its own, a string holds 20 characters and a lookup 40, the same 40
        // that displayText shows. Longer text is cut without an error.
        const int size = field.size > 0 ? field.size : (field.kind == FieldKind::Lookup ? 40 : 20);
        return text.left(size);
    }
    }
    return std::monostate{};
}

// Judges one character without its place in the text: "1-2" passes here key by key and is refused
// only by fromText.
bool isValidChar(const FieldDef& field, QChar c) {
    const bool digit = c >= u'0' && c <= u'9';
    switch (field.kind) {
    case FieldKind::Integer:
    case FieldKind::LargeInt: return digit || c == u'+' || c == u'-';
    case FieldKind::Float:
        return digit || c == u'+' || c == u'-' || c == u'E' || c == u'e' ||
               c == RegionalSettings::current().decimalSeparator();
    // A lookup takes no typed characters at all.
    case FieldKind::Lookup: return false;
    default: return true;
    }
}

namespace {

/// A character a single-line edit does not keep as it is: a control character, a line or
/// paragraph break, the non-breaking space, or a format character (soft hyphen, zero-width
/// joiners, direction marks), each of which shows as a blank or as nothing.
bool isUnplain(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x2028 || c == 0x2029 ||
           QChar::category(c) == QChar::Other_Format;
}

} // namespace

QString singleLine(const QString& text) {
    // Works on whole code points, because a format character beyond U+FFFF could not be recognized
    // from half a surrogate pair.
    const auto ucs4 = text.toUcs4();
    if (std::none_of(ucs4.begin(), ucs4.end(), isUnplain))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < ucs4.size(); ++i) {
        const char32_t c = ucs4.at(i);
        switch (c) {
        case u'\r':
            // Skips the line feed of a pair, so a Windows line end gives one blank, not two.
            if (i + 1 < ucs4.size() && ucs4.at(i + 1) == u'\n')
                ++i;
            out += u' ';
            break;
        case u'\n':
        case u'\t':
        case u'\v':
        case u'\f':
        case 0x85:   // next line
        case 0xA0:   // non-breaking space: a blank, so that the name is found as typed
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
            out += u' ';
            break;
        default:
            // The unplain characters left by now have no width worth keeping and vanish: a soft
            // hyphen inside a word closes up, where a tab would leave a blank.
            if (!isUnplain(c))
                out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString maskedEditText(const FieldDef& field, const Value& value) {
    if (field.editMask.isEmpty())
        return editText(field, value);
    QString text;
    // A masked time is built as hours and minutes on the 24-hour clock, whatever the desktop's
    // long format; seconds or a designator would run into the mask's last section. The separator
    // is the one the mask puts in for ":", so fit finds its cut.
    if (const auto* t = std::get_if<QTime>(&value); t && field.kind == FieldKind::Time)
        text = t->toString(QStringLiteral("HH")) + RegionalSettings::current().timeSeparator() +
               t->toString(QStringLiteral("mm"));
    else
        text = editText(field, value);
    return EditMask(field.editMask).fit(text);
}

} // namespace FieldText

QString FieldText::countOf(long long count, const QString& one, const QString& many) {
    // The number goes in first: it holds no "%", so it cannot disturb the second replacement. Zero
    // takes the plural, as does every count but 1.
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}
