#include "WindowTestSupport.h"

#include "controls/DBGrid.h"
#include "controls/DBLookupComboBox.h"
#include "data/client/CallWatchdog.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/text/RegionalSettings.h"
#include "forms/Form.h"
#include "forms/WaitingBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>

void WindowTestSupport::SetUp() {
    RegionalSettings::setCurrent(RegionalSettings(QLocale(QLocale::Portuguese, QLocale::Brazil)));
    captureBoxes();
}

// The answering timer goes first, since its handler uses this fixture. A derived fixture destroys
// its window before calling this, as RegisterWindowTest does.
void WindowTestSupport::TearDown() {
    m_answerer.reset();
    releaseBoxes();
    RegionalSettings::reload();
}

void WindowTestSupport::captureBoxes() {
    ErrorBox::installAsReporter();
    // The hook holds `this`, so it must be released before the fixture goes. A second capture
    // without a release would save this hook as the previous one.
    m_previousHook = ErrorBox::setHook([this](const QString& caption, const QString& text) {
        boxCaptions << caption;
        boxes << text;
    });
}

void WindowTestSupport::releaseBoxes() { ErrorBox::setHook(m_previousHook); }

int WindowTestSupport::session(const std::function<void()>& actions) {
    Form* w = window();
    // Stays -1 if the actions never run, which the comparison below then reports.
    int resultAfterActions = -1;
    QTimer::singleShot(0, [&] {
        activate();
        actions();
        resultAfterActions = w->ModalResult();
        // With a result of 0 the window is still open, and ShowModal() would not return unless it
        // were closed here.
        if (resultAfterActions == 0)
            w->close();
    });
    const int shown = w->ShowModal();
    // When the actions closed the window themselves, ShowModal() must return the very result they
    // left. After the close above there is nothing to compare.
    if (resultAfterActions != 0) {
        EXPECT_EQ(shown, resultAfterActions);
    }
    return resultAfterActions;
}

void WindowTestSupport::activate() {
    QWidget* w = window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    if (QApplication::activeWindow() != w)
        QApplication::setActiveWindow(w);
    if (!m_activeWindowOptional) {
        ASSERT_EQ(QApplication::activeWindow(), w);
    }
}

void WindowTestSupport::click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

void WindowTestSupport::key(int k, Qt::KeyboardModifiers mods) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key(k), mods);
}

void WindowTestSupport::typeInto(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty text would press no key and leave the old text selected, hence Delete.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Unlike typeInto(), empty keys leave the old text in place, only selected.
void WindowTestSupport::typeFromStart(QLineEdit* edit, const QString& keys) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClicks(edit, keys);
}

void WindowTestSupport::pickByClick(DBLookupComboBox* box, const QString& name) {
    click(box);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                       name, 1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    // An entry scrolled out of view has no point that a click could reach. visualRect() below
    // gives viewport coordinates, so the click goes to the viewport.
    list->scrollTo(found[0]);
    // The open list ignores a button released within a double-click time of its opening.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found[0]).center());
}

WaitingBox* WindowTestSupport::shownWaitingBox() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<WaitingBox*>(top); box && box->isVisible())
            return box;
    return nullptr;
}

double WindowTestSupport::clickWatchingWaitingBox(QWidget* control,
                                                  const std::function<void(WaitingBox*)>& tick) {
    return watchingWaitingBox([control] { click(control); }, tick);
}

double WindowTestSupport::watchingWaitingBox(const std::function<void()>& action,
                                             const std::function<void(WaitingBox*)>& tick) {
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&tick] { tick(shownWaitingBox()); });
    ticker.start(100);
    const auto clicked = std::chrono::steady_clock::now();
    action();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    ticker.stop();
    return took;
}

WaitingBoxInstalled::WaitingBoxInstalled() { WaitingBox::install(); }

WaitingBoxInstalled::~WaitingBoxInstalled() { CallWatchdog::setWaitingBox({}); }

void WindowTestSupport::showPage(int page) {
    auto* pages = window()->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    // The page is compared afterwards because a click on a tab need not change it, for instance
    // when the tab is disabled.
    ASSERT_EQ(pages->currentIndex(), page);
}

void WindowTestSupport::clickTitle(int column) {
    auto* grid = window()->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grid, nullptr);
    QHeaderView* header = grid->horizontalHeader();
    // Aims 5 pixels inside the column's left edge at half the header's height; the viewport
    // position already allows for sideways scrolling.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

// Scans downwards over the right quarter, less 4 pixels at the edge: for a width of 200, columns
// 150 to 195. A caption reaching into that range would be taken for the frame.
int WindowTestSupport::frameTop(QGroupBox* box) {
    QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary pixels; without the fill they would count as painted.
    image.fill(Qt::transparent);
    box->render(&image, QPoint(), QRegion(), {}); // the box alone, without its controls
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() * 3 / 4; x < image.width() - 4; ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return y;
    return -1;
}

void WindowTestSupport::expectControlsInsideFrame(QGroupBox* box) {
    const int top = frameTop(box);
    ASSERT_GE(top, 0) << box->objectName().toStdString();
    const QList<QWidget*> controls = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_FALSE(controls.isEmpty());
    // y() counts from the top of the box, as the image rows do. With the line at 8, a control must
    // start at 10 or lower.
    for (QWidget* control : controls)
        EXPECT_GT(control->y(), top + 1) << control->objectName().toStdString() << " at "
                                         << control->y() << ", the frame's top line at " << top;
}

IBDataSet* WindowTestSupport::recordSet() const {
    return window()->findChild<IBDataSet*>(QStringLiteral("IBDataSet1"),
                                           Qt::FindDirectChildrenOnly);
}

// Needs an existing window with its record set, since neither pointer is checked.
Value WindowTestSupport::field(const char* name) const {
    return recordSet()->FieldByName(QString::fromLatin1(name))->value();
}

std::vector<int> WindowTestSupport::listedIds() {
    std::vector<int> ids;
    IBDataSet* ds = recordSet();
    if (!ds->Active())
        return ids;
    // Fetches everything first so that the loop covers the whole list. A first column that is not
    // a 32-bit integer, NULL included, makes std::get throw.
    ds->fetchAll();
    for (int r = 0; r < ds->rowCount(); ++r)
        ids.push_back(std::get<std::int32_t>(ds->rowValue(r, 0)));
    return ids;
}

void WindowTestSupport::answerQuestion(const std::vector<QKeyCombination>& keys) {
    m_answerer = std::make_unique<QTimer>();
    m_answerer->setInterval(10);
    // The timer fires inside the question box's own loop, while the asking code is blocked. The
    // keys are copied because the handler outlives this call.
    QObject::connect(m_answerer.get(), &QTimer::timeout, [this, keys] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped after one box, so each further question needs another call.
        m_answerer->stop();
        questions << box->text();
        QApplication::setActiveWindow(box);
        for (const QKeyCombination& k : keys) {
            // The focus is looked up for each key, as an earlier one such as Tab may have moved
            // it.
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, k.key(), k.keyboardModifiers());
        }
        if (box->isVisible()) {
            ADD_FAILURE() << "the question box is still open after the keys";
            // Ends the box's loop, so the test fails instead of hanging.
            box->reject();
        }
    });
    m_answerer->start();
}
