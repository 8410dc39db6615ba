#include "app/Application.h"
#include "data/RegionalSettings.h"
#include "forms/ErrorBox.h"

#include <QApplication>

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
} // namespace

int main(int argc, char** argv) {
    Application::keepSecrets();
    Application::blockEndSignals(); // before any thread starts
    AgendaApplication app(argc, argv);
    return Application::run();
}
