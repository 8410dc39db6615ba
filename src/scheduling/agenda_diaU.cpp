#include "agenda_diaU.h"

#include "PrintPreview.h"
#include "ReadOnlyList.h"
#include "forms/DatePicker.h"
#include "forms/Label.h"
#include "controls/ErrorReporter.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/IBDatabase.h"
#include "data/text/RegionalSettings.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QAction>
#include <QCoreApplication>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QToolButton>
#include <QPrinter>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTableView>
#include <algorithm>
#include <set>
#include <utility>

TAGENDA_DIA* AGENDA_DIA = nullptr;

namespace {
TAGENDA_DIA::FileChooser g_fileChooser;

/// Whether the printer is about to write a file (the print dialog's printer to a file), not to
/// paint the preview's pages (on its picture engine) or to print on paper.
bool printsToFile(QPrinter& printer) {
    const QPaintEngine* engine = printer.paintEngine();
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
           engine && engine->type() == QPaintEngine::Pdf;
}
} // namespace

/// The rows of the day as a read-only table: the doctor, then the schedule's columns.
class DayScheduleModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Keeps the pointer, not a copy, so the schedule must outlive its use here. Call it again with
    // the same pointer after the schedule's contents change: the reset is what makes the view ask
    // for the row count and texts anew.
    void setSchedule(const DaySchedule* schedule) {
        beginResetModel();
        m_schedule = schedule;
        endResetModel();
    }
    // A table has no child rows, so a valid parent gives 0; so does a model not yet given a
    // schedule.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !m_schedule ? 0 : static_cast<int>(m_schedule->rows().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(titles().size());
    }
    // Column 0 is the doctor and column n shows text n - 1 of DaySchedule::columnTexts(), so
    // column 1 shows texts[0]. A column beyond the texts shows as empty. Roles other than the
    // display text return nothing, which leaves fonts, colours and alignment to the view's
    // defaults.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || !m_schedule || index.row() >= rowCount())
            return {};
        const DayAppointment& row = m_schedule->rows()[static_cast<std::size_t>(index.row())];
        if (index.column() == 0)
            return DaySchedule::doctorText(row);
        const QStringList texts = DaySchedule::columnTexts(row);
        return index.column() - 1 < texts.size() ? texts[index.column() - 1] : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
            section >= titles().size())
            return {};
        return titles()[section];
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // Built once, at the first call. The doctor's title goes in front of the schedule's own, which
    // gives the shift by one that data() relies on.
    static const QStringList& titles() {
        static const QStringList t =
            QStringList{QStringLiteral("Médico")} + DaySchedule::columnTitles();
        return t;
    }
    const DaySchedule* m_schedule = nullptr;
};

