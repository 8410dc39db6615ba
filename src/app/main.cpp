#include "app/Application.h"
#include "data/text/RegionalSettings.h"
#include "forms/ErrorBox.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
/// Last line of defence: every handler is entered through the error reporter, but should an
/// error still reach the event loop it is shown, not allowed to end the program.
class AgendaApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // The desktop announces new regional settings to the application object.
        if (receiver == this && event->type() == QEvent::LocaleChange)
            RegionalSettings::reload();
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ErrorBox::showError(e);
        } catch (...) {
            ErrorBox::showError(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

/// `--version` and `--help` are answered before Qt starts, so they need no display.
std::optional<int> answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("agenda " AGENDA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Application::usage().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}
} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> code = answerCommandLine(argc, argv))
        return *code;
    Application::keepSecrets();
    Application::blockEndSignals(); // before any thread starts
    AgendaApplication app(argc, argv);
    // The desktop entry's name: a dock matches the window to the entry's icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("br.clinica.agenda"));
    return Application::run();
}
