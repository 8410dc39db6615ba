/*
 * Turns a record set's signals into the row, column and header notices that Qt views need, and
 * answers the views from the record set's fields and rows. The counts the views have been told are
 * kept apart from the record set's own, and a signal that doesn't fit them ends in a full reset.
 * Reading goes the other way round: a view asks for more, the record set fetches a block, and its
 * rowsFetched signal, not fetchMore itself, announces the new rows.
 */
#include "DBGridModel.h"

#include "ErrorReporter.h"

#include "data/client/CallWatchdog.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"

DBGridModel::DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void DBGridModel::setDataSource(DataSource* source) {
    m_source = source;
    connectDataSet();
    resetAll();
}

IBDataSet* DBGridModel::dataSet() const { return m_source ? m_source->DataSet() : nullptr; }

// The old connections go first, because setDataSource may be called again with the same record
// set: a slot connected twice would run twice for one inserted row, and the second run would find
// the counts out of step and reset.
void DBGridModel::connectDataSet() {
    if (m_connected)
        disconnect(m_connected, nullptr, this, nullptr);
    m_connected = dataSet();
    IBDataSet* ds = m_connected;
    if (!ds)
        return;
    connect(ds, &IBDataSet::activeChanged, this, &DBGridModel::resetAll);
    connect(ds, &IBDataSet::rowsFetched, this, &DBGridModel::onRowsFetched);
    connect(ds, &IBDataSet::rowInserted, this, &DBGridModel::onRowInserted);
    connect(ds, &IBDataSet::rowRemoved, this, &DBGridModel::onRowRemoved);
    connect(ds, &IBDataSet::rowChanged, this, &DBGridModel::onRowChanged);
    connect(ds, &IBDataSet::currentRowChanged, this, &DBGridModel::onIndicatorChanged);
    connect(ds, &IBDataSet::stateChanged, this, &DBGridModel::onIndicatorChanged);
}

// Recounts everything from the record set. A failed fetch is forgotten here, so views may ask for
// rows again, and the new generation number marks work begun earlier as stale. The flag m_changing
// encloses the whole reset because views move their current index during it.
void DBGridModel::resetAll() {
    m_changing = true;
    beginResetModel();
    ++m_generation;
    m_fetchFailed = false;
    IBDataSet* ds = dataSet();
    const bool active = ds && ds->Active();
    m_rows = active ? ds->rowCount() : 0;
    m_columns = active ? columnsFor(*ds) : 1;
    // At least one column is kept even for an open record set without fields, so the last column,
    // m_columns - 1, is never negative.
    if (m_columns == 0)
        m_columns = 1;
    m_indicatorRow = active ? ds->currentRow() : -1;
    endResetModel();
    m_changing = false;
}

// A block is appended only when it continues exactly where the views stand. With 100 rows
// announced, first 100 and count 50 fit if the record set now holds 150; any other figures mean a
// change was missed.
void DBGridModel::onRowsFetched(int first, int count) {
    IBDataSet* ds = dataSet();
    // Rows fetched for a layout the views have not been told about start everything again.
    if (!ds || !ds->Active() || first != m_rows || first + count != ds->rowCount() ||
        m_columns != columnsFor(*ds)) {
        resetAll();
        return;
    }
    m_changing = true;
    beginInsertRows({}, first, first + count - 1);
    m_rows += count;
    endInsertRows();
    m_changing = false;
}

void DBGridModel::onRowInserted(int row) {
    IBDataSet* ds = dataSet();
    // The record set already holds the new row while m_rows is still the old count. With 5 rows
    // announced, it must report 6, and row may be 0 to 5, where 5 appends at the end.
    if (!ds || row < 0 || row > m_rows || m_rows + 1 != ds->rowCount()) {
        resetAll();
        return;
    }
    m_changing = true;
    beginInsertRows({}, row, row);
    ++m_rows;
    endInsertRows();
    m_changing = false;
}

void DBGridModel::onRowRemoved(int row) {
    IBDataSet* ds = dataSet();
    // Here the row is already gone from the record set: with 5 rows announced it must report 4,
    // and row may be 0 to 4.
    if (!ds || row < 0 || row >= m_rows || m_rows - 1 != ds->rowCount()) {
        resetAll();
        return;
    }
    m_changing = true;
    beginRemoveRows({}, row, row);
    --m_rows;
    endRemoveRows();
    m_changing = false;
}