TAGENDA_DIA::TAGENDA_DIA(IBDatabase* database, IBTransaction* transaction, IBDataSet* employees)
    : Form(QStringLiteral("AGENDA_DIA"), QStringLiteral("AGENDA DO DIA")), m_database(database),
      m_transaction(transaction), m_employees(employees),
      m_schedule(QDate::currentDate(), std::nullopt, {}), m_model(new DayScheduleModel(this)) {
    setOuterSize(781, 480);

    // Controls are created in form order.
    Label1 = new Label(this, QStringLiteral("Label1"), QStringLiteral("Data"));
    place(Label1, 16, 12, 23, 13);
    dtdia = DatePicker::create(this, QStringLiteral("dtdia"));
    place(dtdia, 16, 28, 110, 21);
    setTabOrder(dtdia, 0);
    BitBtn1 = placed(new BitBtn(this, QStringLiteral("BitBtn1"), QStringLiteral("< Anterior")), 132,
                     26, 81, 25, 1);
    BitBtn2 = placed(new BitBtn(this, QStringLiteral("BitBtn2"), QStringLiteral("Próximo >")), 219,
                     26, 81, 25, 2);

    Label2 = new Label(this, QStringLiteral("Label2"), QStringLiteral("Médico"));
    place(Label2, 316, 12, 35, 13);
    cbMedico = new QComboBox(this);
    cbMedico->setObjectName(QStringLiteral("cbMedico"));
    cbMedico->setEditable(false);
    cbMedico->setMaxVisibleItems(12);
    place(cbMedico, 316, 28, 449, 21);
    setTabOrder(cbMedico, 3);
    listDoctors();

    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(m_model);
    setUpReadOnlyList(Grid1);
    place(Grid1, 16, 60, 749, 341);
    setTabOrder(Grid1, 4);

    BitBtn3 = placed(new BitBtn(this, QStringLiteral("BitBtn3"), QStringLiteral("Imprimir...")), 16,
                     412, 97, 25, 5);
    BitBtn3->setPicture(QStringLiteral("document-print"), QStringLiteral(":/images/print.png"));
    BitBtn4 = placed(new BitBtn(this, QStringLiteral("BitBtn4"), QStringLiteral("PDF...")), 119,
                     412, 97, 25, 6);
    BitBtn5 = placed(new BitBtn(this, QStringLiteral("BitBtn5"), QStringLiteral("CSV...")), 222,
                     412, 97, 25, 7);
    BitBtn6 = placed(new BitBtn(this, QStringLiteral("BitBtn6"), QStringLiteral("Atualizar")), 325,
                     412, 97, 25, 8);
    BitBtn6->setPicture(QStringLiteral("view-refresh"), QStringLiteral(":/images/refresh.png"));
    BitBtn7 = placed(new BitBtn(this, QStringLiteral("BitBtn7"), QStringLiteral("Fechar")), 668,
                     412, 97, 25, 9);
    BitBtn7->Cancel = true;
    BitBtn7->ModalResult = mrCancel;
    BitBtn7->setPicture(QStringLiteral("window-close"), QStringLiteral(":/images/cancel.png"));
    Label3 = new Label(this, QStringLiteral("Label3"));
    place(Label3, 16, 442, 749, 13);
    // Over the grid's empty area while the day has nothing to list.
    Label4 = new Label(Grid1, QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    Label4->hide();

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    BitBtn5->OnClick = [this] { BitBtn5Click(); };
    BitBtn6->OnClick = [this] { BitBtn6Click(); };
    connect(dtdia, &QDateEdit::dateChanged, this, [this] {
        // The doctor box offers the day's own doctors too.
        if (isVisible())
            ErrorReporter::run([this] { refresh(); });
    });
    connect(cbMedico, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible() && !m_filling)
            ErrorReporter::run([this] { reload(); });
    });
    m_model->setSchedule(&m_schedule);
}

TAGENDA_DIA::~TAGENDA_DIA() = default;

// The first entry, for every doctor, is added without data, so its invalid QVariant means no
// doctor chosen. An empty box gives the same result.
std::optional<int> TAGENDA_DIA::doctor() const {
    const QVariant id = cbMedico->currentData();
    if (!id.isValid())
        return std::nullopt;
    return id.toInt();
}

// With no doctor chosen this is the caption of the first entry, not a name, so callers test
// doctor() first.
QString TAGENDA_DIA::doctorName() const { return cbMedico->currentText(); }

void TAGENDA_DIA::refresh() {
    // The box is filled first here because filling can change the choice: a chosen doctor who is
    // neither in the employees' list nor booked that day drops out, and the box falls back to
    // every doctor. reload() then reads for the choice that is really shown.
    if (doctor()) {
        fillDoctors();
        reload();
        return;
    }
    // Every doctor's appointments are read: they name the day's doctors too, which a read of
    // their own would cost a round trip. The box stays on every doctor either way.
    reload();
    const std::vector<int> booked = m_schedule.doctors();
    fillDoctors(&booked);
}

// Refills the box from the employees' list but leaves the rows on show as they are until the next
// refresh() or reload().
void TAGENDA_DIA::setConnection(IBDatabase* database, IBTransaction* transaction) {
    m_database = database;
    m_transaction = transaction;
    listDoctors();
}

void TAGENDA_DIA::listDoctors() {
    // The day's own doctors are read when the window is shown, as at every showing: the
    // window is built hidden at start, where a read would cost the desk a round trip.
    ErrorReporter::run([this] {
        // An empty list is not the same as a null pointer here: null would make fillDoctors() ask
        // the database for the day's doctors.
        const std::vector<int> none;
        fillDoctors(&none);
    });
}

