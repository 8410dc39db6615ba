/*
 * Walks a bound combo box through four stored clients, focusing and leaving it on each, and
 * expects the shown text to stay and no edit to begin. The record set's state is the witness:
 * Browse means untouched, Edit means changed. Typing then happens on the record where the walk
 * ended.
 */
#include "common/TestDatabase.h"
#include "controls/DBComboBox.h"
#include "controls/ErrorReporter.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QString insertClient = QStringLiteral(
    "insert into CLIENTE values (%1, 'ANA', '%2', null, null, 'RUA A', '1', 'CENTRO', "
    "'SANTOS', '11000-000', '(13)3333-4444')");

// The health-plan box over a real clients record set: what the user does not change is never
// rewritten, whatever the stored text looks like next to the fixed items.
TEST(DBComboBox, LeavingTheBoxUntouchedChangesNothing) {
    TestDatabase db;
    Probe probe(db.settings());
    // Against the fixed items: an exact match with a trailing space, a difference in case only, a
    // text not listed, and a plain match.
    const QStringList stored{"SUS ", "unimed", "Particular", "UNIMED"};
    for (int i = 0; i < stored.size(); ++i)
        probe.exec(insertClient.arg(i + 1).arg(stored[i]));
    auto dm = db.connect();
    IBDataSet ds(QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1);
    RecordSets::setupClientes(ds);
    DataSource source(&ds);
    QWidget window;
    auto* box = new DBComboBox(&window, QStringLiteral("DBComboBox1"));
    box->setItems({"SOMED", "UNIMED", "SUS "});
    box->setGeometry(0, 0, 200, 21);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 30, 200, 21);
    box->setDataSource(&source);
    box->setDataField(QStringLiteral("CONVENIO"));
    ds.Open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Keyboard focus goes only to widgets of the active window, so the focus changes below depend
    // on this.
    QApplication::setActiveWindow(&window);

    for (int i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].toStdString());
        box->setFocus();
        QApplication::processEvents();
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(ds.state(), IBDataSet::State::Browse);
        EXPECT_EQ(box->currentText(), stored[i]);
        if (i + 1 < stored.size())
            ds.Next();
    }

    // A typed change still goes to the field as typed.
    box->setFocus();
    QApplication::processEvents();
    // Selecting first makes the keys replace UNIMED, not add to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("somed"));
    other->setFocus();
    QApplication::processEvents();
    // Leaving the box fills the field but does not post.
    EXPECT_EQ(ds.state(), IBDataSet::State::Edit);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("CONVENIO")->value(), Value{QStringLiteral("SOMED")});
}

} // namespace
