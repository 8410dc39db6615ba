#include "DaySchedule.h"

#include "data/sql/ConnectionContext.h"
#include "data/text/Cpf.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/text/FieldText.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/SingletonSelect.h"
#include "data/sql/StatementCache.h"
#include "data/client/DatabaseHeader.h"
#include "data/client/FileErrorText.h"
#include "data/text/RegionalSettings.h"

#include <QCollator>
#include <QFontMetrics>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

/// What the name of a schedule file holds now: nothing, or a regular file that is no database,
/// which it may replace (its device and inode, to know it again). Anything else is refused with
/// AppError: a symbolic link (whatever it points at: a link planted under the day's file name
/// would otherwise have the database it points at written over), a database, a device, a pipe,
/// a folder. What is looked at is what the name opens, with no link followed, so nothing can
/// take the name's place between the look and the open.
std::optional<struct stat> examineTarget(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt; // a link to nothing is ELOOP, not this
        if (error == ELOOP)
            throw AppError(QStringLiteral("%1 é um link simbólico: a agenda do dia nunca é "
                                          "gravada através de um link; nada foi gravado nem "
                                          "alterado")
                               .arg(native(fileName)));
        cannotWrite(fileName, fileErrorText(error));
    }
    struct stat st {};
    char head[20];
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t got = regular ? ::pread(fd, head, sizeof head, 0) : 0;
    ::close(fd);
    if (!regular)
        cannotWrite(fileName, QStringLiteral("o nome é de um dispositivo, pipe ou pasta, não de "
                                             "um arquivo comum"));
    if (got > 0 && isDatabaseHeader(head, static_cast<std::size_t>(got)))
        throw AppError(QStringLiteral("%1 é um banco de dados: a agenda do dia nunca é gravada "
                                      "sobre um banco; nada foi alterado")
                           .arg(native(fileName)));
    return st;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// A schedule file on its way to its name: written under a name of its own beside it,
/// owner-only (it holds patients' names and phones), and put in the name's place only once
/// complete, in one step that never follows a link: over the file examined at the start, or
/// where there was none. Left unfinished, it is removed.
class ScheduleFile {
public:
    explicit ScheduleFile(const QString& fileName) : m_name(fileName) {
        m_replaced = examineTarget(fileName);
        m_partial = QFile::encodeName(fileName) + ".gravando-XXXXXX";
        const int fd = ::mkostemp(m_partial.data(), O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            m_partial.clear();
            cannotWrite(fileName, fileErrorText(error));
        }
        ::fchmod(fd, 0600); // whatever the umask
        m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    }
    ~ScheduleFile() {
        m_file.close();
        if (!m_partial.isEmpty())
            ::unlink(m_partial.constData());
    }
    ScheduleFile(const ScheduleFile&) = delete;
    ScheduleFile& operator=(const ScheduleFile&) = delete;

    QFile& device() { return m_file; }

    void commit() {
        if (!m_file.flush() || ::fsync(m_file.handle()) != 0)
            cannotWrite(m_name, fileErrorText(m_file));
        m_file.close();
        const QByteArray target = QFile::encodeName(m_name);
        if (m_replaced)
            replace(target);
        else
            place(target);
        m_partial.clear();
    }

private:
    [[noreturn]] void changed() const {
        throw AppError(QStringLiteral("%1 foi trocado por outro arquivo enquanto a agenda do dia "
                                      "era gravada; nada foi alterado")
                           .arg(native(m_name)));
    }
    static bool cannotSwap(int error) {
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    }

