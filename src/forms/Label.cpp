/*
 * Sets up a caption that shows its text literally, markup included.
 */
#include "Label.h"

Label::Label(QWidget* parent, const QString& name, const QString& caption)
    : QLabel(caption, parent) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}
