/*
 * Keeps the user informed, and able to cancel, while a database call runs long. The call watchdog
 * invokes the installed handler, which runs a modal box in its own event loop. A repeating timer
 * polls the `finished` callback and closes the box through accept() once the call has ended. The
 * button, the keys and reject() merely invoke the `cancel` callback, so the box stays up until the
 * call reports its end.
 */
#include "WaitingBox.h"

#include "ErrorBox.h"
#include "data/client/CallWatchdog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
/// How often the box looks whether the call has ended, and shows the time again.
constexpr int LookInterval = 50;
} // namespace

void WaitingBox::install() {
    CallWatchdog::setWaitingBox(
        [](const std::function<bool()>& finished, const std::function<void()>& cancel) {
            if (finished())
                return;
            // BoxAfter counts as time already waited, so the display does not start from 0:00.
            WaitingBox box(finished, cancel, CallWatchdog::BoxAfter);
            box.exec();
        });
}

QString WaitingBox::text(std::chrono::milliseconds waited) {
    // Fractions are dropped and minutes never roll into hours: 67,900 ms gives 67 s, shown as
    // 1:07; one hour shows as 60:00.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    return QStringLiteral("Aguardando o servidor… %1:%2")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

WaitingBox::WaitingBox(std::function<bool()> finished, std::function<void()> cancel,
                       std::chrono::milliseconds waited)
    : m_finished(std::move(finished)), m_cancel(std::move(cancel)),
      m_began(std::chrono::steady_clock::now() - waited), m_text(new QLabel(this)),
      m_cancelButton(new QPushButton(QStringLiteral("Cancelar"), this)) {
    setObjectName(QStringLiteral("WaitingBox"));
    setWindowTitle(ErrorBox::programTitle());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    m_text->setObjectName(QStringLiteral("WaitingText"));
    m_cancelButton->setObjectName(QStringLiteral("Cancelar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Each click cancels what the call waits on then.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_cancel(); });
    m_cancelButton->setDefault(true);
    m_cancelButton->setFocus();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &WaitingBox::look);
    timer->start(LookInterval);
    // Fills in the text before the first showing instead of at the first tick.
    look();
}

void WaitingBox::look() {
    if (m_finished()) {
        accept();
        return;
    }
    const QString shown = text(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_began));
    if (m_text->text() != shown)
        m_text->setText(shown);
}

// QDialog::reject() is deliberately not called: it would end exec() while the call still runs.
void WaitingBox::reject() { m_cancel(); }

void WaitingBox::keyPressEvent(QKeyEvent* event) {
    // Wherever the focus is in the box: the keys of its one button.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key cancels once; its repeats are swallowed.
        if (!event->isAutoRepeat())
            m_cancel();
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void WaitingBox::closeEvent(QCloseEvent* event) {
    // The base handler is bypassed, so a close request does not reach reject() and cancels
    // nothing.
    if (!m_finished())
        event->ignore();
}
