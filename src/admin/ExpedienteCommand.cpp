/*
 * Shows or changes the working hours kept in AGENDA_EXPEDIENTE. The options are parsed into
 * Changes before a password is requested or a connection opened. Without an employee number, run
 * lists the hours; with one, it loads that employee's row, or the defaults, lays the changes over
 * it, checks the result and writes the full row back. Reads and writes share one connection,
 * committed last. workingHoursCommand turns unusable values into a usage message and database
 * errors into an AppError.
 */
#include "ExpedienteCommand.h"

#include "AdminConnection.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "data/text/Errors.h"
#include "scheduling/DaySchedule.h"
#include "scheduling/WorkingHours.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

/// A value the command cannot take: said with the usage, exit code 2.
class BadHours : public AppError {
public:
    using AppError::AppError;
};

// Throws on an unreadable time, so an invalid QTime, which stands for an absent time in the rest
// of this code, can't come from a typing mistake.
QTime timeOption(const Invocation& inv, const char* option) {
    const QString text = inv.value(QLatin1String(option));
    const QTime t = WorkingHours::parseTime(text);
    if (!t.isValid())
        throw BadHours(
            QStringLiteral("hora inválida em %1: %2 (use HH:MM)").arg(QLatin1String(option), text));
    return t;
}

// NULL and values that aren't text give an empty string; trimming drops the blanks that pad a
// fixed-width column.
QString textOf(const Value& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? s->trimmed() : QString();
}

// NULL becomes an invalid QTime, which timeLiteral turns back into null when the row is written.
QTime timeOf(const Value& v) {
    const auto* t = std::get_if<QTime>(&v);
    return t ? *t : QTime();
}

// The result is SQL text with its quotes: 08:30 gives '08:30', an invalid time gives the bare word
// null. Seconds are dropped.
QString timeLiteral(const QTime& t) {
    return t.isValid() ? QStringLiteral("'%1'").arg(t.toString(QStringLiteral("HH:mm")))
                       : QStringLiteral("null");
}

// Reads by position, in the order of HoursColumns, so the row needs six values and the two must
// change together. Where wholeNumber returns false, the WorkingHours default for the days or the
// slot stays.
WorkingHours hoursOf(const std::vector<Value>& row) {
    WorkingHours h;
    std::int64_t n = 0;
    if (wholeNumber(row[0], &n))
        h.days = static_cast<int>(n);
    h.start = timeOf(row[1]);
    h.end = timeOf(row[2]);
    h.breakStart = timeOf(row[3]);
    h.breakEnd = timeOf(row[4]);
    if (wholeNumber(row[5], &n))
        h.slotMinutes = static_cast<int>(n);
    h.own = true;
    return h;
}

// Shared by the select lists and the write. The listing qualifies the names by replacing each
// comma and space, so the separator must stay exactly that.
const char* const HoursColumns = "DIAS, INICIO, FIM, PAUSA_INICIO, PAUSA_FIM, DURACAO";

/// The changes the options ask for, read before anything is attached.
struct Changes {
    std::optional<int> days;
    std::optional<QTime> start, end;
    // An empty optional leaves the stored break alone, whereas a pair of invalid times removes it.
    std::optional<std::pair<QTime, QTime>> pause; ///< invalid times: no break
    std::optional<int> slot;
    bool backToDefault = false;

    bool any() const { return days || start || end || pause || slot || backToDefault; }
    // Overlays only what was given: with 08:00 to 18:00 stored and just --fim 17:00, the start
    // stays 08:00 and the end becomes 17:00. backToDefault has no effect here, because run deletes
    // the row for it.
    void apply(WorkingHours& h) const {
        if (days)
            h.days = *days;
        if (start)
            h.start = *start;
        if (end)
            h.end = *end;
        if (pause) {
            h.breakStart = pause->first;
            h.breakEnd = pause->second;
        }
        if (slot)
            h.slotMinutes = *slot;
    }
};

