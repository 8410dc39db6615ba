/*
 * Shows one client's appointment history in a modal window and sends the same history to a print
 * preview or a PDF file. load() reads it once into m_history, and the labels, grid, preview and
 * PDF all draw on that copy, so load() has to run before either button is of use.
 */
#include "historicoU.h"

#include "PrintPreview.h"
#include "ReadOnlyList.h"
#include "controls/ErrorReporter.h"
#include "forms/Label.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <utility>

THISTORICO_CLIENTE* HISTORICO_CLIENTE = nullptr;

namespace {
// Shared by all windows of the class; while it is empty, BitBtn2Click opens Qt's own save dialog.
THISTORICO_CLIENTE::FileChooser g_fileChooser;
} // namespace

// Builds the controls only. The two pointers are kept as given and dereferenced in load(), so they
// must be valid by then.
THISTORICO_CLIENTE::THISTORICO_CLIENTE(IBDatabase* database, IBTransaction* transaction)
    : Form(QStringLiteral("HISTORICO_CLIENTE"), QStringLiteral("HISTÓRICO DO CLIENTE")),
      m_database(database), m_transaction(transaction) {
    setOuterSize(681, 458);

    // Controls are created in form order.
    Label1 = new Label(this, QStringLiteral("Label1"));
    place(Label1, 16, 12, 649, 13);
    Label2 = new Label(this, QStringLiteral("Label2"));
    place(Label2, 16, 32, 649, 13);

    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    // Count and headings come from one list; the texts load() puts in each row must follow the
    // same order.
    Grid1->setColumnCount(static_cast<int>(ClientHistory::columnTitles().size()));
    Grid1->setHorizontalHeaderLabels(ClientHistory::columnTitles());
    setUpReadOnlyList(Grid1);
    place(Grid1, 16, 52, 649, 321);
    setTabOrder(Grid1, 0);
    BitBtn1 = placed(new BitBtn(this, QStringLiteral("BitBtn1"), QStringLiteral("Imprimir...")), 16,
                     384, 97, 25, 1);
    BitBtn1->setPicture(QStringLiteral("document-print"), QStringLiteral(":/images/print.png"));
    BitBtn2 = placed(new BitBtn(this, QStringLiteral("BitBtn2"), QStringLiteral("PDF...")), 119,
                     384, 97, 25, 2);
    BitBtn3 = placed(new BitBtn(this, QStringLiteral("BitBtn3"), QStringLiteral("Fechar")), 568,
                     384, 97, 25, 3);
    BitBtn3->Cancel = true;
    BitBtn3->ModalResult = mrCancel;
    BitBtn3->setPicture(QStringLiteral("window-close"), QStringLiteral(":/images/cancel.png"));
    Label3 = new Label(this, QStringLiteral("Label3"));
    place(Label3, 16, 416, 649, 13);

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
}

THISTORICO_CLIENTE::~THISTORICO_CLIENTE() = default;

void THISTORICO_CLIENTE::load(std::int64_t cpf) {
    // Read before any control is touched: if this throws, the window still shows the former
    // history.
    m_history = ClientHistory::read(*m_database, *m_transaction, cpf, QDateTime::currentDateTime());
    Label1->setText(m_history.heading());
    Label2->setText(m_history.countsText());
    Label3->clear();
    Grid1->clearContents();
    // The rows must exist before setItem, which stores nothing outside the table's range. An empty
    // history gives 0 rows and no selection.
    Grid1->setRowCount(static_cast<int>(m_history.rows().size()));
    int r = 0;
    for (const HistoryAppointment& row : m_history.rows()) {
        const QStringList texts = m_history.columnTexts(row);
        for (int c = 0; c < texts.size(); ++c)
            Grid1->setItem(r, c, new QTableWidgetItem(texts[c]));
        ++r;
    }
    Grid1->resizeColumnsToContents();
    if (r > 0)
        Grid1->selectRow(0);
}

void THISTORICO_CLIENTE::showFor(std::int64_t cpf) {
    load(cpf);
    ShowModal();
}

void THISTORICO_CLIENTE::BitBtn1Click() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("historico-%1").arg(m_history.cpf()));
    QPrintPreviewDialog preview(&printer, this);
    setUpPreview(preview, QStringLiteral("Imprimir histórico do paciente"));
    // Taken once, because the preview may ask for painting several times and each pass should
    // carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    // The captures refer to locals of this function, which stay alive because exec() blocks until
    // the preview closes.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter* target) { ErrorReporter::run([&] { m_history.paint(*target, now); }); });
    preview.exec();
}

// Hands back the former chooser so that the caller can restore it later.
THISTORICO_CLIENTE::FileChooser THISTORICO_CLIENTE::setFileChooser(FileChooser chooser) {
    return std::exchange(g_fileChooser, std::move(chooser));
}

void THISTORICO_CLIENTE::BitBtn2Click() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The empty test comes first because QDir of an empty path means the current directory, which
    // would pass exists().
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString offered =
        QDir(folder).filePath(QStringLiteral("historico-%1.pdf").arg(m_history.cpf()));
    const QString caption = QStringLiteral("Gravar histórico do paciente em PDF");
    const QString filter = QStringLiteral("PDF (*.pdf)");
    QString file;
    if (g_fileChooser) {
        // Calls a copy, so the running chooser survives a setFileChooser() made from inside it.
        const FileChooser chooser = g_fileChooser;
        file = chooser(this, caption, offered, filter);
    } else {
        QFileDialog dialog(this, caption, offered, filter);
        dialog.setObjectName(QStringLiteral("FileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A typed "ana" comes back as "ana.pdf"; a path from g_fileChooser is used as returned.
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.selectFile(offered);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    // No file chosen: nothing is written and Label3 keeps its earlier message.
    if (file.isEmpty())
        return;
    // Cleared first, so that a failed write cannot leave an earlier success message showing.
    Label3->clear();
    m_history.writePdf(file, QDateTime::currentDateTime());
    Label3->setText(QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(file)));
}
