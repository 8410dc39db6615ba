/*
 * Corrects a line edit's text in place instead of refusing it.
 */
#include "SingleLineValidator.h"

#include "data/text/FieldText.h"

#include <QLineEdit>

QValidator::State SingleLineValidator::validate(QString& input, int& pos) const {
    const QString fixed = FieldText::singleLine(input);
    if (fixed != input) {
        // Cleaning only the text before the cursor tells where the cursor lands.
        pos = int(FieldText::singleLine(input.left(pos)).size());
        input = fixed;
    }
    return Acceptable;
}

void SingleLineValidator::install(QLineEdit* edit) {
    edit->setValidator(new SingleLineValidator(edit));
}