    /// Over the file examined at the start: the two names swap their files, and the one that
    /// went out must be that file, else it comes back.
    void replace(const QByteArray& target) {
        if (::renameat2(AT_FDCWD, m_partial.constData(), AT_FDCWD, target.constData(),
                        RENAME_EXCHANGE) == 0) {
            struct stat out {};
            if (::lstat(m_partial.constData(), &out) == 0 && sameFile(out, *m_replaced)) {
                ::unlink(m_partial.constData());
                return;
            }
            // What went out is not ours to remove: when it cannot go back, it keeps that name.
            if (::renameat2(AT_FDCWD, m_partial.constData(), AT_FDCWD, target.constData(),
                            RENAME_EXCHANGE) != 0)
                m_partial.clear();
            changed();
        }
        if (!cannotSwap(errno))
            cannotWrite(m_name, fileErrorText(errno));
        // A file system that cannot swap names: the name is looked at once more, then renamed
        // over, which replaces a link put there since rather than writing through it.
        struct stat now {};
        if (::lstat(target.constData(), &now) != 0 || !S_ISREG(now.st_mode) ||
            !sameFile(now, *m_replaced))
            changed();
        if (::rename(m_partial.constData(), target.constData()) != 0)
            cannotWrite(m_name, fileErrorText(errno));
    }

