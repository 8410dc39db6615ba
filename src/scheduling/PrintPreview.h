#pragma once

#include <QString>

class QPrintPreviewDialog;

/// A print preview as the program's windows show it: named "PrintPreview", titled, large enough
/// to read a page on the screen it opens on, its tool buttons reached with Tab and its commands
/// with keys told in their tool tips (Ctrl+P prints, as in every program of the desktop).
void setUpPreview(QPrintPreviewDialog& preview, const QString& title);
