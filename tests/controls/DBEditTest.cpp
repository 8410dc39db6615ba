#include "ErrorsFixture.h"
#include "common/TestDatabase.h"
#include "controls/DBEdit.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "data/text/RegionalSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace {

/// The window around the edits: records the keys that reach it (Esc the edits let through).
class Window : public QWidget {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            ++escapes;
    }
};

/// The clients record set on one stored client, with a bound edit per column under test and a
/// plain control to leave them for.
class DBEditTest : public ErrorsFixture {
protected:
    void SetUp() override {
        ErrorsFixture::SetUp();
        m_savedSettings.emplace(RegionalSettings::current());
        RegionalSettings::setCurrent(RegionalSettings(QLocale(QStringLiteral("pt_BR"))));
        FieldText::setToday(QDate(2026, 6, 15));
        Probe(db.settings())
            .exec(QStringLiteral(
                "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, "
                "CIDADE, CEP, TELEFONE) values (111, 'ANA', 'UNIMED', 'RUA A', '10', 'CENTRO', "
                "'RECIFE', '50000-000', '(81)3333-4444')"));
        module = db.connect();
        dataSet = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                              &module->IBTransaction1);
        RecordSets::setupClientes(*dataSet);
        source = std::make_unique<DataSource>(dataSet.get());
        window = std::make_unique<Window>();
        int top = 0;
        for (const char* name : {"ID_CPF", "NOME_CLIENTE", "DATA_NASCIMENTO", "CEP", "TELEFONE"}) {
            auto* edit = new DBEdit(window.get());
            edit->setObjectName(QString::fromLatin1(name));
            edit->setGeometry(0, top, 200, 21);
            top += 25;
            edit->setDataSource(source.get());
            edit->setDataField(QString::fromLatin1(name));
            edits[name] = edit;
        }
        edits["NOME_CLIENTE"]->setCharCase(DBEdit::CharCase::Upper);
        other = new QWidget(window.get());
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, top, 50, 20);
        dataSet->Open();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        dataSet.reset();
        module.reset();
        restoreReporter();
        RegionalSettings::setCurrent(*m_savedSettings);
        FieldText::setToday(QDate());
    }

    /// Focuses the edit, selects all of it and types the keys.
    void type(DBEdit* edit, const QString& keys) {
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(edit, keys);
    }
    /// Leaves the edit for the plain control, as a mouse click would.
    void leave() {
        other->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    Value field(const char* name) {
        return dataSet->FieldByName(QString::fromLatin1(name))->value();
    }

    TestDatabase db;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> dataSet;
    std::unique_ptr<DataSource> source;
    std::unique_ptr<Window> window;
    std::map<std::string, DBEdit*> edits;
    QWidget* other = nullptr;

private:
    std::optional<RegionalSettings> m_savedSettings;
};

TEST_F(DBEditTest, ShowsDisplayTextAndMaskedEditTextWhileFocused) {
    EXPECT_EQ(edits["CEP"]->text(), QStringLiteral("50000-000"));
    EXPECT_EQ(edits["DATA_NASCIMENTO"]->text(), QString());
    edits["CEP"]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(edits["CEP"]->text(), QStringLiteral("50000-000_"));
    EXPECT_EQ(edits["CEP"]->lengthLimit(), 10);
    edits["DATA_NASCIMENTO"]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(edits["DATA_NASCIMENTO"]->text(), QStringLiteral("__/__/____"));
    EXPECT_EQ(edits["CEP"]->text(), QStringLiteral("50000-000"));
    EXPECT_EQ(edits["NOME_CLIENTE"]->lengthLimit(), 50);
    EXPECT_EQ(IBDataSet::State::Browse, dataSet->state());
}

struct TypingCase {
    const char* field;
    const char* keys;
    Value stored;
};

