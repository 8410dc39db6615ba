/*
 * Adds a picture, a bold option and presets to Button. A preset only fills in the inherited Cancel
 * and ModalResult, which the window's Esc handling and the click handler read later.
 */
#include "BitBtn.h"

#include "controls/IconCache.h"

// The pictures of the button kinds are linked in with this library, which is static.
static void initFormsResources() { Q_INIT_RESOURCE(forms); }

BitBtn::BitBtn(QWidget* parent, const QString& name, const QString& caption, TBitBtnKind kind)
    : Button(parent, name, caption) {
    // This size lasts only for bkCustom, where setKind returns early; the other kinds end at 18
    // pixels.
    setIconSize(QSize(16, 16));
    setKind(kind);
}

void BitBtn::setKind(TBitBtnKind kind) {
    m_kind = kind;
    switch (kind) {
    // Nothing is reset here: a button that was bkCancel before keeps its mark, result, caption and
    // picture.
    case bkCustom: return;
    case bkCancel:
        Cancel = true;
        ModalResult = 2;
        if (text().isEmpty())
            setText(QStringLiteral("Cancel"));
        setPicture(QStringLiteral("dialog-cancel"), QStringLiteral(":/images/cancel.png"));
        break;
    case bkNo:
        Cancel = true;
        ModalResult = 7;
        if (text().isEmpty())
            setText(QStringLiteral("&No"));
        setPicture(QStringLiteral("process-stop"), QStringLiteral(":/images/no.png"));
        break;
    }
    setIconSize(QSize(18, 18));
}

void BitBtn::setPicture(const QString& themeName, const QString& fallbackResource) {
    // The static runs the registration once, before the first fallback image can be loaded.
    static const bool registered = (initFormsResources(), true);
    (void)registered;
    setIcon(IconCache::themed(themeName + u'\n' + fallbackResource, themeName,
                              [fallbackResource] { return QIcon(fallbackResource); }));
}

void BitBtn::setBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}
