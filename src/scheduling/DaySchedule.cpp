#include "DaySchedule.h"

#include "data/Cpf.h"
#include "data/Errors.h"
#include "data/FbStatement.h"
#include "data/FieldText.h"
#include "data/IBDatabase.h"
#include "data/RegionalSettings.h"

#include <QCollator>
#include <QFontMetrics>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace {

// One select for the day: the appointments through the index on DATA (or on ID_MEDICO, DATA
// and HORA for one doctor), each name through its register's primary key.
const char* const DaySelect =
    "select H.ID, H.HORA, H.ID_MEDICO, M.NOME_FUNCIONARIO, H.ID_CLIENTE, C.NOME_CLIENTE,\r\n"
    "  C.TELEFONE, C.CONVENIO, A.NOME_FUNCIONARIO\r\n"
    "from HORARIOS H\r\n"
    "  left join FUNCIONARIOS M on M.ID = H.ID_MEDICO\r\n"
    "  left join CLIENTE C on C.ID_CPF = H.ID_CLIENTE\r\n"
    "  left join FUNCIONARIOS A on A.ID = H.ID_ATENDENTE\r\n"
    "where H.DATA = ?";
const char* const DoctorClause = " and H.ID_MEDICO = ?";
const char* const DayOrder = "\r\norder by H.ID_MEDICO, H.HORA, H.ID";

QString textOf(const Value& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

std::optional<int> intOf(const Value& v) {
    if (const auto* n = std::get_if<std::int32_t>(&v))
        return *n;
    return std::nullopt;
}

QLocale brazil() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }

/// A CSV field: quoted when it holds the separator, a quote or a line break. A field a
/// spreadsheet would take for a formula (a name typed as "=HYPERLINK(...)") starts with an
/// apostrophe, which the spreadsheet shows as text.
QString csvField(const QString& value) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString quoted =
        !value.isEmpty() && formulaStarts.contains(value.front()) ? u'\'' + value : value;
    if (!quoted.contains(u';') && !quoted.contains(u'"') && !quoted.contains(u'\n') &&
        !quoted.contains(u'\r'))
        return quoted;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

[[noreturn]] void cannotWrite(const QString& fileName, const QString& reason) {
    throw AppError(
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(fileName, reason));
}

/// The saved file is renamed over the name at the end: a device, a pipe or a folder there
/// would be replaced by a regular file, so it is refused before anything is written. The
/// schedule holds patients' names and phones: only its owner reads it.
void openOwnerOnly(QSaveFile& file) {
    const QFileInfo there(file.fileName());
    if (there.exists() && !there.isFile())
        cannotWrite(file.fileName(), QStringLiteral("o nome é de um dispositivo, pipe ou pasta, "
                                                    "não de um arquivo comum"));
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        cannotWrite(file.fileName(), file.errorString());
}

/// Shares of the page width taken by the columns, in percent.
constexpr int ColumnShares[] = {7, 29, 13, 16, 12, 23};
/// The same with the CPF as 000.000.000-00, which needs more room.
constexpr int CpfFormShares[] = {7, 26, 16, 16, 12, 23};

} // namespace

DaySchedule::DaySchedule(const QDate& day, std::optional<int> doctor,
                         std::vector<DayAppointment> rows)
    : m_day(day), m_doctor(doctor), m_rows(std::move(rows)) {}

DaySchedule DaySchedule::read(IBDatabase& database, IBTransaction& transaction, const QDate& day,
                              std::optional<int> doctor) {
    FbStatement st(database, transaction);
    QString sql = QString::fromLatin1(DaySelect);
    if (doctor)
        sql += QString::fromLatin1(DoctorClause);
    sql += QString::fromLatin1(DayOrder);
    st.prepare(sql);
    st.setParam(0, day);
    if (doctor)
        st.setParam(1, *doctor);
    st.execute();
    std::vector<DayAppointment> rows;
    const bool cpfForm = database.options().formatosAtuais;
    while (st.fetch()) {
        DayAppointment a;
        a.id = intOf(st.column(0)).value_or(0);
        const Value time = st.column(1);
        if (const auto* t = std::get_if<QTime>(&time))
            a.time = *t;
        a.doctorId = intOf(st.column(2));
        a.doctor = textOf(st.column(3));
        if (std::int64_t cpf = 0; wholeNumber(st.column(4), &cpf))
            a.clientId = cpf;
        a.cpfForm = cpfForm;
        a.client = textOf(st.column(5));
        a.telephone = textOf(st.column(6));
        a.healthPlan = textOf(st.column(7));
        a.attendant = textOf(st.column(8));
        rows.push_back(std::move(a));
    }
    st.closeCursor();
    // By the doctor's name as a Brazilian reader orders names (accents and case aside), the
    // appointments without a doctor last; the server's order (doctor, time) within.
    static const QCollator collator = [] {
        QCollator c(brazil());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const DayAppointment& a, const DayAppointment& b) {
                         if (a.doctorId.has_value() != b.doctorId.has_value())
                             return a.doctorId.has_value();
                         if (a.doctor.isEmpty() != b.doctor.isEmpty())
                             return !a.doctor.isEmpty();
                         const int byName = collator.compare(a.doctor, b.doctor);
                         if (byName != 0)
                             return byName < 0;
                         return a.doctorId < b.doctorId;
                     });
    return DaySchedule(day, doctor, std::move(rows));
}

