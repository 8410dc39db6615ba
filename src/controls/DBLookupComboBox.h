#pragma once

#include "data/text/Value.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>

class DataSource;
class Field;
class IBDataSet;
class DBLookupListModel;

/// The name box bound to a lookup field. It shows the field's value for the current row; its
/// list shows the result column of every row of the list source (the record set the lookup
/// field reads), in that record set's order, seven rows at a time, fetched as the list scrolls.
/// Choosing a row (a click or Enter on the open list) writes the row's key into the field's key
/// field, starting the edit through the data source when the record set is browsing. With the
/// list closed, typed letters search the names, Up and Down step through the source, and
/// Alt+Up or Alt+Down open the list. Opening the list, searching and stepping move the list
/// source's current row to the person shown and leave it there.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr, const QString& name = {});
    ~DBLookupComboBox() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    /// The lookup field shown (`DataField`).
    void setDataField(const QString& lookupField);
    const QString& dataField() const noexcept { return m_fieldName; }
    /// The record set the names come from: the lookup field's own source.
    void setListSource(IBDataSet* list);
    IBDataSet* listSource() const { return m_list; }

    /// The text shown: the lookup field's value for the current row.
    const QString& text() const noexcept { return m_text; }
    /// Letters typed closer together than this add up to one search text (2000 ms).
    static void setSearchInterval(int ms);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    IBDataSet* dataSet() const;
    Field* lookupField() const;
    void bind();
    void showField();
    void handleKey(QKeyEvent* event);
    /// Ends a pending record of the list source, so that row numbers hold still.
    void settleList();
    /// The source row holding the key, fetching as needed; -1 when none.
    int rowOfKey(const Value& key);
    /// The first source row whose name begins with `prefix`, ignoring case; -1 when none.
    int rowWithPrefix(const QString& prefix);
    /// The row of the person shown, else the source's current row.
    int shownRow();
    /// Makes `row` the source's current row and writes its key into the key field.
    void select(int row);
    void step(int delta);
    void typeLetter(const QString& letter);
    int sourceIndex(const QString& column) const;
    /// The list's column of the names the lookup field shows; -1 while there is none.
    int resultIndex() const;

    QPointer<DataSource> m_source;
    QPointer<IBDataSet> m_connected;
    QPointer<IBDataSet> m_list;
    DBLookupListModel* m_model;
    QString m_fieldName;
    QString m_text;
    QString m_search;
    QElapsedTimer m_lastLetter;
};
