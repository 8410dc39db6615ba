#pragma once

#include "WorkingHours.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>
#include <vector>

class IBDatabase;
class IBTransaction;

/// One appointment of a doctor's week.
struct WeekBooking {
    int id = 0;
    QDate day;
    QTime time;
    std::optional<std::int64_t> clientId; ///< the client's CPF
    bool cpfForm = false;                 ///< the CPF shown as 000.000.000-00 (today's formats)
    QString client;
    QString attendant;
};

/// A slot found free: the doctor, the day and the slot's start.
struct FreeSlot {
    int doctor = 0;
    QDate day;
    QTime time;
};

/// A doctor's week, Monday to Sunday: the doctor's working hours and the appointments of the
/// week, read together in one select in a given transaction (nothing posted or committed). It
/// knows nothing of windows.
class WeekSchedule {
public:
    /// What a cell of the week holds, by the day and the time of its row.
    enum class Cell {
        Free,     ///< a slot of the day with no appointment in it
        Booked,   ///< one or more appointments at that time
        Overlaid, ///< a slot with an appointment inside it at another time (its own row)
        Closed,   ///< no slot then: a day not worked, or a row of another day's appointment
    };

    /// How far the next free time looks, in days from the date it starts at.
    static constexpr int SearchDays = 90;

    /// The Monday of the week of `day`.
    static QDate mondayOf(const QDate& day);

    /// Reads the doctor's hours and the appointments of the week of `day`, in time order.
    static WeekSchedule read(IBDatabase& database, IBTransaction& transaction, int doctor,
                             const QDate& day);
    /// The first free slot, on `from` no earlier than `after` (when valid) and on the days after
    /// it, within SearchDays days: of the first of `doctors` with the earliest such slot. A slot
    /// is free when no appointment of the doctor starts within it. One call to the server.
    static std::optional<FreeSlot> nextFree(IBDatabase& database, IBTransaction& transaction,
                                            const std::vector<int>& doctors, const QDate& from,
                                            const QTime& after = {});

    WeekSchedule() = default;
    WeekSchedule(int doctor, const QDate& monday, WorkingHours hours,
                 std::vector<WeekBooking> bookings);

    int doctor() const noexcept { return m_doctor; }
    const QDate& monday() const noexcept { return m_monday; }
    const WorkingHours& hours() const noexcept { return m_hours; }
    const std::vector<WeekBooking>& bookings() const noexcept { return m_bookings; }

    /// The rows' times: the doctor's slots and the time of every appointment off them,
    /// ascending, each once.
    const std::vector<QTime>& rowTimes() const noexcept { return m_rows; }
    /// The appointments of the day at the row's time (to the minute), in the order read.
    std::vector<const WeekBooking*> at(const QDate& day, const QTime& time) const;
    Cell cell(const QDate& day, const QTime& time) const;
    /// A cell's text: each appointment's client and attendant, one line each; empty otherwise.
    QString cellText(const QDate& day, const QTime& time) const;
    /// The row of the time, or -1.
    int rowOf(const QTime& time) const;

private:
    int m_doctor = 0;
    QDate m_monday;
    WorkingHours m_hours;
    std::vector<WeekBooking> m_bookings;
    std::vector<QTime> m_rows;
};
