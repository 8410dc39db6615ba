/*
 * Works out which times of day a doctor can be booked, checks such hours, turns them into
 * Portuguese text and back, and keeps them in a database table. The slot walk in slotStarts() is
 * the one source of bookable times: isSlot() searches its result and problem() uses it to refuse
 * hours that hold no slot. read() starts from the struct's default values and overwrites them only
 * when a row is found, so a caller gets usable hours either way. write() and remove() leave the
 * commit to the caller, while createTable() commits as it goes.
 */
#include "WorkingHours.h"

#include "data/sql/FbStatement.h"
#include "data/sql/IBTransaction.h"
#include "data/sql/SingletonSelect.h"

#include <QRegularExpression>

// Upper case matters: Firebird stores unquoted names that way, and hasTable() compares this text
// with the stored name. The other statements spell the name out themselves, so a rename has to
// touch them too.
const char* const WorkingHours::Table = "AGENDA_EXPEDIENTE";

namespace {

/// The days' short names, Sunday first as the mask counts them.
const char* const DayNames[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sab"};

// Qt counts Monday as 1 to Sunday as 7; the remainder moves only Sunday, to bit 0, and Wednesday
// stays 3.
int bitOf(const QDate& day) { return day.dayOfWeek() % 7; }

int minutesOf(const QTime& t) { return t.hour() * 60 + t.minute(); }

/// A text without its accents, lower case: "Sáb" reads as "sab".
QString plain(const QString& text) {
    QString out;
    // Form D splits "á" into "a" and a combining mark, and the mark is what the category test
    // drops.
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out.trimmed();
}

} // namespace

bool WorkingHours::worksOn(const QDate& day) const {
    // An invalid date has day-of-week 0, which would otherwise pass for Sunday.
    return day.isValid() && (days & (1 << bitOf(day))) != 0;
}

std::vector<QTime> WorkingHours::slotStarts() const {
    std::vector<QTime> out;
    // A slot length of zero or less would keep the walk below from ever reaching the end.
    if (!start.isValid() || !end.isValid() || slotMinutes <= 0)
        return out;
    const int last = minutesOf(end);
    const int pauseFrom = hasBreak() ? minutesOf(breakStart) : -1;
    const int pauseTo = hasBreak() ? minutesOf(breakEnd) : -1;
    // The same walk as the next free time's on the server (WeekSchedule::nextFree).
    for (int t = minutesOf(start); t + slotMinutes <= last;) {
        // A slot collides when it begins before the break's end and ends after its start; ending
        // exactly at the start is allowed. With a 12:00-13:00 break and a day from 08:00,
        // 30-minute slots keep 11:30 (ends at 720, not past it). With 50-minute slots, 11:20 would
        // end at 12:10, so it is dropped and the walk resumes at 13:00.
        if (hasBreak() && t < pauseTo && t + slotMinutes > pauseFrom) {
            t = pauseTo;
            continue;
        }
        out.emplace_back(t / 60, t % 60);
        t += slotMinutes;
    }
    return out;
}

bool WorkingHours::isSlot(const QTime& time) const {
    // Seconds are dropped, so 08:30:45 matches the 08:30 slot; an invalid time matches none.
    const QTime minute(time.hour(), time.minute());
    for (const QTime& t : slotStarts())
        if (t == minute)
            return true;
    return false;
}

QString WorkingHours::problem() const {
    // The checks run from the basic to the derived, and the first failure is the one reported.
    // Bits above the seventh do not count as days.
    if ((days & 0x7f) == 0)
        return QStringLiteral("nenhum dia da semana foi dado");
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("o início e o fim do expediente precisam ser horas (HH:MM)");
    if (end <= start)
        return QStringLiteral("o fim do expediente (%1) precisa ser depois do início (%2)")
            .arg(timeText(end), timeText(start));
    // The same limits stand in the table's CHECK constraint, so a new LongestSlot needs the
    // constraint changed as well.
    if (slotMinutes < 1 || slotMinutes > LongestSlot)
        return QStringLiteral("a duração de um horário precisa ser de 1 a %1 minutos (foi dado "
                              "%2)")
            .arg(LongestSlot)
            .arg(slotMinutes);
    // With only one end given, hasBreak() is false and the break would be silently ignored, so
    // this is tested before it.
    if (breakStart.isValid() != breakEnd.isValid())
        return QStringLiteral("o intervalo precisa de início e fim (HH:MM-HH:MM)");
    if (hasBreak()) {
        if (breakEnd <= breakStart)
            return QStringLiteral("o fim do intervalo (%1) precisa ser depois do início (%2)")
                .arg(timeText(breakEnd), timeText(breakStart));
        if (breakStart < start || breakEnd > end)
            return QStringLiteral("o intervalo (%1-%2) precisa ficar dentro do expediente "
                                  "(%3-%4)")
                .arg(timeText(breakStart), timeText(breakEnd), timeText(start), timeText(end));
    }
    // Hours can pass every test above and still hold nothing, such as 08:00-09:00 with 90-minute
    // slots.
    if (slotStarts().empty())
        return QStringLiteral("nenhum horário de %1 minutos cabe no expediente").arg(slotMinutes);
    return {};
}

QString WorkingHours::timeText(const QTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString();
}

QString WorkingHours::daysText(int mask) {
    if ((mask & 0x7f) == 0x7f)
        return QStringLiteral("todos");
    // Monday first, Sunday last, as a Brazilian week is written; a run of three or more days
    // is written as its first and last.
    std::vector<int> order = {1, 2, 3, 4, 5, 6, 0};
    QStringList parts;
    for (std::size_t i = 0; i < order.size();) {
        if (!(mask & (1 << order[i]))) {
            ++i;
            continue;
        }
        // i and j are the first and last positions of a run of worked days. Monday to Friday gives
        // 0 and 4, so "seg-sex"; two neighbouring days are listed singly. The walk does not wrap,
        // so Saturday, Sunday and Monday come out as "seg,sab,dom".
        std::size_t j = i;
        while (j + 1 < order.size() && (mask & (1 << order[j + 1])))
            ++j;
        if (j - i >= 2)
            parts << QStringLiteral("%1-%2").arg(QLatin1String(DayNames[order[i]]),
                                                 QLatin1String(DayNames[order[j]]));
        else
            for (std::size_t k = i; k <= j; ++k)
                parts << QLatin1String(DayNames[order[k]]);
        i = j + 1;
    }
    return parts.join(u',');
}

// All or nothing: one unknown day name rejects the whole text.
std::optional<int> WorkingHours::parseDays(const QString& text) {
    const QString t = plain(text);
    if (t == QLatin1String("todos"))
        return 0x7f;
    const auto dayOf = [](const QString& name) -> int {
        // Only the first three letters are compared; the limit of seven admits full names such as
        // "segunda" and "domingo".
        for (int d = 0; d < 7; ++d)
            if (name.left(3) == QLatin1String(DayNames[d]) && name.size() <= 7)
                return d;
        return -1;
    };
    // Monday first: a range runs forward through the week and may pass Sunday.
    const auto position = [](int d) { return (d + 6) % 7; };
    int mask = 0;
    static const QRegularExpression comma(QStringLiteral("\\s*[,;]\\s*"));
    // The "a" needs spaces around it, so the letter inside "sab" is not taken for a separator.
    static const QRegularExpression range(QStringLiteral("^(\\S+)\\s*(?:-|\\s+a\\s+)\\s*(\\S+)$"));
    for (const QString& part : t.split(comma, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = range.match(part);
        if (m.hasMatch()) {
            const int from = dayOf(m.captured(1)), to = dayOf(m.captured(2));
            if (from < 0 || to < 0)
                return std::nullopt;
            // p is a Monday-first position and (p + 1) % 7 turns it back into a mask bit. The end
            // is tested after the bit is set, so "seg-seg" yields one day. "sex-seg" walks
            // positions 4, 5, 6, 0 and sets bits 5, 6, 0 and 1.
            for (int p = position(from);; p = (p + 1) % 7) {
                mask |= 1 << ((p + 1) % 7);
                if (p == position(to))
                    break;
            }
            continue;
        }
        const int d = dayOf(part);
        if (d < 0)
            return std::nullopt;
        mask |= 1 << d;
    }
    // Reached with no day set when the text is empty or holds only separators.
    if (mask == 0)
        return std::nullopt;
    return mask;
}

QTime WorkingHours::parseTime(const QString& text) {
    // Minutes are optional, even after the separator: "8", "8h" and "8h30" all match, but "8h3"
    // does not.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})(?:[:h](\\d{2})?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed().toLower());
    if (!m.hasMatch())
        return {};
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    return QTime(h, min); // invalid past 23:59
}

QString WorkingHours::describe() const {
    // The hyphen is replaced in the days' text alone, before the times are inserted; parseDays()
    // reads the resulting "seg a sex" too.
    QString text = QStringLiteral("%1, %2–%3")
                       .arg(daysText(days).replace(u'-', QStringLiteral(" a ")), timeText(start),
                            timeText(end));
    if (hasBreak())
        text += QStringLiteral(", intervalo %1–%2").arg(timeText(breakStart), timeText(breakEnd));
    text += QStringLiteral(", horários de %1 min").arg(slotMinutes);
    if (!own)
        text += QStringLiteral(" (padrão)");
    return text;
}

bool WorkingHours::hasTable(IBDatabase& database, IBTransaction& transaction) {
    std::int64_t n = 0;
    return wholeNumber(
               SingletonSelect::integer(database, transaction,
                                        QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                       "RDB$RELATION_NAME = '%1'")
                                            .arg(QLatin1String(Table))),
               &n) &&
           n > 0;
}

// The CHECK does not cover the break, whose order and place within the day are tested only by
// problem().
QStringList WorkingHours::createStatements() {
    return {QStringLiteral("CREATE TABLE AGENDA_EXPEDIENTE (\n"
                           "    ID_MEDICO    INTEGER NOT NULL,\n"
                           "    DIAS         SMALLINT NOT NULL,\n"
                           "    INICIO       TIME NOT NULL,\n"
                           "    FIM          TIME NOT NULL,\n"
                           "    PAUSA_INICIO TIME,\n"
                           "    PAUSA_FIM    TIME,\n"
                           "    DURACAO      SMALLINT NOT NULL,\n"
                           "    CONSTRAINT PK_AGENDA_EXPEDIENTE PRIMARY KEY (ID_MEDICO),\n"
                           "    CONSTRAINT CK_AGENDA_EXPEDIENTE CHECK (FIM > INICIO AND "
                           "DURACAO BETWEEN 1 AND 240 AND DIAS BETWEEN 1 AND 127))"),
            // Every desk reads it, whatever its user; only the administrator writes it.
            QStringLiteral("GRANT SELECT ON AGENDA_EXPEDIENTE TO PUBLIC")};
}

// The commits also take in whatever else the caller has pending in this transaction.
void WorkingHours::createTable(IBDatabase& database, IBTransaction& transaction) {
    for (const QString& sql : createStatements()) {
        FbStatement st(database, transaction);
        st.prepare(sql);
        st.execute();
        // The grant needs the table committed.
        transaction.CommitRetaining();
    }
}

WorkingHours WorkingHours::read(IBDatabase& database, IBTransaction& transaction, int doctor) {
    WorkingHours hours;
    // Preparing the select would fail without the table, so its absence is settled first.
    if (!hasTable(database, transaction))
        return hours;
    FbStatement st(database, transaction);
    st.prepare(QStringLiteral("select DIAS, INICIO, FIM, PAUSA_INICIO, PAUSA_FIM, DURACAO from "
                              "AGENDA_EXPEDIENTE where ID_MEDICO = ?"));
    st.setParam(0, Value(std::int32_t(doctor)));
    st.execute();
    if (st.fetch()) {
        std::int64_t n = 0;
        if (wholeNumber(st.column(0), &n))
            hours.days = static_cast<int>(n);
        // A null column becomes an invalid time, which is how a missing break is represented.
        const auto time = [&](int c) {
            const Value v = st.column(c);
            const auto* t = std::get_if<QTime>(&v);
            return t ? *t : QTime();
        };
        hours.start = time(1);
        hours.end = time(2);
        hours.breakStart = time(3);
        hours.breakEnd = time(4);
        if (wholeNumber(st.column(5), &n))
            hours.slotMinutes = static_cast<int>(n);
        hours.own = true;
    }
    st.closeCursor();
    return hours;
}

void WorkingHours::write(IBDatabase& database, IBTransaction& transaction, int doctor,
                         const WorkingHours& hours) {
    FbStatement st(database, transaction);
    // One statement both adds and replaces, matched on the primary key, so a doctor never gets a
    // second row.
    st.prepare(QStringLiteral("update or insert into AGENDA_EXPEDIENTE (ID_MEDICO, DIAS, INICIO, "
                              "FIM, PAUSA_INICIO, PAUSA_FIM, DURACAO) values (?, ?, ?, ?, ?, ?, "
                              "?) matching (ID_MEDICO)"));
    const auto timeOrNull = [](const QTime& t) { return t.isValid() ? Value(t) : Value(); };
    st.setParam(0, Value(std::int32_t(doctor)));
    st.setParam(1, Value(std::int32_t(hours.days & 0x7f)));
    st.setParam(2, Value(hours.start));
    st.setParam(3, Value(hours.end));
    // Both ends are stored or neither: a half-given break is written as two nulls.
    st.setParam(4, hours.hasBreak() ? timeOrNull(hours.breakStart) : Value());
    st.setParam(5, hours.hasBreak() ? timeOrNull(hours.breakEnd) : Value());
    st.setParam(6, Value(std::int32_t(hours.slotMinutes)));
    st.execute();
}

// Like write(), this does not ask hasTable(), so the table must already exist. A doctor without a
// row is no error; nothing is deleted.
void WorkingHours::remove(IBDatabase& database, IBTransaction& transaction, int doctor) {
    FbStatement st(database, transaction);
    st.prepare(QStringLiteral("delete from AGENDA_EXPEDIENTE where ID_MEDICO = ?"));
    st.setParam(0, Value(std::int32_t(doctor)));
    st.execute();
}
