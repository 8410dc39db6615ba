#pragma once

#include "common/TestDatabase.h"
#include "controls/ErrorReporter.h"
#include "data/rows/IBDataSet.h"
#include "data/text/Value.h"
#include "forms/DataForm.h"
#include "forms/ErrorBox.h"

#include <QKeyCombination>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class DBLookupComboBox;
class Form;
class QGroupBox;
class QLineEdit;
class QWidget;
class WaitingBox;

/// The base of the window tests' fixtures: a Brazilian Portuguese desk, the error boxes
/// captured instead of shown, and a
/// window shown modally and driven as a user drives it, with keys and mouse clicks on its
/// real controls. The window is found by window(); its parts by their names (PageControl1,
/// DBGrid1, IBDataSet1).
class WindowTestSupport : public ::testing::Test {
public:
    /// The window the helpers drive; null while there is none.
    virtual Form* window() const = 0;

    /// A Brazilian Portuguese desk with the error boxes captured.
    void SetUp() override;
    void TearDown() override;

    /// Makes the error box the reporter and keeps each box's text in `boxes` and caption in
    /// `boxCaptions` instead of showing it.
    void captureBoxes();
    /// Puts back the box hook that was there before captureBoxes().
    void releaseBoxes();

    /// Shows the window modally, runs `actions` inside its loop and returns the window result
    /// they left (0 when the window was still open; it is then closed with its close box).
    int session(const std::function<void()>& actions);
    /// Waits for the window to be up and makes it the active one: the offscreen platform does
    /// not activate a window shown again, or the one under a closed message box. Fails when it
    /// is still not active, unless m_activeWindowOptional.
    void activate();

    static void click(QWidget* control);
    /// A key pressed and released on the control that has the focus.
    static void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier);
    /// Gives an edit the focus with a click, selects its text with Ctrl+A and types over it; an
    /// empty text deletes it.
    static void typeInto(QLineEdit* edit, const QString& text);
    /// Gives an edit the focus with a click and types the keys from its start (Home,
    /// Shift+End), over whatever it showed.
    static void typeFromStart(QLineEdit* edit, const QString& keys);
    /// Opens a name box's list with a click and clicks the entry with the name.
    static void pickByClick(DBLookupComboBox* box, const QString& name);
    /// The waiting box on screen, or null.
    static WaitingBox* shownWaitingBox();
    /// Clicks the control while a timer calls `tick` every 100 ms with the waiting box on
    /// screen (null while there is none); returns the seconds the click took. The waiting box is
    /// the caller's to install (WaitingBoxInstalled), for as long as it needs it.
    static double clickWatchingWaitingBox(QWidget* control,
                                          const std::function<void(WaitingBox*)>& tick);
    /// The same for any action (a window built, as start-up builds it).
    static double watchingWaitingBox(const std::function<void()>& action,
                                     const std::function<void(WaitingBox*)>& tick);
    /// Changes the page of `PageControl1` by clicking its tab.
    void showPage(int page);
    /// Clicks the title of a column of `DBGrid1`.
    void clickTitle(int column);

    /// The first row of pixels the group box paints right of its caption: its frame's top
    /// line; -1 when it paints nothing there.
    static int frameTop(QGroupBox* box);
    /// Every control in the group box stands below its frame's top line.
    static void expectControlsInsideFrame(QGroupBox* box);

    /// The window's record set `IBDataSet1`.
    IBDataSet* recordSet() const;
    IBDataSet::State state() const { return recordSet()->state(); }
    Value field(const char* name) const;
    /// The first column of the record set's rows as whole numbers, in list order; empty while
    /// it is closed.
    std::vector<int> listedIds();

    /// Answers the next question box the window asks, as a user does: once it is up, its text
    /// goes to `questions` and `keys` are pressed one after another on its button that has the
    /// focus. The keys must close it; when they do not, the test fails and the box is closed.
    void answerQuestion(const std::vector<QKeyCombination>& keys);

    QStringList boxes;
    QStringList boxCaptions;
    QStringList questions;
    /// The appointment window's tests go on when the window could not be made active.
    bool m_activeWindowOptional = false;

private:
    ErrorBox::Hook m_previousHook;
    std::unique_ptr<QTimer> m_answerer;
};

/// The waiting box installed as the program installs it (WaitingBox::install) for as long as it
/// lives; none afterwards.
struct WaitingBoxInstalled {
    WaitingBoxInstalled();
    ~WaitingBoxInstalled();
    WaitingBoxInstalled(const WaitingBoxInstalled&) = delete;
    WaitingBoxInstalled& operator=(const WaitingBoxInstalled&) = delete;
};

/// The base of a register window's fixture: the window `W` over a fresh database of its own.
template <class W> class RegisterWindowTest : public WindowTestSupport {
public:
    Form* window() const override { return w.get(); }
    void TearDown() override {
        w.reset();
        module.reset();
        WindowTestSupport::TearDown();
    }

    /// Connects to the database and builds the window as start-up does: record set opened
    /// while it is built, then its creation handler.
    void build() { build(db->settings()); }
    /// As build(), with other settings (the database through a server).
    void build(const ConnectionSettings& settings) {
        module = std::make_unique<TDataModule1>(settings);
        w = std::make_unique<W>();
        w->runCreateHandler();
    }
    /// Starts a table-driven case over: no window, a fresh database, no boxes seen.
    void fresh() {
        w.reset();
        module.reset();
        db = std::make_unique<TestDatabase>();
        boxes.clear();
        boxCaptions.clear();
    }

    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<W> w;
};

/// A register window's test with the desk's recovery installed as the program installs it: the
/// next action after a lost connection, or after the shared transaction could no longer commit,
/// starts the connection's work over.
template <class W> class RecoveringWindowTest : public RegisterWindowTest<W> {
public:
    void SetUp() override {
        RegisterWindowTest<W>::SetUp();
        DataForm::installConnectionRecovery();
    }
    void TearDown() override {
        RegisterWindowTest<W>::TearDown();
        ErrorReporter::setBeforeAction({});
    }
};
