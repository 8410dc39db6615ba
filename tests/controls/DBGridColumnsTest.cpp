/*
 * Checks how a column list decides which fields the grid shows, in what order and how wide,
 * including a name without a field. Each test opens the exams record set through the fixture,
 * which also creates the grid, then sets the list and reads the result from model and grid.
 */
#include "DBGridFixture.h"

#include "controls/GridColumnWidth.h"
#include "data/rows/Field.h"
#include "data/text/RegionalSettings.h"

#include <QHeaderView>

namespace {

QString title(DBGrid* grid, int column) {
    return grid->gridModel()->headerData(column, Qt::Horizontal).toString();
}

} // namespace

TEST_F(GridFixture, AColumnListChoosesTheFieldsTheirOrderAndWidths) {
    open(3);
    grid->setColumns({{QStringLiteral("VALOR_UNITARIO"), 77}, {QStringLiteral("NOME_EXAME")}});
    DBGridModel* m = grid->gridModel();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(title(grid, 0), QStringLiteral("VALOR_UNITARIO"));
    EXPECT_EQ(title(grid, 1), QStringLiteral("NOME_EXAME"));
    // Row 1 is the second exam, stored with (2 - 1) * 1.5 = 1.5; the separator follows the current
    // regional settings.
    EXPECT_EQ(shown(1, 0),
              QStringLiteral("1,5").replace(u',', RegionalSettings::current().decimalSeparator()));
    EXPECT_EQ(shown(1, 1), QStringLiteral("EXAME 2"));
    EXPECT_EQ(grid->columnWidth(0), 77);
    const Field* name = dataSet->FieldByName(QStringLiteral("NOME_EXAME"));
    EXPECT_EQ(grid->columnWidth(1),
              gridColumnWidth(name->def().displayWidth, grid->font(), name->FieldName(),
                              grid->horizontalHeader()->font()));

    // Typing into a listed column writes the field that column shows.
    clickCell(0, 1);
    typeInCell(QStringLiteral("NOVO"));
    pressIn(Qt::Key_Return);
    // Down leaves the row, and that has to store the record, since the test commits without
    // calling Post.
    pressIn(Qt::Key_Down);
    expectNoErrors();
    commit();
    EXPECT_EQ(probe().rows(QStringLiteral("select NOME_EXAME from EXAMES where ID = 1"))[0][0],
              Value(QStringLiteral("NOVO")));

    // The list outlives a reopening; an empty list shows every field again.
    dataSet->Close();
    // Closing leaves one untitled column, whatever the list holds.
    EXPECT_EQ(m->columnCount(), 1);
    EXPECT_EQ(title(grid, 0), QString());
    dataSet->Open();
    EXPECT_EQ(m->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(0), 77);
    grid->setColumns({});
    EXPECT_EQ(m->columnCount(), int(dataSet->fields().size()));
    EXPECT_EQ(title(grid, 0), QStringLiteral("ID"));
}

TEST_F(GridFixture, AListedNameTheRecordSetLacksShowsAnEmptyReadOnlyColumn) {
    open(1);
    grid->setColumns({{QStringLiteral("NOPE"), 0}, {QStringLiteral("ID"), 0}});
    DBGridModel* m = grid->gridModel();
    EXPECT_EQ(title(grid, 0), QStringLiteral("NOPE"));
    // The title comes from the list itself, while asking for the column's field gives null.
    EXPECT_EQ(m->columnField(0), nullptr);
    EXPECT_EQ(shown(0, 0), QString());
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(shown(0, 1), QStringLiteral("1"));
}