Changes readChanges(const Invocation& inv) {
    Changes c;
    if (inv.has(QStringLiteral("--dias"))) {
        c.days = WorkingHours::parseDays(inv.value(QStringLiteral("--dias")));
        if (!c.days)
            throw BadHours(QStringLiteral("dias inválidos: %1 (use por exemplo seg-sex, "
                                          "seg,qua,sex ou todos)")
                               .arg(inv.value(QStringLiteral("--dias"))));
    }
    if (inv.has(QStringLiteral("--inicio")))
        c.start = timeOption(inv, "--inicio");
    if (inv.has(QStringLiteral("--fim")))
        c.end = timeOption(inv, "--fim");
    if (inv.has(QStringLiteral("--intervalo")) && inv.has(QStringLiteral("--sem-intervalo")))
        throw BadHours(QStringLiteral("--intervalo e --sem-intervalo não podem ir juntos"));
    if (inv.has(QStringLiteral("--intervalo"))) {
        const QString text = inv.value(QStringLiteral("--intervalo"));
        const QStringList parts = text.split(u'-');
        // Exactly two parts are needed: 12:00-13:00 gives both times, while 12:00 alone or
        // 12:00-13:00-14:00 gives invalid ones and is refused below. The two times are not
        // compared with each other here.
        const QTime from = parts.size() == 2 ? WorkingHours::parseTime(parts[0]) : QTime();
        const QTime to = parts.size() == 2 ? WorkingHours::parseTime(parts[1]) : QTime();
        if (!from.isValid() || !to.isValid())
            throw BadHours(QStringLiteral("intervalo inválido: %1 (use HH:MM-HH:MM)").arg(text));
        c.pause = std::make_pair(from, to);
    }
    if (inv.has(QStringLiteral("--sem-intervalo")))
        c.pause = std::make_pair(QTime(), QTime());
    if (inv.has(QStringLiteral("--duracao"))) {
        const QString text = inv.value(QStringLiteral("--duracao"));
        // Six digits at most keep toInt from overflowing, and signs or spaces are refused. The
        // range is not tested here: 0 and 999999 both pass on to the check of the merged hours in
        // run.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
        if (!digits.match(text).hasMatch())
            throw BadHours(QStringLiteral("duração inválida: %1 (use os minutos de cada "
                                          "horário, de 1 a %2)")
                               .arg(text)
                               .arg(WorkingHours::LongestSlot));
        c.slot = text.toInt();
    }
    c.backToDefault = inv.has(QStringLiteral("--padrao"));
    // --padrao deletes the row, so a value given beside it would have nowhere to be kept.
    if (c.backToDefault && (c.days || c.start || c.end || c.pause || c.slot))
        throw BadHours(QStringLiteral("--padrao não se junta a outras opções do expediente"));
    return c;
}

