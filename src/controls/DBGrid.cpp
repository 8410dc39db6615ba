#include "DBGrid.h"

#include "DBGridModel.h"
#include "DBLookupComboBox.h"
#include "DeleteConfirmation.h"
#include "ErrorReporter.h"
#include "GridColumnWidth.h"
#include "SingleLineValidator.h"
#include "data/rows/ControlLink.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QValidator>
#include <utility>

namespace {

/// Keeps the cell on one line and refuses characters the field's kind cannot take, as the
/// bound edit does.
class FieldCharValidator : public SingleLineValidator {
public:
    FieldCharValidator(FieldDef def, QObject* parent)
        : SingleLineValidator(parent), m_def(std::move(def)) {}
    State validate(QString& input, int& pos) const override {
        SingleLineValidator::validate(input, pos);
        for (QChar c : input)
            if (!FieldText::isValidChar(m_def, c))
                return Invalid;
        return Acceptable;
    }

private:
    FieldDef m_def;
};

/// How long a fetch runs before its progress dialog appears.
int progressDelayMs = 400;

} // namespace

/// The cell editor: a line edit limited to the field's size, whose first change starts the
/// edit. Its text reaches the field when the grid commits it, not through the model. A lookup
/// column with a list source gets a name box over the current row instead, which writes the
/// chosen person's key itself.
class DBGridCellDelegate : public QStyledItemDelegate {
public:
    explicit DBGridCellDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        m_grid->m_cellModified = false;
        if (IBDataSet* list = m_grid->m_model->columnListSource(index.column())) {
            auto* box = new DBLookupComboBox(parent);
            box->setFrame(false);
            box->setDataSource(m_grid->dataSource());
            box->setListSource(list);
            box->setDataField(m_grid->m_model->columnFieldName(index.column()));
            const Field* key = m_grid->lookupKeyField(index.column());
            m_grid->m_keyBefore = key ? key->value() : Value{};
            m_grid->m_editor = box;
            return box;
        }
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (const Field* field = m_grid->m_model->columnField(index.column())) {
            const FieldDef& def = field->def();
            if (def.kind == FieldKind::String && def.size > 0)
                editor->setMaxLength(def.size);
            editor->setValidator(new FieldCharValidator(def, editor));
            editor->setAlignment(def.kind == FieldKind::Integer ||
                                         def.kind == FieldKind::LargeInt ||
                                         def.kind == FieldKind::Float
                                     ? Qt::AlignRight
                                     : Qt::AlignLeft);
        }
        QObject::connect(editor, &QLineEdit::textEdited, m_grid, &DBGrid::onCellTextEdited);
        m_grid->m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Typing in progress is never overwritten by a repaint of the row; a name box shows
        // the field by itself.
        if ((editor == m_grid->m_editor && m_grid->m_cellModified) ||
            qobject_cast<DBLookupComboBox*>(editor))
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Ctrl+Tab in an open cell changes the page as it does on the grid.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                (key->modifiers() & Qt::ControlModifier))
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DBGrid* m_grid;
};

/// The open cell as the record set sees a bound control: its typed text is written before a
/// post, dropped on cancel, and the grid takes the focus for an empty required field.
class DBGridLink : public ControlLink {
public:
    explicit DBGridLink(DBGrid* grid) : m_grid(grid) {}
    Field* linkedField() const override {
        return m_grid->m_model->columnField(m_grid->currentIndex().column());
    }
    void collectPendingText() override {
        if (m_grid->m_editor && m_grid->m_cellModified && !m_grid->m_committing)
            m_grid->writeCell();
    }
    void discardPendingText() override {
        m_grid->m_cellModified = false;
        m_grid->m_commitFailed = false;
        if (QWidget* editor = m_grid->m_editor)
            m_grid->itemDelegate()->setEditorData(editor, m_grid->currentIndex());
    }
    bool takeFocus() override {
        if (!m_grid->isVisible() || !m_grid->isEnabled())
            return false;
        m_grid->setFocus();
        return true;
    }

private:
    DBGrid* m_grid;
};

