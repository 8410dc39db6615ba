#include "Form.h"

#include "Button.h"
#include "controls/ErrorReporter.h"
#include "data/text/Errors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

constexpr int LayoutTextHeight = 13;
const char* const TabOrderProperty = "TabOrder";
const char* const EscapeSkippedProperty = "EscapeSkipped";

bool isEscape(const QKeyEvent* e) { return e->key() == Qt::Key_Escape; }
bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* e) {
    return e->modifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool isContainer(const QWidget* w);
QList<QWidget*> tabChildren(QWidget* container);

/// A button reacts only while it and every container up to its window are shown and enabled.
bool canReact(const QWidget* w) { return w->isVisible() && w->isEnabled(); }

/// Whether the focused control keeps Esc or Enter for itself. A control says so the way Qt
/// widgets claim keys from shortcuts: by accepting the ShortcutOverride event for the key.
class KeyboardConventions;
bool controlTakesKey(QWidget* focus, const QKeyEvent* e, bool& probing) {
    if (!focus)
        return false;
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->view()->isVisible())
        return true;
    if (auto* view = qobject_cast<QAbstractItemView*>(focus); view && isEnter(e))
        return view->editTriggers() != QAbstractItemView::NoEditTriggers;
    QKeyEvent probe(QEvent::ShortcutOverride, e->key(), e->modifiers(), e->text());
    probe.ignore();
    probing = true;
    QCoreApplication::sendEvent(focus, &probe);
    probing = false;
    return probe.isAccepted();
}

/// Whether typed letters are text for the control (an edit), rather than free to act as
/// accelerators (a button, a tab bar).
bool takesNoCharacters(const QWidget* focus) {
    return !focus || qobject_cast<const QAbstractButton*>(focus) ||
           qobject_cast<const QTabBar*>(focus) || qobject_cast<const QTabWidget*>(focus);
}

QChar acceleratorOf(const QAbstractButton* b) {
    if (auto* button = qobject_cast<const Button*>(b))
        return button->accelerator();
    const QString t = b->text();
    const qsizetype i = t.indexOf(u'&');
    return i >= 0 && i + 1 < t.size() && t[i + 1] != u'&' ? t[i + 1].toUpper() : QChar();
}

/// Esc, Enter and accelerator letters for every window, in one place. It decides from the
/// window's state only (its focused control and its buttons in form order), so a key that
/// travels up from the focused control to its parents gets the same answer each time.
class KeyboardConventions : public QObject {
public:
    static void ensureInstalled() {
        static KeyboardConventions* instance = nullptr;
        if (!instance) {
            instance = new KeyboardConventions(qApp);
            qApp->installEventFilter(instance);
        }
    }

protected:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // A desk works from the keyboard: the focused control shows its frame from the
            // moment a window opens, not only once Tab was pressed in it.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                w->setAttribute(Qt::WA_KeyboardFocusChange);
            return false;
        }
        if (m_probing ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* form = widget ? qobject_cast<Form*>(widget->window()) : nullptr;
        if (!form)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && moveFocusByArrow(form, key))
            return true;
        QAbstractButton* target = nullptr;
        try {
            target = reactingButton(form, key);
        } catch (...) {
            return false;
        }
        if (!target)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Keep the key from Qt's shortcuts; it comes back as a key press.
            event->accept();
            return true;
        }
        QPointer<QAbstractButton> guard(target);
        target->click();
        return true;
    }

