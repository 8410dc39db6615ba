#pragma once

#include "Button.h"

#include <QIcon>

/// Presets of a picture button: marks, window result, picture and fallback caption.
enum TBitBtnKind { bkCustom, bkCancel, bkNo };

/// A button with a picture left of its caption, optionally in bold.
class BitBtn : public Button {
    Q_OBJECT
public:
    BitBtn(QWidget* parent, const QString& name, const QString& caption = {},
           TBitBtnKind kind = bkCustom);

    TBitBtnKind Kind() const noexcept { return m_kind; }
    /// Applies a kind: bkCancel and bkNo set the cancel mark, the result (2, 7), the standard
    /// picture and, when the caption is empty, "Cancel" or "&No".
    void setKind(TBitBtnKind kind);
    /// The picture: a theme icon by name, else the program's own image.
    void setPicture(const QString& themeName, const QString& fallbackResource);
    void setBold(bool bold);

private:
    TBitBtnKind m_kind = bkCustom;
};