DBGrid::DBGrid(QWidget* parent, const QString& name)
    : QTableView(parent), m_model(new DBGridModel(this)),
      m_link(std::make_unique<DBGridLink>(this)) {
    setObjectName(name);
    setModel(m_model);
    setItemDelegate(new DBGridCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    QHeaderView* indicator = verticalHeader();
    // Fixed row heights keep scrolling through a million rows cheap.
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(fontMetrics().height() + 4);
    indicator->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 4);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int logical) { emit titleClick(m_model->columnFieldName(logical)); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The first block at once, as the grid shows its first lines; or, while its window was
        // never shown, when it is.
        m_pendingBlockEnd = -1;
        m_model->holdFetching(false);
        if (m_model->canFetchMore({}) && m_model->rowCount() < IBDataSet::BufferChunks) {
            if (m_waitForShow && !m_windowShown && !window()->isVisible() && dataSet()) {
                m_pendingBlockEnd = dataSet()->rowCount() + IBDataSet::BufferChunks;
                m_model->holdFetching(true);
                window()->installEventFilter(this);
            } else {
                m_model->fetchMore({});
            }
        }
        applyColumnWidths();
        followCurrentRow();
    });
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::onFocusChanged);
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Show) {
        m_windowShown = true;
        m_model->holdFetching(false);
        watched->removeEventFilter(this);
        IBDataSet* ds = dataSet();
        const int end = std::exchange(m_pendingBlockEnd, -1);
        if (ds && end >= 0 && m_model->canFetchMore({})) {
            // The rows others read meanwhile (a lookup) count; a new record does not.
            const int fetched = ds->rowCount() - (ds->state() == IBDataSet::State::Insert ? 1 : 0);
            if (end > fetched)
                ErrorReporter::run([&] { ds->fetchMore(end - fetched); });
        }
    }
    return QTableView::eventFilter(watched, event);
}

DBGrid::~DBGrid() {
    if (m_linked)
        m_linked->removeControlLink(m_link.get());
}

void DBGrid::setDataSource(DataSource* source) {
    if (IBDataSet* old = dataSet())
        disconnect(old, nullptr, this, nullptr);
    if (m_linked)
        m_linked->removeControlLink(m_link.get());
    m_model->setDataSource(source);
    m_linked = dataSet();
    if (IBDataSet* ds = dataSet()) {
        connect(ds, &IBDataSet::currentRowChanged, this, [this] { followCurrentRow(); });
        ds->addControlLink(m_link.get());
    }
    applyColumnWidths();
    followCurrentRow();
}

DataSource* DBGrid::dataSource() const { return m_model->dataSource(); }

void DBGrid::setColumns(const QList<DBGridColumn>& columns) { m_model->setColumns(columns); }

IBDataSet* DBGrid::dataSet() const { return m_model->dataSet(); }

Field* DBGrid::lookupKeyField(int column) const {
    const Field* lookup = m_model->columnField(column);
    IBDataSet* ds = dataSet();
    return lookup && lookup->isLookup() && ds ? ds->FindField(lookup->def().keyField) : nullptr;
}

void DBGrid::undoLookupChoice() {
    IBDataSet* ds = dataSet();
    Field* key = lookupKeyField(currentIndex().column());
    if (!key || !ds ||
        (ds->state() != IBDataSet::State::Edit && ds->state() != IBDataSet::State::Insert))
        return;
    if (key->value() != m_keyBefore)
        key->setValue(m_keyBefore);
}

void DBGrid::applyColumnWidths() {
    IBDataSet* ds = dataSet();
    if (!ds || !ds->Active()) {
        setColumnWidth(0, horizontalHeader()->defaultSectionSize());
        return;
    }
    const QList<DBGridColumn>& list = m_model->columns();
    for (int i = 0; i < m_model->columnCount(); ++i) {
        if (i < list.size() && list[i].width > 0) {
            setColumnWidth(i, list[i].width);
        } else if (const Field* f = m_model->columnField(i)) {
            setColumnWidth(i, gridColumnWidth(f->def().displayWidth, font(), f->FieldName(),
                                              horizontalHeader()->font()));
        }
    }
}

