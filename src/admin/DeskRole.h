#pragma once

#include <QStringList>

/// The role a desk's account works through: reading and changing the rows of the four tables
/// and drawing the three generators' numbers, nothing else (no table made, changed or dropped,
/// no right handed on).
namespace DeskRole {
inline constexpr const char* name = "AGENDA_POSTO";
/// The tables whose rows it reads and changes (SELECT, INSERT, UPDATE, DELETE).
inline constexpr const char* tables[] = {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"};
/// The generators it draws numbers from (USAGE).
inline constexpr const char* generators[] = {"GEN_EXAMES_ID", "GEN_FUNCIONARIOS_ID",
                                             "GEN_HORARIOS_ID"};
/// Makes the role with its rights, in a database that lacks it.
QStringList createStatements();
/// Gives the role its rights; granting a right the role already has changes nothing.
QStringList grantStatements();
} // namespace DeskRole