int run(const Invocation& inv) {
    const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.at(0));
    std::optional<int> doctor;
    if (inv.arguments.size() > 1) {
        bool ok = false;
        const int id = inv.arguments.at(1).toInt(&ok);
        if (!ok)
            throw BadHours(
                QStringLiteral("número de médico inválido: %1").arg(inv.arguments.at(1)));
        doctor = id;
    }
    const Changes changes = readChanges(inv);
    // No number means the listing, so changes without one would have no row to go to.
    if (changes.any() && !doctor)
        throw BadHours(QStringLiteral("diga de que médico é o expediente (o número do "
                                      "funcionário, depois de LOCAL)"));
    if (where.embedded() && !QFileInfo::exists(where.path))
        throw AppError(QStringLiteral("o banco de dados %1 não existe")
                           .arg(QDir::toNativeSeparators(where.path)));
    const QString user = adminUser(inv);
    AdminConnection db(where, user, adminPassword(where, user).text());
    // The system table is asked first because a statement naming a missing table fails when
    // prepared. Without the table, reading still works and shows default hours; only changes are
    // refused.
    const bool hasTable =
        !db.rows(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
                 {Value(QString::fromLatin1(WorkingHours::Table))})
             .empty();
    if (changes.any() && !hasTable)
        throw AppError(QStringLiteral("o banco %1 ainda não tem a tabela dos expedientes; rode "
                                      "antes agenda-admin upgrade %1 (nada foi alterado)")
                           .arg(where.connectionString()));

    if (!doctor) {
        // Every doctor, and whoever has hours of his own.
        const auto employees = db.rows(
            hasTable ? QStringLiteral("select F.ID, F.NOME_FUNCIONARIO, F.TIPO_FUNCIONARIO, E.%1 "
                                      "from FUNCIONARIOS F left join AGENDA_EXPEDIENTE E on "
                                      "E.ID_MEDICO = F.ID order by F.NOME_FUNCIONARIO, F.ID")
                           .arg(QString::fromLatin1(HoursColumns)
                                    .replace(QStringLiteral(", "), QStringLiteral(", E.")))
                     : QStringLiteral("select ID, NOME_FUNCIONARIO, TIPO_FUNCIONARIO from "
                                      "FUNCIONARIOS order by NOME_FUNCIONARIO, ID"));
        int listed = 0;
        for (const auto& row : employees) {
            // Column 3 is DIAS, which the left join leaves null for an employee without a row.
            // hasTable must be tested first: the shorter select returns three columns, so row[3]
            // would be out of range.
            const bool own = hasTable && !isNull(row[3]);
            if (!own && !DaySchedule::isDoctorType(textOf(row[2])))
                continue;
            // Skipping the three employee columns leaves the six that hoursOf expects, in its
            // order.
            const WorkingHours h =
                own ? hoursOf(std::vector<Value>(row.begin() + 3, row.end())) : WorkingHours();
            std::int64_t id = 0;
            wholeNumber(row[0], &id);
            inv.out << QStringLiteral("nº %1 %2: %3\n").arg(id).arg(textOf(row[1]), h.describe());
            ++listed;
        }
        if (listed == 0)
            inv.out
                << QStringLiteral("Nenhum médico cadastrado em %1\n").arg(where.connectionString());
        db.commit();
        return 0;
    }

    // Looked up even for a plain reading, so an unknown number gives an error instead of default
    // hours, and no hours are written for it.
    const auto named =
        db.rows(QStringLiteral("select NOME_FUNCIONARIO from FUNCIONARIOS where ID = ?"),
                {Value(std::int32_t(*doctor))});
    if (named.empty())
        throw AppError(QStringLiteral("não há funcionário com o número %1 em %2; nada foi alterado")
                           .arg(*doctor)
                           .arg(where.connectionString()));
    const QString name = textOf(named.front()[0]);
    // Starting from the defaults lets a first change such as --duracao 20 alone still write a
    // complete row.
    WorkingHours hours;
    if (hasTable) {
        const auto stored = db.rows(QStringLiteral("select %1 from AGENDA_EXPEDIENTE where "
                                                   "ID_MEDICO = ?")
                                        .arg(QLatin1String(HoursColumns)),
                                    {Value(std::int32_t(*doctor))});
        if (!stored.empty())
            hours = hoursOf(stored.front());
    }
    // Deleting a row that isn't there is no error, so --padrao can be repeated. Later readings
    // then fall back to the defaults.
    if (changes.backToDefault) {
        db.execute(
            QStringLiteral("delete from AGENDA_EXPEDIENTE where ID_MEDICO = %1").arg(*doctor));
        hours = WorkingHours();
    } else if (changes.any()) {
        changes.apply(hours);
        // The check runs on the merged hours and before the write, since a new value has to agree
        // with the stored ones that it joins.
        if (const QString problem = hours.problem(); !problem.isEmpty())
            throw BadHours(problem + QStringLiteral("; nada foi alterado"));
        // Every value in the text is a number or a time this code wrote.
        db.execute(QStringLiteral("update or insert into AGENDA_EXPEDIENTE (ID_MEDICO, %1) "
                                  "values (%2, %3, %4, %5, %6, %7, %8) matching (ID_MEDICO)")
                       .arg(QLatin1String(HoursColumns))
                       .arg(*doctor)
                       .arg(hours.days & 0x7f)
                       .arg(timeLiteral(hours.start), timeLiteral(hours.end),
                            timeLiteral(hours.hasBreak() ? hours.breakStart : QTime()),
                            timeLiteral(hours.hasBreak() ? hours.breakEnd : QTime()))
                       .arg(hours.slotMinutes));
        // The row now exists, so the hours described below carry the same mark as hours read back
        // by hoursOf.
        hours.own = true;
    }
    // Committing before the message means a failing commit can't follow a line saying that the
    // hours were saved.
    db.commit();
    inv.out << QStringLiteral("%1 de %2 (nº %3) em %4: %5\n")
                   .arg(changes.any() ? QStringLiteral("Expediente gravado")
                                      : QStringLiteral("Expediente"),
                        name)
                   .arg(*doctor)
                   .arg(where.connectionString(), hours.describe());
    return 0;
}

} // namespace

int workingHoursCommand(const Invocation& inv) {
    try {
        // Other AppErrors, such as a missing database file or an unknown employee, pass through to
        // the caller unchanged.
        return run(inv);
    } catch (const BadHours& e) {
        inv.err << QStringLiteral("agenda-admin: %1\nuso: agenda-admin expediente %2\n")
                       .arg(e.message(), QString::fromUtf8(expedienteUsage));
        return 2;
    } catch (const DatabaseError& e) {
        throw AppError(QStringLiteral("o expediente não pôde ser lido ou gravado: %1; nada foi "
                                      "alterado")
                           .arg(serverText(e)));
    }
}
