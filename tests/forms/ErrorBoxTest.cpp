#include "controls/ErrorReporter.h"
#include "data/Errors.h"
#include "forms/ErrorBox.h"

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
        QTest::keyClick(box, Qt::Key_Return);
    });
    ErrorBox::showError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    EXPECT_EQ(caption, ErrorBox::programTitle());
    EXPECT_EQ(text, QStringLiteral("Cannot perform this operation on a closed dataset."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
