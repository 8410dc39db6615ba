/*
 * Passes statement texts to SqlParams::parse and compares both results: the SQL with its :names
 * turned into question marks, and the parameter list, which describe() flattens into one string.
 * It is plain text work and needs no database.
 */
#include "data/sql/SqlParams.h"

#include <gtest/gtest.h>

namespace {

struct ParamCase {
    const char* text;
    const char* sql;
    const char* names; ///< "name>column" per parameter, "*" marking old values, joined by ","
};

// Flattens the list in parameter order, so one comparison covers count, order, names, columns and
// old marks. For :NEW_A followed by :OLD_A it gives "NEW_A>A,OLD_A>*A"; no parameters give an
// empty string.
std::string describe(const SqlParams& p) {
    std::string out;
    for (const SqlParam& param : p.params) {
        if (!out.empty())
            out += ',';
        out += param.name.toStdString() + '>' + (param.old ? "*" : "") + param.column.toStdString();
    }
    return out;
}

TEST(SqlParams, RewritesNamesToPositions) {
    // A colon inside a string, a quoted identifier or a comment is plain text, and a doubled quote
    // does not end its string. A line comment stops at the line end, an unterminated block comment
    // runs to the end of the text. A colon followed by a space starts no name. One prefix is
    // removed, not two: OLD_NEW_A is the old value of column NEW_A.
    const ParamCase cases[] = {
        {"select * from T", "select * from T", ""},
        {"insert into T (A, B) values (:A, :B)", "insert into T (A, B) values (?, ?)", "A>A,B>B"},
        {"update T set A = :NEW_A where A = :OLD_A", "update T set A = ? where A = ?",
         "NEW_A>A,OLD_A>*A"},
        {"where X = :A$1_b", "where X = ?", "A$1_b>A$1_b"},
        {"where X = ':A' and Y = :B", "where X = ':A' and Y = ?", "B>B"},
        {"where X = 'it''s :A' and Y = :B", "where X = 'it''s :A' and Y = ?", "B>B"},
        {"where \"COL:A\" = :B", "where \"COL:A\" = ?", "B>B"},
        {"where X = 1 -- :A\r\n and Y = :B", "where X = 1 -- :A\r\n and Y = ?", "B>B"},
        {"where /* :A */ Y = :B", "where /* :A */ Y = ?", "B>B"},
        {"where Y = :B /* unterminated :C", "where Y = ? /* unterminated :C", "B>B"},
        {"where Y = :B,:C", "where Y = ?,?", "B>B,C>C"},
        {"select 'a:b' || :X from T", "select 'a:b' || ? from T", "X>X"},
        {"where X = : A", "where X = : A", ""},
        {"where X = :OLD_NEW_A", "where X = ?", "OLD_NEW_A>*NEW_A"},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.text);
        const SqlParams p = SqlParams::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(p.sql.toStdString(), c.sql);
        EXPECT_EQ(describe(p), c.names);
    }
}

} // namespace
