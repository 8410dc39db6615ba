/*
 * Cuts a script into statements in one pass, copying characters into a buffer until the current
 * terminator turns up outside quotes and comments. At each cut the buffer is trimmed and then
 * kept, dropped when empty or an isql command, or, for SET TERM, used to change the terminator for
 * the rest of the scan.
 */
#include "SqlScript.h"

#include <QRegularExpression>

namespace {

// isql's own commands: the statements run one by one, each committed at once.
bool isqlOnly(const QString& upper) {
    static const QRegularExpression re(
        QStringLiteral("^(SET\\s+(SQL\\s+DIALECT|AUTODDL|NAMES|ECHO|BAIL|LIST|HEADING|WARNINGS|WNG|"
                       "STATS|PLAN|PLANONLY|COUNT|TIME|BLOBDISPLAY|ROWCOUNT|SQLDA_DISPLAY)\\b|"
                       "COMMIT(\\s+WORK)?$)"));
    return re.match(upper).hasMatch();
}

} // namespace

QStringList scriptStatements(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    auto finish = [&] {
        const QString text = current.trimmed();
        current.clear();
        if (text.isEmpty())
            return;
        const QString upper = text.simplified().toUpper();
        // Matched against the text as written, so a terminator made of letters keeps its case.
        // With ; in force, SET TERM ^ ; arrives here as SET TERM ^ and makes ^ the terminator.
        if (const auto m = setTerm.match(text.simplified()); m.hasMatch())
            terminator = m.captured(1);
        else if (!isqlOnly(upper))
            out << text;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = script[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = script.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1; // a doubled quote reads as two texts
            current += script.mid(i, stop - i);
            i = stop;
        } else if (script.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            // The line break stays for the next round, so it still parts the words on either side.
            i = end < 0 ? n : end;
        } else if (script.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += QLatin1Char(' ');
        } else if (script.mid(i, terminator.size()) == terminator) {
            finish();
            i += terminator.size();
        } else {
            current += c;
            ++i;
        }
    }
    // A last statement needs no terminator after it.
    finish();
    return out;
}
