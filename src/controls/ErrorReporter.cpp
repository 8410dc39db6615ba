#include "ErrorReporter.h"

#include "data/text/Errors.h"

#include <QDebug>

namespace {
ErrorReporter::Handler& currentHandler() {
    static ErrorReporter::Handler handler;
    return handler;
}
std::function<void()>& beforeActionHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

ErrorReporter::Handler ErrorReporter::install(Handler handler) {
    return std::exchange(currentHandler(), std::move(handler));
}

void ErrorReporter::report(const std::exception& error) noexcept {
    // An operation the user called off ends without a box.
    if (dynamic_cast<const AbortError*>(&error))
        return;
    try {
        if (currentHandler())
            currentHandler()(error);
        else
            qWarning("%s", error.what());
    } catch (...) {
        // A failing reporter must not take the event loop down with it.
    }
}

void ErrorReporter::setBeforeAction(std::function<void()> hook) {
    beforeActionHook() = std::move(hook);
}

void ErrorReporter::beforeAction() {
    // Not again from inside itself: what the hook does may run handlers of its own.
    static bool running = false;
    if (running || !beforeActionHook())
        return;
    running = true;
    try {
        beforeActionHook()();
    } catch (...) {
        running = false;
        throw;
    }
    running = false;
}
