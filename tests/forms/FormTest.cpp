/*
 * Drives real windows with simulated keys and clicks to check how a Form handles focus, cancel
 * buttons, accelerators, modal results and its place on the screen. FormKeys shows a KeyWindow
 * without a modal loop, and its buttons write their names into a shared list that the tests
 * compare. ModalDisplay runs a ResultWindow through ShowModal, which blocks, so its tests queue
 * their actions on a zero timer before the call and check the outcome after it. Error texts come
 * back through a hook in ErrorBox, which the fixture sets and later restores.
 */
#include "data/text/Errors.h"
#include "forms/BitBtn.h"
#include "forms/ErrorBox.h"
#include "forms/Form.h"
#include "forms/Label.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>

namespace {

/// An edit that keeps Esc for itself, as a masked edit with changed text does.
class EscKeepingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Qt offers a key to the focused widget as a ShortcutOverride before it looks for shortcuts.
    // Accepting that event claims the key, which then arrives as an ordinary key press; other keys
    // take the QLineEdit path.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
};

/// A window with a page control: two cancel buttons on the first page (the second placed
/// first in tab order), a cancel button on the second page, edits and an accelerator.
class KeyWindow : public Form {
public:
    KeyWindow() : Form(QStringLiteral("KeyWindow"), QStringLiteral("Keys")) {
        setOuterSize(400, 300);
        PageControl1 = new QTabWidget(this);
        place(PageControl1, 8, 8, 380, 280);
        // The pages are made without a parent: addTab takes them over, so they are deleted along
        // with the tab widget.
        page1 = new QWidget;
        page2 = new QWidget;
        PageControl1->addTab(page1, QStringLiteral("CADASTRO"));
        PageControl1->addTab(page2, QStringLiteral("BUSCAR"));
        Edit1 = new QLineEdit(page1);
        Memo1 = new QPlainTextEdit(page1);
        Masked = new EscKeepingEdit(page1);
        // "first" is created before "second", but the loop below numbers "second" 1 and "first" 2.
        // Creation order and tab order thus disagree, which lets the Esc cases tell which one
        // decides.
        first = button(page1, "first", "CANCELAR", true);
        second = button(page1, "second", "EXCLUIR", true);
        // Both this caption and the next mark G, so Alt+G has two candidates on the same page.
        save = button(page1, "save", "&GRAVAR", false);
        saveToo = button(page1, "saveToo", "&GO", false);
        // Created after the edits of its page, yet the form order test expects it ahead of Edit1.
        new Label(page1, QStringLiteral("Label1"), QStringLiteral("&Nome"));
        Edit2 = new QLineEdit(page2);
        hidden = button(page2, "hidden", "VOLTAR", true);
        // Numbers run from 0: Edit1 0, second 1, first 2, save 3, saveToo 4, Memo1 5, Masked 6.
        // The Tab and arrow key tests rely on this sequence; the controls of page2 get no number
        // here.
        int order = 0;
        for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(second),
                           static_cast<QWidget*>(first), static_cast<QWidget*>(save),
                           static_cast<QWidget*>(saveToo), static_cast<QWidget*>(Memo1),
                           static_cast<QWidget*>(Masked)})
            setTabOrder(w, order++);
    }

    Button* button(QWidget* page, const char* name, const char* caption, bool cancel) {
        auto* b = new BitBtn(page, QString::fromLatin1(name), QString::fromLatin1(caption));
        b->Cancel = cancel;
        // Records the name, not the pointer, so a test can compare the clicks with a plain list of
        // strings, in the order they came.
        b->OnClick = [this, b] { clicked << b->objectName(); };
        return b;
    }

    QTabWidget* PageControl1;
    QWidget *page1, *page2;
    QLineEdit *Edit1, *Edit2, *Masked;
    QPlainTextEdit* Memo1;
    // "hidden" is the cancel button of the second page, out of sight while the first page is the
    // current one.
    Button *first, *second, *save, *saveToo, *hidden;
    QStringList clicked;
};

