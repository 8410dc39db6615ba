#pragma once

#include "data/text/FieldDef.h"
#include "data/text/Value.h"

#include <QChar>
#include <QDate>
#include <QString>

/// How field values are shown and read back from typed text, following the desktop's regional
/// settings (see RegionalSettings).
namespace FieldText {

/// Text shown in grids and in controls without the focus.
QString displayText(const FieldDef& field, const Value& value);
/// Text put into a control when it takes the focus.
QString editText(const FieldDef& field, const Value& value);
/// Converts typed text back to a value of the field's kind; empty text gives NULL.
/// Throws ConversionError with the field kind's message.
Value fromText(const FieldDef& field, const QString& text);
/// Whether the character can be typed into a control bound to the field.
bool isValidChar(const FieldDef& field, QChar c);
/// Text as a single-line edit holds it: each line break (CR LF counts as one), tab and
/// non-breaking space becomes a blank; every other control character and every format
/// character (soft hyphen, zero-width joiner and non-joiner, direction marks) is dropped.
QString singleLine(const QString& text);

/// The field's edit text fitted into its edit mask, as a masked control shows it on taking
/// the focus. A time shows its hours and minutes, so that "!90:00" shows 14:30:00 as 14:30.
QString maskedEditText(const FieldDef& field, const Value& value);

/// Float text in general format: up to 15 significant digits, the desktop's decimal separator.
QString formatFloat(double value);
/// Date text in the desktop's short date format; time text in its long time format.
QString formatDate(const QDate& date);
/// A count with its noun in the singular or the plural: "1 agendamento", "3 agendamentos",
/// "0 agendamentos".
QString countOf(long long count, const QString& one, const QString& many);
QString formatTime(const QTime& time);
/// Reads a date or time as typed; an invalid QDate/QTime when the text is none.
QDate parseDate(const QString& text, YearWindow window = YearWindow::Normal);
QTime parseTime(const QString& text);

/// The date that two-number dates and the two-digit-year window are based on: today, unless
/// a test fixed it. An invalid date restores today.
QDate today();
/// A telephone as pasted, made ready for a telephone mask: spaces, dots, hyphens, slashes and
/// parentheses dropped, then a leading +55 (Brazil's country code) or one trunk 0.
QString telephoneDigits(const QString& pasted);
void setToday(const QDate& date);

} // namespace FieldText
