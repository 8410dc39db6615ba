#pragma once

#include <QString>
#include <QStringList>

/// Splits a database script, as isql reads it, into the statements to send one by one:
/// comments and quoted texts are respected, SET TERM changes the terminator, and the commands
/// that only isql knows (SET SQL DIALECT, SET AUTODDL, COMMIT, ...) are left out.
QStringList scriptStatements(const QString& script);
