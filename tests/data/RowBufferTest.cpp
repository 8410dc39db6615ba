/*
 * Checks that RowBuffer, which keeps rows in blocks of a fixed size, holds their order and values
 * through growth, insertion, moving and removal. Each buffer is given its column count and rows
 * per block, and append() returns the index that set() or setValues() then fills.
 */
#include "data/RowBuffer.h"

#include <gtest/gtest.h>

namespace {

// std::get throws on a NULL, so an inserted row needs its first value before this is called.
std::vector<int> firstColumn(const RowBuffer& b) {
    std::vector<int> out;
    for (int r = 0; r < b.count(); ++r)
        out.push_back(std::get<std::int32_t>(b.at(r, 0)));
    return out;
}

TEST(RowBuffer, GrowsByWholeBlocks) {
    RowBuffer b(3, 1000);
    EXPECT_EQ(b.blockCount(), 0);
    for (int i = 0; i < 1000; ++i)
        b.set(b.append(), 0, std::int32_t{i});
    EXPECT_EQ(b.blockCount(), 1);
    // The 1000 rows fill the first block exactly; one more opens the second.
    b.append();
    EXPECT_EQ(b.blockCount(), 2);
    EXPECT_EQ(b.count(), 1001);
    EXPECT_EQ(std::get<std::int32_t>(b.at(999, 0)), 999);
    EXPECT_TRUE(isNull(b.at(1000, 0)));
}

TEST(RowBuffer, InsertRemoveAndMoveKeepTheOrder) {
    RowBuffer b(2, 4);
    for (int i = 0; i < 5; ++i)
        b.set(b.append(), 0, std::int32_t{i});
    b.insert(2);
    EXPECT_TRUE(isNull(b.at(2, 0)));
    b.set(2, 0, std::int32_t{9});
    EXPECT_EQ(firstColumn(b), (std::vector<int>{0, 1, 9, 2, 3, 4}));
    // The target is the index after the move: 9 leaves index 2, the rows behind it close up, and
    // it ends at 5.
    b.move(2, 5);
    EXPECT_EQ(firstColumn(b), (std::vector<int>{0, 1, 2, 3, 4, 9}));
    b.remove(0);
    EXPECT_EQ(firstColumn(b), (std::vector<int>{1, 2, 3, 4, 9}));
    // A freed slot is reused and starts as NULL.
    const int blocks = b.blockCount();
    b.insert(0);
    EXPECT_EQ(b.blockCount(), blocks);
    EXPECT_TRUE(isNull(b.at(0, 0)));
    b.clear();
    EXPECT_EQ(b.count(), 0);
    EXPECT_EQ(b.blockCount(), 0);
}

} // namespace

namespace {

// Text is held as the database's bytes and read back decoded; every kind keeps its value.
TEST(RowBuffer, HoldsEveryKindAndTextInTheDatabaseCharacterSet) {
    RowBuffer b(6, 2);
    const std::vector<Value> row{std::int32_t{-7}, 12.5, QDate(1975, 12, 21), QTime(14, 30),
                                 QStringLiteral("JOSÉ DA CONCEIÇÃO"), Value{}};
    // With two rows to a block, the third row lies in the second block.
    for (int i = 0; i < 3; ++i)
        b.setValues(b.append(), row);
    EXPECT_EQ(b.values(2), row);
    const char raw[] = {'S', 'U', 'S', ' '};
    // raw has no terminating zero, so its length is passed; the trailing space is kept.
    b.setText(1, 4, raw, 4);
    EXPECT_EQ(b.at(1, 4), Value{QStringLiteral("SUS ")});
    b.set(0, 4, QStringLiteral("Ω")); // no Windows-1252 form: kept all the same
    EXPECT_EQ(b.at(0, 4), Value{QStringLiteral("Ω")});
    EXPECT_TRUE(b.isNull(0, 5));
}

} // namespace