class DBEditTyping : public DBEditTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(DBEditTyping, TypingStartsTheEditAndLeavingWritesTheField) {
    const auto& c = GetParam();
    DBEdit* edit = edits[c.field];
    type(edit, QString::fromLatin1(c.keys).left(1));
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Edit); // the first key started the edit
    QTest::keyClicks(edit, QString::fromLatin1(c.keys).mid(1));
    EXPECT_TRUE(edit->hasPendingText());
    leave();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(field(c.field), c.stored);
    dataSet->Post();
    module->IBTransaction1.CommitRetaining();
    Probe probe(db.settings());
    EXPECT_EQ(probe.scalar(QStringLiteral("select %1 from CLIENTE").arg(c.field)), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, DBEditTyping,
    testing::Values(TypingCase{"ID_CPF", "123", std::int32_t(123)},
                    TypingCase{"NOME_CLIENTE", "maria silva", QString("MARIA SILVA")},
                    TypingCase{"CEP", "12345678", QString("12345-678 ")},
                    TypingCase{"CEP", "12345-6789", QString("12345-6789")},
                    TypingCase{"TELEFONE", "8112345678", QString("(81)1234-5678")},
                    TypingCase{"DATA_NASCIMENTO", "211275", QDate(1975, 12, 21)},
                    TypingCase{"DATA_NASCIMENTO", "15/03/88", QDate(1988, 3, 15)},
                    TypingCase{"DATA_NASCIMENTO", "211280", QDate(1980, 12, 21)}));

// A length limit stops what the user types or pastes; what the program shows stays whole,
// without the focus (the display text) and with it (the edit text).
TEST_F(DBEditTest, ALengthLimitCutsTypingNeverTheShownText) {
    Probe(db.settings())
        .exec(QStringLiteral("update CLIENTE set DATA_NASCIMENTO = '1980-02-01', "
                             "NOME_CLIENTE = 'ANA MARIA'"));
    dataSet->Close();
    dataSet->Open();
    DBEdit* birth = edits["DATA_NASCIMENTO"];
    DBEdit* name = edits["NOME_CLIENTE"];
    birth->setLengthLimit(8);
    name->setLengthLimit(5);
    EXPECT_EQ(birth->text(), QStringLiteral("01/02/1980"));
    EXPECT_EQ(name->text(), QStringLiteral("ANA MARIA"));
    birth->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(birth->text(), QStringLiteral("01/02/1980"));
    name->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(birth->text(), QStringLiteral("01/02/1980"));
    EXPECT_EQ(name->text(), QStringLiteral("ANA MARIA"));
    // Past the limit a key adds nothing and starts no edit.
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClick(name, Qt::Key_X);
    EXPECT_EQ(name->text(), QStringLiteral("ANA MARIA"));
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    // Over a selection, typing and pasting stop at the limit.
    type(name, QStringLiteral("abcdefg"));
    EXPECT_EQ(name->text(), QStringLiteral("ABCDE"));
    QApplication::clipboard()->setText(QStringLiteral("xyz"));
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QStringLiteral("ABCXY"));
    leave();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(field("NOME_CLIENTE"), Value(QStringLiteral("ABCXY")));
    EXPECT_EQ(field("DATA_NASCIMENTO"), Value(QDate(1980, 2, 1)));
}

TEST_F(DBEditTest, EscGivesBackTheFieldsValue) {
    // A changed masked edit takes Esc for itself.
    type(edits["CEP"], QStringLiteral("9"));
    QTest::keyClick(edits["CEP"], Qt::Key_Escape);
    EXPECT_EQ(edits["CEP"]->text(), QStringLiteral("50000-000_"));
    EXPECT_FALSE(edits["CEP"]->hasPendingText());
    EXPECT_EQ(window->escapes, 0);
    // An unchanged one lets it through to the window.
    QTest::keyClick(edits["CEP"], Qt::Key_Escape);
    EXPECT_EQ(window->escapes, 1);
    // A plain edit shows the value again and lets the window have the key.
    type(edits["NOME_CLIENTE"], QStringLiteral("x"));
    QTest::keyClick(edits["NOME_CLIENTE"], Qt::Key_Escape);
    EXPECT_EQ(edits["NOME_CLIENTE"]->text(), QStringLiteral("ANA"));
    EXPECT_EQ(window->escapes, 2);
    leave();
    EXPECT_EQ(field("NOME_CLIENTE"), Value(QStringLiteral("ANA")));
    EXPECT_EQ(field("CEP"), Value(QStringLiteral("50000-000")));
}