void DBGrid::followCurrentRow() {
    IBDataSet* ds = dataSet();
    if (!ds)
        return;
    const int row = ds->Active() ? ds->currentRow() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (m_wantedColumn >= 0 && !m_moving) {
        column = std::exchange(m_wantedColumn, -1);
        if (currentIndex().row() == row && currentIndex().column() == column)
            return;
    } else if (currentIndex().row() == row && currentIndex().isValid()) {
        return;
    }
    m_syncing = true;
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

void DBGrid::moveDataSetTo(int row) {
    IBDataSet* ds = dataSet();
    if (!ds || !ds->Active() || row == ds->currentRow())
        return;
    // Ending a pending new row takes it out of its place (dropped, or stored after the rows
    // held so far), so the rows below it move up by one.
    if (ds->state() == IBDataSet::State::Insert && row > ds->currentRow())
        --row;
    ds->MoveTo(row);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || m_model->isChanging())
        return;
    if (m_commitFailed && m_editor) {
        // The cell's text was refused: stay on it.
        m_syncing = true;
        setCurrentIndex(previous);
        m_syncing = false;
        return;
    }
    if (!current.isValid() || (previous.isValid() && current.row() == previous.row()))
        return;
    IBDataSet* ds = dataSet();
    if (ds && ds->Active() && current.row() != ds->currentRow()) {
        m_moving = true;
        ErrorReporter::run([&] { moveDataSetTo(current.row()); });
        m_moving = false;
    }
    followCurrentRow();
}

void DBGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    // The view selects what lies under the mouse once the row clicked is current; ending a
    // pending row above it has moved the rows up meanwhile, and a refused move has left the
    // record where it was. The highlight is the current cell, the record set's current row.
    if (selectionMode() == QAbstractItemView::SingleSelection && currentIndex().isValid() &&
        selectionModel()) {
        selectionModel()->select(currentIndex(), command);
        return;
    }
    QTableView::setSelection(rect, command);
}

void DBGrid::focusField(const QString& fieldName) {
    int column = -1;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->columnFieldName(c).compare(fieldName, Qt::CaseInsensitive) == 0)
            column = c;
    if (m_editor && state() == QAbstractItemView::EditingState)
        closeEditor(m_editor, QAbstractItemDelegate::NoHint);
    // While the grid is moving the record set the wanted cell is taken once the move is over.
    m_wantedColumn = !m_moving ? -1 : column >= 0 ? column : currentIndex().column();
    const int row = dataSet() && dataSet()->Active() ? dataSet()->currentRow() : -1;
    if (!m_moving && column >= 0 && row >= 0 && row < m_model->rowCount()) {
        m_syncing = true;
        setCurrentIndex(m_model->index(row, column));
        m_syncing = false;
    }
    setFocus(Qt::OtherFocusReason);
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    IBDataSet* ds = dataSet();
    if (!ds || !ds->Active() || !index.isValid() || index.row() != ds->currentRow())
        return false;
    return QTableView::edit(index, trigger, event);
}

void DBGrid::onCellTextEdited() {
    if (m_cellModified)
        return;
    // Starting the edit shows the row again (its lookups are resolved anew), which would put
    // the field's text back into the cell over the first key typed.
    auto* line = qobject_cast<QLineEdit*>(m_editor.data());
    const QString typed = line ? line->text() : QString();
    const int cursor = line ? line->cursorPosition() : 0;
    bool editing = false;
    m_cellModified = true;
    ErrorReporter::run([&] { editing = dataSource() && dataSource()->edit(); });
    if (editing) {
        m_cellModified = true;
        if (line && line == m_editor && line->text() != typed) {
            line->setText(typed);
            line->setCursorPosition(cursor);
        }
        return;
    }
    m_cellModified = false;
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
}

void DBGrid::commitData(QWidget* editor) {
    if (m_committing || editor != m_editor || !m_cellModified)
        return;
    if (!ErrorReporter::run([&] { writeCell(); }))
        m_commitFailed = true;
}

void DBGrid::writeCell() {
    auto* line = qobject_cast<QLineEdit*>(m_editor.data());
    IBDataSet* ds = dataSet();
    const int column = currentIndex().column();
    if (!line || !ds || !m_cellModified)
        return;
    Field* field = m_model->columnField(column);
    if (!field)
        return;
    // Writing the field repaints the row; the typing must not be taken for new text meanwhile.
    m_committing = true;
    try {
        field->setText(line->text());
    } catch (...) {
        m_committing = false;
        throw;
    }
    m_committing = false;
    m_cellModified = false;
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == m_editor && m_commitFailed && hint != QAbstractItemDelegate::RevertModelCache) {
        // A refused text keeps its cell open and selected until it is corrected or undone.
        m_commitFailed = false;
        editor->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        return;
    }
    if (editor == m_editor) {
        m_commitFailed = false;
        m_cellModified = false;
        // Esc in a name cell takes back the name chosen in it.
        if (hint == QAbstractItemDelegate::RevertModelCache &&
            qobject_cast<DBLookupComboBox*>(editor))
            ErrorReporter::run([&] { undoLookupChoice(); });
    }
    QTableView::closeEditor(editor, hint);
}

