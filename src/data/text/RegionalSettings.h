#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

/// The desktop's regional settings as the program uses them: short date format, long time
/// format, date, time and decimal separators. Every text conversion asks this one place.
class RegionalSettings {
public:
    /// Order of day, month and year in the short date format.
    enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

    /// Settings mapped from a locale: two-digit day and month, four-digit year, no time zone.
    explicit RegionalSettings(const QLocale& locale);

    /// The settings in force; read from the process locale on first use.
    static const RegionalSettings& current();
    /// Replaces the settings in force (tests use it to run under another desktop locale).
    static void setCurrent(const RegionalSettings& settings);
    /// Reads the process locale again, e.g. after the desktop announced a change.
    static void reload();

    const QString& shortDateFormat() const noexcept { return m_shortDateFormat; } ///< "dd/MM/yyyy"
    const QString& longTimeFormat() const noexcept { return m_longTimeFormat; }   ///< "HH:mm:ss"
    QChar dateSeparator() const noexcept { return m_dateSeparator; }
    QChar timeSeparator() const noexcept { return m_timeSeparator; }
    QChar decimalSeparator() const noexcept { return m_decimalSeparator; }
    DateOrder dateOrder() const noexcept { return m_dateOrder; }
    /// Whether the long time format shows a 12-hour clock with AM/PM.
    bool twelveHourClock() const noexcept { return m_twelveHour; }
    const QString& amText() const noexcept { return m_amText; }
    const QString& pmText() const noexcept { return m_pmText; }

private:
    QString m_shortDateFormat;
    QString m_longTimeFormat;
    QChar m_dateSeparator;
    QChar m_timeSeparator;
    QChar m_decimalSeparator;
    DateOrder m_dateOrder = DateOrder::DayMonthYear;
    bool m_twelveHour = false;
    QString m_amText;
    QString m_pmText;
};
