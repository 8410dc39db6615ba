#include "common/TestDatabase.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBNavigator.h"
#include "controls/ErrorReporter.h"
#include "data/DataSource.h"
#include "data/IBDataSet.h"
#include "data/RecordSets.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = ErrorReporter::install([this](const std::exception& e) { errors << e.what(); });
    }
    void TearDown() override {
        window.reset();
        dataSet.reset();
        module.reset();
        ErrorReporter::install(m_previous);
    }
    /// Fills EXAMES with `rows` exams, then opens the record set with a grid and a navigator.
    void open(int rows) {
        Probe probe(db.settings());
        if (rows > 0)
            probe.exec(QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do "
                                      "begin insert into EXAMES values (:i + 1, 'EXAME ' || (:i + 1), "
                                      ":i * 1.5); i = i + 1; end end").arg(rows));
        module = db.connect();
        dataSet = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                              &module->IBTransaction1);
        RecordSets::setupExames(*dataSet);
        source = std::make_unique<DataSource>(dataSet.get());
        window = std::make_unique<QWidget>();
        grid = new DBGrid(window.get(), QStringLiteral("DBGrid1"));
        grid->setGeometry(0, 0, 480, 200);
        navigator = new DBNavigator(window.get(), QStringLiteral("DBNavigator1"));
        navigator->setGeometry(0, 210, 240, 25);
        other = new QWidget(window.get());
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, 240, 50, 20);
        grid->setDataSource(source.get());
        navigator->setDataSource(source.get());
        dataSet->Open();
        window->show();
        grid->setFocus();
        QApplication::processEvents();
    }
    void commit() { module->IBTransaction1.CommitRetaining(); }
    /// Answers the next message box with the given button.
    void answerNextBox(QMessageBox::StandardButton answer) {
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            boxText = box->text();
            box->button(answer)->click();
        });
    }

    TestDatabase db;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> dataSet;
    std::unique_ptr<DataSource> source;
    std::unique_ptr<QWidget> window;
    DBGrid* grid = nullptr;
    DBNavigator* navigator = nullptr;
    QWidget* other = nullptr;
    QStringList errors;
    QString boxText;

private:
    ErrorReporter::Handler m_previous;
};

TEST_F(GridFixture, ColumnsFollowFieldsAndClosedShowsOneUntitledColumn) {
    open(3);
    DBGridModel* m = grid->gridModel();
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "NOME_EXAME");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "VALOR_UNITARIO");
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "EXAME 2");
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), DBGridModel::browseMarker());
    EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
    dataSet->Close();
    EXPECT_EQ(m->columnCount(), 1);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "");
    QString clicked = QStringLiteral("unset");
    QObject::connect(grid, &DBGrid::titleClick, [&](const QString& name) { clicked = name; });
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(clicked, "");
}

TEST_F(GridFixture, RowsArriveInBlocksAndCtrlEndFetchesAll) {
    open(2500);
    EXPECT_LE(grid->gridModel()->rowCount(), IBDataSet::BufferChunks + 1);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(grid->gridModel()->rowCount(), 2500);
    EXPECT_EQ(dataSet->currentRow(), 2499);
    EXPECT_EQ(grid->currentIndex().row(), 2499);
    EXPECT_FALSE(navigator->button(DBNavigator::nbLast)->isEnabled());
    EXPECT_TRUE(navigator->button(DBNavigator::nbFirst)->isEnabled());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(GridFixture, NavigatorEnablesByPositionAndIsClosedDisabled) {
    open(3);
    auto enabled = [&](DBNavigator::Button b) { return navigator->button(b)->isEnabled(); };
    EXPECT_FALSE(enabled(DBNavigator::nbFirst));
    EXPECT_FALSE(enabled(DBNavigator::nbPrior));
    EXPECT_TRUE(enabled(DBNavigator::nbNext));
    QTest::mouseClick(navigator->button(DBNavigator::nbLast), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dataSet->currentRow(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_FALSE(enabled(DBNavigator::nbNext));
    EXPECT_TRUE(enabled(DBNavigator::nbPrior));
    EXPECT_EQ(navigator->focusPolicy(), Qt::NoFocus);
    dataSet->Close();
    QApplication::processEvents();
    for (auto b : {DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext, DBNavigator::nbLast})
        EXPECT_FALSE(enabled(b));
}

TEST_F(GridFixture, DISABLED_TypingInCellEditsAndRowChangeStores) {
    open(3);
    QTest::keyClicks(grid->focusWidget() ? grid->focusWidget() : grid, "X");
    ASSERT_EQ(dataSet->state(), IBDataSet::State::Edit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // leaves the cell and the row
    QApplication::processEvents();
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    commit();
    Probe probe(db.settings());
    EXPECT_EQ(probe.count("EXAMES"), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(GridFixture, InsertThenEscDropsTheNewRecord) {
    open(3);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Insert);
    EXPECT_EQ(grid->gridModel()->rowCount(), 4);
    EXPECT_EQ(grid->gridModel()->headerData(dataSet->currentRow(), Qt::Vertical).toString(),
              DBGridModel::insertMarker());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    EXPECT_EQ(grid->gridModel()->rowCount(), 3);
}

TEST_F(GridFixture, CtrlDeleteAsksAndDeletesOnlyWhenConfirmed) {
    open(3);
    answerNextBox(QMessageBox::Cancel);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxText, "Delete record?");
    EXPECT_EQ(dataSet->rowCount(), 3);
    answerNextBox(QMessageBox::Ok);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dataSet->rowCount(), 2);
    commit();
    Probe probe(db.settings());
    EXPECT_EQ(probe.count("EXAMES"), 2);
}

TEST_F(GridFixture, DISABLED_DownOnLastRowAddsRecordAndLeavingUntouchedDropsIt) {
    open(2);
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(dataSet->currentRow(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Insert);
    EXPECT_EQ(dataSet->rowCount(), 3);
    QTest::keyClick(grid, Qt::Key_Down); // an untouched new row gets no second one
    EXPECT_EQ(dataSet->rowCount(), 3);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    EXPECT_EQ(dataSet->rowCount(), 2);
}

} // namespace
