/*
 * Gives each kind of field the type name used for it in messages.
 */
#include "data/text/FieldDef.h"

QString fieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Integer: return QStringLiteral("Integer");
    case FieldKind::String: return QStringLiteral("String");
    case FieldKind::Date: return QStringLiteral("Date");
    case FieldKind::Time: return QStringLiteral("Time");
    case FieldKind::Float: return QStringLiteral("Float");
    // A lookup goes by the same name as a string.
    case FieldKind::Lookup: return QStringLiteral("String");
    case FieldKind::LargeInt: return QStringLiteral("LargeInt");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("Unknown");
}
