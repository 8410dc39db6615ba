/*
 * Builds the texts of the program's message boxes and runs the boxes modally. Errors, notices and
 * start-up failures all end in one private function, which hands caption and text to the hook if
 * one is set and otherwise opens a real box. The yes/no question does not consult the hook, so it
 * opens a real box even while one is installed. Both kinds of box run through the same modal
 * helper, which afterwards reactivates the window that was active before.
 */
#include "ErrorBox.h"

#include "controls/ErrorReporter.h"
#include "data/text/Errors.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
// The static is built on first call, so a hook can be set regardless of the order in which other
// static objects are initialised.
ErrorBox::Hook& hook() {
    static ErrorBox::Hook h;
    return h;
}

QString messageOf(const std::exception& error) {
    if (auto* app = dynamic_cast<const AppError*>(&error))
        return app->message();
    return QString::fromLocal8Bit(error.what());
}
/// Enter and Esc press a button only while neither Shift, Ctrl nor Alt is held.
class PlainEnterAndEsc : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key, so Shift+Enter does nothing. The keypad's Enter still
    // works, because its keypad modifier is not among those tested.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enterOrEsc = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                    key->key() == Qt::Key_Escape;
            if (enterOrEsc &&
                (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

/// Runs the box blocking every window, then hands the activation back to the window that had it.
void execModal(QMessageBox& box, const QPointer<QWidget>& active) {
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // The window may be destroyed while the box runs its event loop; the QPointer is then null.
    if (active)
        active->activateWindow();
}
} // namespace

ErrorBox::Hook ErrorBox::setHook(Hook h) { return std::exchange(hook(), std::move(h)); }

QString ErrorBox::programTitleFrom(const QString& programFile) {
    QString name = QFileInfo(programFile).fileName();
    // Cutting at the first dot turns "DESK.v2.exe" into "DESK", which becomes "Desk" below.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBox::programTitle() {
    return programTitleFrom(QCoreApplication::applicationFilePath());
}

QString ErrorBox::errorText(const QString& message) {
    // Compares character codes: "Done" becomes "Done.", while "Done!" stays as it is, since "!"
    // sorts before ".".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ErrorBox::showError(const QString& message) { show(programTitle(), errorText(message)); }

void ErrorBox::showInformation(const QString& message) {
    show(programTitle(), errorText(message), true);
}

void ErrorBox::showError(const std::exception& error) {
    // An operation the user called off says nothing.
    if (dynamic_cast<const AbortError*>(&error))
        return;
    showError(messageOf(error));
}

QString ErrorBox::startupText(const QString& kindName, const QString& moduleName, quint32 address,
                              const QString& message) {
    // The three-argument arg() substitutes in one pass, so a "%1" inside a name stays literal. The
    // address is padded to eight digits: 0x1a2b gives "00001A2B".
    QString text = QStringLiteral("Exception %1 in module %2 at %3.\r\n")
                       .arg(kindName, moduleName,
                            QStringLiteral("%1").arg(address, 8, 16, QChar(u'0')).toUpper());
    text += message;
    // Unlike errorText, this adds the full stop after any other last character, "!" included.
    if (!message.isEmpty() && !message.endsWith(u'.'))
        text += u'.';
    return text + QStringLiteral("\r\n");
}

void ErrorBox::showStartupError(const std::exception& error) {
    auto* app = dynamic_cast<const AppError*>(&error);
    const QString kind = QString::fromLatin1(app ? app->kindName() : "Exception");
    // Where the error was raised is not known here; the error object's address stands in.
    const auto address = quint32(reinterpret_cast<quintptr>(&error) & 0xFFFFFFFFu);
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    show(QStringLiteral("Application Error"), startupText(kind, module, address, messageOf(error)));
}

void ErrorBox::installAsReporter() {
    ErrorReporter::install([](const std::exception& e) { showError(e); });
}

void ErrorBox::show(const QString& caption, const QString& text, bool information) {
    if (hook()) {
        hook()(caption, text);
        return;
    }
    // Taken before the box opens, since the box itself then becomes the active window.
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(information ? QMessageBox::Information : QMessageBox::Critical, caption, text,
                    QMessageBox::Ok);
    execModal(box, active);
}

bool ErrorBox::askYesNo(const QString& question) {
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Question, programTitle(), question, QMessageBox::NoButton, active);
    QPushButton* yes = box.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    PlainEnterAndEsc filter;
    // A key press reaches the focused button before the box, so the filter must sit on all three.
    for (QWidget* w :
         {static_cast<QWidget*>(&box), static_cast<QWidget*>(yes), static_cast<QWidget*>(no)})
        w->installEventFilter(&filter);
    execModal(box, active);
    return box.clickedButton() == yes;
}
