#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

class IBDatabase;
class IBTransaction;

/// A doctor's working hours: the week days worked, the day's start and end, an optional break
/// and the length of a slot. The day's slots run from the start, one slot length apart, while
/// a slot ends by the break's start (or the end); after the break they start again at its end.
/// Kept in the program's own table AGENDA_EXPEDIENTE, one row a doctor; a doctor without a row,
/// or a database without the table, works the default hours.
struct WorkingHours {
    /// The week days as a mask: bit 0 Sunday, bit 1 Monday ... bit 6 Saturday, as the server's
    /// EXTRACT(WEEKDAY) counts them.
    int days = 0b0111110;
    QTime start{8, 0};
    QTime end{18, 0};
    QTime breakStart; ///< none when invalid
    QTime breakEnd;
    int slotMinutes = 30;
    /// Read from the table (false: the default hours).
    bool own = false;

    /// The longest slot the program takes, in minutes.
    static constexpr int LongestSlot = 240;
    /// The table's name.
    static const char* const Table;

    bool hasBreak() const { return breakStart.isValid() && breakEnd.isValid(); }
    bool worksOn(const QDate& day) const;
    /// The starts of the day's slots, ascending.
    std::vector<QTime> slotStarts() const;
    /// Whether `time` (to the minute) starts a slot.
    bool isSlot(const QTime& time) const;

    /// What is wrong with these hours, in Portuguese for the user; empty when nothing is.
    QString problem() const;
    /// "seg a sex, 08:00–18:00, intervalo 12:00–13:00, horários de 30 min" and, for the
    /// default, " (padrão)".
    QString describe() const;
    /// The days as the command reads and writes them: "seg-sex", "seg,qua,sex", "todos".
    static QString daysText(int days);
    /// Reads days written as daysText() writes them (also "seg a sex", accents or not); none
    /// when the text is not that.
    static std::optional<int> parseDays(const QString& text);
    /// Reads "8:00", "08:00" or "8h"; an invalid time when the text is not one.
    static QTime parseTime(const QString& text);
    /// "HH:mm".
    static QString timeText(const QTime& time);

    /// Whether the database has the table (read from the system tables).
    static bool hasTable(IBDatabase& database, IBTransaction& transaction);
    /// Makes the table, readable by every user, each statement committed (retaining).
    static void createTable(IBDatabase& database, IBTransaction& transaction);
    /// The statements that make the table, in order, each to be committed before the next.
    static QStringList createStatements();
    /// The hours of one doctor: the table's row, or the default.
    static WorkingHours read(IBDatabase& database, IBTransaction& transaction, int doctor);
    /// Stores the hours of one doctor (its row replaced or added); nothing committed.
    static void write(IBDatabase& database, IBTransaction& transaction, int doctor,
                      const WorkingHours& hours);
    /// Takes the doctor's row away: the default hours again; nothing committed.
    static void remove(IBDatabase& database, IBTransaction& transaction, int doctor);
};
