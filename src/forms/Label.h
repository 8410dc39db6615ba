#pragma once

#include <QLabel>

/// A caption drawn in a window: plain text, never focused, no accelerator.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& name, const QString& caption = {});
};
