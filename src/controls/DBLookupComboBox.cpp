/*
 * Shows a lookup field's text in a combo box and writes the key belonging to a chosen name into
 * the record's key field. The drop-down list, the arrow keys and typed letters each find a row of
 * the list source and end in select, which moves the list there, puts the data source into editing
 * and sets the key. The text painted does not come from the combo box's own index: the record
 * set's signals lead to showField, which reads it from the lookup field. Names are read in blocks,
 * so searches fetch further rows as they go.
 */
#include "DBLookupComboBox.h"

#include "ErrorReporter.h"
#include "data/client/CallWatchdog.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QStylePainter>

namespace {

/// Letters typed closer together than this add up.
int searchIntervalMs = 2000;
/// A search text never grows past this many letters.
constexpr int MaxSearchLength = 32;

} // namespace

/// The names of the list source as a list, one row per source row, fetched lazily in the
/// record set's block size as the drop-down list scrolls.
class DBLookupListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setView(QWidget* view) { m_view = view; }

    // Connections to the former list are dropped before the new ones are made, so setting the same
    // list again doesn't double them. Inserted and removed rows reset the model, while fetched
    // rows are appended, which leaves an open list's scroll position alone.
    void setSource(IBDataSet* list, int resultIndex) {
        if (m_list)
            disconnect(m_list, nullptr, this, nullptr);
        m_list = list;
        m_result = resultIndex;
        if (list) {
            connect(list, &IBDataSet::activeChanged, this, [this] { reset(); });
            connect(list, &IBDataSet::rowInserted, this, [this] { reset(); });
            connect(list, &IBDataSet::rowRemoved, this, [this] { reset(); });
            connect(list, &IBDataSet::rowsFetched, this, [this](int first, int count) {
                // The block must start where the announced rows end and bring the total to the
                // list's count: after 40 rows, first 40 and count 20 need a list of 60.
                if (!m_list || first != m_rows || first + count != m_list->rowCount()) {
                    reset();
                    return;
                }
                beginInsertRows({}, first, first + count - 1);
                m_rows += count;
                endInsertRows();
            });
            connect(list, &IBDataSet::rowChanged, this, [this](int row) {
                if (row >= 0 && row < m_rows)
                    emit dataChanged(index(row), index(row));
            });
        }
        reset();
    }
    /// The list's column of the names: a name box bound before its fields were made learns it
    /// when its record set opens.
    void setResultIndex(int resultIndex) {
        // The early return spares the views a reset each time the record set opens or closes with
        // the column unchanged.
        if (resultIndex == m_result)
            return;
        beginResetModel();
        m_result = resultIndex;
        m_rows = m_list && m_list->Active() ? m_list->rowCount() : 0;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    // A result index of -1, which stands for a name column not found, gives empty entries instead
    // of reaching into the field list.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || !m_list || !m_list->Active() ||
            m_result < 0 || index.row() >= m_list->rowCount())
            return {};
        const Field* f = m_list->fields()[static_cast<size_t>(m_result)];
        return FieldText::displayText(f->def(), m_list->rowValue(index.row(), m_result));
    }
    /// Only an open list reads more names as it scrolls: asked while it is hidden, the view
    /// would lay every name out to see whether it needs more.
    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && m_list && m_list->Active() && m_list->canFetchMore() &&
               (!m_view || m_view->isVisible()) && !CallWatchdog::windowCallOut();
    }
    /// Reads names until the list holds `rows` of them or has no more.
    void fetchUpTo(int rows) {
        // Goes to the list source directly, not through canFetchMore, because showPopup calls it
        // while the view is still hidden and canFetchMore would refuse. A fetch that brings no
        // rows ends the loop, which could otherwise spin forever.
        while (m_list && m_list->Active() && m_list->rowCount() < rows && m_list->canFetchMore() &&
               !CallWatchdog::windowCallOut())
            if (m_list->fetchMore(IBDataSet::BufferChunks) == 0)
                break;
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!canFetchMore(parent))
            return;
        // Asked for from the list's scrolling: nothing may escape from here.
        ErrorReporter::run([&] { m_list->fetchMore(IBDataSet::BufferChunks); });
    }