// Rebuilds the doctor box and keeps the current choice where it can. With a null dayDoctors it
// reads the day's doctors itself, or takes none when there is no connection.
void TAGENDA_DIA::fillDoctors(const std::vector<int>* dayDoctors) {
    // Taken before the box is cleared, as clearing it loses the choice.
    const std::optional<int> chosen = cbMedico->count() > 0 ? doctor() : std::nullopt;
    struct Doctor {
        int id;
        QString name;
    };
    std::vector<Doctor> doctors;
    // The doctors, and whoever is the doctor of an appointment of the day shown.
    const std::vector<int> booked =
        dayDoctors ? *dayDoctors
        : m_database && m_transaction
            ? DaySchedule::doctorsOn(*m_database, *m_transaction, dtdia->date())
            : std::vector<int>{};
    // The chosen doctor counts as booked, so moving to a day on which he has no appointments does
    // not remove him while the employees' list still holds him.
    const auto isBooked = [&](int id) {
        return std::find(booked.begin(), booked.end(), id) != booked.end() ||
               (chosen && *chosen == id);
    };
    // IDs already listed; it keeps a doctor found in the employees' list from being added again by
    // the loop over the booked ones.
    std::set<int> seen;
    IBDataSet* list = m_employees;
    const Field* idField = list ? list->FindField(QStringLiteral("ID")) : nullptr;
    const Field* nameField = list ? list->FindField(QStringLiteral("NOME_FUNCIONARIO")) : nullptr;
    const Field* typeField = list ? list->FindField(QStringLiteral("TIPO_FUNCIONARIO")) : nullptr;
    // The ID and the name are required. Without the type field the list still works, but only
    // booked or chosen employees are taken from it.
    if (list && list->Active() && idField && nameField) {
        // Reading rows leaves the employees window's current row and pending record alone.
        list->fetchAll();
        for (int row = 0; row < list->rowCount(); ++row) {
            const Value id = list->rowValue(row, idField->index());
            const Value name = list->rowValue(row, nameField->index());
            const Value type = typeField ? list->rowValue(row, typeField->index()) : Value{};
            // A value that holds another type gives a null pointer, and a row without a usable ID
            // or name is then skipped.
            const auto* n = std::get_if<std::int32_t>(&id);
            const auto* s = std::get_if<QString>(&name);
            const auto* t = std::get_if<QString>(&type);
            // A new employee not yet named is no one to list.
            if (!n || !s || s->trimmed().isEmpty() || seen.count(*n))
                continue;
            if ((t && DaySchedule::isDoctorType(*t)) || isBooked(*n)) {
                seen.insert(*n);
                doctors.push_back({*n, *s});
            }
        }
    }
    // A doctor of the day whom the employees' list does not hold (filtered out, or no longer
    // registered) is offered as the day's list names him.
    for (int id : booked) {
        if (seen.count(id))
            continue;
        QString name = m_database && m_transaction
                           ? DaySchedule::employeeName(*m_database, *m_transaction, id)
                           : QString();
        if (name.trimmed().isEmpty()) {
            DayAppointment unnamed;
            unnamed.doctorId = id;
            name = DaySchedule::doctorText(unnamed);
        }
        seen.insert(id);
        doctors.push_back({id, name});
    }
    // Compares by Brazilian Portuguese rules, so "Álvaro" comes before "Bruno"; by plain character
    // codes the accented letter would come after "Z". Equal names keep the order in which they
    // were found.
    QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(doctors.begin(), doctors.end(), [&](const Doctor& a, const Doctor& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    // Clearing, adding the first entry and setting the index can each signal a change; the flag
    // stays up until the final choice is set.
    m_filling = true;
    cbMedico->clear();
    cbMedico->addItem(QStringLiteral("Todos os médicos"));
    int at = 0;
    for (const Doctor& d : doctors) {
        cbMedico->addItem(d.name, d.id);
        // The entry just added is the last one. For the third doctor the box holds four entries,
        // counting the one for every doctor, so the index is 3.
        if (chosen && *chosen == d.id)
            at = cbMedico->count() - 1;
    }
    cbMedico->setCurrentIndex(at);
    m_filling = false;
}

// Reads the rows for the date and doctor now in the controls. The database and the transaction
// must both be set, as they are used here without a test.
void TAGENDA_DIA::reload() {
    const QDate day = dtdia->date();
    const std::optional<int> who = doctor();
    // What was shown belongs to another day or doctor: gone even when the read fails.
    m_schedule = DaySchedule(day, who, {});
    m_model->setSchedule(&m_schedule);
    Label3->clear(); // it told of a file of the list shown before
    Label4->hide();
    // If this throws, the grid stays empty with no message over it, since an unread day is not
    // known to be free.
    m_schedule = DaySchedule::read(*m_database, *m_transaction, day, who);
    m_model->setSchedule(&m_schedule);
    // Every column as wide as its texts; the last takes what is left.
    Grid1->resizeColumnsToContents();
    if (m_schedule.isEmpty()) {
        // The label is a child of the whole grid, header included, so it starts below the header:
        // with one 24 pixels high, at 32.
        const int top = Grid1->horizontalHeader()->height();
        Label4->setText(m_schedule.emptyText());
        Label4->setGeometry(0, top + 8, Grid1->width(), Label4->sizeHint().height() + 8);
        Label4->show();
    }
}

void TAGENDA_DIA::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // does not read again.
    if (event->spontaneous())
        return;
    // What other desks committed since the last showing, names included.
    ErrorReporter::run([this] { refresh(); });
}

// Only moves the date; the date's change signal does the reading.
void TAGENDA_DIA::BitBtn1Click() { dtdia->setDate(dtdia->date().addDays(-1)); }

void TAGENDA_DIA::BitBtn2Click() { dtdia->setDate(dtdia->date().addDays(1)); }

void TAGENDA_DIA::BitBtn3Click() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The print dialog makes its file name from the document name: the one the PDF button
    // offers, with nothing a file name cannot hold.
    printer.setDocName(QFileInfo(suggestedFile(QStringLiteral("pdf"))).completeBaseName());
    QPrintPreviewDialog preview(&printer, this);
    setUpPreview(preview, QStringLiteral("Imprimir agenda do dia"));
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = doctor() ? doctorName() : QString();
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        ErrorReporter::run([&] {
            // Printed to a file, the file is written as the PDF button writes it (never through
            // a link or over a database), on the pages chosen for the printer.
            if (printsToFile(*target))
                m_schedule.writePdf(target->outputFileName(), now, name, target->pageLayout());
            else
                m_schedule.paint(*target, now, name);
        });
    });
    preview.exec();
}

