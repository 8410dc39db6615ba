#pragma once

#include "FieldDef.h"
#include "Value.h"

#include <QChar>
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

} // namespace FieldText