void DBGridModel::onRowChanged(int row) {
    if (row < 0 || row >= m_rows)
        return;
    emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

// Moves the marker, or redraws it in place when only the state changed. The new row is stored
// before the signals, since headerData compares against it. The old row is checked too, as it may
// lie past the end after a removal.
void DBGridModel::onIndicatorChanged() {
    IBDataSet* ds = dataSet();
    const int row = ds && ds->Active() ? ds->currentRow() : -1;
    const int old = m_indicatorRow;
    m_indicatorRow = row;
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < m_rows)
        emit headerDataChanged(Qt::Vertical, row, row);
}

int DBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

void DBGridModel::setColumns(const QList<DBGridColumn>& columns) {
    m_columnList = columns;
    resetAll();
}

int DBGridModel::columnsFor(const IBDataSet& ds) const {
    return m_columnList.isEmpty() ? static_cast<int>(ds.fields().size())
                                  : static_cast<int>(m_columnList.size());
}

QString DBGridModel::columnFieldName(int column) const {
    IBDataSet* ds = dataSet();
    if (!ds || !ds->Active() || column < 0)
        return {};
    if (!m_columnList.isEmpty())
        return column < m_columnList.size() ? m_columnList[column].fieldName : QString();
    const Field* f = columnField(column);
    return f ? f->FieldName() : QString();
}

// With a column list the field is found by name, so a name the record set lacks gives nullptr;
// without one, the column number is the field's position.
Field* DBGridModel::columnField(int column) const {
    IBDataSet* ds = dataSet();
    if (!ds || !ds->Active() || column < 0)
        return nullptr;
    if (!m_columnList.isEmpty())
        return column < m_columnList.size() ? ds->FindField(m_columnList[column].fieldName)
                                            : nullptr;
    const auto fields = ds->fields();
    return column < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(column)] : nullptr;
}

IBDataSet* DBGridModel::columnListSource(int column) const {
    const Field* field = columnField(column);
    if (!field || !field->isLookup() || m_columnList.isEmpty() || column >= m_columnList.size())
        return nullptr;
    return m_columnList[column].listSource;
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    IBDataSet* ds = dataSet();
    // The row is checked against the record set's own count, because that may already have shrunk
    // when a view asks, before the views are told.
    if (!ds || !ds->Active() || !index.isValid() || index.row() >= ds->rowCount())
        return {};
    const Field* field = columnField(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FieldText::displayText(field->def(), ds->rowValue(index.row(), field->index()));
    case Qt::EditRole:
        return FieldText::editText(field->def(), ds->rowValue(index.row(), field->index()));
    case Qt::TextAlignmentRole:
        if (field->kind() == FieldKind::Integer || field->kind() == FieldKind::LargeInt ||
            field->kind() == FieldKind::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return columnFieldName(section);
    // An empty text is returned here instead of the base class's answer, which would number the
    // rows.
    if (section != m_indicatorRow)
        return QString();
    IBDataSet* ds = dataSet();
    // Edit and Insert have their own markers; every other state shows the browsing one. A closed
    // record set shows none, because m_indicatorRow is then -1 and matches no section.
    switch (ds ? ds->state() : IBDataSet::State::Inactive) {
    case IBDataSet::State::Edit: return editMarker();
    case IBDataSet::State::Insert: return insertMarker();
    default: return browseMarker();
    }
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A lookup field is set through its key field, so only its name box edits it.
    if (const Field* field = columnField(index.column());
        field && (!field->isLookup() || columnListSource(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DBGridModel::canFetchMore(const QModelIndex& parent) const {
    IBDataSet* ds = dataSet();
    // Not while a call of the window thread is out: the record set's cursor is busy.
    return !parent.isValid() && !m_fetchFailed && !m_held && ds && ds->Active() &&
           ds->canFetchMore() && !CallWatchdog::windowCallOut();
}

void DBGridModel::fetchMore(const QModelIndex& parent) {
    IBDataSet* ds = dataSet();
    if (parent.isValid() || !ds || !ds->Active() || CallWatchdog::windowCallOut())
        return;
    // Views ask for more from scroll and layout handlers: nothing may escape from here. A failed
    // fetch is reported once and leaves the rows held so far until the next open.
    if (!ErrorReporter::run([&] { ds->fetchMore(IBDataSet::BufferChunks); }))
        m_fetchFailed = true;
}

QString DBGridModel::browseMarker() { return QStringLiteral("\u25B6"); }
QString DBGridModel::editMarker() { return QStringLiteral("I"); }
QString DBGridModel::insertMarker() { return QStringLiteral("*"); }
