/*
 * Scans a statement once from left to right, copying quoted texts and comments untouched and
 * replacing each named parameter by a question mark. Parameters are appended as they are met, so
 * their order is that of the markers, and a name used twice gives two entries.
 */
#include "data/sql/SqlParams.h"

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

SqlParam makeParam(const QString& name) {
    SqlParam p;
    p.name = name;
    // The prefix is matched in any case and its four characters dropped: "OLD_ID" gives column
    // "ID" with old set, "new_ID" gives "ID" without it, and "ID" stays as it is.
    if (name.startsWith(u"OLD_", Qt::CaseInsensitive)) {
        p.old = true;
        p.column = name.mid(4);
    } else if (name.startsWith(u"NEW_", Qt::CaseInsensitive)) {
        p.column = name.mid(4);
    } else {
        p.column = name;
    }
    return p;
}

} // namespace

SqlParams SqlParams::parse(const QString& text) {
    SqlParams result;
    result.sql.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside a quoted text is the quote itself; either way the scan
            // simply continues to the next closing quote.
            qsizetype j = text.indexOf(c, i + 1);
            // A quote that is never closed runs to the end of the text.
            j = j < 0 ? n : j + 1;
            result.sql += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            qsizetype j = text.indexOf(u'\n', i);
            j = j < 0 ? n : j + 1;
            result.sql += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype j = text.indexOf(u"*/", i + 2);
            j = j < 0 ? n : j + 2;
            result.sql += QStringView(text).mid(i, j - i);
            // A colon not followed by a name character falls through to the last branch and is
            // copied as text.
            i = j;
        } else if (c == u':' && i + 1 < n && isNameChar(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(text[j]))
                ++j;
            result.params.push_back(makeParam(text.mid(i + 1, j - i - 1)));
            result.sql += u'?';
            i = j;
        } else {
            result.sql += c;
            ++i;
        }
    }
    return result;
}
