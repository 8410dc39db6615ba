/*
 * Gathers a client's appointments into a value that can be shown, printed or saved without going
 * back to the database. The static read runs one select, sorts the rows newest first and counts
 * them as past or future against the moment it is given. The text methods turn that state into the
 * heading, the counts and the columns, and paint draws them on a paged device. The writePdf method
 * runs paint on an A4 document in memory and then stores the bytes. Apart from this,
 * nextAppointment asks the server for a single line about the client's coming appointment.
 */
#include "ClientHistory.h"

#include "DaySchedule.h"
#include "data/sql/ConnectionContext.h"
#include "data/text/Cpf.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/text/FieldText.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/SingletonSelect.h"
#include "data/sql/StatementCache.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <memory>

namespace {

// A null, or a value of another type, gives an empty text, so callers test isEmpty() and not the
// type.
QString textOf(const Value& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

/// A name read, or what stands for a person missing from the register.
QString personText(const Value& name, const Value& key) {
    if (const auto* s = std::get_if<QString>(&name))
        return *s;
    // The name is null here. If the key is set, the join found nobody under it: key 12 gives "(nº
    // 12 sem cadastro)". Without a key no person was recorded, and the text stays empty.
    std::int64_t n = 0;
    return wholeNumber(key, &n) ? QStringLiteral("(nº %1 sem cadastro)").arg(n) : QString();
}

/// A date or time as the server writes it as text ("2027-03-05", "09:30:00.0000").
QDate dateOf(const QString& text) { return QDate::fromString(text.left(10), Qt::ISODate); }
// The first eight characters drop the fraction of a second: "09:30:00.0000" is read as "09:30:00".
QTime timeOf(const QString& text) {
    return QTime::fromString(text.left(8), QStringLiteral("HH:mm:ss"));
}

// Brings its own quotes, so the SQL text must not add any: 5 March 2027 becomes '2027-03-05'. The
// date has to be valid, since an invalid one would give an empty literal.
QString dateLiteral(const QDate& d) { return u'\'' + d.toString(Qt::ISODate) + u'\''; }

} // namespace

ClientHistory ClientHistory::read(IBDatabase& database, IBTransaction& transaction,
                                  std::int64_t cpf, const QDateTime& now) {
    ClientHistory h;
    h.m_cpf = cpf;
    // Kept with the result so that cpfText can choose its form later without a connection.
    h.m_cpfForm = ConnectionContext::of(database).options().formatosAtuais;
    // The client and its appointments with their people in one select, whose rows come with
    // its run (one network batch holds hundreds): one round trip, two the first time, since the
    // connection keeps the statement prepared for the next history. A client without any
    // appointment still gives one row, for the name.
    static const QString sql = QStringLiteral(
        "SELECT C.NOME_CLIENTE, C.CONVENIO, H.ID, H.DATA, H.HORA, M.NOME_FUNCIONARIO, H.ID_MEDICO, "
        "A.NOME_FUNCIONARIO, H.ID_ATENDENTE FROM RDB$DATABASE "
        "LEFT JOIN CLIENTE C ON C.ID_CPF = ? LEFT JOIN HORARIOS H ON H.ID_CLIENTE = ? "
        "LEFT JOIN FUNCIONARIOS M ON M.ID = H.ID_MEDICO "
        "LEFT JOIN FUNCIONARIOS A ON A.ID = H.ID_ATENDENTE");
    // The statement is owned here while it is in use. If anything below throws, it is destroyed
    // with this pointer and does not go back to the cache.
    std::unique_ptr<FbStatement> kept =
        ConnectionContext::keptOrPrepared(database, transaction, sql);
    FbStatement& st = *kept;
    // The two markers are filled separately because the client and the appointments are joined
    // independently: appointments are found even when the CPF has no row in CLIENTE, and the name
    // then stays empty.
    st.setParam(0, Value(cpf));
    st.setParam(1, Value(cpf));
    st.execute();
    // A loaded server may take long over the rows: they are read off the window thread.
    st.fetchEach([&] {
        // The client's columns repeat on each row, so they are taken until a name has been found.
        if (h.m_name.isEmpty()) {
            h.m_name = textOf(st.column(0));
            h.m_plan = textOf(st.column(1));
        }
        const Value id = st.column(2);
        const Value day = st.column(3);
        const Value time = st.column(4);
        // A client without appointments comes as one row with a null ID, which is passed over here
        // after its name was taken. The test also guards the std::get calls below, which would
        // throw on another type.
        if (!std::holds_alternative<std::int32_t>(id) || !std::holds_alternative<QDate>(day))
            return true;
        HistoryAppointment row;
        row.id = std::get<std::int32_t>(id);
        row.day = std::get<QDate>(day);
        if (const auto* t = std::get_if<QTime>(&time))
            row.time = *t;
        row.doctor = personText(st.column(5), st.column(6));
        row.attendant = personText(st.column(7), st.column(8));
        h.m_rows.push_back(row);
        return true;
    });
    // The cursor is closed before the statement is given back, so that its next user can execute
    // it again.
    st.closeCursor();
    // Only a statement that is still prepared is worth keeping; another is destroyed on return.
    // After the move, st must not be used.
    if (st.isPrepared())
        ConnectionContext::of(database).statements().give(std::move(kept));
    std::sort(h.m_rows.begin(), h.m_rows.end(),
              [](const HistoryAppointment& a, const HistoryAppointment& b) {
                  // The reversed comparison puts the newest first: 5 March 10:00, then 5 March
                  // 09:30, then 4 March. The ID settles equal times, so the order does not vary
                  // between reads.
                  return std::tie(a.day, a.time, a.id) > std::tie(b.day, b.time, b.id);
              });
    for (const HistoryAppointment& row : h.m_rows) {
        // The comparison is strict: an appointment at exactly the given moment counts as future,
        // in line with the >= in nextAppointment.
        if (QDateTime(row.day, row.time) < now)
            ++h.m_past;
        else
            ++h.m_future;
    }
    return h;
}

// Gives one line on the client's first appointment from now on, or an empty text. At 09:30 on 5
// March it accepts 09:30 or later that day, or any time on a later date. The appointment in
// `except` is left out; without one, -1 is compared instead. COALESCE matters because joining a
// null doctor would make the whole text null. The date marker stands unquoted, since dateLiteral
// adds the quotes, and the chained arg calls must keep their order, as each fills the lowest
// markers left.
QString ClientHistory::nextAppointment(IBDatabase& database, IBTransaction& transaction,
                                       std::int64_t cpf, const QDateTime& now,
                                       std::optional<int> except) {
    // Found from the index on the client, day and time; one round trip.
    const QString sql =
        QStringLiteral(
            "SELECT CAST((SELECT FIRST 1 H.DATA || ASCII_CHAR(1) || H.HORA || ASCII_CHAR(1) || "
            "COALESCE(M.NOME_FUNCIONARIO, '') FROM HORARIOS H LEFT JOIN FUNCIONARIOS M ON M.ID = "
            "H.ID_MEDICO WHERE H.ID_CLIENTE = %1 AND (H.DATA > %2 OR (H.DATA = %2 AND H.HORA >= "
            "'%3')) AND H.ID <> %4 ORDER BY H.DATA, H.HORA) AS VARCHAR(200) CHARACTER SET NONE) "
            "FROM RDB$DATABASE")
            .arg(cpf)
            .arg(dateLiteral(now.date()), now.time().toString(QStringLiteral("HH:mm:ss")))
            .arg(except.value_or(-1));
    const Value found = SingletonSelect::text(database, transaction, sql, 200);
    const auto* text = std::get_if<QString>(&found);
    // No text means the inner select found no appointment.
    if (!text)
        return {};
    // The parts are date, time and doctor. Empty parts are kept, so a missing doctor still gives
    // three, and the name is simply not added below.
    const QStringList f = text->split(QChar(1));
    if (f.size() < 3 || !dateOf(f[0]).isValid())
        return {};
    QString next = QStringLiteral("Próximo: %1 às %2")
                       .arg(FieldText::formatDate(dateOf(f[0])),
                            timeOf(f[1]).toString(QStringLiteral("HH:mm")));
    if (!f[2].isEmpty())
        next += QStringLiteral(", ") + f[2];
    return next;
}

// The plain form is the bare number, without punctuation or leading zeros: 123456789 shows as nine
// digits.
QString ClientHistory::cpfText() const {
    return m_cpfForm ? Cpf::format(m_cpf) : QString::number(m_cpf);
}

QString ClientHistory::heading() const {
    const QString name = m_name.isEmpty() ? QStringLiteral("(cliente sem cadastro)") : m_name;
    // Both values go into one arg call, so a "%2" inside a name would be left as it is and not
    // replaced by the CPF.
    QString text = QStringLiteral("Paciente: %1 (CPF %2)").arg(name, cpfText());
    if (!m_plan.isEmpty())
        text += QStringLiteral(" — Convênio: ") + m_plan;
    return text;
}

// The two counts add up to the number of rows, since read puts each row in exactly one of them.
QString ClientHistory::countsText() const {
    return FieldText::countOf(m_past, QStringLiteral("consulta passada"),
                              QStringLiteral("consultas passadas")) +
           QStringLiteral(", ") +
           FieldText::countOf(m_future, QStringLiteral("futura"), QStringLiteral("futuras"));
}

// The titles must match columnTexts in number and order; paint uses one index for both and for its
// five column edges.
QStringList ClientHistory::columnTitles() {
    return {QStringLiteral("Data"), QStringLiteral("Hora"), QStringLiteral("Médico"),
            QStringLiteral("Atendente"), QStringLiteral("Convênio")};
}

// The plan is the one in the client's record, the same on each row, and not one stored with the
// appointment.
QStringList ClientHistory::columnTexts(const HistoryAppointment& row) const {
    return {FieldText::formatDate(row.day), row.time.toString(QStringLiteral("HH:mm")), row.doctor,
            row.attendant, m_plan};
}

// Draws the whole history and takes its measures from the device, so page size, margins and
// resolution must be set beforehand. It throws an AppError if painting cannot begin.
void ClientHistory::paint(QPagedPaintDevice& device, const QDateTime& printedAt) const {
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(QStringLiteral("Não foi possível iniciar a impressão."));
    QFont titleFont(QStringLiteral("Sans Serif"));
    titleFont.setPointSizeF(13);
    titleFont.setBold(true);
    QFont headFont = titleFont;
    headFont.setPointSizeF(9);
    QFont bodyFont = headFont;
    bodyFont.setBold(false);
    QFont footFont = bodyFont;
    footFont.setPointSizeF(8);
    // Measured against the device, because the same point size takes more dots on a 300 dpi page
    // than on a screen.
    const QFontMetrics titleM(titleFont, &device), bodyM(bodyFont, &device),
        footM(footFont, &device);
    const int width = device.width();
    // A line is the font height and a quarter: 40 dots give 50. The rows end half a line above the
    // footer.
    const int line = bodyM.height() + bodyM.height() / 4;
    const int bottom = device.height() - footM.height() - line / 2;
    // Date and time as wide as they need; the names and the plan share the rest.
    const int pad = 2 * bodyM.averageCharWidth();
    const int dateW = bodyM.horizontalAdvance(QStringLiteral("00/00/0000")) + pad;
    const int timeW = bodyM.horizontalAdvance(QStringLiteral("00:00")) + pad;
    // The rest is shared 2/5, 2/5 and 1/5: of 1000 dots, doctor and attendant get 400 each and the
    // plan 200. The last right edge is the page width itself, so rounding leaves no gap there.
    const int rest = std::max(0, width - dateW - timeW);
    const int lefts[] = {0, dateW, dateW + timeW, dateW + timeW + rest * 2 / 5,
                         dateW + timeW + rest * 4 / 5};
    const int rights[] = {dateW, dateW + timeW, dateW + timeW + rest * 2 / 5,
                          dateW + timeW + rest * 4 / 5, width};
    const QStringList titles = columnTitles();
    int page = 0;
    int y = 0;
    // Draws the heading, the column titles and the footer of a page, and leaves y at the first row
    // with the body font set. Painting already begins on a page, so newPage is called only from
    // the second one on.
    const auto startPage = [&] {
        if (page > 0)
            device.newPage();
        ++page;
        painter.setFont(titleFont);
        painter.drawText(QRect(0, 0, width, titleM.height()), Qt::AlignLeft,
                         QStringLiteral("Histórico do paciente"));
        y = titleM.height() + line / 2;
        painter.setFont(bodyFont);
        painter.drawText(QRect(0, y, width, line), Qt::AlignLeft, heading());
        y += line;
        painter.drawText(QRect(0, y, width, line), Qt::AlignLeft, countsText());
        y += line + line / 2;
        painter.setFont(headFont);
        for (int c = 0; c < titles.size(); ++c)
            painter.drawText(QRect(lefts[c], y, rights[c] - lefts[c], line), Qt::AlignLeft,
                             titles[c]);
        y += line;
        painter.drawLine(0, y - line / 8, width, y - line / 8);
        painter.setFont(bodyFont);
        // The footer needs its own font; restoring brings back the body font in which the rows are
        // drawn.
        painter.save();
        painter.setFont(footFont);
        painter.drawText(QRect(0, device.height() - footM.height(), width, footM.height()),
                         Qt::AlignLeft,
                         QStringLiteral("Impresso em %1 às %2")
                             .arg(FieldText::formatDate(printedAt.date()),
                                  printedAt.time().toString(QStringLiteral("HH:mm"))));
        painter.drawText(QRect(0, device.height() - footM.height(), width, footM.height()),
                         Qt::AlignRight, QStringLiteral("Página %1").arg(page));
        painter.restore();
    };
    // Called before the rows are looked at, so an empty history still prints a page with its
    // heading.
    startPage();
    if (m_rows.empty())
        painter.drawText(QRect(0, y, width, line), Qt::AlignLeft,
                         QStringLiteral("Nenhum agendamento."));
    for (const HistoryAppointment& row : m_rows) {
        if (y + line > bottom)
            startPage();
        const QStringList texts = columnTexts(row);
        for (int c = 0; c < texts.size(); ++c) {
            // Half the pad, one average character, is kept free so that a shortened text does not
            // touch the next column.
            const int w = rights[c] - lefts[c] - pad / 2;
            painter.drawText(QRect(lefts[c], y, w, line), Qt::AlignLeft,
                             bodyM.elidedText(texts[c], Qt::ElideRight, w));
        }
        y += line;
    }
}

void ClientHistory::writePdf(const QString& fileName, const QDateTime& printedAt) const {
    // Refused before anything is painted when the name is one no file is written to.
    DaySchedule::refuseTarget(fileName);
    // The document is built in memory, so an error while painting leaves before writeFile and the
    // target file is not touched. The inner block destroys the writer and then the buffer before
    // the bytes are used.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // Size, margins and resolution come before paint, which reads the width from the device:
        // 210 mm less two margins of 15 is 180 mm, about 2126 dots at 300 dpi.
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Histórico de %1").arg(m_name));
        pdf.setCreator(QStringLiteral("Agenda"));
        paint(pdf, printedAt);
    }
    // A patient's history is written as the day's schedule is: owner-only, never through a
    // link or over a database.
    DaySchedule::writeFile(fileName, bytes);
}
