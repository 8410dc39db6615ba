#pragma once

#include <QDialog>
#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

/// The box shown while the window thread waits for a call on the database that takes long (a
/// busy server, a long search): "Aguardando o servidor… 0:07" with the time waited so far, and
/// "Cancelar", which cancels the call, as Esc, Enter and Space do. Modal over the whole program,
/// so that nothing else can be touched meanwhile while the windows still repaint; it closes
/// itself once the call has ended, and the close box does not close it before.
class WaitingBox : public QDialog {
    Q_OBJECT
public:
    /// Makes it the box the call watchdog shows (CallWatchdog::setWaitingBox) on this thread.
    static void install();

    /// The box's text after `waited`.
    static QString text(std::chrono::milliseconds waited);

    /// `finished` tells when the call has ended, `cancel` cancels it; `waited` is how long the
    /// call has waited already.
    WaitingBox(std::function<bool()> finished, std::function<void()> cancel,
               std::chrono::milliseconds waited);

    void reject() override; ///< Esc: cancels the call; only the call's end closes the box

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void look();

    std::function<bool()> m_finished;
    std::function<void()> m_cancel;
    std::chrono::steady_clock::time_point m_began;
    QLabel* m_text;
    QPushButton* m_cancelButton;
};
