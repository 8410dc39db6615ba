#pragma once

#include <QFont>
#include <QString>

/// Width in pixels of a grid column: the display width times the width of "0" in the grid's
/// font, plus 4, and never narrower than the title text in the title font plus 4.
int gridColumnWidth(int displayWidth, const QFont& font, const QString& title,
                    const QFont& titleFont);
