#pragma once

#include "data/rows/ControlLink.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"

#include <QComboBox>
#include <QPointer>

/// An editable drop-down box bound to one field: fixed items, typing completed from them, and
/// the text handed to the field unchanged. Like the bound edit it starts the edit on the first
/// change and writes its text when it loses the focus or when the record set collects it.
class DBComboBox : public QComboBox, public ControlLink {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr, const QString& name = {});
    ~DBComboBox() override;

    void setDataSource(DataSource* source);
    void setDataField(const QString& fieldName);
    DataSource* dataSource() const { return m_source; }
    const QString& dataField() const noexcept { return m_fieldName; }
    /// The fixed items, in order.
    void setItems(const QStringList& items);

    Field* linkedField() const override;
    void collectPendingText() override;
    void discardPendingText() override;
    bool takeFocus() override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    IBDataSet* dataSet() const;
    void bind();
    void showField();
    void userChanged();
    void setTextQuietly(const QString& text);

    QPointer<DataSource> m_source;
    QPointer<IBDataSet> m_connected;
    QString m_fieldName;
    bool m_pending = false; ///< typed text not yet written to the field
    bool m_quiet = false;
};
