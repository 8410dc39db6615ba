#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QSize>
#include <QWidget>

/// Window results used by the program.
enum ModalResults : int { mrNone = 0, mrCancel = 2, mrNo = 7 };

/// The base of every window: window result and modal display, first-show placement, the
/// remembered focus, layout scaling and the keyboard conventions (Esc, Enter, accelerators,
/// tab order), which every window gets without code of its own.
///
/// Layouts are written in pixels for a 13-pixel-high window text; place() scales them by the
/// ratio of the window font's height to 13.
class Form : public QWidget {
    Q_OBJECT
public:
    /// Creates a hidden top-level window with the given object name and caption.
    Form(const QString& name, const QString& caption);
    ~Form() override;

    /// The window result; 0 keeps a window shown modally open, any other value closes it.
    int ModalResult() const noexcept { return m_modalResult; }
    void setModalResult(int result);

    /// Shows the window modally and returns its window result once it closes. Every other
    /// window is blocked meanwhile; the window is only hidden, never destroyed.
    int ShowModal();
    bool isModal() const noexcept { return m_loop != nullptr; }

    /// Runs the window's creation handler through the error reporter (start-up, step d).
    void runCreateHandler();

    /// The layout scale: font height over 13.
    double scale() const noexcept { return m_scale; }
    int scaled(int pixels) const;
    /// Places a control by layout pixels (scaled).
    void place(QWidget* control, int left, int top, int width, int height) const;
    /// Sets the outer size (frame included) by layout pixels.
    void setOuterSize(int width, int height);
    QSize outerSize() const noexcept { return m_outerSize; }

    /// Gives a control its place in its container's tab order.
    static void setTabOrder(QWidget* control, int tabOrder);
    /// Places a new control by layout pixels and gives it its tab order; returns it.
    template <class Control>
    Control* placed(Control* control, int left, int top, int width, int height,
                    int tabOrder) const {
        place(control, left, top, width, height);
        setTabOrder(control, tabOrder);
        return control;
    }
    /// Leaves a button's cancel mark and window result alone but passes Esc over it to the
    /// next button with the mark, for a button Esc must never press (a delete).
    static void setEscapeSkipped(QWidget* button, bool skipped = true);
    /// Rebuilds the window's tab chain from the controls' tab orders, per container,
    /// containers before their contents. Runs by itself before the first showing.
    void applyTabOrder();

    /// The window's controls in form order: creation order, parents before children,
    /// labels before other controls within one container.
    QList<QWidget*> formOrder() const;

    /// The control that had the focus when the window was last hidden.
    QWidget* rememberedFocus() const { return m_rememberedFocus; }

protected:
    /// The creation handler (`FormCreate` in the windows); nothing by default.
    virtual void FormCreate() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Where the whole window stands centred on the desktop.
    QPoint centredPlace() const;
    /// Once the platform tells the frame around the window, takes it out of the inside so
    /// the whole window has the outer size, and centres it again at its first showing.
    void fitFrame();

    int m_modalResult = 0;
    double m_scale = 1.0;
    QSize m_outerSize;
    bool m_placementPending = true;
    /// The frame taken out of the inside so far (none until the platform tells one).
    QSize m_fittedFrame;
    bool m_centreWhenFitted = false;
    /// Where centring last put the inside.
    QPoint m_placedInside;
    /// How many more times the frame is looked at after the first showing.
    int m_frameChecksLeft = 0;
    bool m_frameCheckScheduled = false;
    bool m_tabOrderPending = true;
    QPoint m_lastPos;
    QPointer<QWidget> m_rememberedFocus;
    QEventLoop* m_loop = nullptr;
};
