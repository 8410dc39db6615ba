#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>
#include <limits>
#include <variant>

/// A field value as the record sets hold it: NULL, or one value of the field's kind.
/// Strings are held decoded; they are encoded to the database's 8-bit character set on the way out.
/// A 64-bit integer is held only by the fields of 64-bit columns (FieldKind::LargeInt) and for a
/// 64-bit column value past the 32-bit range.
using Value =
    std::variant<std::monostate, std::int32_t, double, QDate, QTime, QString, std::int64_t>;

/// A whole number of either width, as 64 bits; false for any other value.
inline bool wholeNumber(const Value& v, std::int64_t* out) {
    if (const auto* n = std::get_if<std::int32_t>(&v)) {
        *out = *n;
        return true;
    }
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        *out = *n;
        return true;
    }
    return false;
}

/// A whole number as the record sets hold it: 32 bits when it fits, else 64.
inline Value wholeValue(std::int64_t n) {
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(n);
    return n;
}

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }
