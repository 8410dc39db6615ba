#include "GroupBox.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace {
constexpr int CaptionLeft = 8; ///< where the caption's gap in the top line begins
constexpr int CaptionPad = 2;  ///< blank on each side of the caption text
} // namespace

GroupBox::GroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect GroupBox::frameRect() const { return rect().adjusted(0, fontMetrics().height() / 2, 0, 0); }

QRect GroupBox::captionRect() const {
    const QString caption = title();
    if (caption.isEmpty())
        return {};
    QString shown = caption;
    shown.remove(u'&');
    const int width = fontMetrics().horizontalAdvance(shown) + 2 * CaptionPad;
    return {CaptionLeft, 0, width, fontMetrics().height()};
}

void GroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect caption = captionRect();
    // An etched line, broken where the caption stands. The style's own group box frame is
    // not used: it moves itself below the caption.
    painter.save();
    if (caption.isValid())
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(caption)));
    qDrawShadeRect(&painter, frameRect(), palette(), true, 1, 0);
    painter.restore();
    if (caption.isValid())
        style()->drawItemText(&painter, caption.adjusted(CaptionPad, 0, -CaptionPad, 0),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                              isEnabled(), title(), QPalette::WindowText);
}
