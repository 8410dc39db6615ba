#pragma once

#include "ErrorsFixture.h"
#include "common/TestDatabase.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBNavigator.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

/// A window with a grid, a navigator and one more focusable control over the exams record
/// set of a fresh database. Errors the controls report are collected instead of shown.
class GridFixture : public ErrorsFixture {
protected:
    void TearDown() override {
        window.reset();
        dataSet.reset();
        module.reset();
        restoreReporter();
        DBGrid::setProgressDelay(400);
    }
    /// Fills EXAMES with `rows` exams ("EXAME 1" ...), the generator past their IDs, then
    /// opens the record set under the grid and the navigator, the grid holding the focus.
    void open(int rows) {
        Probe probe(db.settings());
        probe.storeExams(rows, QStringLiteral("(:i - 1) * 1.5"));
        probe.exec(QStringLiteral("alter sequence GEN_EXAMES_ID restart with %1").arg(rows));
        module = db.connect();
        dataSet = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                              &module->IBTransaction1);
        RecordSets::setupExames(*dataSet);
        dataSet->setStatementObserver(
            [this](const QString& sql) { sent << sql.section(QStringLiteral("\r\n"), 0, 0); });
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
        window->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
        sent.clear();
    }
    /// Drops the window and the connection and empties EXAMES, for the next open.
    void restart() {
        window.reset();
        dataSet.reset();
        module.reset();
        probe().exec(QStringLiteral("delete from EXAMES"));
        errors.clear();
    }
    void commit() { module->IBTransaction1.CommitRetaining(); }
    Probe probe() const { return Probe(db.settings()); }
    QString currentName() const {
        return dataSet->FieldByName(QStringLiteral("NOME_EXAME"))->displayText();
    }
    QString shown(int row, int column) const {
        DBGridModel* m = grid->gridModel();
        return m->data(m->index(row, column)).toString();
    }
    /// Types text as a user does: the first key opens the cell, the rest go to its editor.
    void typeInCell(const QString& text) {
        for (QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    void clickCell(int row, int column) {
        const QRect r = grid->visualRect(grid->gridModel()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    void pressIn(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QApplication::processEvents();
    }

    TestDatabase db;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> dataSet;
    std::unique_ptr<DataSource> source;
    std::unique_ptr<QWidget> window;
    DBGrid* grid = nullptr;
    DBNavigator* navigator = nullptr;
    QWidget* other = nullptr;
    QStringList sent; ///< first line of every statement the record set sent
};