private:
    void reset() {
        beginResetModel();
        m_rows = m_list && m_list->Active() ? m_list->rowCount() : 0;
        endResetModel();
    }

    QPointer<IBDataSet> m_list;
    QPointer<QWidget> m_view;
    int m_result = -1;
    int m_rows = 0;
};

DBLookupComboBox::DBLookupComboBox(QWidget* parent, const QString& name)
    : QComboBox(parent), m_model(new DBLookupListModel(this)) {
    setObjectName(name);
    setEditable(false);
    setMaxVisibleItems(7);
    // Sizing to the contents would read every name of a large register.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
    auto* view = new QListView(this);
    // With uniform sizes the view measures one entry and takes it for the rest, so laying out a
    // long list needn't measure every name.
    view->setUniformItemSizes(true);
    setView(view);
    setModel(m_model);
    m_model->setView(view);
    // The activated signal comes from a user's choice, not from setCurrentIndex, so placing the
    // list on the current name in showPopup writes no key.
    connect(this, &QComboBox::activated, this,
            [this](int row) { ErrorReporter::run([&] { select(row); }); });
}

DBLookupComboBox::~DBLookupComboBox() = default;

// The interval is one value shared by all boxes, not a setting of the box it is called through.
void DBLookupComboBox::setSearchInterval(int ms) { searchIntervalMs = ms; }

void DBLookupComboBox::setDataSource(DataSource* source) {
    m_source = source;
    bind();
}

void DBLookupComboBox::setDataField(const QString& lookupField) {
    m_fieldName = lookupField;
    bind();
}

void DBLookupComboBox::setListSource(IBDataSet* list) {
    m_list = list;
    bind();
}

IBDataSet* DBLookupComboBox::dataSet() const { return m_source ? m_source->DataSet() : nullptr; }

Field* DBLookupComboBox::lookupField() const {
    IBDataSet* ds = dataSet();
    return ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
}

int DBLookupComboBox::sourceIndex(const QString& column) const {
    const Field* f = m_list ? m_list->FindField(column) : nullptr;
    return f ? f->index() : -1;
}

// Runs after each of the three setters, in whatever order they are called. Parts not yet set give
// a null record set or an index of -1, and the box stays empty until a later call completes the
// binding.
void DBLookupComboBox::bind() {
    if (m_connected)
        disconnect(m_connected, nullptr, this, nullptr);
    m_connected = dataSet();
    if (IBDataSet* ds = m_connected) {
        const auto refresh = [this] { showField(); };
        connect(ds, &IBDataSet::activeChanged, this, [this] {
            m_model->setResultIndex(resultIndex());
            showField();
        });
        connect(ds, &IBDataSet::stateChanged, this, refresh);
        connect(ds, &IBDataSet::currentRowChanged, this, refresh);
        connect(ds, &IBDataSet::fieldChanged, this, refresh);
        // Changes to other rows can't alter the text shown, so only the current row's are
        // followed.
        connect(ds, &IBDataSet::rowChanged, this, [this](int row) {
            if (m_connected && row == m_connected->currentRow())
                showField();
        });
    }
    m_model->setSource(m_list, resultIndex());
    showField();
}

int DBLookupComboBox::resultIndex() const {
    const Field* f = lookupField();
    return f ? sourceIndex(f->def().lookupResult) : -1;
}

// Repaints only when the text differs, as several signals may arrive for one change.
void DBLookupComboBox::showField() {
    IBDataSet* ds = dataSet();
    const Field* f = lookupField();
    const QString text = ds && ds->Active() && f ? f->displayText() : QString();
    if (text != m_text) {
        m_text = text;
        update();
    }
}

