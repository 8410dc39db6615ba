/*
 * Loads one doctor's week from the database, tells what each day and time of it holds, and finds
 * the next free slot. read() runs one statement whose kind 0 row fills the working hours and whose
 * kind 1 rows become bookings; the constructor then derives the row times from both. at() picks
 * the bookings of a cell, and cell() and cellText() build on it, all matching times to the minute.
 * nextFree() uses no loaded week: the server does the search and sends back a short text to parse.
 * A loaded week is a snapshot, so later changes in the database need another read().
 */
#include "WeekSchedule.h"

#include "data/sql/ConnectionContext.h"
#include "data/text/Cpf.h"
#include "data/sql/FbStatement.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/SingletonSelect.h"
#include "data/sql/StatementCache.h"

#include <algorithm>
#include <memory>

namespace {

// The doctor's hours (when the database has their table: looked for first, so that an older
// database runs the same statement) and the week's appointments in one select, through the
// index on ID_MEDICO, DATA and HORA, each name through its register's primary key. Rows of
// kind 0 are the hours, of kind 1 the appointments.
const char* const WeekSelect =
    "execute block (M integer = ?, D1 date = ?, D2 date = ?)\r\n"
    "returns (K smallint, ID integer, DATA date, HORA time,\r\n"
    "  ID_CLIENTE type of column HORARIOS.ID_CLIENTE,\r\n"
    "  NOME_CLIENTE type of column CLIENTE.NOME_CLIENTE,\r\n"
    "  ATENDENTE type of column FUNCIONARIOS.NOME_FUNCIONARIO,\r\n"
    "  DIAS smallint, INICIO time, FIM time, PAUSA_INICIO time, PAUSA_FIM time,\r\n"
    "  DURACAO smallint)\r\n"
    "as begin\r\n"
    "  if (exists(select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'AGENDA_EXPEDIENTE'))\r\n"
    "  then for execute statement ('select DIAS, INICIO, FIM, PAUSA_INICIO, PAUSA_FIM, DURACAO\r\n"
    "    from AGENDA_EXPEDIENTE where ID_MEDICO = :M') (M := :M)\r\n"
    "    into :DIAS, :INICIO, :FIM, :PAUSA_INICIO, :PAUSA_FIM, :DURACAO do\r\n"
    "  begin K = 0; suspend; end\r\n"
    "  K = 1; DIAS = null; INICIO = null; FIM = null; PAUSA_INICIO = null; PAUSA_FIM = null;\r\n"
    "  DURACAO = null;\r\n"
    "  for select H.ID, H.DATA, H.HORA, H.ID_CLIENTE, C.NOME_CLIENTE, A.NOME_FUNCIONARIO\r\n"
    "    from HORARIOS H\r\n"
    "    left join CLIENTE C on C.ID_CPF = H.ID_CLIENTE\r\n"
    "    left join FUNCIONARIOS A on A.ID = H.ID_ATENDENTE\r\n"
    "    where H.ID_MEDICO = :M and H.DATA between :D1 and :D2\r\n"
    "    order by H.DATA, H.HORA, H.ID\r\n"
    "    into :ID, :DATA, :HORA, :ID_CLIENTE, :NOME_CLIENTE, :ATENDENTE do suspend;\r\n"
    "end";

// The next free time, found on the server in one call: for each doctor in turn (the list
// "3,7,12,"), the doctor's hours, then day by day and slot by slot the first slot no
// appointment of the doctor starts within, looking no further than the best slot found so far.
// The slots are walked as WorkingHours::slotStarts() walks them. The answer: "DOCTOR;DATE;MINUTE".
const char* const NextFreeBlock =
    "execute block returns (R varchar(60) character set none) as\r\n"
    "declare HAS smallint = 0; declare L varchar(16000) = '%1'; declare P integer;\r\n"
    "declare M integer; declare DIAS smallint; declare TI time; declare TF time;\r\n"
    "declare TPI time; declare TPF time; declare DUR smallint; declare INI integer;\r\n"
    "declare FIM integer; declare PI integer; declare PF integer; declare D date;\r\n"
    "declare T integer; declare TS time; declare TE time; declare FOUND smallint;\r\n"
    "declare BD date; declare BT integer; declare BM integer;\r\n"
    "declare D0 date = '%2'; declare T0 integer = %3; declare DL date;\r\n"
    "begin\r\n"
    "  DL = D0 + %4 - 1;\r\n"
    "  if (exists(select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'AGENDA_EXPEDIENTE'))\r\n"
    "  then HAS = 1;\r\n"
    "  while (char_length(L) > 0) do\r\n"
    "  begin\r\n"
    "    P = position(',' in L);\r\n"
    "    M = cast(substring(L from 1 for P - 1) as integer);\r\n"
    "    L = substring(L from P + 1);\r\n"
    "    DIAS = 62; TI = '08:00'; TF = '18:00'; TPI = null; TPF = null; DUR = 30;\r\n"
    "    if (HAS = 1) then\r\n"
    "      for execute statement ('select DIAS, INICIO, FIM, PAUSA_INICIO, PAUSA_FIM, DURACAO\r\n"
    "        from AGENDA_EXPEDIENTE where ID_MEDICO = :M') (M := :M)\r\n"
    "        into :DIAS, :TI, :TF, :TPI, :TPF, :DUR do FOUND = 0;\r\n"
    "    INI = extract(hour from TI) * 60 + extract(minute from TI);\r\n"
    "    FIM = extract(hour from TF) * 60 + extract(minute from TF);\r\n"
    "    PI = null; PF = null;\r\n"
    "    if (TPI is not null and TPF is not null) then\r\n"
    "    begin\r\n"
    "      PI = extract(hour from TPI) * 60 + extract(minute from TPI);\r\n"
    "      PF = extract(hour from TPF) * 60 + extract(minute from TPF);\r\n"
    "    end\r\n"
    "    FOUND = 0;\r\n"
    "    D = D0;\r\n"
    "    while (FOUND = 0 and D <= DL and (BD is null or D <= BD) and DUR > 0) do\r\n"
    "    begin\r\n"
    "      if (bin_and(DIAS, bin_shl(1, extract(weekday from D))) <> 0) then\r\n"
    "      begin\r\n"
    "        T = INI;\r\n"
    "        while (FOUND = 0 and T + DUR <= FIM) do\r\n"
    "        begin\r\n"
    "          if (PI is not null and T < PF and T + DUR > PI) then\r\n"
    "            T = PF;\r\n"
    "          else\r\n"
    "          begin\r\n"
    "            if ((D > D0 or T >= T0) and (BD is null or D < BD or T < BT)) then\r\n"
    "            begin\r\n"
    "              TS = dateadd(T minute to time '00:00');\r\n"
    "              TE = dateadd(T + DUR minute to time '00:00');\r\n"
    "              if (not exists(select 1 from HORARIOS where ID_MEDICO = :M and DATA = :D\r\n"
    "                and HORA >= :TS and HORA < :TE)) then\r\n"
    "              begin BD = D; BT = T; BM = M; FOUND = 1; end\r\n"
    "            end\r\n"
    "            T = T + DUR;\r\n"
    "          end\r\n"
    "        end\r\n"
    "      end\r\n"
    "      D = D + 1;\r\n"
    "    end\r\n"
    "  end\r\n"
    "  if (BD is not null) then R = BM || ';' || BD || ';' || BT;\r\n"
    "  suspend;\r\n"
    "end";

// Anything but a string in the value, such as a null column, becomes an empty text, so callers
// need no null check.
QString textOf(const Value& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

// A column without a time gives an invalid QTime, which is how a missing break is told from a real
// one at 00:00.
QTime timeOf(const Value& v) {
    const auto* t = std::get_if<QTime>(&v);
    return t ? *t : QTime();
}

// Drops the seconds, 09:10:45 becoming 09:10, so that bookings and rows can be compared for
// equality. Row building and lookup must both go through it, or a booking with seconds would get a
// row that rowOf() and at() disagree on.
QTime toMinute(const QTime& t) { return t.isValid() ? QTime(t.hour(), t.minute()) : t; }

} // namespace

// dayOfWeek() runs from 1 for Monday to 7 for Sunday: Friday 05/03/2010 moves back 4 days to
// 01/03/2010, and a Sunday goes back 6 days, to the week it ends.
QDate WeekSchedule::mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

WeekSchedule::WeekSchedule(int doctor, const QDate& monday, WorkingHours hours,
                           std::vector<WeekBooking> bookings)
    : m_doctor(doctor), m_monday(monday), m_hours(hours), m_bookings(std::move(bookings)) {
    // The rows are the union of slots and booking times: slots at 08:00 and 08:30 with a booking
    // at 08:10 give three rows. The members are read here, as the parameter `bookings` has been
    // moved from.
    m_rows = m_hours.slotStarts();
    for (const WeekBooking& b : m_bookings)
        m_rows.push_back(toMinute(b.time));
    // Sorting must come first: unique() drops only neighbouring duplicates, and a booking on a
    // slot repeats that slot's time.
    std::sort(m_rows.begin(), m_rows.end());
    m_rows.erase(std::unique(m_rows.begin(), m_rows.end()), m_rows.end());
}

WeekSchedule WeekSchedule::read(IBDatabase& database, IBTransaction& transaction, int doctor,
                                const QDate& day) {
    const QDate monday = mondayOf(day);
    const QString sql = QString::fromLatin1(WeekSelect);
    // The connection keeps the statement for the next week read: Atualizar, another week or
    // another doctor cost one round trip, not a prepare besides.
    std::unique_ptr<FbStatement> kept =
        ConnectionContext::keptOrPrepared(database, transaction, sql);
    FbStatement& st = *kept;
    st.setParam(0, Value(std::int32_t(doctor)));
    st.setParam(1, Value(monday));
    // The statement's "between" includes both ends, so six days after Monday takes in Sunday.
    st.setParam(2, Value(monday.addDays(6)));
    st.execute();
    WorkingHours hours;
    std::vector<WeekBooking> bookings;
    const bool cpfForm = ConnectionContext::of(database).options().formatosAtuais;
    st.fetchEach([&] {
        std::int64_t kind = 0;
        wholeNumber(st.column(0), &kind);
        // Column numbers follow the block's "returns" list: 1 to 6 belong to an appointment, 7 to
        // 12 to the hours. The block clears the latter before it sends appointments.
        if (kind == 0) {
            std::int64_t n = 0;
            // Days and slot length keep their defaults when the column holds no whole number; the
            // times below are overwritten even then, with an invalid time.
            if (wholeNumber(st.column(7), &n))
                hours.days = static_cast<int>(n);
            hours.start = timeOf(st.column(8));
            hours.end = timeOf(st.column(9));
            hours.breakStart = timeOf(st.column(10));
            hours.breakEnd = timeOf(st.column(11));
            if (wholeNumber(st.column(12), &n))
                hours.slotMinutes = static_cast<int>(n);
            // Marks the hours as read from the table. A doctor without a row there keeps the
            // defaults, and the check after the fetch is skipped.
            hours.own = true;
            return true;
        }
        WeekBooking b;
        std::int64_t id = 0;
        wholeNumber(st.column(1), &id);
        b.id = static_cast<int>(id);
        // The value is kept in a local because get_if() returns a pointer into it.
        const Value d = st.column(2);
        if (const auto* date = std::get_if<QDate>(&d))
            b.day = *date;
        b.time = timeOf(st.column(3));
        // Left empty when the column has no number, which cellText() shows differently from a CPF
        // that has no name in the register.
        if (std::int64_t cpf = 0; wholeNumber(st.column(4), &cpf))
            b.clientId = cpf;
        b.cpfForm = cpfForm;
        b.client = textOf(st.column(5));
        b.attendant = textOf(st.column(6));
        bookings.push_back(std::move(b));
        return true;
    });
    // Handed back once the rows are fetched; `st` refers to the same statement and must not be
    // used after this. If an exception leaves the function earlier, the statement is destroyed
    // instead of kept.
    ConnectionContext::of(database).statements().give(std::move(kept));
    // Hours the table should never hold (written by hand) are taken as the default's.
    if (hours.own && !hours.problem().isEmpty())
        hours = WorkingHours();
    return WeekSchedule(doctor, monday, hours, std::move(bookings));
}

// The server tries the doctors in list order and lets a later one replace the best slot only with
// a strictly earlier one, so on a tie the first listed wins. The search covers SearchDays days
// counting `from` itself: from 01/03/2010 it ends on 29/05/2010. A doctor without stored hours is
// searched Monday to Friday (62 sets weekday bits 1 to 5), 08:00 to 18:00, in 30-minute slots.
std::optional<FreeSlot> WeekSchedule::nextFree(IBDatabase& database, IBTransaction& transaction,
                                               const std::vector<int>& doctors, const QDate& from,
                                               const QTime& after) {
    if (doctors.empty() || !from.isValid())
        return std::nullopt;
    QString list;
    // The trailing comma is required: the block cuts each ID off at the next comma, so "3,7,"
    // yields 3, then 7, and then an empty list ends its loop.
    for (int id : doctors)
        list += QString::number(id) + u',';
    // Limits the first day only. 14:20 becomes 860, so with 30-minute slots from 08:00 the first
    // candidate is 870, or 14:30; an invalid time gives 0, which excludes nothing.
    const int afterMinute = after.isValid() ? after.hour() * 60 + after.minute() : 0;
    // Every value written into the text is a number or a date this code formats.
    const QString sql = QString::fromLatin1(NextFreeBlock)
                            .arg(list, from.toString(QStringLiteral("yyyy-MM-dd")))
                            .arg(afterMinute)
                            .arg(SearchDays);
    const QString answer = textOf(SingletonSelect::text(database, transaction, sql, 60));
    const QStringList parts = answer.split(u';');
    // With no free slot the block returns null, which becomes an empty text and splits into a
    // single part.
    if (parts.size() != 3)
        return std::nullopt;
    FreeSlot slot;
    slot.doctor = parts[0].toInt();
    slot.day = QDate::fromString(parts[1].trimmed(), Qt::ISODate);
    // Minutes since midnight: "7;2010-03-05;570" means doctor 7 on 05/03/2010 at 09:30.
    const int minute = parts[2].toInt();
    slot.time = QTime(minute / 60, minute % 60);
    if (!slot.day.isValid() || !slot.time.isValid())
        return std::nullopt;
    return slot;
}

// The pointers refer to this object's own bookings, so they must not be used after it is destroyed
// or assigned to.
std::vector<const WeekBooking*> WeekSchedule::at(const QDate& day, const QTime& time) const {
    std::vector<const WeekBooking*> out;
    const QTime minute = toMinute(time);
    for (const WeekBooking& b : m_bookings)
        if (b.day == day && toMinute(b.time) == minute)
            out.push_back(&b);
    return out;
}

WeekSchedule::Cell WeekSchedule::cell(const QDate& day, const QTime& time) const {
    // Bookings are tested before the hours, so an appointment on a day not worked, or off the
    // slots, still shows as Booked rather than Closed.
    if (!at(day, time).empty())
        return Cell::Booked;
    const QTime minute = toMinute(time);
    if (!m_hours.worksOn(day) || !m_hours.isSlot(minute))
        return Cell::Closed;
    // The slot's end is excluded: with 30-minute slots, a booking at 09:10 makes 09:00 Overlaid,
    // while one at 09:30 belongs to the next slot.
    const QTime slotEnd = minute.addSecs(m_hours.slotMinutes * 60);
    for (const WeekBooking& b : m_bookings)
        if (b.day == day && b.time >= minute && b.time < slotEnd)
            return Cell::Overlaid;
    return Cell::Free;
}

QString WeekSchedule::cellText(const QDate& day, const QTime& time) const {
    QStringList lines;
    for (const WeekBooking* b : at(day, time)) {
        QString who = b->client.trimmed();
        // The select's left joins keep an appointment whose client is not registered, so the name
        // can be missing while the CPF is there; the CPF is shown then, and "(sem cliente)" only
        // when there is neither.
        if (who.isEmpty())
            who = b->clientId ? QStringLiteral("(CPF %1 sem cadastro)")
                                    .arg(b->cpfForm ? Cpf::format(*b->clientId)
                                                    : QString::number(*b->clientId))
                              : QStringLiteral("(sem cliente)");
        if (!b->attendant.trimmed().isEmpty())
            who += QStringLiteral(" — %1").arg(b->attendant.trimmed());
        lines << who;
    }
    return lines.join(u'\n');
}

// The constructor leaves each time once in the rows, so the first match is the only one.
int WeekSchedule::rowOf(const QTime& time) const {
    const auto it = std::find(m_rows.begin(), m_rows.end(), toMinute(time));
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}
