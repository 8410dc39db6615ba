#pragma once

#include "data/text/Errors.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>

/// Arguments that do not fit the subcommand: reported once with its usage, exit code 2.
class UsageError : public AppError {
public:
    using AppError::AppError;
};

/// One run of a subcommand: its arguments and options as given, and where it writes.
struct Invocation {
    QStringList arguments;           ///< the positional arguments
    QHash<QString, QString> options; ///< "--user" -> "NAME", "--replace" -> ""
    QTextStream& out;
    QTextStream& err;

    bool has(const QString& option) const { return options.contains(option); }
    QString value(const QString& option, const QString& fallback = {}) const {
        return options.value(option, fallback);
    }
};
