#include "DBComboBox.h"

#include "ErrorReporter.h"
#include "SingleLineValidator.h"
#include "data/rows/Field.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>

DBComboBox::DBComboBox(QWidget* parent, const QString& name) : QComboBox(parent) {
    setObjectName(name);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    SingleLineValidator::install(lineEdit());
    // Completion from the fixed list, case-insensitive, written into the box as the user types.
    completer()->setCompletionMode(QCompleter::InlineCompletion);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { userChanged(); });
    connect(this, &QComboBox::activated, this, [this] { userChanged(); });
}

DBComboBox::~DBComboBox() {
    if (m_connected)
        m_connected->removeControlLink(this);
}

void DBComboBox::setItems(const QStringList& items) {
    const QString text = currentText();
    m_quiet = true;
    clear();
    addItems(items);
    setEditText(text);
    m_quiet = false;
}

void DBComboBox::setDataSource(DataSource* source) {
    m_source = source;
    bind();
}

void DBComboBox::setDataField(const QString& fieldName) {
    m_fieldName = fieldName;
    bind();
}

IBDataSet* DBComboBox::dataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void DBComboBox::bind() {
    if (m_connected) {
        m_connected->removeControlLink(this);
        disconnect(m_connected, nullptr, this, nullptr);
    }
    m_connected = dataSet();
    if (IBDataSet* ds = m_connected) {
        ds->addControlLink(this);
        connect(ds, &IBDataSet::activeChanged, this, [this] {
            m_pending = false;
            showField();
        });
        connect(ds, &IBDataSet::currentRowChanged, this, [this] {
            m_pending = false;
            showField();
        });
        connect(ds, &IBDataSet::rowChanged, this, [this](int row) {
            if (!m_pending && m_connected && row == m_connected->currentRow())
                showField();
        });
        connect(ds, &IBDataSet::stateChanged, this, [this] { showField(); });
    }
    m_pending = false;
    showField();
}

Field* DBComboBox::linkedField() const {
    IBDataSet* ds = dataSet();
    return ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
}

void DBComboBox::setTextQuietly(const QString& text) {
    m_quiet = true;
    // The current item follows the text shown: when the box is left, Qt picks the item that
    // matches a text differing from the current item and reports it as activated, which
    // would start an edit nobody asked for.
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
    m_quiet = false;
}

void DBComboBox::showField() {
    if (m_pending)
        return;
    IBDataSet* ds = dataSet();
    Field* f = linkedField();
    const bool active = ds && ds->Active();
    // The box takes no more than its column holds, as a bound edit does.
    const int size = f && f->kind() == FieldKind::String ? f->def().size : 0;
    lineEdit()->setMaxLength(size > 0 ? size : 32767);
    setTextQuietly(active && f ? f->displayText() : QString());
}

void DBComboBox::userChanged() {
    if (m_quiet || m_pending)
        return;
    const QString typed = currentText();
    bool editing = false;
    // Starting the edit may make the record set show its row again: keep what was typed.
    m_pending = true;
    const bool ok = ErrorReporter::run([&] { editing = m_source && m_source->edit(); });
    if (!ok || !editing || !linkedField()) {
        m_pending = false;
        showField();
        return;
    }
    setTextQuietly(typed);
}

void DBComboBox::collectPendingText() {
    if (!m_pending)
        return;
    Field* f = linkedField();
    if (!f)
        return;
    f->setText(currentText());
    m_pending = false;
}

void DBComboBox::discardPendingText() {
    m_pending = false;
    showField();
}

bool DBComboBox::takeFocus() {
    if (!isVisible() || !isEnabled())
        return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void DBComboBox::focusOutEvent(QFocusEvent* event) {
    // Leaving the box, Qt replaces a text that matches an item only when case is ignored by
    // that item and reports it as chosen; what the user did not change must stay as stored.
    if (!m_pending) {
        m_quiet = true;
        QComboBox::focusOutEvent(event);
        m_quiet = false;
        showField();
        return;
    }
    QComboBox::focusOutEvent(event);
    // The list or another window taking the focus is not leaving the box.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (!ErrorReporter::run([&] { collectPendingText(); })) {
        setFocus(Qt::OtherFocusReason);
        lineEdit()->selectAll();
    }
}
