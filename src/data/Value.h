#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>
#include <variant>

/// A field value as the record sets hold it: NULL, or one value of the field's kind.
/// Strings are held decoded; they are encoded to the database's 8-bit character set on the way out.
using Value = std::variant<std::monostate, std::int32_t, double, QDate, QTime, QString>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }
