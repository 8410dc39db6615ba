#pragma once

#include <QPointer>
#include <QWidget>

#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"

class QToolButton;

/// First, Prior, Next and Last over a record set. First and Prior are disabled at the start,
/// Next and Last at the end, all four while the record set is closed. It never takes the focus.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast };

    explicit DBNavigator(QWidget* parent = nullptr, const QString& name = {});

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    QToolButton* button(Button which) const { return m_buttons[which]; }

    /// Runs a button's move, as a click does; errors go to the error reporter.
    void BtnClick(Button which);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IBDataSet* dataSet() const;
    void updateButtons();

    QPointer<DataSource> m_source;
    QPointer<IBDataSet> m_connected;
    QToolButton* m_buttons[4];
};
