/*
 * Prepares a Qt print preview dialog in place: names it, titles it, sizes it to the screen, then
 * walks its child buttons and actions to make them usable from the keyboard. Actions are
 * recognised by their visible text, so the dialog must already be constructed, and one whose text
 * matches no entry is left as it was.
 */
#include "PrintPreview.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace {

/// The print preview's tool buttons take the focus with Tab, and its commands have keys, told
/// in their tool tips: Ctrl+P prints, as in every program of the desktop.
void keyboardReachable(QPrintPreviewDialog& preview) {
    for (QToolButton* b : preview.findChildren<QToolButton*>())
        b->setFocusPolicy(Qt::StrongFocus);
    const struct {
        const char* text;
        QKeySequence keys;
    } commands[] = {
        {"Print", QKeySequence::Print},
        {"Page setup", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {"Zoom in", QKeySequence::ZoomIn},
        {"Zoom out", QKeySequence::ZoomOut},
        {"First page", QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {"Previous page", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"Next page", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"Last page", QKeySequence(Qt::CTRL | Qt::Key_End)},
        {"Fit width", QKeySequence(Qt::CTRL | Qt::Key_1)},
        {"Fit page", QKeySequence(Qt::CTRL | Qt::Key_2)},
    };
    for (QAction* a : preview.findChildren<QAction*>()) {
        for (const auto& c : commands) {
            // The preview's commands by their names, in the desktop's language or not.
            const QString text = a->text();
            // Both spellings are tried because the dialog may show the source text even where a
            // translation exists; the context must be the dialog's own class for translate() to
            // find it.
            if (text != QLatin1String(c.text) &&
                text != QCoreApplication::translate("QPrintPreviewDialog", c.text))
                continue;
            a->setShortcut(c.keys);
            a->setShortcutContext(Qt::WindowShortcut);
            a->setToolTip(
                QStringLiteral("%1 (%2)").arg(text, c.keys.toString(QKeySequence::NativeText)));
        }
    }
}

} // namespace

void setUpPreview(QPrintPreviewDialog& preview, const QString& title) {
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(title);
    // Without a parent, the dialog's own screen is used; without a screen, the size is left alone.
    if (const QScreen* where =
            preview.parentWidget() ? preview.parentWidget()->screen() : preview.screen()) {
        const QRect room = where->availableGeometry();
        // The size hint is the lower limit: with 1920 x 1040 available the preview opens at 1536 x
        // 936, unless its hint is larger.
        preview.resize(std::max(preview.sizeHint().width(), room.width() * 4 / 5),
                       std::max(preview.sizeHint().height(), room.height() * 9 / 10));
    }
    keyboardReachable(preview);
}
