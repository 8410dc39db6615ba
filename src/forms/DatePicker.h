#pragma once

#include <QDateEdit>

/// A date picker whose Tab leaves for the next control instead of walking its date's parts.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    // Passes over QDateTimeEdit's own handling on purpose.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};