class FormKeys : public ::testing::Test {
protected:
    void SetUp() override {
        w.show();
        w.activateWindow();
        // Without an active window QApplication::focusWidget() is null and the key presses below
        // would have no target, so the test stops here if activation fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    /// Presses a key on the focused control, as the keyboard would.
    QStringList press(QWidget* focus, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The control must be on the page shown, or it can't take the focus and the key goes
        // elsewhere. The list is emptied before the key is sent, so the result holds the clicks of
        // this one key.
        focus->setFocus();
        w.clicked.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        return w.clicked;
    }
    // Googletest builds a new fixture for each test, so buttons disabled or hidden in one test are
    // back to normal in the next.
    KeyWindow w;
};

TEST_F(FormKeys, FormOrderPutsLabelsFirstWithinTheirContainer) {
    const QList<QWidget*> order = w.formOrder();
    const auto label = order.indexOf(w.findChild<QLabel*>(QStringLiteral("Label1")));
    EXPECT_LT(label, order.indexOf(w.Edit1));
    // The opposite of their tab order, where "second" comes earlier.
    EXPECT_LT(order.indexOf(w.first), order.indexOf(w.second));
    EXPECT_LT(order.indexOf(w.page1), order.indexOf(w.Edit1));
}

TEST_F(FormKeys, EscAndEnterFollowTheWindowRules) {
    struct Case {
        const char* what;
        QWidget* focus;
        int page;
        int key;
        Qt::KeyboardModifiers mods;
        // Names of the buttons expected to react, in order; an empty list means that the key must
        // click nothing.
        QStringList clicked;
    };
    const Case cases[] = {
        {"Esc: first cancel button in form order, not in tab order",
         w.Edit1,
         0,
         Qt::Key_Escape,
         Qt::NoModifier,
         {"first"}},
        {"Esc from a focused button clicks the cancel button",
         w.save,
         0,
         Qt::Key_Escape,
         Qt::NoModifier,
         {"first"}},
        {"Esc on the other page: only its own cancel button",
         w.Edit2,
         1,
         Qt::Key_Escape,
         Qt::NoModifier,
         {"hidden"}},
        {"Shift+Esc clicks nothing", w.Edit1, 0, Qt::Key_Escape, Qt::ShiftModifier, {}},
        {"a multi-line box keeps Esc", w.Memo1, 0, Qt::Key_Escape, Qt::NoModifier, {}},
        {"a control claiming Esc keeps it", w.Masked, 0, Qt::Key_Escape, Qt::NoModifier, {}},
        {"Enter with an edit focused clicks nothing",
         w.Edit1,
         0,
         Qt::Key_Return,
         Qt::NoModifier,
         {}},
        {"Enter clicks the focused button only",
         w.second,
         0,
         Qt::Key_Return,
         Qt::NoModifier,
         {"second"}},
        {"keypad Enter too", w.save, 0, Qt::Key_Enter, Qt::KeypadModifier, {"save"}},
        {"Ctrl+Enter clicks nothing", w.save, 0, Qt::Key_Return, Qt::ControlModifier, {}},
        {"Alt+letter clicks the first button marking it",
         w.Edit1,
         0,
         Qt::Key_G,
         Qt::AltModifier,
         {"save"}},
        {"the letter alone on a button", w.first, 0, Qt::Key_G, Qt::NoModifier, {"save"}},
        {"the letter alone in an edit is text", w.Edit1, 0, Qt::Key_G, Qt::NoModifier, {}},
        {"an accelerator on the page not shown", w.Edit2, 1, Qt::Key_G, Qt::AltModifier, {}},
        {"a label's & is no accelerator", w.Edit1, 0, Qt::Key_N, Qt::AltModifier, {}},
    };
    for (const Case& c : cases) {
        // The page is switched before press() sets the focus, because a control on a page not
        // shown can't receive it.
        w.PageControl1->setCurrentIndex(c.page);
        EXPECT_EQ(press(c.focus, c.key, c.mods), c.clicked) << c.what;
    }
}

TEST_F(FormKeys, DisabledOrHiddenCancelButtonsNeverReact) {
    w.first->setEnabled(false);
    // With "first" out of action, Esc passes on to the next cancel button in form order.
    EXPECT_EQ(press(w.Edit1, Qt::Key_Escape), QStringList{"second"});
    w.second->hide();
    EXPECT_EQ(press(w.Edit1, Qt::Key_Escape), QStringList{});
    // Disabling the page keeps "first" disabled in effect, although its own flag is set again
    // below. With the second page shown and its one cancel button disabled as well, Esc finds
    // nothing to click on either page.
    w.page1->setEnabled(false);
    w.first->setEnabled(true);
    w.second->show();
    w.PageControl1->setCurrentIndex(1);
    w.hidden->setEnabled(false);
    EXPECT_EQ(press(w.Edit2, Qt::Key_Escape), QStringList{});
}

TEST_F(FormKeys, TabFollowsTabOrderAndEnterInMemoIsALineBreak) {
    w.Edit1->setFocus();
    QStringList seen;
    // Four steps from Edit1, number 0, reach the numbers 1 to 4 and stop just before Memo1. These
    // four are buttons, which carry object names; the edits have none here.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(seen, QStringList({"second", "first", "save", "saveToo"}));
    w.Memo1->setFocus();
    QTest::keyClicks(w.Memo1, QStringLiteral("ab"));
    QTest::keyClick(w.Memo1, Qt::Key_Return);
    QTest::keyClicks(w.Memo1, QStringLiteral("c"));
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("ab\nc"));
}

