#include "Button.h"

#include "Form.h"
#include "controls/ErrorReporter.h"

#include <QEvent>
#include <QMouseEvent>

Button::Button(QWidget* parent, const QString& name, const QString& caption)
    : QPushButton(caption, parent) {
    setObjectName(name);
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QAbstractButton::clicked, this, &Button::handleClick);
}

QChar Button::accelerator() const {
    const QString t = text();
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != u'&')
            continue;
        if (t[i + 1] == u'&') {
            ++i;
            continue;
        }
        return t[i + 1].toUpper();
    }
    return {};
}

bool Button::event(QEvent* event) {
    // Accelerators are offered in form order by the window; Qt's own mnemonic shortcut would
    // only focus a button when two captions share a letter.
    if (event->type() == QEvent::Shortcut)
        return true;
    return QPushButton::event(event);
}

void Button::mousePressEvent(QMouseEvent* event) {
    // A control that refused to be left (its text could not be written, the error shown)
    // took the focus back from the button: the press is lost, so the click does not run on
    // top of the error.
    if (event->button() == Qt::LeftButton && (focusPolicy() & Qt::ClickFocus) &&
        window()->focusWidget() != this) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void Button::handleClick() {
    if (auto* form = qobject_cast<Form*>(window()))
        form->setModalResult(ModalResult);
    if (OnClick)
        ErrorReporter::runAction(OnClick);
}
