#pragma once

#include <QObject>

class IBDataSet;

/// Links bound controls to a record set. With automatic editing on, the first change a user
/// makes in a bound control while the record set is browsing puts the current row into edit.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(IBDataSet* dataSet = nullptr, QObject* parent = nullptr)
        : QObject(parent), m_dataSet(dataSet) {}

    IBDataSet* DataSet() const noexcept { return m_dataSet; }
    void setDataSet(IBDataSet* dataSet) { m_dataSet = dataSet; }
    bool AutoEdit() const noexcept { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    /// Called by a control before it changes its field's value: starts Edit when browsing and
    /// automatic editing is on. Returns whether the record set is now editing or inserting.
    bool edit();

private:
    IBDataSet* m_dataSet;
    bool m_autoEdit = true;
};