QString DaySchedule::employeeName(IBDatabase& database, IBTransaction& transaction, int id) {
    FbStatement st(database, transaction);
    st.prepare(QStringLiteral("select first 1 NOME_FUNCIONARIO from FUNCIONARIOS where ID = ?"));
    st.setParam(0, id);
    st.execute();
    QString name = st.fetch() ? textOf(st.column(0)) : QString();
    st.closeCursor();
    return name;
}

QStringList DaySchedule::columnTitles() {
    return {QStringLiteral("Hora"),     QStringLiteral("Cliente"),  QStringLiteral("CPF"),
            QStringLiteral("Telefone"), QStringLiteral("Convênio"), QStringLiteral("Atendente")};
}

QStringList DaySchedule::columnTexts(const DayAppointment& row) {
    return {timeText(row.time),
            row.client,
            !row.clientId ? QString()
            : row.cpfForm ? Cpf::format(*row.clientId)
                          : QString::number(*row.clientId),
            row.telephone,
            row.healthPlan,
            row.attendant};
}

QString DaySchedule::doctorText(const DayAppointment& row) {
    if (!row.doctor.isEmpty())
        return row.doctor;
    if (row.doctorId)
        return QStringLiteral("Médico %1 (não cadastrado)").arg(*row.doctorId);
    return QStringLiteral("(sem médico)");
}

QString DaySchedule::timeText(const QTime& time) {
    if (!time.isValid())
        return {};
    const QChar sep = RegionalSettings::current().timeSeparator();
    return time.toString(QStringLiteral("HH") + sep + QStringLiteral("mm"));
}

QString DaySchedule::dayText(const QDate& day) {
    return brazil().dayName(day.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(", ") +
           FieldText::formatDate(day);
}

QString DaySchedule::emptyText() const {
    return m_doctor ? QStringLiteral("Nenhum agendamento deste médico neste dia.")
                    : QStringLiteral("Nenhum agendamento neste dia.");
}

std::vector<std::pair<std::size_t, std::size_t>> DaySchedule::doctorGroups() const {
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t i = 0; i < m_rows.size();) {
        std::size_t j = i + 1;
        while (j < m_rows.size() && m_rows[j].doctorId == m_rows[i].doctorId)
            ++j;
        groups.emplace_back(i, j);
        i = j;
    }
    return groups;
}

QString DaySchedule::csv() const {
    QStringList titles{QStringLiteral("Data"), QStringLiteral("Médico")};
    titles += columnTitles();
    QString out = titles.join(u';') + QStringLiteral("\r\n");
    const QString day = FieldText::formatDate(m_day);
    for (const DayAppointment& row : m_rows) {
        QStringList fields{day, doctorText(row)};
        fields += columnTexts(row);
        for (QString& f : fields)
            f = csvField(f);
        out += fields.join(u';') + QStringLiteral("\r\n");
    }
    return out;
}

void DaySchedule::writeCsv(const QString& fileName) const {
    QSaveFile file(fileName);
    openOwnerOnly(file);
    const QByteArray bytes = "\xEF\xBB\xBF" + csv().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        cannotWrite(fileName, file.errorString());
}

