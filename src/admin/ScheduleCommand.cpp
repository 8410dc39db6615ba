/*
 * Writes one day's appointments, of one doctor or of the whole clinic, to a PDF, a CSV or both.
 * The options and target files are checked before any connection is made, so a mistyped command
 * costs no attach. The connection comes from the saved settings, or from LOCAL when it is given;
 * both ways fill the same settings object, which opens the data module. The schedule is then read
 * once and written to each file asked for.
 */
#include "ScheduleCommand.h"

#include "AdminConnection.h"
#include "BackupRestore.h"
#include "Credentials.h"
#include "DatabaseLocation.h"
#include "OutputFile.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/client/Secret.h"
#include "scheduling/DaySchedule.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <optional>

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

int writeSchedule(const Invocation& inv) {
    const QString dateText = inv.value(QStringLiteral("--date"));
    if (dateText.isEmpty())
        throw UsageError(QStringLiteral("falta a data: --date AAAA-MM-DD"));
    // The pattern fixes the shape and isValid the calendar: 2023-02-30 matches the pattern but is
    // no date.
    static const QRegularExpression isoDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QDate day = QDate::fromString(dateText, Qt::ISODate);
    if (!isoDate.match(dateText).hasMatch() || !day.isValid())
        throw UsageError(QStringLiteral("data inválida: %1 (use AAAA-MM-DD)").arg(dateText));
    // Left empty, it means every doctor; a code such as `12a` is refused instead of being read as
    // 0.
    std::optional<int> doctor;
    if (inv.has(QStringLiteral("--doctor"))) {
        bool ok = false;
        const int id = inv.value(QStringLiteral("--doctor")).toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("código de médico inválido: %1")
                                 .arg(inv.value(QStringLiteral("--doctor"))));
        doctor = id;
    }
    const QString pdf = inv.value(QStringLiteral("--pdf"));
    const QString csv = inv.value(QStringLiteral("--csv"));
    if (pdf.isEmpty() && csv.isEmpty())
        throw UsageError(QStringLiteral("diga onde gravar: --pdf ARQUIVO ou --csv ARQUIVO"));
    // Absolute paths are compared, so in `/tmp` the names `x` and `/tmp/x` count as one file;
    // otherwise the CSV would be written over the PDF.
    if (!pdf.isEmpty() && QFileInfo(pdf).absoluteFilePath() == QFileInfo(csv).absoluteFilePath())
        throw UsageError(QStringLiteral("--pdf e --csv não podem ser o mesmo arquivo"));
    // Both refused before either is written: a failed command leaves every file as it was.
    for (const QString& f : {pdf, csv})
        if (!f.isEmpty()) {
            // A link goes to refuseTarget first, because refuseSpecial follows it and would judge
            // only what it points to.
            if (QFileInfo(f).isSymLink())
                DaySchedule::refuseTarget(f);
            OutputFile::refuseSpecial(f);
            DaySchedule::refuseTarget(f);
        }

    ConnectionSettings settings;
    Secret password; // settings.password shares its text: both are overwritten once attached
    if (inv.arguments.isEmpty()) {
        settings = ConnectionSettings::load();
        // A password from the environment takes precedence over the saved one, which is wiped
        // before it is replaced.
        if (const std::optional<SealedSecret>& given = environmentPassword()) {
            settings.wipePassword();
            password = given->open();
            settings.password = password.text();
        }
        // The saved user stays unless the option is given.
        if (inv.has(QStringLiteral("--user")))
            settings.user_name = inv.value(QStringLiteral("--user"));
    } else {
        const DatabaseLocation where = DatabaseLocation::parse(inv.arguments.first());
        // Only an embedded database is a file of this computer whose existence can be tested here;
        // a server's is left to the attach.
        if (where.embedded() && !QFileInfo::exists(where.path))
            throw AppError(
                QStringLiteral("o banco de dados %1 não existe").arg(native(where.path)));
        settings.DatabaseName = where.connectionString();
        settings.user_name = adminUser(inv);
        password = adminPassword(where, settings.user_name);
        settings.password = password.text();
    }
    // Placed after both branches so that it covers the saved database as well as LOCAL, and before
    // the attach.
    refuseKeptApart(DatabaseLocation::parse(settings.DatabaseName));
    std::unique_ptr<TDataModule1> module;
    try {
        module = std::make_unique<TDataModule1>(settings);
        // The attach is over once the constructor returns, so the password is not kept in memory
        // while the schedule is read and written.
        settings.wipePassword();
        password.wipe();
    } catch (const DatabaseError& e) {
        // Wiping the password leaves DatabaseName in place, which the message below still needs.
        settings.wipePassword();
        throw AppError(QStringLiteral("não foi possível conectar a %1; nada foi gravado. %2")
                           .arg(settings.DatabaseName, firebirdSays(e)));
    }
    QString doctorName;
    if (doctor) {
        doctorName =
            DaySchedule::employeeName(module->IBDatabase1, module->IBTransaction1, *doctor);
        // An empty name is how an unknown code shows itself; stopping here keeps an empty schedule
        // from being written for a mistyped doctor.
        if (doctorName.isEmpty())
            throw AppError(QStringLiteral("não há funcionário com o código %1").arg(*doctor));
    }
    // Both files are written from this one reading, so they hold the same appointments even if the
    // database changes meanwhile.
    const DaySchedule schedule =
        DaySchedule::read(module->IBDatabase1, module->IBTransaction1, day, doctor);
    if (!pdf.isEmpty())
        schedule.writePdf(pdf, QDateTime::currentDateTime(), doctorName);
    if (!csv.isEmpty())
        schedule.writeCsv(csv);
    // All three values are filled in by one arg call, so a `%1` inside a doctor's name is not
    // taken for a placeholder.
    inv.out << QStringLiteral("%1 em %2%3\n")
                   .arg(FieldText::countOf(static_cast<long long>(schedule.rows().size()),
                                           QStringLiteral("agendamento"),
                                           QStringLiteral("agendamentos")),
                        FieldText::formatDate(day),
                        doctor ? QStringLiteral(" de %1").arg(doctorName) : QString());
    // Reached only when no write has thrown; full paths tell where a relative name ended up,
    // whatever folder the job ran in.
    for (const QString& f : {pdf, csv})
        if (!f.isEmpty())
            inv.out << QStringLiteral("Gravado: %1\n").arg(native(QFileInfo(f).absoluteFilePath()));
    return 0;
}
