/*
 * Generates the SQL texts of a record set as lists of lines, which joinLines turns into one
 * string. The parameters follow the naming that SqlParams::parse reads: a plain column name takes
 * the row's current value, and the OLD_ prefix its value from before the edit.
 */
#include "data/sql/StatementTexts.h"

namespace StatementTexts {
namespace {

/// "  COL IS NOT DISTINCT FROM :PREFIXCOL and" per column, the last without " and".
QStringList matchLines(const QStringList& columns, const QString& prefix) {
    QStringList lines;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QString line = QStringLiteral("  %1 IS NOT DISTINCT FROM :%2%1").arg(columns[i], prefix);
        if (i + 1 < columns.size())
            line += QStringLiteral(" and");
        lines << line;
    }
    return lines;
}

QStringList prefixed(const QStringList& columns, const QString& prefix) {
    QStringList out;
    for (const QString& c : columns)
        out << prefix + c;
    return out;
}

/// The two parenthesised lists of the insert, optionally broken after one column.
QStringList listLines(const QStringList& items, int breakAfter) {
    // A break after the last column, or beyond it, would leave the second line empty, so it is
    // ignored. For A, B, C, D and breakAfter 1 the lines are "  (A, B, " and "   C, D)".
    if (breakAfter < 0 || breakAfter + 1 >= items.size())
        return {QStringLiteral("  (") + items.join(QStringLiteral(", ")) + u')'};
    return {QStringLiteral("  (") + items.mid(0, breakAfter + 1).join(QStringLiteral(", ")) +
                QStringLiteral(", "),
            QStringLiteral("   ") + items.mid(breakAfter + 1).join(QStringLiteral(", ")) + u')'};
}

} // namespace

// The last line gets its CR LF too; an empty list gives an empty text.
QString joinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList insertSql(const QString& table, const QStringList& columns, int breakAfter) {
    QStringList lines{QStringLiteral("insert into ") + table};
    lines << listLines(columns, breakAfter);
    lines << QStringLiteral("values");
    // The same break position is used for both lists, so that each value stands under its column.
    lines << listLines(prefixed(columns, QStringLiteral(":")), breakAfter);
    return lines;
}

QStringList modifySql(const QString& table, const QStringList& columns) {
    QStringList lines{QStringLiteral("update ") + table, QStringLiteral("set")};
    for (qsizetype i = 0; i < columns.size(); ++i)
        lines << QStringLiteral("  %1 = :%1").arg(columns[i]) +
                     (i + 1 < columns.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral("where");
    // The row is looked up by its old values, because the set list above may change any of these
    // columns.
    lines << matchLines(columns, QStringLiteral("OLD_"));
    return lines;
}

QStringList deleteSql(const QString& table, const QStringList& columns) {
    QStringList lines{QStringLiteral("delete from ") + table, QStringLiteral("where")};
    lines << matchLines(columns, QStringLiteral("OLD_"));
    return lines;
}

QStringList refreshSql(const QString& table, const QStringList& columns) {
    QStringList lines{QStringLiteral("Select ")};
    for (qsizetype i = 0; i < columns.size(); ++i)
        lines << QStringLiteral("  ") + columns[i] +
                     (i + 1 < columns.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral("from ") + table + u' ';
    lines << QStringLiteral("where");
    // No prefix here: the row is read back by its current values, as the old ones may no longer
    // match once the change is posted.
    lines << matchLines(columns, QString());
    return lines;
}

QString generatorSql(const QString& generator, int increment, int dialect) {
    QString name;
    // In dialect 3 a quoted name keeps its case, and a quote inside it is doubled. Dialect 1 reads
    // double quotes as a string, so there the name goes unquoted, trimmed and in capitals, as the
    // server stores such names.
    if (dialect >= 3) {
        name = u'"' + QString(generator).replace(u'"', QStringLiteral("\"\"")) + u'"';
    } else {
        name = generator.trimmed().toUpper();
    }
    // RDB$DATABASE holds exactly one row, so the generator moves once, by the increment.
    return QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(name).arg(increment);
}

} // namespace StatementTexts
