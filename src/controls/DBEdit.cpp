#include "DBEdit.h"

#include "ErrorReporter.h"
#include "SingleLineValidator.h"
#include "data/rows/DataSource.h"
#include "data/text/DbText.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

bool isNumeric(const Field* f) {
    return f && (f->kind() == FieldKind::Integer || f->kind() == FieldKind::LargeInt ||
                 f->kind() == FieldKind::Float);
}

/// The text as typed characters: empty when it holds a character that is no typed one (a
/// control key's text).
QString printable(const QString& t) {
    // By whole characters (an emoji is a surrogate pair, neither half of which is printable),
    // and every character the line edit itself would insert, so that none gets in unwritten.
    for (char32_t c : t.toUcs4())
        if (!QChar::isPrint(c) && QChar::category(c) != QChar::Other_Format &&
            QChar::category(c) != QChar::Other_PrivateUse)
            return {};
    return t;
}

/// Typed characters of a key press (no Ctrl or Alt shortcuts), or an empty text.
QString typedText(const QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::NoModifier && mods != (Qt::ControlModifier | Qt::AltModifier))
        return {};
    return printable(e->text());
}

/// A key with a character that is no typing (Alt or Meta held) and that no button took: the
/// line edit would insert the character past every check of the field.
bool isUntypedCharacter(const QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Ctrl keys are the edit's own commands; Ctrl and Alt together type (AltGr).
    if (mods == Qt::NoModifier || (mods & Qt::ControlModifier))
        return false;
    return !printable(e->text()).isEmpty();
}

} // namespace

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    // Dead keys and input methods deliver their characters as composed text (an input-method
    // event), which goes the way of a typed character.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAcceptDrops(false);
    setDragEnabled(false);
    SingleLineValidator::install(this);
}

DBEdit::~DBEdit() { unbind(); }

void DBEdit::setDataSource(DataSource* source) {
    unbind();
    m_source = source;
    bind();
}

void DBEdit::setDataField(const QString& name) {
    m_fieldName = name;
    reload();
}

void DBEdit::setLengthLimit(int limit) {
    m_lengthLimit = limit;
    reload();
}

void DBEdit::bind() {
    m_dataSet = m_source ? m_source->DataSet() : nullptr;
    if (m_dataSet) {
        m_dataSet->addControlLink(this);
        // A new state, row or opening shows the field again; a written row only when the
        // control holds no pending text, so that writing another field keeps it.
        const auto refresh = [this] { ErrorReporter::run([this] { reload(); }); };
        connect(m_dataSet, &IBDataSet::activeChanged, this, refresh);
        connect(m_dataSet, &IBDataSet::stateChanged, this, refresh);
        connect(m_dataSet, &IBDataSet::currentRowChanged, this, refresh);
        connect(m_dataSet, &IBDataSet::rowChanged, this, [this](int) {
            if (!m_modified && !m_writing)
                ErrorReporter::run([this] { reload(); });
        });
        connect(m_dataSet, &IBDataSet::fieldChanged, this, [this](Field* f) {
            if (!m_writing && f == linkedField())
                ErrorReporter::run([this] { reload(); });
        });
    }
    reload();
}

void DBEdit::unbind() {
    if (m_dataSet) {
        m_dataSet->removeControlLink(this);
        disconnect(m_dataSet, nullptr, this, nullptr);
    }
    m_dataSet = nullptr;
}

Field* DBEdit::linkedField() const {
    return m_dataSet && !m_fieldName.isEmpty() ? m_dataSet->FindField(m_fieldName) : nullptr;
}

int DBEdit::limitFor(const Field* field) const {
    if (m_lengthLimit > 0)
        return m_lengthLimit;
    if (!m_mask.isEmpty())
        return m_mask.length();
    if (field && field->kind() == FieldKind::String && field->def().size > 0)
        return field->def().size;
    return 32767;
}

void DBEdit::reload() {
    Field* f = linkedField();
    m_modified = false;
    m_tooManyDigits = false;
    m_mask = EditMask(f ? f->def().editMask : QString());
    m_limit = limitFor(f);
    const bool active = f && m_dataSet && m_dataSet->Active();
    QString text;
    if (hasFocus() && !m_mask.isEmpty())
        text = active ? FieldText::maskedEditText(f->def(), f->value()) : m_mask.emptyText();
    else if (active)
        text = hasFocus() ? f->editText() : f->displayText();
    setAlignment(isNumeric(f) ? Qt::AlignRight | Qt::AlignVCenter
                              : Qt::AlignLeft | Qt::AlignVCenter);
    if (text != QLineEdit::text()) {
        showText(text);
        if (hasFocus())
            placeCursorAfterTyped();
    }
}

