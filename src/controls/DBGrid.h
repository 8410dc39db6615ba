#pragma once

#include "data/text/Value.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class DataSource;
class DBGridLink;
class DBGridModel;
class Field;
struct DBGridColumn;
class IBDataSet;

/// A data-aware grid over a record set: one column per field, a row indicator, editing in place
/// through the data source, Insert and Ctrl+Delete, Esc undoing the cell and then the pending
/// record, Down on the last row adding a record, and the current row following the record set.
/// A lookup column given a list source is edited with a name box writing the person's key.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr, const QString& name = {});
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    /// Shows only these columns, in this order, with their own widths where given; an empty
    /// list shows every field of the record set.
    void setColumns(const QList<DBGridColumn>& columns);
    DBGridModel* gridModel() const noexcept { return m_model; }
    /// Takes the focus on the current record's cell of this field (a record kept pending after
    /// a question, say); the current cell's column when no column shows it.
    void focusField(const QString& fieldName);

    /// Until the grid's window is first shown, the first block of rows an open brings waits for
    /// that showing (a register's list at start, which nothing shows before its window): the
    /// rows held then are those the block would have brought, after the rows others read
    /// meanwhile. Over a slow link a block of more than half the client library's batch costs a
    /// round trip of its own.
    void setFirstBlockAtFirstShow(bool wait) noexcept { m_waitForShow = wait; }
    /// Where Esc takes the focus when nothing is pending in the grid (Tab moves between cells,
    /// so a desk needs a key that leaves the grid): the search edit beside it, say.
    void setEscapeFocus(QWidget* target) { m_escapeFocus = target; }

    /// Fetches every remaining row of the record set, showing a progress dialog once it takes
    /// long. Returns false when the user stopped it.
    static bool fetchAllWithProgress(IBDataSet& dataSet, QWidget* parent);
    /// How long a fetch runs before the dialog appears (400 ms; tests use 0).
    static void setProgressDelay(int ms);

signals:
    /// A column title was clicked; the column's field name (empty for the untitled column).
    void titleClick(const QString& fieldName);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DBGridCellDelegate;
    friend class DBGridLink;
    IBDataSet* dataSet() const;
    /// The key field behind a lookup column; nullptr for other columns.
    Field* lookupKeyField(int column) const;
    /// Puts back the key the current name cell held when its editor opened.
    void undoLookupChoice();
    void handleKey(QKeyEvent* event);
    void applyColumnWidths();
    void followCurrentRow();
    void moveDataSetTo(int row);
    void onCellTextEdited();
    /// Writes the open cell's typed text into its field; throws when the field refuses it.
    void writeCell();
    void onFocusChanged(QWidget* old, QWidget* now);
    bool ownsWidget(const QWidget* w) const;
    void appendRecord();

    DBGridModel* m_model;
    std::unique_ptr<DBGridLink> m_link;
    QPointer<IBDataSet> m_linked; ///< the record set m_link is registered with
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_escapeFocus;
    Value m_keyBefore; ///< the key of the open name cell as it opened
    bool m_cellModified = false;
    bool m_commitFailed = false;
    bool m_committing = false;
    bool m_syncing = false;
    int m_wantedColumn = -1; ///< the column focusField asked for while a move was under way
    bool m_moving = false;   ///< the record set is being moved to the row chosen
    bool m_waitForShow = false;
    bool m_windowShown = false;
    int m_pendingBlockEnd = -1; ///< the fetched rows the waiting first block ends at
};
