#include "data/rows/RowBuffer.h"

#include <gtest/gtest.h>

namespace {

std::vector<int> firstColumn(const RowBuffer& b) {
    std::vector<int> out;
    out.reserve(b.count());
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
    b.append();
    EXPECT_EQ(b.blockCount(), 2);
    EXPECT_EQ(b.count(), 1001);
    EXPECT_EQ(std::get<std::int32_t>(b.at(999, 0)), 999);
    EXPECT_TRUE(isNull(b.at(1000, 0)));
}

// Rows read into a buffer of their own are appended in their order with every value as it was
// held, whether whole blocks change hands (the held rows end at a block's end) or each row is
// copied (they do not, or a row was removed), and the buffer goes on taking rows afterwards.
TEST(RowBuffer, AppendedRowsKeepTheirOrderAndValues) {
    struct Case {
        int held;    // rows held before
        int removed; // of those, the first removed
        int read;    // rows appended
    };
    const Case cases[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 4}, {0, 0, 6}, {1, 0, 3},
                          {4, 0, 4}, {4, 0, 9}, {4, 1, 4}, {5, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.held << " held, " << c.removed << " removed, " << c.read << " read");
        RowBuffer rows(3, 4);
        std::vector<int> expected;
        for (int i = 0; i < c.held; ++i) {
            const int pos = rows.append();
            rows.set(pos, 0, std::int32_t{i});
            rows.setText(pos, 1, "HELD", 4);
            expected.push_back(i);
        }
        for (int i = 0; i < c.removed; ++i) {
            rows.remove(0);
            expected.erase(expected.begin());
        }
        RowBuffer read(3, 4);
        for (int i = 0; i < c.read; ++i) {
            const int pos = read.append();
            read.set(pos, 0, std::int32_t{100 + i});
            const std::string text(static_cast<size_t>(i) * 60, 'x'); // past the short form too
            read.setText(pos, 1, text.data(), static_cast<int>(text.size()));
            read.setTime(pos, 2, 10000U * static_cast<unsigned>(i));
            expected.push_back(100 + i);
        }
        rows.appendRows(read);
        const int more = rows.append();
        rows.set(more, 0, std::int32_t{999});
        expected.push_back(999);
        EXPECT_EQ(firstColumn(rows), expected);
        for (int i = 0; i < c.read; ++i) {
            const int pos = c.held - c.removed + i;
            EXPECT_EQ(rows.at(pos, 1), Value(QString(qsizetype{i} * 60, QLatin1Char('x'))));
            std::uint32_t ticks = 0;
            EXPECT_TRUE(rows.timeTicks(pos, 2, &ticks));
            EXPECT_EQ(ticks, 10000U * static_cast<unsigned>(i));
        }
        if (c.held > c.removed) {
            EXPECT_EQ(rows.at(0, 1), Value(QStringLiteral("HELD")));
        }
    }
}

TEST(RowBuffer, InsertRemoveAndMoveKeepTheOrder) {
    RowBuffer b(2, 4);
    for (int i = 0; i < 5; ++i)
        b.set(b.append(), 0, std::int32_t{i});
    b.insert(2);
    EXPECT_TRUE(isNull(b.at(2, 0)));
    b.set(2, 0, std::int32_t{9});
    EXPECT_EQ(firstColumn(b), (std::vector<int>{0, 1, 9, 2, 3, 4}));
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
    const std::vector<Value> row{std::int32_t{-7},
                                 12.5,
                                 QDate(1975, 12, 21),
                                 QTime(14, 30),
                                 QStringLiteral("JOSÉ DA CONCEIÇÃO"),
                                 Value{}};
    for (int i = 0; i < 3; ++i)
        b.setValues(b.append(), row);
    EXPECT_EQ(b.values(2), row);
    const char raw[] = {'S', 'U', 'S', ' '};
    b.setText(1, 4, raw, 4);
    EXPECT_EQ(b.at(1, 4), Value{QStringLiteral("SUS ")});
    b.set(0, 4, QStringLiteral("Ω")); // no Windows-1252 form: kept all the same
    EXPECT_EQ(b.at(0, 4), Value{QStringLiteral("Ω")});
    EXPECT_TRUE(b.isNull(0, 5));
}

} // namespace

namespace {

// Rows are packed once written; changing a packed row, long text and far dates keep every value
// of every row, whichever row was written last.
TEST(RowBuffer, PackedRowsKeepTheirValuesWhenChangedInAnyOrder) {
    RowBuffer b(4, 3);
    const QString longText(300, QLatin1Char('A'));
    const std::vector<std::vector<Value>> rows{
        {std::int32_t{1}, longText, QDate(-4000, 1, 1), QTime(23, 59, 59, 999)},
        {std::int32_t{2}, QString(), Value{}, Value{}},
        {Value{}, QStringLiteral("Ω e €"), QDate(9999, 12, 31), QTime(0, 0)},
        {std::int32_t{4}, QString(128, QLatin1Char('B')), QDate::fromJulianDay(5'000'000'000LL),
         Value{}},
    };
    for (const auto& row : rows)
        b.setValues(b.append(), row);
    for (int r = 0; r < b.count(); ++r)
        EXPECT_EQ(b.values(r), rows[static_cast<size_t>(r)]) << "row " << r;

    // Change a row that is packed, then read the others before and after packing it again.
    b.set(0, 1, QStringLiteral("CURTO"));
    EXPECT_EQ(b.at(0, 1), Value{QStringLiteral("CURTO")});
    EXPECT_EQ(b.values(3), rows[3]);
    b.set(3, 0, std::int32_t{40});
    EXPECT_EQ(b.at(0, 1), Value{QStringLiteral("CURTO")});
    EXPECT_EQ(b.at(0, 2), rows[0][2]);
    EXPECT_EQ(b.at(3, 0), Value{std::int32_t{40}});

    // A lookup copies a cut text from a row of the same buffer that is still unpacked.
    b.set(1, 1, longText);
    b.copyCell(2, 1, b, 1, 1, 40);
    EXPECT_EQ(b.at(2, 1), Value{QString(40, QLatin1Char('A'))});
    EXPECT_EQ(b.at(1, 1), Value{longText});

    // A removed unpacked row leaves nothing behind in the slot that takes its place.
    b.remove(2);
    b.append();
    EXPECT_EQ(b.values(3), (std::vector<Value>(4)));
}

} // namespace