struct RefusedCase {
    const char* field;
    const char* keys;
    const char* message;
    int cursor; ///< -1: the whole text selected
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.field << " '" << c.keys << "'"; }
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.field << " '" << c.keys << "'"; }

class DBEditRefused : public DBEditTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DBEditRefused, ARefusedValueKeepsTheFocus) {
    const auto& c = GetParam();
    DBEdit* edit = edits[c.field];
    const Value before = field(c.field);
    type(edit, QString::fromLatin1(c.keys));
    const QString typed = edit->text();
    leave();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].toStdString(), c.message);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), typed);
    if (c.cursor < 0) {
        EXPECT_EQ(edit->selectedText(), typed);
    } else {
        EXPECT_EQ(edit->cursorPosition(), c.cursor);
    }
    EXPECT_EQ(field(c.field), before);
    // The same text fails the post, which writes nothing.
    errors.clear();
    EXPECT_THROW(dataSet->Post(), ConversionError);
    EXPECT_EQ(field(c.field), before);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DBEditRefused,
    testing::Values(RefusedCase{"ID_CPF", "12345678901",
                                "'12345678901' is not a valid integer value for field 'ID_CPF'",
                                -1},
                    RefusedCase{"DATA_NASCIMENTO", "2112",
                                "Invalid input value.  Use escape key to abandon changes", 6},
                    RefusedCase{"DATA_NASCIMENTO", "310275", "'31/02/75' is not a valid date", -1},
                    RefusedCase{"TELEFONE", "11333",
                                "Invalid input value.  Use escape key to abandon changes", 7}));

TEST_F(DBEditTest, UntouchedOptionalMaskedFieldStaysNull) {
    edits["DATA_NASCIMENTO"]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(edits["DATA_NASCIMENTO"], Qt::Key_Right);
    leave();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    EXPECT_TRUE(isNull(field("DATA_NASCIMENTO")));
}

TEST_F(DBEditTest, RefusedCharacterStartsNothing) {
    type(edits["ID_CPF"], QStringLiteral("a"));
    type(edits["CEP"], QStringLiteral("x"));
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    EXPECT_EQ(edits["ID_CPF"]->text(), QStringLiteral("111"));
    EXPECT_FALSE(edits["CEP"]->hasPendingText());
}

// Alt and a letter that no button of the window takes (a key of the real keyboard, with its
// text) is no typing: the letter never gets into the edit past its checks, plain or masked.
TEST_F(DBEditTest, AltAndALetterNoButtonTakesTypesNothing) {
    const struct {
        const char* edit;
        const char* typed;
        const char* shown;
    } cases[] = {{"NOME_CLIENTE", "bia", "BIA"}, {"DATA_NASCIMENTO", "211275", "21/12/75__"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        DBEdit* edit = edits[c.edit];
        type(edit, QString::fromLatin1(c.typed));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_G, Qt::AltModifier, QStringLiteral("g"));
        QApplication::sendEvent(edit, &press);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        dataSet->Cancel();
    }
}

TEST_F(DBEditTest, PostCollectsTextOfTheFocusedEdit) {
    type(edits["NOME_CLIENTE"], QStringLiteral("bia"));
    dataSet->Post();
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Browse);
    module->IBTransaction1.CommitRetaining();
    EXPECT_EQ(Probe(db.settings()).scalar(QStringLiteral("select NOME_CLIENTE from CLIENTE")),
              Value(QStringLiteral("BIA")));
    EXPECT_EQ(edits["NOME_CLIENTE"]->text(), QStringLiteral("BIA"));
}

TEST_F(DBEditTest, PendingTextSurvivesOtherFieldsAndGoesOnCancel) {
    DBEdit* cep = edits["CEP"];
    dataSet->Edit();
    cep->setPendingText(QStringLiteral("11111-111"));
    dataSet->FieldByName(QStringLiteral("RUA"))->setValue(QStringLiteral("RUA B"));
    EXPECT_EQ(cep->text(), QStringLiteral("11111-111"));
    EXPECT_TRUE(cep->hasPendingText());
    dataSet->Cancel();
    EXPECT_EQ(cep->text(), QStringLiteral("50000-000"));
    EXPECT_FALSE(cep->hasPendingText());
}