void DBLookupComboBox::paintEvent(QPaintEvent*) {
    // The box shows the field's value, not the list entry the combo box holds.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_text;
    option.currentIcon = {};
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// Called before a row is looked up in step, typeLetter and showPopup. Leaving a pending edit or
// insert can change the list's rows, and a row number found earlier might then point to another
// name.
void DBLookupComboBox::settleList() {
    if (m_list && m_list->Active() && m_list->state() != IBDataSet::State::Browse)
        m_list->MoveTo(-1);
}

// Scans from the first row and fetches a block whenever it runs past the rows held: with 100 rows
// held and the key in row 130, it fetches at row 100 and goes on from there. A key that isn't in
// the list therefore costs reading all of it. Returns -1 for a null key.
int DBLookupComboBox::rowOfKey(const Value& key) {
    const Field* f = lookupField();
    const int keyIndex = f ? sourceIndex(f->def().lookupKey) : -1;
    if (!m_list || !m_list->Active() || keyIndex < 0 || isNull(key))
        return -1;
    for (int row = 0;; ++row) {
        if (row >= m_list->rowCount() &&
            (!m_list->canFetchMore() || m_list->fetchMore(IBDataSet::BufferChunks) == 0))
            return -1;
        if (m_list->rowValue(row, keyIndex) == key)
            return row;
    }
}

// Returns the first match in the list's own order, ignoring case, and fetches as rowOfKey does.
// Values that aren't text, such as nulls, are passed over.
int DBLookupComboBox::rowWithPrefix(const QString& prefix) {
    const Field* f = lookupField();
    const int resultIndex = f ? sourceIndex(f->def().lookupResult) : -1;
    if (!m_list || !m_list->Active() || resultIndex < 0)
        return -1;
    for (int row = 0;; ++row) {
        if (row >= m_list->rowCount() &&
            (!m_list->canFetchMore() || m_list->fetchMore(IBDataSet::BufferChunks) == 0))
            return -1;
        const Value v = m_list->rowValue(row, resultIndex);
        if (const auto* name = std::get_if<QString>(&v);
            name && name->startsWith(prefix, Qt::CaseInsensitive))
            return row;
    }
}

// Falls back to the list's current row when the record has no key or the key isn't found, so
// stepping starts from there. The result is -1 when that is missing too.
int DBLookupComboBox::shownRow() {
    const Field* f = lookupField();
    IBDataSet* ds = dataSet();
    const Field* key = f && ds ? ds->FindField(f->def().keyField) : nullptr;
    // A key no row of the database has (a deleted client) is in no list: it is not looked for
    // through the whole register.
    const int row = key && !isNull(f->value()) ? rowOfKey(key->value()) : -1;
    return row >= 0 ? row : (m_list ? m_list->currentRow() : -1);
}

void DBLookupComboBox::select(int row) {
    const Field* f = lookupField();
    IBDataSet* ds = dataSet();
    Field* key = f && ds ? ds->FindField(f->def().keyField) : nullptr;
    const int keyIndex = f ? sourceIndex(f->def().lookupKey) : -1;
    if (!key || !m_list || keyIndex < 0 || row < 0)
        return;
    m_list->MoveTo(row);
    // The current row is read back after the move, and the key is taken from there, not from the
    // row asked for, in case the list ended up elsewhere.
    const int current = m_list->currentRow();
    if (current < 0)
        return;
    const Value value = m_list->rowValue(current, keyIndex);
    // The key is copied out before editing starts. If the data source refuses to edit, the record
    // keeps its key, though the list has already moved.
    if (!m_source || !m_source->edit())
        return;
    key->setValue(value);
}

void DBLookupComboBox::step(int delta) {
    if (!m_list || !m_list->Active())
        return;
    settleList();
    const int from = shownRow();
    // With nothing shown, either arrow picks row 0. From row 0, Up gives -1 and is held at 0; from
    // row 9 of 10 with no more to fetch, Down gives 10 and is brought back to 9. An empty list
    // ends at -1 and selects nothing.
    int row = from < 0 ? 0 : from + delta;
    if (row < 0)
        row = 0;
    // One block is enough, since a step goes at most one row past those held.
    if (row >= m_list->rowCount() && m_list->canFetchMore())
        m_list->fetchMore(IBDataSet::BufferChunks);
    if (row >= m_list->rowCount())
        row = m_list->rowCount() - 1;
    if (row >= 0)
        select(row);
}

// Letters typed in quick succession build a prefix: with an interval of 2000 ms, "a" and then "n"
// 500 ms later search for "an", but after 2000 ms or more for "n" alone.
void DBLookupComboBox::typeLetter(const QString& letter) {
    if (!m_lastLetter.isValid() || m_lastLetter.elapsed() >= searchIntervalMs)
        m_search.clear();
    // The clock restarts before the search, so a letter that matches nothing still keeps the
    // current prefix alive.
    m_lastLetter.start();
    const QString candidate = m_search + letter;
    if (candidate.size() > MaxSearchLength)
        return;
    settleList();
    const int row = rowWithPrefix(candidate);
    if (row < 0)
        return; // a letter no name matches is ignored
    // The prefix grows only after a match. If "anx" finds nothing, the prefix stays "an", and a
    // following "n" searches for "ann".
    m_search = candidate;
    select(row);
}

void DBLookupComboBox::showPopup() {
    ErrorReporter::run([&] {
        // Settling comes first because it may move the list's current row, which shownRow can fall
        // back on. With row 20 shown and 7 visible entries, 28 rows are then wanted: a page from
        // row 20 and one more to scroll to.
        settleList();
        const int row = shownRow();
        // The list opens on the person shown, who becomes the source's current row.
        if (row >= 0 && m_list && row != m_list->currentRow())
            m_list->MoveTo(row);
        // It opens with a page of names from there; the rest are read as it scrolls.
        m_model->fetchUpTo(std::max(row, 0) + maxVisibleItems() + 1);
        // Signals are blocked because this only marks the entry the list opens on; listeners
        // shouldn't take it for a change of value.
        const QSignalBlocker quiet(this);
        setCurrentIndex(row >= 0 && row < count() ? row : -1);
    });
    // Stands outside the guarded block, so the list still opens with the names already held when
    // reading more has failed.
    QComboBox::showPopup();
}

// Ignoring the event passes it to the parent, so turning the wheel over the box scrolls the form
// around it and doesn't change the record's key.
void DBLookupComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void DBLookupComboBox::keyPressEvent(QKeyEvent* event) {
    ErrorReporter::run([&] { handleKey(event); });
}

void DBLookupComboBox::handleKey(QKeyEvent* event) {
    // Only these three modifiers count. The keypad flag is masked out, so arrows on the numeric
    // keypad work like the others.
    const auto mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if (((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::AltModifier) ||
        (key == Qt::Key_F4 && mods == Qt::NoModifier)) {
        showPopup();
    } else if (key == Qt::Key_Up && mods == Qt::NoModifier) {
        step(-1);
    } else if (key == Qt::Key_Down && mods == Qt::NoModifier) {
        step(1);
    } else if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        // Clears the whole prefix, not just its last letter; the name already selected stays.
        m_search.clear();
    } else if (const QString t = event->text();
               (mods & (Qt::ControlModifier | Qt::AltModifier)) == 0 && t.size() == 1 &&
               t[0].isPrint()) {
        // Shift is allowed for capitals, and a space is printable, so it extends the prefix and
        // names can be searched past their first word.
        typeLetter(t);
    } else {
        // Keys such as Esc and Enter carry no printable text and end up here, so they travel on to
        // the parent widget.
        event->ignore();
    }
}