// Tries the folder last used, then the documents folder, then the home folder, passing over one
// that no longer exists. The name comes from the schedule read, not from the controls: 5 March
// 2010 for doctor 7 gives "agenda-2010-03-05-medico-7.pdf".
QString TAGENDA_DIA::suggestedFile(const QString& suffix) const {
    QString folder = m_lastFolder;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QString name = QStringLiteral("agenda-") + m_schedule.day().toString(Qt::ISODate);
    if (m_schedule.doctor())
        name += QStringLiteral("-medico-%1").arg(*m_schedule.doctor());
    return QDir(folder).filePath(name + u'.' + suffix);
}

// Returns the chooser that was set before, so a caller can put it back; an empty one brings back
// the dialog.
TAGENDA_DIA::FileChooser TAGENDA_DIA::setFileChooser(FileChooser chooser) {
    return std::exchange(g_fileChooser, std::move(chooser));
}

// Returns an empty string when the user cancels, and then the remembered folder stays as it was.
QString TAGENDA_DIA::askFile(const QString& caption, const QString& suffix, const QString& filter) {
    const QString offered = suggestedFile(suffix);
    QString file;
    if (g_fileChooser) {
        const FileChooser chooser = g_fileChooser; // it may replace itself
        file = chooser(this, caption, offered, filter);
    } else {
        QFileDialog dialog(this, caption, offered, filter);
        dialog.setObjectName(QStringLiteral("FileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added when the user types a name without an extension.
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(offered);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    if (!file.isEmpty())
        m_lastFolder = QFileInfo(file).absolutePath();
    return file;
}

void TAGENDA_DIA::BitBtn4Click() {
    const QString file = askFile(QStringLiteral("Gravar agenda do dia em PDF"),
                                 QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // Cleared before writing, so that a write that throws does not leave the message of an earlier
    // file standing as if it were about this one.
    Label3->clear();
    m_schedule.writePdf(file, QDateTime::currentDateTime(), doctor() ? doctorName() : QString());
    Label3->setText(QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(file)));
}

void TAGENDA_DIA::BitBtn5Click() {
    const QString file = askFile(QStringLiteral("Gravar agenda do dia em CSV"),
                                 QStringLiteral("csv"), QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty())
        return;
    Label3->clear();
    m_schedule.writeCsv(file);
    Label3->setText(QStringLiteral("CSV gravado em %1").arg(QDir::toNativeSeparators(file)));
}

// Runs refresh() and not just reload(), so the doctor box is brought up to date along with the
// rows.
void TAGENDA_DIA::BitBtn6Click() { refresh(); }
