#pragma once

#include <QString>

enum class FieldKind { Integer, String, Date, Time, Float, Lookup };

/// The fixed definition of one field of a record set.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0;          ///< characters, for strings and lookups
    int displayWidth = 10; ///< characters, the width of the field's grid column
    bool required = false;
    QString origin;   ///< "TABLE.COLUMN"; empty for lookups
    QString editMask; ///< e.g. "!99/99/00;1;_"; empty when the field has none

    // Lookup fields only.
    QString keyField;     ///< the data field of this record set holding the key
    QString lookupKey;    ///< key column in the lookup record set
    QString lookupResult; ///< column of the lookup record set that gives the value
};

/// The type name used in the record sets' messages ("Integer", "String", ...).
QString fieldKindName(FieldKind kind);