void DBEdit::showText(const QString& text) {
    // QLineEdit cuts whatever it is given to its own limit, so that one only ever grows: the
    // control's limit is checked where the user types.
    if (text.size() > maxLength())
        setMaxLength(int(text.size()));
    setText(text);
}

int DBEdit::room() const {
    const int kept = int(QLineEdit::text().size() - selectedText().size());
    return std::max(0, m_limit - kept);
}

QString DBEdit::fittingRoom(const QString& text) const {
    QString fitting = text.left(room());
    if (!fitting.isEmpty() && fitting.back().isHighSurrogate())
        fitting.chop(1); // never half a character
    return fitting;
}

void DBEdit::placeCursorAfterTyped() {
    if (m_mask.isEmpty() || hasSelectedText())
        return;
    // Past what was typed, the cursor goes just after it, so that typing into a blank or
    // half-filled mask goes on where it stopped instead of being refused at the end.
    const QString shown = text();
    int end = static_cast<int>(shown.size());
    while (end > 0 && (m_mask.isLiteral(end - 1) || shown.at(end - 1) == m_mask.blank()))
        --end;
    if (cursorPosition() > end)
        setCursorPosition(m_mask.nextEditable(end));
}

void DBEdit::setPendingText(const QString& text) {
    showText(text);
    m_modified = true;
}

void DBEdit::discardPendingText() {
    if (m_modified)
        reload();
}

bool DBEdit::takeFocus() {
    if (!isEnabled() || !isVisible())
        return false;
    setFocus(Qt::OtherFocusReason);
    if (!m_mask.isEmpty() && !m_modified && hasFocus()) {
        // Given the focus for a missing value: typing starts on the first empty position.
        const QString shown = text();
        int pos = m_mask.nextEditable(0);
        while (pos < int(shown.size()) && shown.at(pos) != m_mask.blank())
            pos = m_mask.nextEditable(pos + 1);
        deselect();
        setCursorPosition(std::min(pos, int(shown.size())));
    }
    return true;
}

void DBEdit::write() {
    if (!m_modified)
        return;
    Field* f = linkedField();
    if (!f) {
        m_modified = false;
        return;
    }
    m_failedPosition = -1;
    if (m_tooManyDigits && !f->def().tooManyDigits.isEmpty())
        throw ConversionError(f->def().tooManyDigits);
    QString value = text();
    if (!m_mask.isEmpty()) {
        if (f->def().optionalBlanksFirst)
            value = m_mask.withOptionalBlanks(value);
        m_failedPosition = m_mask.firstMissingRequired(value);
        m_mask.validate(value);
        value = m_mask.value(value);
    }
    m_writing = true;
    try {
        f->setText(value);
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
    reload();
}

void DBEdit::keepFocusAfterError() {
    // A control that cannot take the focus (a disabled one, filled by the program) shows
    // no selection behind the error box.
    if (!takeFocus())
        return;
    if (m_failedPosition >= 0) {
        deselect();
        setCursorPosition(m_failedPosition);
    } else {
        selectAll();
    }
}

void DBEdit::collectPendingText() {
    try {
        write();
    } catch (const AppError&) {
        keepFocusAfterError();
        throw;
    }
}

bool DBEdit::startEditing() {
    Field* f = linkedField();
    if (!f || f->isLookup() || !m_source || !m_dataSet || !m_dataSet->Active()) {
        QApplication::beep();
        return false;
    }
    const auto state = m_dataSet->state();
    if (state == IBDataSet::State::Edit || state == IBDataSet::State::Insert)
        return true;
    // Starting the edit shows the field again; keep the user's cursor and selection.
    const QString before = text();
    const int cursor = cursorPosition();
    const int selStart = selectionStart();
    const int selLength = int(selectedText().size());
    const bool editing = m_source->edit();
    if (text() == before) {
        if (selStart >= 0)
            setSelection(selStart, selLength);
        else
            setCursorPosition(cursor);
    }
    if (!editing)
        QApplication::beep();
    return editing;
}

QString DBEdit::adjustCase(const QString& text) const {
    return m_charCase == CharCase::Upper ? DbText::toUpper(text) : text;
}

bool DBEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Escape) {
            // Only a masked edit whose text changed keeps Esc from the window's cancel button.
            if (m_modified && !m_mask.isEmpty())
                e->accept();
            else
                e->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    ErrorReporter::run([&] { handleKey(event); });
}

void DBEdit::handleKey(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        const bool had = m_modified;
        if (had)
            reload();
        // A masked edit takes the Esc it used; otherwise the key goes on to the window.
        if (had && !m_mask.isEmpty())
            event->accept();
        else
            event->ignore();
        return;
    }
    if (isUntypedCharacter(event)) {
        event->ignore();
        return;
    }
    if (m_mask.isEmpty())
        handlePlainKey(event);
    else
        handleMaskedKey(event);
}

