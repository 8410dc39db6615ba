#pragma once

#include "data/text/Value.h"

#include <QString>
#include <cstdint>

/// The Brazilian taxpayer number of a person (CPF): eleven digits, the last two check digits
/// of the nine before them.
namespace Cpf {

/// How a CPF is shown and typed: "529.982.247-25".
inline constexpr char16_t DisplayFormat[] = u"000.000.000-00";
/// The edit mask of a CPF edit: eleven required digits, the literals not handed to the field.
inline constexpr char16_t EditMask[] = u"000\\.000\\.000\\-00;0;_";

/// Whether the number is a CPF: at most eleven digits (leading zeros count), both check digits
/// right by the modulo-11 rule, and not one digit eleven times (00000000000 to 99999999999
/// pass the rule and are no one's number).
bool isValid(std::int64_t number);
/// "529.982.247-25": the number padded to eleven digits.
QString format(std::int64_t number);
/// A record set's check of a CPF field: throws "CPF inválido: 123.456.789-00" unless the
/// value is a valid CPF.
void check(const Value& value);

} // namespace Cpf