/// A window whose button has result 7 and an action that fails.
class ResultWindow : public Form {
public:
    ResultWindow() : Form(QStringLiteral("ResultWindow"), QStringLiteral("Result")) {
        setOuterSize(300, 200);
        Edit1 = new QLineEdit(this);
        place(Edit1, 8, 8, 100, 21);
        BitBtn1 = new BitBtn(this, QStringLiteral("BitBtn1"), QStringLiteral("EXCLUIR"));
        place(BitBtn1, 8, 40, 75, 25);
        BitBtn1->ModalResult = mrNo;
        // The count goes up before the throw, so a failed action is counted too. The message has
        // no final full stop: the error box is expected to add it.
        BitBtn1->OnClick = [this] {
            ++actions;
            throw DataError(QStringLiteral("IBDataSet1: Cannot perform this operation on an "
                                           "empty dataset"));
        };
        BitBtn2 = new BitBtn(this, QStringLiteral("BitBtn2"), QStringLiteral("FICAR"));
        place(BitBtn2, 100, 40, 75, 25);
        BitBtn2->OnClick = [this] { ++actions; };
    }
    QLineEdit* Edit1;
    BitBtn *BitBtn1, *BitBtn2;
    // Runs of both buttons' handlers together.
    int actions = 0;
};

class ModalDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Errors thrown by handlers must reach ErrorBox before the hook can record them, so the
        // reporter is installed first.
        ErrorBox::installAsReporter();
        previousHook = ErrorBox::setHook([this](const QString&, const QString& text) {
            boxes << text;
            // Taken at the moment of the box, this shows whether the window was still up then;
            // after ShowModal returns it would be too late to tell.
            shownAtBox = w.isVisible();
        });
    }
    // The lambda holds a pointer to this fixture, so it must not stay installed once the fixture
    // is gone.
    void TearDown() override { ErrorBox::setHook(previousHook); }
    ErrorBox::Hook previousHook;
    QStringList boxes;
    bool shownAtBox = false;
    ResultWindow w;
};

