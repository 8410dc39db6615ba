#pragma once

#include <QValidator>

class QLineEdit;

/// Keeps a line edit's text on one line whatever reaches it (typing, paste, a program's text):
/// line breaks and tabs become blanks and other control characters are dropped, so that what
/// the edit shows is what it holds and what it hands on.
class SingleLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;

    /// Gives the edit a validator of this kind, owned by the edit.
    static void install(QLineEdit* edit);
};