TEST_F(DBEditTest, TakeFocusOnlyWhenItCan) {
    EXPECT_TRUE(edits["CEP"]->takeFocus());
    QApplication::processEvents();
    EXPECT_TRUE(edits["CEP"]->hasFocus());
    edits["TELEFONE"]->setEnabled(false);
    EXPECT_FALSE(edits["TELEFONE"]->takeFocus());
}

} // namespace

// A click anywhere past what was typed puts the cursor where typing stopped, so a mouse user
// fills a blank mask from its start and a half-filled one where it was left.
TEST_F(DBEditTest, AClickPastTheTypedTextTypesOnWhereItStopped) {
    DBEdit* birth = edits["DATA_NASCIMENTO"];
    const QPoint farRight(birth->width() - 4, birth->height() / 2);
    QTest::mouseClick(birth, Qt::LeftButton, {}, farRight);
    QApplication::processEvents();
    QTest::keyClicks(birth, QStringLiteral("2112"));
    QTest::mouseClick(birth, Qt::LeftButton, {}, farRight);
    QTest::keyClicks(birth, QStringLiteral("80"));
    leave();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(field("DATA_NASCIMENTO"), Value{QDate(1980, 12, 21)});
}

// Esc puts back the field's value with the cursor where the value's typed text ends, so the
// keys that follow are taken.
TEST_F(DBEditTest, AfterEscTypingStartsAgainFromTheValue) {
    DBEdit* birth = edits["DATA_NASCIMENTO"];
    QTest::mouseClick(birth, Qt::LeftButton, {}, QPoint(birth->width() - 4, birth->height() / 2));
    QTest::keyClicks(birth, QStringLiteral("0101"));
    QTest::keyClick(birth, Qt::Key_Escape);
    EXPECT_FALSE(birth->hasPendingText());
    QTest::keyClicks(birth, QStringLiteral("211280"));
    leave();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(field("DATA_NASCIMENTO"), Value{QDate(1980, 12, 21)});
}

namespace {

/// What an input method (or the compose context, for a dead key and its letter) sends when it
/// commits composed text.
void commit(QWidget* edit, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(edit, &e);
}

} // namespace

// Composed text goes the way of typed text: it starts the edit, is upper-cased where the edit
// upper-cases, stops at the length limit, is refused where the mask has no place for it, and
// what cannot be stored is named when the edit is left.
TEST_F(DBEditTest, ComposedTextIsTypedText) {
    DBEdit* name = edits["NOME_CLIENTE"];
    EXPECT_TRUE(name->testAttribute(Qt::WA_InputMethodEnabled));
    name->setLengthLimit(9);
    type(name, QStringLiteral("jos"));
    commit(name, QStringLiteral("é"));
    EXPECT_EQ(dataSet->state(), IBDataSet::State::Edit);
    QTest::keyClicks(name, QStringLiteral(" s"));
    commit(name, QStringLiteral("ã"));
    QTest::keyClicks(name, QStringLiteral("o"));
    EXPECT_EQ(name->text(), QStringLiteral("JOSÉ SÃO"));
    commit(name, QStringLiteral("ü"));
    commit(name, QStringLiteral("ç")); // past the limit
    EXPECT_EQ(name->text(), QStringLiteral("JOSÉ SÃOÜ"));
    leave();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(field("NOME_CLIENTE"), Value(QStringLiteral("JOSÉ SÃOÜ")));

    DBEdit* birth = edits["DATA_NASCIMENTO"];
    type(birth, QStringLiteral("15"));
    commit(birth, QStringLiteral("á")); // no place in the mask
    EXPECT_EQ(birth->text(), QStringLiteral("15/__/____"));
    QTest::keyClick(birth, Qt::Key_Escape);

    name->setLengthLimit(0);
    type(name, QStringLiteral("a"));
    commit(name, QStringLiteral("ω"));
    leave();
    EXPECT_EQ(errors.join(u'\n').toStdString(),
              "The character 'ω' (U+03C9) cannot be stored in field 'NOME_CLIENTE'");
}
