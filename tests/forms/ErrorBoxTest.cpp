#include "controls/ErrorReporter.h"
#include "data/text/Errors.h"
#include "forms/ErrorBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* message;
    const char* shown;
};

class ErrorTextTest : public ::testing::TestWithParam<TextCase> {};

// Only the last character decides: a code above the point's 0x2E gets a point added. So '7'
// (0x37), '/' (0x2F) and 'é' (0xE9) gain one, while '!' (0x21), ')' (0x29) and '-' (0x2D) do not.
// An empty message stays empty.
TEST_P(ErrorTextTest, AppendsFullStopAfterCharactersSortingAfterIt) {
    EXPECT_EQ(ErrorBox::errorText(QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorTextTest,
    ::testing::Values(TextCase{"Field 'NOME' must have a value", "Field 'NOME' must have a value."},
                      TextCase{"Done.", "Done."}, TextCase{"Stop!", "Stop!"},
                      TextCase{"(none)", "(none)"}, TextCase{"a-", "a-"}, TextCase{"a,", "a,"},
                      TextCase{"quoted'", "quoted'"}, TextCase{"blank ", "blank "},
                      TextCase{"count 7", "count 7."}, TextCase{"label:", "label:."},
                      TextCase{"why?", "why?."}, TextCase{"Médico é", "Médico é."},
                      TextCase{"slash/", "slash/."}, TextCase{"", ""}));

struct TitleCase {
    const char* file;
    const char* title;
};

class ProgramTitleTest : public ::testing::TestWithParam<TitleCase> {};

// The first letter keeps its case: AGENDA.EXE gives Agenda, but aGENDA gives agenda. The directory
// goes before the cut, so the point in /opt/x.y does no harm; a name that starts with a point
// leaves an empty title.
TEST_P(ProgramTitleTest, DirectoryRemovedCutAtFirstPointRestLowerCase) {
    EXPECT_EQ(ErrorBox::programTitleFrom(QString::fromUtf8(GetParam().file)),
              QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramTitleTest,
    ::testing::Values(TitleCase{"/usr/bin/AGENDA.EXE", "Agenda"},
                      TitleCase{"/opt/x.y/agenda", "agenda"}, TitleCase{"Agenda", "Agenda"},
                      TitleCase{"/a/AGENDA.OLD.EXE", "Agenda"}, TitleCase{"/a/aGENDA", "agenda"},
                      TitleCase{"/a/Test_App.bin", "Test_app"}, TitleCase{"/a/.hidden", ""}));

// The address is padded to eight upper-case hex digits: 0x4a3bc prints as 0004A3BC. The ending
// differs from errorText, since a message ending in '!' gets a point here. An empty message gets
// only its line end.
TEST(StartupText, FormatWithKindModuleAddressAndMessage) {
    struct Case {
        const char* message;
        const char* tail;
    } cases[] = {{"unavailable database", "unavailable database.\r\n"},
                 {"Wrong!", "Wrong!.\r\n"},
                 {"ends.", "ends.\r\n"},
                 {"", "\r\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBox::startupText(QStringLiteral("EIBInterBaseError"),
                                        QStringLiteral("agenda"), 0x4a3bcU,
                                        QString::fromUtf8(c.message)),
                  QStringLiteral("Exception EIBInterBaseError in module agenda at 0004A3BC.\r\n") +
                      QString::fromUtf8(c.tail))
            << c.message;
}

TEST(ErrorBoxHook, ReporterShowsHandlerErrorsCaptionedWithProgramTitle) {
    ErrorBox::installAsReporter();
    QStringList seen;
    // setHook hands back the hook it replaces, which must be put back before the test ends because
    // the lambda refers to the local list.
    const auto previous = ErrorBox::setHook(
        [&](const QString& caption, const QString& text) { seen << caption << text; });
    const bool ok = ErrorReporter::run([] { throw DataError(QStringLiteral("IBDataSet1: x")); });
    ErrorBox::setHook(previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen, QStringList({ErrorBox::programTitle(), QStringLiteral("IBDataSet1: x.")}));
}

TEST(ErrorBoxReal, ShownOffscreenWithStopIconAndDismissedByKey) {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        // Return closes the box and so lets showError return; the values above are copied first
        // because the box is gone by then.
        QTest::keyClick(box, Qt::Key_Return);
    });
    ErrorBox::showError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    EXPECT_EQ(caption, ErrorBox::programTitle());
    EXPECT_EQ(text, QStringLiteral("Cannot perform this operation on a closed dataset."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QuestionBox, NaoHasTheFocusAndAnswersEscAndEnterPressesOnlyTheFocusedButton) {
    struct Case {
        const char* keys;
        // Pressed in turn: the last key has to close the box, and those before it must leave it
        // open.
        std::vector<QKeyCombination> press;
        bool yes;
    };
    // Plain Enter presses the focused button, so it answers no at first and yes after one Tab.
    // With two buttons, Shift+Tab reaches Sim as well. Esc answers no even from Sim. The keypad's
    // Enter counts although it carries a modifier, unlike Enter with Ctrl, Alt or Shift.
    const Case cases[] = {
        {"Enter", {QKeyCombination(Qt::Key_Return)}, false},
        {"keypad Enter", {QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)}, false},
        {"Esc", {QKeyCombination(Qt::Key_Escape)}, false},
        {"Space", {QKeyCombination(Qt::Key_Space)}, false},
        {"Tab, Enter", {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Return)}, true},
        {"Shift+Tab, Space",
         {QKeyCombination(Qt::ShiftModifier, Qt::Key_Tab), QKeyCombination(Qt::Key_Space)},
         true},
        {"Tab, Esc", {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Escape)}, false},
        {"Tab, Ctrl+Enter (nothing), Esc",
         {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::ControlModifier, Qt::Key_Return),
          QKeyCombination(Qt::Key_Escape)},
         false},
        {"Alt+Enter (nothing), Tab, Enter",
         {QKeyCombination(Qt::AltModifier, Qt::Key_Return), QKeyCombination(Qt::Key_Tab),
          QKeyCombination(Qt::Key_Return)},
         true},
        {"Shift+Enter (nothing), Esc",
         {QKeyCombination(Qt::ShiftModifier, Qt::Key_Return), QKeyCombination(Qt::Key_Escape)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QString caption, text, focused;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool openBeforeLast = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QApplication::setActiveWindow(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // A plain QWidget has no text(), so the caption is read as a property.
            focused = box->focusWidget() ? box->focusWidget()->property("text").toString() : "";
            for (size_t i = 0; i < c.press.size(); ++i) {
                if (i + 1 == c.press.size())
                    openBeforeLast = box->isVisible();
                // Looked up afresh for each key, since Tab moves the focus.
                QWidget* target = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(target, c.press[i].key(), c.press[i].keyboardModifiers());
            }
            // A box that ignored its keys would otherwise keep askYesNo from returning and hang
            // the run.
            if (box->isVisible()) {
                ADD_FAILURE() << "still open";
                box->reject();
            }
        });
        const bool yes = ErrorBox::askYesNo(QStringLiteral("Marcar mesmo assim?"));
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(caption, ErrorBox::programTitle());
        EXPECT_EQ(text, QStringLiteral("Marcar mesmo assim?"));
        EXPECT_EQ(icon, QMessageBox::Question);
        // Sorted so that the check does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Não"), QStringLiteral("&Sim")}));
        EXPECT_EQ(focused, QStringLiteral("&Não"));
        EXPECT_TRUE(openBeforeLast); // the keys before the last one answer nothing
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
