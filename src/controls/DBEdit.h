#pragma once

#include "data/rows/ControlLink.h"
#include "data/text/EditMask.h"

#include <QLineEdit>
#include <QPointer>

class DataSource;
class IBDataSet;

/// The bound edit: shows and edits one field of a record set through a data source. It shows
/// the field's display text, and its edit text (fitted into the field's edit mask, if any)
/// while it has the focus. The first key that changes the text starts editing through the
/// data source; the text is written into the field when the control is left and when the
/// record set collects pending control text. Esc gives back the field's value.
class DBEdit : public QLineEdit, public ControlLink {
    Q_OBJECT
public:
    enum class CharCase { Normal, Upper };

    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    /// The name of the bound field (`DataField`).
    void setDataField(const QString& name);
    const QString& dataField() const noexcept { return m_fieldName; }
    /// Upper-case entry: letters typed or pasted are turned to upper case.
    void setCharCase(CharCase charCase) { m_charCase = charCase; }
    CharCase charCase() const noexcept { return m_charCase; }
    /// A length limit of the window's own; 0 (the default) takes the mask's length or the
    /// string column's size. The limit stops what the user types or pastes, never what the
    /// program shows: a date shown as 01/02/1980 stays whole in an edit limited to 8.
    void setLengthLimit(int limit);
    /// The length limit in force for typing.
    int lengthLimit() const noexcept { return m_limit; }
    /// Text the program puts into the control as if typed: held as changed, written into the
    /// field when the record set collects control text, dropped on the next reload.
    void setPendingText(const QString& text);
    /// Whether the text was changed since the field was last shown.
    bool hasPendingText() const noexcept { return m_modified; }
    /// The edit mask in force (empty when the field has none).
    const EditMask& editMask() const noexcept { return m_mask; }
    /// Shows the field's value again, dropping pending text.
    void reload();

    // ControlLink
    Field* linkedField() const override;
    void collectPendingText() override;
    void discardPendingText() override;
    bool takeFocus() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// In a masked edit, moves a cursor that stands past the typed text to just after it.
    void placeCursorAfterTyped();
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void bind();
    void unbind();
    /// Writes changed text into the field; throws, leaving the text as it is.
    void write();
    /// After a failed write: the focus stays, the text selected (or the cursor on the first
    /// empty required position of the mask).
    void keepFocusAfterError();
    /// Puts the record set into edit before a change; false (after a beep) when it cannot.
    bool startEditing();
    void handleKey(QKeyEvent* event);
    void handleMaskedKey(QKeyEvent* event);
    void handlePlainKey(QKeyEvent* event);
    /// Typed characters (a key's text or composed text), through the mask or as plain text.
    void typeText(const QString& typed);
    bool applyMaskEdit(const std::function<bool(EditMask::State&)>& op);
    void pastePlain();
    void cutPlain();
    void deletePlain();
    void pasteMasked();
    void cutMasked();
    void deleteMasked();
    EditMask::State maskState() const;
    /// Every editable position of the mask filled, the cursor past the last, nothing selected.
    bool maskFull() const;
    QString adjustCase(const QString& text) const;
    int limitFor(const Field* field) const;
    /// Puts the program's text into the control whole, whatever the length limit.
    void showText(const QString& text);
    /// How many more characters typing may add in place of the selection.
    int room() const;
    /// The part of `text` that fits the room left.
    QString fittingRoom(const QString& text) const;

    QPointer<DataSource> m_source;
    QPointer<IBDataSet> m_dataSet; ///< the record set the control is registered with
    QString m_fieldName;
    CharCase m_charCase = CharCase::Normal;
    EditMask m_mask;
    int m_lengthLimit = 0;
    int m_limit = 32767; ///< the limit in force: the window's own, the mask's or the column's
    bool m_modified = false;
    int m_failedPosition = -1; ///< first empty required position of the last failed write
    bool m_writing = false;
    bool m_tooManyDigits = false; ///< a digit past the full mask was refused; cleared by a change
};