bool DBGrid::ownsWidget(const QWidget* w) const {
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

void DBGrid::onFocusChanged(QWidget* old, QWidget* now) {
    // An untouched new row goes when the focus leaves the grid for another control of its
    // window; a message box or another window taking the focus does not count.
    if (!old || !now || !ownsWidget(old) || ownsWidget(now) || now->window() != window())
        return;
    IBDataSet* ds = dataSet();
    if (ds && ds->state() == IBDataSet::State::Insert && !ds->Modified() && !m_cellModified)
        ErrorReporter::run([&] { ds->Cancel(); });
}

void DBGrid::appendRecord() {
    IBDataSet* ds = dataSet();
    // An untouched new row on the last line gets no second one below it.
    if (ds->state() == IBDataSet::State::Insert && !ds->Modified() && !m_cellModified)
        return;
    if (m_editor)
        commitData(m_editor);
    ds->Append();
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    ErrorReporter::run([&] { handleKey(event); });
}

void DBGrid::inputMethodEvent(QInputMethodEvent* event) {
    // A composed character (a dead key and its letter) typed into a cell that is not open yet
    // opens it and goes into it, as a typed key's text does; the view would open the cell and
    // drop the character.
    if (state() != EditingState && !event->commitString().isEmpty() &&
        edit(currentIndex(), AnyKeyPressed, event) && m_editor) {
        QCoreApplication::sendEvent(m_editor, event);
        return;
    }
    QTableView::inputMethodEvent(event);
}

void DBGrid::handleKey(QKeyEvent* event) {
    IBDataSet* ds = dataSet();
    const auto mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if (!ds) {
        QTableView::keyPressEvent(event);
        return;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        // Ctrl+Tab and Ctrl+Shift+Tab change the page the grid stands on; Tab alone moves
        // between cells.
        event->ignore();
    } else if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        ds->Insert();
    } else if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
        if (!ds->Active() || ds->IsEmpty()) {
            ds->Delete(); // gives the record set's own message
            return;
        }
        if (confirmDelete(this))
            ds->Delete();
    } else if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (ds->state() == IBDataSet::State::Edit || ds->state() == IBDataSet::State::Insert)
            ds->Cancel();
        else if (m_escapeFocus && m_escapeFocus->isVisible() && m_escapeFocus->isEnabled())
            m_escapeFocus->setFocus(Qt::ShortcutFocusReason);
        else
            event->ignore();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (currentIndex().isValid())
            QTableView::edit(currentIndex(), EditKeyPressed, event);
    } else if (key == Qt::Key_Down && mods == Qt::NoModifier && ds->Active() &&
               ds->currentRow() >= 0 && ds->currentRow() == ds->rowCount() - 1) {
        if (m_model->canFetchMore({}))
            m_model->fetchMore({});
        if (ds->currentRow() == ds->rowCount() - 1)
            appendRecord();
        else
            ds->Next();
    } else if (key == Qt::Key_End && mods == Qt::ControlModifier && ds->Active()) {
        if (fetchAllWithProgress(*ds, this))
            ds->Last();
    } else if (key == Qt::Key_Home && mods == Qt::ControlModifier && ds->Active()) {
        ds->First();
    } else {
        QTableView::keyPressEvent(event);
    }
}

void DBGrid::setProgressDelay(int ms) { progressDelayMs = ms; }

bool DBGrid::fetchAllWithProgress(IBDataSet& dataSet, QWidget* parent) {
    if (!dataSet.Active() || !dataSet.canFetchMore())
        return true;
    QProgressDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Lendo registros"));
    dialog.setLabelText(QStringLiteral("Lendo registros…"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    dialog.setRange(0, 0);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.hide();
    QElapsedTimer timer;
    timer.start();
    bool stopped = false;
    dataSet.fetchAll([&](int fetched) {
        if (timer.elapsed() < progressDelayMs)
            return true;
        if (!dialog.isVisible())
            dialog.show();
        dialog.setLabelText(QStringLiteral("Lendo registros… %1").arg(fetched));
        QCoreApplication::processEvents();
        stopped = dialog.wasCanceled();
        return !stopped;
    });
    return !stopped;
}