private:
    QAbstractButton* reactingButton(Form* form, QKeyEvent* e) {
        const auto mods = modifiersOf(e);
        QWidget* focus = form->focusWidget();
        if (isEscape(e) || isEnter(e)) {
            if (mods != Qt::NoModifier || controlTakesKey(focus, e, m_probing))
                return nullptr;
            if (isEnter(e)) {
                auto* b = qobject_cast<QPushButton*>(focus);
                return b && canReact(b) ? b : nullptr;
            }
            for (QWidget* w : form->formOrder())
                if (auto* b = qobject_cast<Button*>(w);
                    b && b->Cancel && !b->property(EscapeSkippedProperty).toBool() && canReact(b))
                    return b;
            return nullptr;
        }
        const bool alt = mods == Qt::AltModifier;
        const bool alone =
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier) && takesNoCharacters(focus);
        if (!alt && !alone)
            return nullptr;
        const QString text = QKeySequence(e->key()).toString();
        if (text.size() != 1 || !text[0].isLetterOrNumber())
            return nullptr;
        const QChar letter = text[0].toUpper();
        for (QWidget* w : form->formOrder())
            if (auto* b = qobject_cast<QAbstractButton*>(w);
                b && canReact(b) && acceleratorOf(b) == letter)
                return b;
        return nullptr;
    }

    /// An arrow key on a control that does not use it (a button or a check box) moves the focus
    /// to the next or previous control of the same container, in tab order, wrapping round.
    /// Radio buttons, edits, lists, grids and calendars use the arrows themselves.
    static bool moveFocusByArrow(Form* form, QKeyEvent* e) {
        int step = 0;
        switch (e->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: step = 1; break;
        case Qt::Key_Left:
        case Qt::Key_Up: step = -1; break;
        default: return false;
        }
        if (modifiersOf(e) != Qt::NoModifier)
            return false;
        auto* focus = qobject_cast<QAbstractButton*>(form->focusWidget());
        if (!focus || focus->autoExclusive() || !focus->parentWidget())
            return false;
        QList<QWidget*> siblings;
        for (QWidget* w : tabChildren(focus->parentWidget()))
            if (w == focus || (!isContainer(w) && (w->focusPolicy() & Qt::TabFocus) &&
                               w->isVisibleTo(form) && w->isEnabled()))
                siblings << w;
        const qsizetype at = siblings.indexOf(focus);
        if (siblings.size() < 2 || at < 0)
            return false;
        const qsizetype next = (at + step + siblings.size()) % siblings.size();
        siblings[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    bool m_probing = false;
};

/// Containers whose contents take part in the window's tab order; other widgets' inner
/// children (a combo box's edit, a scroll area's viewport) keep their own order.
bool isContainer(const QWidget* w) {
    if (qobject_cast<const QGroupBox*>(w) || qobject_cast<const Form*>(w))
        return true;
    const char* cls = w->metaObject()->className();
    return qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0 ||
           w->property("container").toBool();
}

QList<QWidget*> tabChildren(QWidget* container) {
    QList<QWidget*> children;
    if (auto* tabs = qobject_cast<QTabWidget*>(container)) {
        for (int i = 0; i < tabs->count(); ++i)
            children << tabs->widget(i);
        return children;
    }
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            children << w;
    std::stable_sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) {
        const QVariant ta = a->property(TabOrderProperty), tb = b->property(TabOrderProperty);
        if (ta.isValid() != tb.isValid())
            return ta.isValid();
        return ta.isValid() && ta.toInt() < tb.toInt();
    });
    return children;
}

void collectTabChain(QWidget* container, QList<QWidget*>& chain) {
    for (QWidget* w : tabChildren(container)) {
        const bool tabs = qobject_cast<QTabWidget*>(w) != nullptr;
        if (tabs || (!isContainer(w) && (w->focusPolicy() & Qt::TabFocus)))
            chain << w;
        if (tabs || isContainer(w))
            collectTabChain(w, chain);
    }
}

void collectFormOrder(QWidget* container, QList<QWidget*>& order) {
    QList<QWidget*> children;
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            children << w;
    std::stable_partition(children.begin(), children.end(),
                          [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; });
    for (QWidget* w : children) {
        order << w;
        collectFormOrder(w, order);
    }
}

} // namespace

Form::Form(const QString& name, const QString& caption) : QWidget(nullptr) {
    KeyboardConventions::ensureInstalled();
    setObjectName(name);
    setWindowTitle(caption);
    // 8-point "MS Sans Serif": 11-pixel characters, text 13 pixels high where it exists.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    m_scale = double(QFontMetrics(font()).height()) / LayoutTextHeight;
}

Form::~Form() = default;

void Form::setModalResult(int result) {
    m_modalResult = result;
    if (m_loop && result != 0)
        m_loop->quit();
}

int Form::ShowModal() {
    if (isVisible() || m_loop)
        throw AppError(QStringLiteral("Cannot make a visible window modal"));
    m_modalResult = 0;
    QPointer<QWidget> previous = QApplication::activeWindow();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    m_loop = &loop;
    show();
    raise();
    activateWindow();
    // A click action may take back the result its button gave (EXCLUIR answered with
    // Cancel): the window then stays. A loop left because the program ends is not run again.
    while (m_modalResult == 0)
        if (loop.exec() != 0)
            break;
    m_loop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    if (previous)
        previous->activateWindow();
    return m_modalResult;
}

void Form::runCreateHandler() {
    ErrorReporter::run([this] { FormCreate(); });
}

int Form::scaled(int pixels) const { return int(std::lround(pixels * m_scale)); }

void Form::place(QWidget* control, int left, int top, int width, int height) const {
    int w = scaled(width);
    int h = scaled(height);
    // Labels size themselves to their caption, so a wider desktop font never cuts one.
    if (qobject_cast<QLabel*>(control) && !control->inherits("QLineEdit")) {
        const QSize hint = control->sizeHint();
        w = std::max(w, hint.width());
        h = std::max(h, hint.height());
    }
    control->setGeometry(scaled(left), scaled(top), w, h);
}

