#pragma once

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>

/// Ways hostile text reaches a window's edits, as a user sends it.
namespace HostileInput {

/// How a case's text reaches the control.
enum class Entry {
    Type,  ///< typed one key at a time, over the control's whole text
    Paste, ///< put on the clipboard and pasted with Ctrl+V over the control's whole text
};

/// The line edit that takes the keys of a control (a combo box's own edit).
inline QLineEdit* lineEditOf(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(control);
}

/// Types characters one key at a time: ASCII through its key, anything else (accented letters,
/// Greek, an emoji as one surrogate pair) as a key with only a text, as a keyboard or an input
/// tool sends it.
inline void typeKeys(QWidget* control, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
            QTest::keyClick(control, char(ch.unicode()));
            continue;
        }
        QString one(ch);
        if (ch.isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        QTest::sendKeyEvent(QTest::Press, control, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, control, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

/// Clicks into the control, selects its whole text with Home and Shift+End and enters the text
/// over it.
inline void enter(QWidget* control, Entry how, const QString& text) {
    QLineEdit* edit = lineEditOf(control);
    QTest::mouseClick(edit ? static_cast<QWidget*>(edit) : control, Qt::LeftButton);
    control->setFocus(Qt::MouseFocusReason);
    QWidget* keys = edit ? static_cast<QWidget*>(edit) : control;
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(keys, Qt::Key_End, Qt::ShiftModifier);
    if (how == Entry::Paste) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
    } else if (text.isEmpty()) {
        QTest::keyClick(keys, Qt::Key_Delete);
    } else {
        typeKeys(keys, text);
    }
}

/// Text of a given length for pastes longer than any column.
inline QString longText(int length, QChar c = u'A') { return QString(length, c); }

} // namespace HostileInput
