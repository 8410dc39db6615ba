#pragma once

#include "data/text/Value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

class IBDatabase;
class IBTransaction;
class QPagedPaintDevice;

/// One appointment of a client's history, with the names it refers to.
struct HistoryAppointment {
    int id = 0;
    QDate day;
    QTime time;
    QString doctor;    ///< the name, or what stands for a doctor missing from the register
    QString attendant; ///< the same for the attendant
};

/// A client's appointments, newest first, as the front desk looks them over before booking:
/// read in one round trip in a given transaction, printed or written as PDF. It knows nothing
/// of windows.
class ClientHistory {
public:
    /// Reads the client's name, health plan and appointments, off the window thread under the
    /// waiting box. `cpf` is the client's key (CLIENTE.ID_CPF, HORARIOS.ID_CLIENTE).
    static ClientHistory read(IBDatabase& database, IBTransaction& transaction, std::int64_t cpf,
                              const QDateTime& now);

    /// The client's next appointment after `now`, other than the appointment `except`, as the
    /// appointment window shows it beside the name ("Próximo: 05/03/2027 às 09:30, DR. X");
    /// empty when there is none. One round trip, off the window thread.
    static QString nextAppointment(IBDatabase& database, IBTransaction& transaction,
                                   std::int64_t cpf, const QDateTime& now,
                                   std::optional<int> except);

    std::int64_t cpf() const noexcept { return m_cpf; }
    /// The CPF as the clients window shows it.
    QString cpfText() const;
    /// Empty when the register holds no client under the key.
    const QString& name() const noexcept { return m_name; }
    const QString& healthPlan() const noexcept { return m_plan; }
    /// Newest first: by date, then time, then number, each descending.
    const std::vector<HistoryAppointment>& rows() const noexcept { return m_rows; }
    int pastCount() const noexcept { return m_past; }
    int futureCount() const noexcept { return m_future; }

    /// "Paciente: NOME (CPF …) — Convênio: …".
    QString heading() const;
    /// "12 consultas passadas, 2 futuras".
    QString countsText() const;
    static QStringList columnTitles();
    QStringList columnTexts(const HistoryAppointment& row) const;

    /// Paints the pages onto a printer or PDF writer: the heading, the counts, one line per
    /// appointment, the page number and `printedAt`.
    void paint(QPagedPaintDevice& device, const QDateTime& printedAt) const;
    /// Writes the pages as a PDF file (owner-only), replaced only once it is complete. Throws
    /// AppError when it cannot be written.
    void writePdf(const QString& fileName, const QDateTime& printedAt) const;

private:
    std::int64_t m_cpf = 0;
    bool m_cpfForm = false;
    QString m_name;
    QString m_plan;
    std::vector<HistoryAppointment> m_rows;
    int m_past = 0;
    int m_future = 0;
};