void Form::setOuterSize(int width, int height) {
    m_outerSize = QSize(scaled(width), scaled(height));
    resize(m_outerSize);
}

void Form::setTabOrder(QWidget* control, int tabOrder) {
    control->setProperty(TabOrderProperty, tabOrder);
}

void Form::setEscapeSkipped(QWidget* button, bool skipped) {
    button->setProperty(EscapeSkippedProperty, skipped);
}

void Form::applyTabOrder() {
    m_tabOrderPending = false;
    QList<QWidget*> chain;
    collectTabChain(this, chain);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QList<QWidget*> Form::formOrder() const {
    QList<QWidget*> order;
    collectFormOrder(const_cast<Form*>(this), order);
    return order;
}

namespace {
constexpr int FrameCheckInterval = 50;  ///< milliseconds
constexpr int FrameChecks = 100;        ///< five seconds after the first showing
constexpr int FrameChecksAfterFit = 10; ///< a correction comes soon after the first extents
} // namespace

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (m_tabOrderPending)
        applyTabOrder();
    // Every showing looks for the frame until the platform has told one, the first as well as
    // one after the window was hidden again too soon.
    if (m_outerSize.isValid() && !m_fittedFrame.isValid())
        m_frameChecksLeft = FrameChecks;
    if (m_placementPending) {
        m_placementPending = false;
        m_centreWhenFitted = true;
        move(centredPlace());
        m_placedInside = geometry().topLeft();
    } else {
        move(m_lastPos);
    }
    fitFrame();
    QWidget* focus = m_rememberedFocus ? m_rememberedFocus.data() : focusWidget();
    if (!focus || !focus->isVisibleTo(this) || !focus->isEnabled()) {
        // No control has had the focus yet: the first tab stop that can take it.
        QList<QWidget*> chain;
        collectTabChain(this, chain);
        auto first = std::find_if(chain.begin(), chain.end(), [this](QWidget* w) {
            return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled();
        });
        focus = first != chain.end() ? *first : nullptr;
    }
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

QPoint Form::centredPlace() const {
    // Centred on the desktop, all screens together, never off its top-left corner.
    const QRect desk = screen() ? screen()->virtualGeometry() : QRect();
    const QSize outer = m_outerSize.isValid() ? m_outerSize : frameGeometry().size();
    return {desk.left() + std::max(0, (desk.width() - outer.width()) / 2),
            desk.top() + std::max(0, (desk.height() - outer.height()) / 2)};
}

void Form::fitFrame() {
    if (m_frameChecksLeft <= 0 || !isVisible())
        return;
    // The layout's size includes the frame (title bar and borders). A window manager tells
    // its extents only after the window is mapped, without an event of its own, and may
    // correct them once; without one there is no frame and the inside is the outer size.
    const QSize frame = frameGeometry().size() - size();
    const bool told = (frame.width() > 0 || frame.height() > 0) && frame.width() >= 0 &&
                      frame.height() >= 0 && frame.width() < m_outerSize.width() / 2 &&
                      frame.height() < m_outerSize.height() / 2;
    if (told && frame != m_fittedFrame) {
        const bool stillPlaced = geometry().topLeft() == m_placedInside;
        m_fittedFrame = frame;
        resize(m_outerSize - frame);
        // Centred again when the frame went around the inside where it stood; a window
        // manager that shifted the inside placed the frame there already, and a window
        // moved meanwhile stays where it was put.
        if (m_centreWhenFitted && stillPlaced) {
            move(centredPlace());
            m_placedInside = geometry().topLeft();
        }
        m_frameChecksLeft = std::min(m_frameChecksLeft, FrameChecksAfterFit);
    }
    if (!m_frameCheckScheduled) {
        m_frameCheckScheduled = true;
        QTimer::singleShot(FrameCheckInterval, this, [this] {
            m_frameCheckScheduled = false;
            --m_frameChecksLeft;
            fitFrame();
        });
    }
}

void Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitFrame();
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFrame();
}

void Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_centreWhenFitted = false;
    m_frameChecksLeft = 0;
    m_lastPos = pos();
    if (QWidget* f = focusWidget())
        m_rememberedFocus = f;
}

void Form::closeEvent(QCloseEvent* event) {
    if (m_loop) {
        // The close box of a modal window: result Cancel, no button's action runs.
        event->ignore();
        setModalResult(mrCancel);
        return;
    }
    QWidget::closeEvent(event);
}
