#pragma once

#include <QDate>
#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <optional>
#include <vector>

class IBDatabase;
class IBTransaction;
class QPagedPaintDevice;

/// One appointment of a day's schedule, with the names it refers to.
struct DayAppointment {
    int id = 0;
    QTime time;
    std::optional<int> doctorId;
    QString doctor;
    std::optional<std::int64_t> clientId; ///< the client's CPF
    bool cpfForm = false;                 ///< the CPF shown as 000.000.000-00 (today's formats)
    QString client;
    QString telephone;
    QString healthPlan;
    QString attendant;
};

/// The appointments of one day, per doctor and time, as the front desk prints them: read with
/// one select in a given transaction, written as a printed or PDF page set and as CSV. It knows
/// nothing of windows, so the day's window and the database command share it.
class DaySchedule {
public:
    /// Reads the appointments of `day`, only those of `doctor` when one is given, sorted by the
    /// doctor's name (appointments without a doctor last), the doctor's ID and the time. The
    /// names come through the registers' keys; nothing is posted or committed.
    static DaySchedule read(IBDatabase& database, IBTransaction& transaction, const QDate& day,
                            std::optional<int> doctor = std::nullopt);

    /// The doctors' keys of the appointments of `day`, each once, in ascending order.
    static std::vector<int> doctorsOn(IBDatabase& database, IBTransaction& transaction,
                                      const QDate& day);
    /// Whether an employee's type (TIPO_FUNCIONARIO) is a doctor's: "MEDICO", "Médica" and the
    /// like, case and accents aside.
    static bool isDoctorType(const QString& type);

    /// The name of the employee with the ID, empty when there is none.
    static QString employeeName(IBDatabase& database, IBTransaction& transaction, int id);

    DaySchedule() = default;
    DaySchedule(const QDate& day, std::optional<int> doctor, std::vector<DayAppointment> rows);

    const QDate& day() const noexcept { return m_day; }
    /// The doctor asked for; none for every doctor.
    const std::optional<int>& doctor() const noexcept { return m_doctor; }
    const std::vector<DayAppointment>& rows() const noexcept { return m_rows; }
    /// The doctors of the rows read, each once, ascending: with every doctor read, those of the
    /// day, as doctorsOn() gives them.
    std::vector<int> doctors() const;
    bool isEmpty() const noexcept { return m_rows.empty(); }

    /// The columns of a row, as the window, the pages and the CSV show them.
    static QStringList columnTitles();
    static QStringList columnTexts(const DayAppointment& row);
    /// The heading of a doctor's group: the name, or what stands for a missing one.
    static QString doctorText(const DayAppointment& row);
    /// "HH:mm" with the desktop's time separator.
    static QString timeText(const QTime& time);
    /// The day as a heading: "sexta-feira, 05/03/2010".
    static QString dayText(const QDate& day);
    /// What an empty list says.
    QString emptyText() const;

    /// The CSV text: a header line, then one line per appointment, fields separated by ";",
    /// quoted when they need it, lines ended by CR LF.
    QString csv() const;
    /// Writes the CSV as UTF-8 with a byte-order mark (which spreadsheets read as UTF-8); the
    /// file is replaced only once it is complete. Throws AppError when it cannot be written, and
    /// when the name is a symbolic link, a database or anything but a regular file: nothing is
    /// written then.
    void writeCsv(const QString& fileName) const;
    /// Throws the AppError writeCsv() and writePdf() throw for a name they never write to (a
    /// symbolic link, a database, a device, a pipe, a folder), so that a caller writing several
    /// files refuses before it writes any.
    static void refuseTarget(const QString& fileName);
    /// Writes `bytes` as writeCsv() and writePdf() write their files (a client's history too):
    /// beside the name, owner-only, in its place once complete; the same names refused.
    static void writeFile(const QString& fileName, const QByteArray& bytes);

    /// Paints the pages onto a printer or PDF writer: the day, the doctor, one line per
    /// appointment, the page number and `printedAt`; a new page for each doctor. A day without
    /// appointments gives one page that says so. `doctorName` heads that page when one doctor
    /// was asked for.
    void paint(QPagedPaintDevice& device, const QDateTime& printedAt,
               const QString& doctorName = {}) const;
    /// Writes the pages as a PDF file, replaced only once it is complete, on A4 pages or on
    /// `layout` (a printer's, when it prints to a file). Refuses what writeCsv() refuses.
    void writePdf(const QString& fileName, const QDateTime& printedAt,
                  const QString& doctorName = {},
                  const std::optional<QPageLayout>& layout = std::nullopt) const;

    /// The groups of rows that share a doctor, as [first, last) row ranges, in list order.
    std::vector<std::pair<std::size_t, std::size_t>> doctorGroups() const;

private:
    QDate m_day;
    std::optional<int> m_doctor;
    std::vector<DayAppointment> m_rows;
};
