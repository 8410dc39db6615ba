#pragma once

#include <QDateEdit>

/// A date picker as a desk types into it: Tab leaves for the next control instead of walking
/// the date's parts; a date typed whole from its first part (after Home or Ctrl+A, or once Tab
/// reached the picker), as `07/01/2027`, `7/1/2027` or `07012027`, becomes that date once its
/// year is typed, whatever date stood there before; a digit typed at the start of a later
/// part replaces that part; Alt+Down and F4 open the calendar.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

    /// A picker as the program's windows have them: named, holding today, showing the desk's
    /// short date format and opening a calendar.
    static DatePicker* create(QWidget* parent, const QString& name);

    /// Opens the calendar, as a click on the arrow does (nothing without one).
    void showCalendar();

protected:
    // Passes over QDateTimeEdit's own handling on purpose.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    /// Takes one typed character of a date typed whole; false when it is not one.
    bool takeTyped(QChar c);
    /// Selects the part of the date at `position`, so that what is typed next replaces it.
    void selectPartAt(int position);

    /// What was typed of a date typed whole, from its first part on; empty when none is.
    QString m_typed;
    /// The date before it, given back when what was typed is no date.
    QDate m_before;
};
