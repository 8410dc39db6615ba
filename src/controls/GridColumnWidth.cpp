/*
 * Measures a column's digits and its title, each in its own font, and takes the wider.
 */
#include "GridColumnWidth.h"

#include <QFontMetrics>
#include <algorithm>

int gridColumnWidth(int displayWidth, const QFont& font, const QString& title,
                    const QFont& titleFont) {
    const int zero = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    // A negative display width counts as 0, leaving 4 pixels.
    const int byWidth = std::max(displayWidth, 0) * zero + 4;
    const int byTitle = QFontMetrics(titleFont).horizontalAdvance(title) + 4;
    return std::max(byWidth, byTitle);
}
