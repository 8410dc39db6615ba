#pragma once

#include <QStringList>

/// The role a desk's account works through: reading and changing the rows of the four tables
/// and drawing the three generators' numbers, nothing else (no table made, changed or dropped,
/// no right handed on).
namespace DeskRole {
inline constexpr const char* name = "AGENDA_POSTO";
/// Makes the role with its rights, in a database that lacks it.
QStringList createStatements();
/// Gives the role its rights; granting a right the role already has changes nothing.
QStringList grantStatements();
} // namespace DeskRole