    /// Where there was no file: a file that appeared meanwhile is kept.
    void place(const QByteArray& target) {
        if (::renameat2(AT_FDCWD, m_partial.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return;
        if (errno == EEXIST)
            changed();
        if (!cannotSwap(errno))
            cannotWrite(m_name, fileErrorText(errno));
        if (::link(m_partial.constData(), target.constData()) != 0)
            errno == EEXIST ? changed() : cannotWrite(m_name, fileErrorText(errno));
        ::unlink(m_partial.constData());
    }

    QString m_name;
    QByteArray m_partial;
    std::optional<struct stat> m_replaced;
    QFile m_file;
};

/// The columns that keep their width when the page is too narrow for every text: time, CPF
/// and telephone; the names and the health plan share what is left and wrap.
constexpr bool FixedColumn[] = {true, false, true, true, false, false};

constexpr int CellFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

DaySchedule::DaySchedule(const QDate& day, std::optional<int> doctor,
                         std::vector<DayAppointment> rows)
    : m_day(day), m_doctor(doctor), m_rows(std::move(rows)) {}

namespace {

/// The day's appointments from the select's cursor, in its order.
void readRows(FbStatement& st, bool cpfForm, std::vector<DayAppointment>& rows) {
    st.fetchEach([&] {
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
        return true;
    });
}

} // namespace

DaySchedule DaySchedule::read(IBDatabase& database, IBTransaction& transaction, const QDate& day,
                              std::optional<int> doctor) {
    QString sql = QString::fromLatin1(DaySelect);
    if (doctor)
        sql += QString::fromLatin1(DoctorClause);
    sql += QString::fromLatin1(DayOrder);
    // The connection keeps the statement for the next day read: Atualizar, the next day or
    // another doctor cost one round trip, not a prepare besides.
    std::unique_ptr<FbStatement> kept =
        ConnectionContext::keptOrPrepared(database, transaction, sql);
    FbStatement& st = *kept;
    st.setParam(0, day);
    if (doctor)
        st.setParam(1, *doctor);
    st.execute();
    std::vector<DayAppointment> rows;
    const bool cpfForm = ConnectionContext::of(database).options().formatosAtuais;
    // A loaded server may take long over a day's rows: they are read off the window thread.
    readRows(st, cpfForm, rows);
    ConnectionContext::of(database).statements().give(std::move(kept));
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

std::vector<int> DaySchedule::doctors() const {
    std::vector<int> ids;
    for (const DayAppointment& row : m_rows)
        if (row.doctorId)
            ids.push_back(*row.doctorId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<int> DaySchedule::doctorsOn(IBDatabase& database, IBTransaction& transaction,
                                        const QDate& day) {
    // The ids in one text, prepared, run and read in one call: one round trip where a prepared
    // statement takes two. A day whose list does not fit is read row by row.
    constexpr int listBytes = 16000;
    constexpr long tooLong = -802;
    try {
        const Value all = SingletonSelect::text(
            database, transaction,
            QStringLiteral("select cast(list(ID_MEDICO) as varchar(%1) character set none) from "
                           "(select distinct ID_MEDICO from HORARIOS where DATA = cast('%2' as "
                           "date) and ID_MEDICO is not null)")
                .arg(listBytes)
                .arg(day.toString(QStringLiteral("yyyy-MM-dd"))),
            listBytes);
        std::vector<int> ids;
        if (const auto* text = std::get_if<QString>(&all))
            for (const QString& id : text->split(u',', Qt::SkipEmptyParts))
                ids.push_back(id.trimmed().toInt());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    } catch (const DatabaseError& e) {
        if (e.sqlCode() != tooLong)
            throw;
    }
    FbStatement st(database, transaction);
    st.prepare(QStringLiteral("select distinct ID_MEDICO from HORARIOS where DATA = ? and "
                              "ID_MEDICO is not null order by 1"));
    st.setParam(0, day);
    st.execute();
    std::vector<int> ids;
    st.fetchEach([&] {
        if (const std::optional<int> id = intOf(st.column(0)))
            ids.push_back(*id);
        return true;
    });
    st.closeCursor();
    return ids;
}

bool DaySchedule::isDoctorType(const QString& type) {
    QString plain;
    for (QChar c : type.trimmed().normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            plain += c;
    return plain.startsWith(QLatin1String("MEDIC"), Qt::CaseInsensitive);
}

QString DaySchedule::employeeName(IBDatabase& database, IBTransaction& transaction, int id) {
    FbStatement st(database, transaction);
    st.prepare(QStringLiteral("select first 1 NOME_FUNCIONARIO from FUNCIONARIOS where ID = ?"));
    st.setParam(0, id);
    QString name;
    st.executeAndFetchEach([&] {
        name = textOf(st.column(0));
        return false;
    });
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
    ScheduleFile file(fileName);
    const QByteArray bytes = "\xEF\xBB\xBF" + csv().toUtf8();
    if (file.device().write(bytes) != bytes.size())
        cannotWrite(fileName, fileErrorText(file.device()));
    file.commit();
}

void DaySchedule::refuseTarget(const QString& fileName) { examineTarget(fileName); }

void DaySchedule::writeFile(const QString& fileName, const QByteArray& bytes) {
    ScheduleFile file(fileName);
    if (file.device().write(bytes) != bytes.size())
        cannotWrite(fileName, fileErrorText(file.device()));
    file.commit();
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
        headM(headFont, &device), bodyM(bodyFont, &device), footM(footFont, &device);
    const int gap = bodyM.height() / 2;
    const int line = bodyM.height() + bodyM.height() / 4;
    const int top = titleM.height() + gap + doctorM.height() + gap + line + gap;
    const int bottom = area.height() - footM.height() - gap;

    // Each column as wide as its widest text, the spare width shared out in proportion; when
    // the page is too narrow, the names and the health plan share what the others leave and
    // wrap at their blanks, so that every text prints whole.
    const QStringList titles = columnTitles();
    const int columns = static_cast<int>(titles.size());
    const int pad = 2 * bodyM.averageCharWidth();
    std::vector<int> natural(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        natural[static_cast<std::size_t>(c)] = headM.horizontalAdvance(titles[c]) + pad;
    // Each row's texts, made once for the widths, the pages and the printing.
    std::vector<QStringList> rowTexts;
    rowTexts.reserve(m_rows.size());
    for (const DayAppointment& row : m_rows)
        rowTexts.push_back(columnTexts(row));
    for (const QStringList& texts : rowTexts) {
        for (int c = 0; c < columns && c < texts.size(); ++c)
            natural[static_cast<std::size_t>(c)] = std::max(
                natural[static_cast<std::size_t>(c)], bodyM.horizontalAdvance(texts[c]) + pad);
    }
    std::vector<int> width = natural;
    const auto sum = [](const std::vector<int>& v, auto pick) {
        long long total = 0;
        for (std::size_t c = 0; c < v.size(); ++c)
            if (pick(c))
                total += v[c];
        return total;
    };
    const auto all = [](std::size_t) { return true; };
    const auto wrapping = [](std::size_t c) { return !FixedColumn[c]; };
    const long long wanted = sum(natural, all);
    if (wanted <= area.width()) {
        const long long spare = area.width() - wanted;
        for (auto& w : width)
            w += static_cast<int>(spare * w / std::max(1LL, wanted));
    } else {
        // What the fixed columns leave is shared: a text narrower than its fair share keeps
        // its width, the wider ones divide the rest in proportion and wrap.
        long long left = area.width() - sum(natural, [&](std::size_t c) { return !wrapping(c); });
        std::vector<std::size_t> open;
        for (std::size_t c = 0; c < width.size(); ++c)
            if (wrapping(c))
                open.push_back(c);
        for (bool settled = false; !settled && !open.empty();) {
            settled = true;
            const long long fair = std::max(0LL, left) / static_cast<long long>(open.size());
            for (auto it = open.begin(); it != open.end();) {
                if (natural[*it] <= fair) {
                    left -= natural[*it];
                    it = open.erase(it);
                    settled = false;
                } else {
                    ++it;
                }
            }
        }
        long long wide = 0;
        for (std::size_t c : open)
            wide += natural[c];
        for (std::size_t c : open)
            width[c] = static_cast<int>(std::max(0LL, left) * natural[c] / std::max(1LL, wide));
    }
    std::vector<int> columnLeft;
    int left = 0;
    for (int w : width) {
        columnLeft.push_back(left);
        left += w;
    }
    columnLeft.push_back(std::max(left, area.width()));
    const auto cellWidth = [&](int c) {
        return std::max(1, width[static_cast<std::size_t>(c)] - pad);
    };
    // A row is as high as its tallest cell.
    const auto rowHeight = [&](const QStringList& texts) {
        int h = bodyM.height();
        for (int c = 0; c < columns && c < texts.size(); ++c)
            h = std::max(h,
                         bodyM.boundingRect(QRect(0, 0, cellWidth(c), 1 << 20), CellFlags, texts[c])
                             .height());
        return h + line - bodyM.height();
    };
    std::vector<int> rowHeights;
    rowHeights.reserve(rowTexts.size());
    for (const QStringList& texts : rowTexts)
        rowHeights.push_back(rowHeight(texts));

    // The pages: each doctor's rows, as many pages as they need; an empty day, one page.
    struct Page {
        std::size_t first, last;
        bool continued;
    };
    std::vector<Page> pages;
    for (const auto& [first, last] : doctorGroups()) {
        std::size_t at = first;
        while (at < last) {
            std::size_t end = at;
            int y = top;
            // At least one row a page, however tall.
            do {
                y += rowHeights[end];
                ++end;
            } while (end < last && y + rowHeights[end] <= bottom);
            pages.push_back({at, end, at != first});
            at = end;
        }
    }
    if (pages.empty())
        pages.push_back({0, 0, false});

    const QString printed =
        QStringLiteral("Impresso em %1 às %2")
            .arg(FieldText::formatDate(printedAt.date()), timeText(printedAt.time()));
    auto cells = [&](const QStringList& texts, int y, int height) {
        for (int c = 0; c < texts.size() && c < columns; ++c)
            painter.drawText(
                QRect(columnLeft[static_cast<std::size_t>(c)], y, cellWidth(c), height), CellFlags,
                texts[c]);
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
            cells(titles, y, line);
            y += line;
            painter.drawLine(0, y, area.width(), y);
            y += gap;
            painter.setFont(bodyFont);
            for (std::size_t r = page.first; r < page.last; ++r) {
                cells(rowTexts[r], y, rowHeights[r]);
                y += rowHeights[r];
            }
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
                           const QString& doctorName,
                           const std::optional<QPageLayout>& layout) const {
    ScheduleFile file(fileName);
    {
        QPdfWriter pdf(&file.device());
        if (layout) {
            pdf.setPageLayout(*layout);
        } else {
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        }
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Agenda do dia %1").arg(FieldText::formatDate(m_day)));
        pdf.setCreator(QStringLiteral("Agenda"));
        paint(pdf, printedAt, doctorName);
    }
    if (file.device().error() != QFileDevice::NoError)
        cannotWrite(fileName, fileErrorText(file.device()));
    file.commit();
}