TEST_F(ModalDisplay, FailingActionShowsTheBoxThenClosesWithTheButtonsResult) {
    // ShowModal returns when the window closes, so the clicks have to be queued first; the timer
    // fires inside its event loop. BitBtn2 raises actions to 1 and leaves the window open, then
    // BitBtn1 raises it to 2, throws, and the window closes with mrNo.
    QTimer::singleShot(0, [this] {
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton); // result 0: stays open
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(w.ShowModal(), mrNo);
    EXPECT_EQ(w.actions, 2);
    EXPECT_EQ(boxes, QStringList{"IBDataSet1: Cannot perform this operation on an empty dataset."});
    EXPECT_TRUE(shownAtBox);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ModalDisplay, CloseBoxGivesCancelAndRunsNoAction) {
    QTimer::singleShot(0, [this] {
        // Confirms that the window really is modal at this point, before close() acts as the
        // user's close box.
        EXPECT_EQ(QApplication::activeModalWidget(), &w);
        w.close();
    });
    EXPECT_EQ(w.ShowModal(), mrCancel);
    EXPECT_EQ(w.actions, 0);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ModalDisplay, CentredFirstThenShownWhereLastLeftWithItsFocus) {
    QPoint firstPlace;
    QTimer::singleShot(0, [&] {
        firstPlace = w.pos();
        w.move(w.pos() + QPoint(13, 17));
        w.BitBtn2->setFocus();
        w.close();
    });
    w.ShowModal();
    const QRect desk = w.screen()->virtualGeometry();
    // The expected place halves what the window leaves free of the whole virtual desktop: on a
    // desk of 1920 x 1080 at 0,0, an outer size of 300 x 200 gives 810,440. After the move by
    // 13,17 the second showing must start at 823,457.
    EXPECT_EQ(firstPlace, QPoint(desk.left() + (desk.width() - w.outerSize().width()) / 2,
                                 desk.top() + (desk.height() - w.outerSize().height()) / 2));
    QPoint secondPlace;
    QWidget* focus = nullptr;
    QTimer::singleShot(0, [&] {
        secondPlace = w.pos();
        // Asks the window for the child it remembers as focused, which does not depend on the
        // window being the active one.
        focus = w.focusWidget();
        w.close();
    });
    w.ShowModal();
    EXPECT_EQ(secondPlace, firstPlace + QPoint(13, 17));
    EXPECT_EQ(focus, w.BitBtn2);
}

// The outer size holds the frame the platform puts around the window, however late the
// platform tells its size, and the whole window stands centred; without a frame the inside is
// the outer size.
TEST_F(ModalDisplay, TheFrameIsPartOfTheOuterSizeAndTheWholeWindowIsCentred) {
    QRect frame, inside;
    QTimer::singleShot(0, [&] {
        // A window manager tells the frame after the window is up; without one there is none.
        // The window is fitted and centred again once the frame is known, which a busy
        // desk may do a little later: wait for the last move.
        const auto centred = [&] {
            const QRect desk = w.screen()->virtualGeometry();
            return w.frameGeometry().topLeft() ==
                   QPoint(desk.left() + (desk.width() - w.outerSize().width()) / 2,
                          desk.top() + (desk.height() - w.outerSize().height()) / 2);
        };
        const bool framed = QTest::qWaitFor(
            [&] {
                // Before the frame is known, frameGeometry() equals geometry(), so the first
                // condition keeps the wait from ending too early. The other two wait for the new
                // fit and the new centring.
                return w.frameGeometry() != w.geometry() &&
                       w.frameGeometry().size() == w.outerSize() && centred();
            },
            10000);
        // Reached after the full ten seconds. It is right just for a platform without frames,
        // where both rectangles are the same; a frame that came but was never fitted or centred
        // fails here.
        if (!framed) {
            EXPECT_EQ(w.frameGeometry(), w.geometry());
        }
        frame = w.frameGeometry();
        inside = w.geometry();
        w.close();
    });
    w.ShowModal();
    const QRect desk = w.screen()->virtualGeometry();
    EXPECT_EQ(frame.size(), w.outerSize());
    EXPECT_EQ(frame.topLeft(), QPoint(desk.left() + (desk.width() - w.outerSize().width()) / 2,
                                      desk.top() + (desk.height() - w.outerSize().height()) / 2));
    // QRect::contains also accepts an equal rectangle, so this holds with and without a frame.
    EXPECT_TRUE(frame.contains(inside));
    // Shown again: the same size, where it was left.
    QRect again;
    // The result of this wait is dropped on purpose: if the frame never matches, the comparison
    // after ShowModal reports it.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return w.frameGeometry() == frame; }, 10000);
        again = w.frameGeometry();
        w.close();
    });
    w.ShowModal();
    EXPECT_EQ(again, frame);
}

