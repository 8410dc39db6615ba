#include "data/text/RegionalSettings.h"

#include <optional>

namespace {

// Replaced in place, so that a reference from current() stays valid.
std::optional<RegionalSettings>& currentSettings() {
    static std::optional<RegionalSettings> settings;
    return settings;
}

void assign(const RegionalSettings& settings) {
    auto& held = currentSettings();
    if (held)
        *held = settings;
    else
        held.emplace(settings);
}

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

/// Drops the quoted literal parts of a Qt date/time format, keeping the letters' order.
QString withoutQuotes(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted)
            out += c;
    }
    return out;
}

/// The first separator character after the first field of a format, or `fallback`.
QChar firstSeparator(const QString& format, QChar fallback) {
    int i = 0;
    while (i < format.size() && !isLetter(format[i]))
        ++i;
    while (i < format.size() && isLetter(format[i]))
        ++i;
    while (i < format.size() && format[i].isSpace())
        ++i;
    if (i < format.size() && !isLetter(format[i]))
        return format[i];
    return fallback;
}

} // namespace

RegionalSettings::RegionalSettings(const QLocale& locale) {
    // Short date: keep the locale's order and separator, but always two-digit day and month
    // and a four-digit year, as the desktop's short date format on the target system has.
    const QString date = withoutQuotes(locale.dateFormat(QLocale::ShortFormat));
    const qsizetype d = date.indexOf(u'd');
    const qsizetype m = date.indexOf(u'M');
    const qsizetype y = date.indexOf(u'y');
    m_dateSeparator = firstSeparator(date, u'/');
    if (d >= 0 && m >= 0 && y >= 0 && y < d && y < m)
        m_dateOrder = DateOrder::YearMonthDay;
    else if (d >= 0 && m >= 0 && m < d)
        m_dateOrder = DateOrder::MonthDayYear;
    else
        m_dateOrder = DateOrder::DayMonthYear;
    const QString sep(m_dateSeparator == u'\'' ? QStringLiteral("''''") : QString(m_dateSeparator));
    switch (m_dateOrder) {
    case DateOrder::DayMonthYear: m_shortDateFormat = "dd" + sep + "MM" + sep + "yyyy"; break;
    case DateOrder::MonthDayYear: m_shortDateFormat = "MM" + sep + "dd" + sep + "yyyy"; break;
    case DateOrder::YearMonthDay: m_shortDateFormat = "yyyy" + sep + "MM" + sep + "dd"; break;
    }

    // Long time: CLDR's long format ends in a time zone ("HH:mm:ss t"); the desktop's has none.
    QString time = locale.timeFormat(QLocale::LongFormat);
    QString cleaned;
    bool quoted = false;
    for (QChar c : time) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            cleaned += c;
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("HH:mm:ss");
    m_longTimeFormat = cleaned;
    m_timeSeparator = firstSeparator(withoutQuotes(cleaned), u':');
    m_twelveHour = withoutQuotes(cleaned).contains(QStringLiteral("AP"), Qt::CaseInsensitive);
    m_amText = locale.amText();
    m_pmText = locale.pmText();

    const QString point = locale.decimalPoint();
    m_decimalSeparator = point.isEmpty() ? QChar(u'.') : point[0];
}

const RegionalSettings& RegionalSettings::current() {
    auto& settings = currentSettings();
    if (!settings)
        settings.emplace(QLocale::system());
    return *settings;
}

void RegionalSettings::setCurrent(const RegionalSettings& settings) { assign(settings); }

void RegionalSettings::reload() { assign(RegionalSettings(QLocale::system())); }
