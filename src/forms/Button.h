#pragma once

#include <QPushButton>
#include <functional>

/// A push button as the layouts know it: a window result copied into its window before the
/// click action runs, and a cancel mark that makes it react to Esc. No button is ever a
/// default button, and Enter clicks only the focused one (see Form).
class Button : public QPushButton {
    Q_OBJECT
public:
    Button(QWidget* parent, const QString& name, const QString& caption = {});

    /// Copied into the window at every click (0 included).
    int ModalResult = 0;
    /// Reacts to Esc.
    bool Cancel = false;
    /// The click action, run through the error reporter after the window result is copied.
    std::function<void()> OnClick;

    /// The letter marked with "&" in the caption, upper case, or 0.
    QChar accelerator() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void handleClick();
};
