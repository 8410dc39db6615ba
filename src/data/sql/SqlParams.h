#pragma once

#include <QString>
#include <vector>

/// One named parameter of a statement, in the order of its `?` in the rewritten text.
struct SqlParam {
    QString name;     ///< as written, without the colon ("OLD_ID")
    QString column;   ///< the column whose value it takes ("ID")
    bool old = false; ///< takes the row's value from before the current edit
};

/// A statement whose `:NAME` parameters were rewritten to positional `?` markers, as Firebird's
/// DSQL takes no named parameters.
struct SqlParams {
    QString sql;
    std::vector<SqlParam> params;

    /// Rewrites every `:NAME` outside quotes and comments. A name is letters, digits, "_" and
    /// "$"; "OLD_" makes it an old value of the rest, a leading "NEW_" is dropped.
    static SqlParams parse(const QString& text);
};