/// A window whose creation handler fails.
class FailingCreate : public Form {
public:
    FailingCreate() : Form(QStringLiteral("FailingCreate"), QStringLiteral("x")) {}
    bool reached = false;

protected:
    void FormCreate() override {
        // Set before the throw, so the test can tell a handler that ran and failed from one that
        // was never called.
        reached = true;
        throw ConversionError(QStringLiteral("'abc' is not a valid date"));
    }
};

TEST_F(ModalDisplay, CreationHandlerErrorIsShownAndTheWindowLives) {
    FailingCreate f;
    // The error must end inside this call: if it came out, the test would fail before the checks
    // below.
    f.runCreateHandler();
    EXPECT_TRUE(f.reached);
    EXPECT_EQ(boxes, QStringList{"'abc' is not a valid date."});
}

TEST(BitBtnKinds, PresetsSetMarkResultAndFallbackCaption) {
    // Declared before the buttons so that it is destroyed after them. They are on the stack and
    // take themselves off its child list first; otherwise the parent would try to delete them.
    QWidget parent;
    BitBtn cancel(&parent, QStringLiteral("c"), {}, bkCancel);
    BitBtn no(&parent, QStringLiteral("n"), QStringLiteral("EXCLUIR"), bkNo);
    EXPECT_TRUE(cancel.Cancel);
    EXPECT_EQ(cancel.ModalResult, mrCancel);
    // No caption was given, so the preset supplies its own; the other button keeps "EXCLUIR"
    // because it was given one.
    EXPECT_EQ(cancel.text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(cancel.icon().isNull());
    // The picture, made when first drawn, is the theme's or else the button's own image.
    for (const auto& [button, theme, image] :
         {std::tuple{&cancel, "dialog-cancel", ":/images/cancel.png"},
          std::tuple{&no, "process-stop", ":/images/no.png"}}) {
        // Whether the theme has the icon depends on the desktop running the test, so the expected
        // picture is chosen at run time.
        const QIcon own = QIcon::hasThemeIcon(QString::fromLatin1(theme))
                              ? QIcon::fromTheme(QString::fromLatin1(theme))
                              : QIcon(QString::fromLatin1(image));
        // QIcon has no equality operator, so the icons are compared by their sizes and by the
        // pixels drawn at 18 x 18.
        EXPECT_EQ(button->icon().availableSizes(), own.availableSizes()) << theme;
        EXPECT_EQ(button->icon().pixmap(18, 18).toImage(), own.pixmap(18, 18).toImage()) << theme;
    }
    EXPECT_TRUE(no.Cancel);
    EXPECT_EQ(no.ModalResult, mrNo);
    EXPECT_EQ(no.text(), QStringLiteral("EXCLUIR"));
    EXPECT_FALSE(no.autoDefault());
}

} // namespace

namespace {

// Arrow keys on a button move the focus through its container in tab order, wrapping round;
// a control that uses the arrows itself keeps them.
TEST_F(FormKeys, ArrowKeysOnAButtonMoveTheFocusWithinItsContainer) {
    // By the tab numbers, Right from second (1) gives first (2), Down from first gives save (3),
    // and Left from second gives Edit1 (0). Up in Edit1 stays there, as an edit is no button.
    struct Case {
        Qt::Key key;
        const char* from;
        const char* to;
    } cases[] = {
        {Qt::Key_Right, "second", "first"},
        {Qt::Key_Down, "first", "save"},
        {Qt::Key_Left, "second", "Edit1"},
        {Qt::Key_Up, "Edit1", "Edit1"},
    };
    // KeyWindow gives its edits no object name, and the cases below both find the control and
    // check the focus by name.
    w.Edit1->setObjectName(QStringLiteral("Edit1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        auto* from = w.findChild<QWidget*>(QString::fromLatin1(c.from));
        ASSERT_NE(from, nullptr);
        from->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::keyClick(from, c.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.to));
    }
    // Nothing empties the list in this test, so it covers all the cases at once: moving the focus
    // must not press a button.
    EXPECT_TRUE(w.clicked.isEmpty());
}

} // namespace