void DaySchedule::paint(QPagedPaintDevice& device, const QDateTime& printedAt,
                        const QString& doctorName) const {
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(QStringLiteral("Não foi possível iniciar a impressão."));
    const QRect area(0, 0, device.width(), device.height());
    QFont titleFont(QStringLiteral("Sans Serif"));
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    QFont doctorFont = titleFont;
    doctorFont.setPointSizeF(12);
    QFont headFont = titleFont;
    headFont.setPointSizeF(9);
    QFont bodyFont = headFont;
    bodyFont.setBold(false);
    QFont footFont = bodyFont;
    footFont.setPointSizeF(8);

    const QFontMetrics titleM(titleFont, &device), doctorM(doctorFont, &device),
        bodyM(bodyFont, &device), footM(footFont, &device);
    const int gap = bodyM.height() / 2;
    const int line = bodyM.height() + bodyM.height() / 4;
    const int top = titleM.height() + gap + doctorM.height() + gap + line + gap;
    const int bottom = area.height() - footM.height() - gap;
    const int perPage = std::max(1, (bottom - top) / line);

    // The pages: each doctor's rows, as many pages as they need; an empty day, one page.
    struct Page {
        std::size_t first, last;
        bool continued;
    };
    std::vector<Page> pages;
    for (const auto& [first, last] : doctorGroups())
        for (std::size_t at = first; at < last; at += static_cast<std::size_t>(perPage))
            pages.push_back(
                {at, std::min(last, at + static_cast<std::size_t>(perPage)), at != first});
    if (pages.empty())
        pages.push_back({0, 0, false});

    std::vector<int> columnLeft;
    int left = 0;
    const bool cpfForm = std::any_of(m_rows.begin(), m_rows.end(),
                                     [](const DayAppointment& a) { return a.cpfForm; });
    for (int share : cpfForm ? CpfFormShares : ColumnShares) {
        columnLeft.push_back(left);
        left += area.width() * share / 100;
    }
    columnLeft.push_back(area.width());
    const QStringList titles = columnTitles();
    const QString printed =
        QStringLiteral("Impresso em %1 às %2")
            .arg(FieldText::formatDate(printedAt.date()), timeText(printedAt.time()));
    auto cells = [&](const QStringList& texts, int y, const QFontMetrics& m) {
        for (int c = 0; c < texts.size() && c + 1 < static_cast<int>(columnLeft.size()); ++c) {
            const int width = columnLeft[static_cast<std::size_t>(c) + 1] -
                              columnLeft[static_cast<std::size_t>(c)] - m.averageCharWidth();
            painter.drawText(columnLeft[static_cast<std::size_t>(c)], y + m.ascent(),
                             m.elidedText(texts[c], Qt::ElideRight, width));
        }
    };

    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        if (p > 0 && !device.newPage())
            throw AppError(QStringLiteral("Não foi possível iniciar uma nova página."));
        int y = 0;
        painter.setFont(titleFont);
        painter.drawText(0, y + titleM.ascent(),
                         QStringLiteral("AGENDA DO DIA - ") + dayText(m_day));
        y += titleM.height() + gap;
        QString doctor;
        if (page.first < page.last)
            doctor = doctorText(m_rows[page.first]);
        else if (m_doctor)
            doctor = doctorName.isEmpty() ? QStringLiteral("Médico %1").arg(*m_doctor) : doctorName;
        else
            doctor = QStringLiteral("Todos os médicos");
        if (page.continued)
            doctor += QStringLiteral(" (continuação)");
        painter.setFont(doctorFont);
        painter.drawText(0, y + doctorM.ascent(), QStringLiteral("Médico: ") + doctor);
        y += doctorM.height() + gap;
        if (page.first == page.last) {
            painter.setFont(bodyFont);
            painter.drawText(0, y + bodyM.ascent(), emptyText());
        } else {
            painter.setFont(headFont);
            cells(titles, y, bodyM);
            y += line;
            painter.drawLine(0, y, area.width(), y);
            y += gap;
            painter.setFont(bodyFont);
            for (std::size_t r = page.first; r < page.last; ++r, y += line)
                cells(columnTexts(m_rows[r]), y, bodyM);
        }
        painter.setFont(footFont);
        const int footY = area.height() - footM.descent();
        painter.drawLine(0, footY - footM.ascent() - gap / 2, area.width(),
                         footY - footM.ascent() - gap / 2);
        painter.drawText(0, footY, printed);
        const QString number = QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages.size());
        painter.drawText(area.width() - footM.horizontalAdvance(number), footY, number);
    }
    painter.end();
}

void DaySchedule::writePdf(const QString& fileName, const QDateTime& printedAt,
                           const QString& doctorName) const {
    QSaveFile file(fileName);
    openOwnerOnly(file);
    {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Agenda do dia %1").arg(FieldText::formatDate(m_day)));
        pdf.setCreator(QStringLiteral("Agenda"));
        paint(pdf, printedAt, doctorName);
    }
    if (!file.commit())
        cannotWrite(fileName, file.errorString());
}
