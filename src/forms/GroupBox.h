#pragma once

#include <QGroupBox>

/// A group box drawn as the layouts expect it: the caption at the top left, the frame's top
/// line through the middle of the caption's height, so that a control placed 16 pixels from
/// the box's top stands inside the frame. Qt's own styles put the line below the caption.
class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    GroupBox(const QString& caption, QWidget* parent);

    /// Where the frame is drawn, in the box's coordinates.
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect captionRect() const;
};
