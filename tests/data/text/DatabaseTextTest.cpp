// Text on its way to the database: upper case that stays within Windows-1252, single-line
// text, characters named whole in messages, and no NUL in any statement or parameter.

#include "common/HostileText.h"
#include "common/TestDatabase.h"
#include "data/text/DbText.h"
#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"
#include "data/text/FieldText.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseText, EveryByteReadsAsOneCharacterAndIsWrittenBackAsItself) {
    // Every byte but NUL, which the database's text never holds.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = DbText::decode(all.constData(), static_cast<int>(all.size()));
    ASSERT_EQ(text.size(), 255);
    EXPECT_EQ(DbText::encode(text), all);
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    for (const Case& c : {Case{0x80, u'\u20AC'}, Case{0x81, u'\u0081'}, Case{0x8D, u'\u008D'},
                          Case{0x8F, u'\u008F'}, Case{0x90, u'\u0090'}, Case{0x9D, u'\u009D'},
                          Case{0x9F, u'\u0178'}, Case{0xE9, u'\u00E9'}}) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(text.at(c.byte - 1).unicode(), c.character);
    }
    // Control characters Windows-1252 has no byte for are still refused.
    EXPECT_FALSE(DbText::canEncode(QStringLiteral("A\u0080")));
    EXPECT_FALSE(DbText::canEncode(QStringLiteral("\u03A9")));
}

TEST(DatabaseText, UpperCaseStaysWithinWindows1252) {
    const struct {
        const char* typed;
        const char* upper;
    } cases[] = {
        {"maria", "MARIA"},
        {"joão conceição", "JOÃO CONCEIÇÃO"},
        {"ÿ œ š ž", "Ÿ Œ Š Ž"}, // capitals that Windows-1252 has beyond Latin-1
        {"µ", "µ"},             // its capital is Greek
        {"ß", "ß"},             // its capital is two letters
        {"ﬁ", "ﬁ"},             // a ligature whose capital is two letters
        {"ω", "ω"},             // outside Windows-1252 before and after
        {"a😀b", "A😀B"},         // a surrogate pair passes whole
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbText::toUpper(u8(c.typed)).toStdString(), c.upper) << c.typed;
}

TEST(DatabaseText, ASingleLineHoldsNoControlCharacter) {
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {u8("RUA A"), u8("RUA A")},
        {u8("A\tB"), u8("A B")},
        {u8("A\r\nB"), u8("A B")}, // one line break, one blank
        {u8("A\n\nB"), u8("A  B")},
        {u8("A\rB\vC\fD"), u8("A B C D")},
        {withControls({u'N', 0, u'U', u'L'}), u8("NUL")},
        {withControls({1, u'A', 0x1F, 0x7F, u'B', 0x85, u'C', 0x9F}), u8("AB C")},
        {withControls({u'A', 0x2028, u'B', 0x2029}), u8("A B ")},
        {u8("çãé ÿ"), u8("çãé ÿ")},
        // what shows as a blank is one; what shows as nothing is dropped
        {withControls({u'J', u'O', u'S', 0xC9, 0xA0, u'S', u'I', u'L', 0xAD, u'V', u'A'}),
         u8("JOSÉ SILVA")},
        {withControls({0x200E, u'A', 0x200D, u'B', 0x200C, u'C', 0x200F, 0x202E, 0xFEFF}),
         u8("ABC")},
        {withControls({u'A', 0xD834, 0xDD73, u'B'}), u8("AB")}, // U+1D173, a musical format mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldText::singleLine(c.text), c.line) << c.text.toStdString();
}

TEST(DatabaseText, TheCharacterRefusedIsNamedWhole) {
    const struct {
        QString text;
        bool encodable;
        char32_t bad;
        const char* name;
    } cases[] = {
        {u8("JOÃO"), true, 0, ""},
        {u8("RUA Ω"), false, 0x3A9, "'Ω' (U+03A9)"},
        {u8("AB😀"), false, 0x1F600, "'😀' (U+1F600)"},
        {withControls({u'A', 0, u'B'}), false, 0, "U+0000"},
        {withControls({u'A', 0xD83D}), false, 0xD83D, "a lone half of a pair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char32_t bad = 0xFFFF;
        EXPECT_EQ(DbText::canEncode(c.text, &bad), c.encodable);
        if (c.encodable)
            continue;
        EXPECT_EQ(bad, c.bad);
        if (c.bad != 0xD83D) {
            EXPECT_EQ(DbText::characterName(bad).toStdString(), c.name);
        }
    }
}

class StatementText : public ::testing::Test {
protected:
    TestDatabase db;
    std::unique_ptr<TDataModule1> dm = db.connect();
};

TEST_F(StatementText, ANulInTheStatementTextIsRefusedBeforeItCutsTheText) {
    FbStatement st(dm->IBDatabase1, dm->IBTransaction1);
    const QString sql =
        u8("select * from EXAMES where NOME_EXAME like 'A") + QChar(u'\0') + u8("B%'");
    try {
        st.prepare(sql);
        ADD_FAILURE() << "prepared";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message().toStdString(),
                  "The character U+0000 (NUL) cannot be sent to the database");
    }
}

TEST_F(StatementText, ANulInAParameterIsRefusedAndNothingIsStored) {
    FbStatement st(dm->IBDatabase1, dm->IBTransaction1);
    st.prepare(u8("insert into EXAMES (ID, NOME_EXAME, VALOR_UNITARIO) values (1, ?, 10)"));
    try {
        st.setParam(0, withControls({u'N', 0, u'U', u'L'}));
        st.execute();
        ADD_FAILURE() << "executed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message().toStdString(),
                  "The character U+0000 (NUL) cannot be sent to the database");
    }
    dm->IBTransaction1.CommitRetaining();
    EXPECT_EQ(Probe(db.settings()).count(u8("EXAMES")), 0);
}

} // namespace