void DBEdit::handlePlainKey(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        pastePlain();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutPlain();
        return;
    }
    const QString typed = typedText(event);
    if (!typed.isEmpty()) {
        typeText(typed);
        return;
    }
    const bool selection = hasSelectedText();
    const int cursor = cursorPosition();
    const int length = int(QLineEdit::text().size());
    bool changes = false;
    if (event->key() == Qt::Key_Backspace || event == QKeySequence::DeleteStartOfWord)
        changes = selection || cursor > 0;
    else if (event->key() == Qt::Key_Delete || event == QKeySequence::DeleteEndOfWord ||
             event == QKeySequence::DeleteEndOfLine)
        changes = selection || cursor < length;
    else if (event == QKeySequence::Undo || event == QKeySequence::Redo ||
             event == QKeySequence::DeleteCompleteLine)
        changes = true;
    if (changes) {
        if (!startEditing())
            return;
        const QString before = QLineEdit::text();
        QLineEdit::keyPressEvent(event);
        if (QLineEdit::text() != before)
            m_modified = true;
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::typeText(const QString& keyText) {
    // A non-breaking space is typed as a blank; a format character (a soft hyphen, a joiner,
    // a direction mark) is no typed character at all.
    const QString typed = FieldText::singleLine(keyText);
    if (typed.isEmpty())
        return;
    if (!m_mask.isEmpty()) {
        const QString chars = adjustCase(typed);
        // A digit past a full mask is no digit to drop quietly where the field says so.
        if (chars.size() == 1 && chars[0].isDigit() && maskFull()) {
            if (const Field* f = linkedField(); f && !f->def().tooManyDigits.isEmpty()) {
                m_tooManyDigits = true;
                throw ConversionError(f->def().tooManyDigits);
            }
        }
        applyMaskEdit([&](EditMask::State& s) {
            bool ok = true;
            for (QChar c : chars)
                ok = m_mask.typeChar(s, c) && ok;
            return ok;
        });
        return;
    }
    Field* f = linkedField();
    for (QChar c : typed) {
        if (!f || !FieldText::isValidChar(f->def(), c)) {
            QApplication::beep();
            return;
        }
    }
    if (fittingRoom(typed).isEmpty())
        return;
    if (!startEditing())
        return;
    insert(adjustCase(fittingRoom(typed)));
    m_modified = true;
}

bool DBEdit::maskFull() const {
    const QString shown = QLineEdit::text();
    for (int pos = 0; pos < m_mask.length(); ++pos)
        if (!m_mask.isLiteral(pos) && (pos >= shown.size() || shown[pos] == m_mask.blank()))
            return false;
    return !hasSelectedText() && cursorPosition() >= m_mask.prevEditable(m_mask.length()) + 1;
}

EditMask::State DBEdit::maskState() const {
    EditMask::State s;
    s.text = QLineEdit::text();
    s.cursor = cursorPosition();
    s.selStart = selectionStart() >= 0 ? selectionStart() : cursorPosition();
    s.selLength = int(selectedText().size());
    m_mask.normalize(s);
    return s;
}

bool DBEdit::applyMaskEdit(const std::function<bool(EditMask::State&)>& op) {
    EditMask::State s = maskState();
    if (!op(s)) {
        QApplication::beep();
        return false;
    }
    if (s.text != QLineEdit::text()) {
        if (!startEditing())
            return false;
        m_tooManyDigits = false;
        // Starting the edit may have shown the field again: apply the key to what is shown.
        s = maskState();
        if (!op(s))
            return false;
        showText(s.text);
        m_modified = true;
    }
    setCursorPosition(s.cursor);
    return true;
}

void DBEdit::handleMaskedKey(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        pasteMasked();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutMasked();
        return;
    }
    const QString typed = typedText(event);
    if (!typed.isEmpty()) {
        typeText(typed);
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        applyMaskEdit([&](EditMask::State& s) { return m_mask.backspace(s); });
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        deleteMasked();
        return;
    }
    if (event == QKeySequence::Undo || event == QKeySequence::Redo ||
        event == QKeySequence::DeleteStartOfWord || event == QKeySequence::DeleteEndOfWord ||
        event == QKeySequence::DeleteEndOfLine || event == QKeySequence::DeleteCompleteLine)
        return; // the mask keeps its positions: these would shift them
    const int before = cursorPosition();
    QLineEdit::keyPressEvent(event);
    // The cursor skips literals in the direction it moved.
    if (!hasSelectedText()) {
        const int pos = cursorPosition();
        if (m_mask.isLiteral(pos)) {
            if (pos > before)
                setCursorPosition(m_mask.nextEditable(pos));
            else if (pos < before)
                setCursorPosition(std::max(m_mask.prevEditable(pos), 0));
        }
    }
}

