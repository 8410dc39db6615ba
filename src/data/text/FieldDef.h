#pragma once

#include "data/text/Value.h"

#include <QString>

/// LargeInt: a 64-bit signed integer, for a BIGINT column.
enum class FieldKind { Integer, String, Date, Time, Float, Lookup, LargeInt };

/// Checks a value about to be posted; throws an error with its message when the value is
/// refused (the field's control then takes the focus and nothing is sent).
using FieldCheck = void (*)(const Value& value);

/// Where a year of one or two digits falls: in the hundred years that begin 50 years before
/// today, or (a birth date) in the hundred years up to today.
enum class YearWindow { Normal, Past };

/// The fixed definition of one field of a record set.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0;          ///< characters, for strings and lookups
    int displayWidth = 10; ///< characters, the width of the field's grid column
    bool required = false;
    QString origin;   ///< "TABLE.COLUMN"; empty for lookups
    QString editMask; ///< e.g. "!99/99/00;1;_"; empty when the field has none
    /// For integer fields: how the number is shown and edited, each "0" one digit of it padded
    /// with leading zeros, every other character shown as it stands ("000.000.000-00"); empty
    /// for plain digits.
    QString displayFormat;
    FieldCheck check = nullptr; ///< run at post on a value that is not NULL
    /// A masked control's typed characters fill the required positions first when they are
    /// too few for every position (EditMask::withOptionalBlanks).
    bool optionalBlanksFirst = false;
    /// For date fields: where a short year typed falls (a birth date is never in the future).
    YearWindow yearWindow = YearWindow::Normal;
    /// For string fields: leading and trailing blanks (the non-breaking one too) and control
    /// characters are dropped as the value is written (names, which are searched by their
    /// start).
    bool trimmed = false;
    /// A telephone: a pasted number loses its country code, trunk zero and separators before
    /// the mask takes its digits (FieldText::telephoneDigits).
    bool telephone = false;
    /// For masked fields: a digit typed or pasted past the mask's last position is refused with
    /// this message (and the text stays refused until changed) instead of a beep.
    QString tooManyDigits;

    // Lookup fields only.
    QString keyField;     ///< the data field of this record set holding the key
    QString lookupKey;    ///< key column in the lookup record set
    QString lookupResult; ///< column of the lookup record set that gives the value
};

/// The type name used in the record sets' messages ("Integer", "String", ...).
QString fieldKindName(FieldKind kind);
