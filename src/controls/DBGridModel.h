#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"

class Field;

/// One column of a grid given its own column list: the field it shows and, when not 0, its
/// width in pixels instead of the one that follows from the field's display width. A lookup
/// field's column given the record set its names come from is edited with a name box.
struct DBGridColumn {
    QString fieldName;
    int width = 0;
    QPointer<IBDataSet> listSource = {};
};

/// The rows of a record set as a table: one column per field (or per entry of a column list),
/// titled with the field name, and a row indicator in the vertical header. Rows arrive lazily
/// through canFetchMore/fetchMore in the record set's own block size; a closed record set shows no
/// rows and one untitled column.
class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const noexcept { return m_source; }
    IBDataSet* dataSet() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    /// Shows only these columns, in this order; an empty list shows every field.
    void setColumns(const QList<DBGridColumn>& columns);
    const QList<DBGridColumn>& columns() const noexcept { return m_columnList; }
    /// The field name of a column; empty for the closed record set's single column.
    QString columnFieldName(int column) const;
    /// The field a column shows; nullptr for the closed record set's column or a name the
    /// record set does not have.
    Field* columnField(int column) const;
    /// The record set a lookup column's names come from; nullptr when the column has none or
    /// does not show a lookup field.
    IBDataSet* columnListSource(int column) const;
    /// Bumped at every reset, so that work begun for an older query can tell it is stale.
    quint64 generation() const noexcept { return m_generation; }
    /// True while the views are being told of a change the record set made; the current index
    /// the views move meanwhile is not a user's choice.
    bool isChanging() const noexcept { return m_changing; }

    /// While held, the model asks for no rows of its own: the view of a window never shown
    /// would read rows (and their names) as it lays itself out.
    void holdFetching(bool held) noexcept { m_held = held; }

    /// Row indicator texts: current row browsing, editing, inserting.
    static QString browseMarker();
    static QString editMarker();
    static QString insertMarker();

private:
    void connectDataSet();
    void resetAll();
    void onRowsFetched(int first, int count);
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void onIndicatorChanged();
    /// Columns the open record set gives: the list's size, or the field count.
    int columnsFor(const IBDataSet& ds) const;

    QPointer<DataSource> m_source;
    QPointer<IBDataSet> m_connected;
    QList<DBGridColumn> m_columnList;
    int m_rows = 0;    ///< rows announced to the views
    int m_columns = 1; ///< columns announced to the views
    int m_indicatorRow = -1;
    quint64 m_generation = 0;
    bool m_fetchFailed = false;
    bool m_held = false;
    bool m_changing = false;
};