void DBEdit::pastePlain() {
    const QString clip =
        fittingRoom(adjustCase(FieldText::singleLine(QApplication::clipboard()->text())));
    if (clip.isEmpty() || !startEditing())
        return;
    insert(clip);
    m_modified = true;
}

void DBEdit::cutPlain() {
    if (!hasSelectedText())
        return;
    if (!startEditing())
        return;
    cut();
    m_modified = true;
}

void DBEdit::deletePlain() {
    if (!hasSelectedText() || !startEditing())
        return;
    del();
    m_modified = true;
}

void DBEdit::pasteMasked() {
    QString clip = adjustCase(FieldText::singleLine(QApplication::clipboard()->text()));
    if (clip.isEmpty())
        return; // as in a plain edit: pasting nothing keeps the selection
    if (const Field* f = linkedField(); f && f->def().telephone) {
        clip = FieldText::telephoneDigits(clip);
        // More digits than the mask has places for would lose the last ones.
        int places = 0;
        for (int pos = 0; pos < m_mask.length(); ++pos)
            places += m_mask.isLiteral(pos) ? 0 : 1;
        if (clip.size() > places && !f->def().tooManyDigits.isEmpty())
            throw ConversionError(f->def().tooManyDigits);
    }
    applyMaskEdit([&](EditMask::State& s) { return m_mask.paste(s, clip); });
}

void DBEdit::cutMasked() {
    if (!hasSelectedText())
        return;
    QApplication::clipboard()->setText(selectedText());
    applyMaskEdit([&](EditMask::State& s) { return m_mask.clearSelection(s); });
}

void DBEdit::deleteMasked() {
    applyMaskEdit([&](EditMask::State& s) { return m_mask.deleteChar(s); });
}

void DBEdit::focusInEvent(QFocusEvent* event) {
    const QString before = text();
    ErrorReporter::run([&] {
        if (!m_modified)
            reload(); // the edit text, fitted into the mask
    });
    // The program giving a masked edit the focus (after a message, say) is a Tab to the user:
    // what is typed next replaces the text. Given while a box still covered the window, the
    // focus arrives with the window's activation, the edit text replacing the display text.
    const Qt::FocusReason reason = event->reason();
    if (!m_mask.isEmpty() && (reason == Qt::OtherFocusReason ||
                              (reason == Qt::ActiveWindowFocusReason && text() != before))) {
        QFocusEvent asTab(QEvent::FocusIn, Qt::TabFocusReason);
        QLineEdit::focusInEvent(&asTab);
        return;
    }
    QLineEdit::focusInEvent(event);
}

void DBEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    placeCursorAfterTyped();
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Leaving the window (another window, a menu) is not leaving the control.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    ErrorReporter::run([&] {
        if (!m_modified) {
            reload(); // the display text
            return;
        }
        try {
            write();
        } catch (const AppError& e) {
            ErrorReporter::report(e);
            keepFocusAfterError();
        }
    });
}

void DBEdit::contextMenuEvent(QContextMenuEvent* event) {
    ErrorReporter::run([&] {
        QMenu* menu = createStandardContextMenu();
        // The menu's editing actions go through the control, so that they start the edit
        // and keep the mask's positions.
        const bool masked = !m_mask.isEmpty();
        for (QAction* action : menu->actions()) {
            const QString name = action->objectName();
            if (name == QLatin1String("edit-undo") || name == QLatin1String("edit-redo")) {
                menu->removeAction(action);
                continue;
            }
            if (name == QLatin1String("edit-cut") || name == QLatin1String("edit-paste") ||
                name == QLatin1String("edit-delete")) {
                action->disconnect();
                connect(action, &QAction::triggered, this, [this, name, masked] {
                    ErrorReporter::run([&] {
                        if (name == QLatin1String("edit-cut"))
                            masked ? cutMasked() : cutPlain();
                        else if (name == QLatin1String("edit-paste"))
                            masked ? pasteMasked() : pastePlain();
                        else
                            masked ? deleteMasked() : deletePlain();
                    });
                });
            }
        }
        menu->exec(event->globalPos());
        delete menu;
    });
}

void DBEdit::inputMethodEvent(QInputMethodEvent* event) {
    // What the input method commits (the letter a dead key composed) is typed as a key's text
    // is: it starts the edit and obeys the mask, the length limit and the case. Text still
    // being composed is not shown: only committed text reaches the control.
    event->accept();
    const QString committed = printable(event->commitString());
    if (!committed.isEmpty())
        ErrorReporter::run([&] { typeText(committed); });
}
