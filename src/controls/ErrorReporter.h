#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

/// The one entry of every event handler. Whatever a handler throws is handed to the
/// installed reporter (the application shows it in the error box), so no exception ever
/// crosses Qt's event loop. Controls call it without knowing about windows.
class ErrorReporter {
public:
    using Handler = std::function<void(const std::exception&)>;

    /// Installs the reporter; the application does this at start. Returns the previous one.
    static Handler install(Handler handler);
    /// Hands an error to the installed reporter; never throws.
    static void report(const std::exception& error) noexcept;

    /// Runs before the handler of every user action (runAction); what it throws is reported
    /// and the action does not run. The application uses it to bring back a lost connection.
    static void setBeforeAction(std::function<void()> hook);

    /// Runs the handler of a user action (a button, a menu command, a navigator button, a
    /// column title), first the before-action hook, reporting what either throws.
    template <class F> static bool runAction(F&& handler) noexcept {
        return run([&] {
            beforeAction();
            std::forward<F>(handler)();
        });
    }

    /// Runs an event handler, reporting what it throws. Returns false when it failed.
    template <class F> static bool run(F&& handler) noexcept {
        try {
            std::forward<F>(handler)();
            return true;
        } catch (const std::exception& e) {
            report(e);
        } catch (...) {
            report(std::runtime_error("Unknown error"));
        }
        return false;
    }

private:
    static void beforeAction();
};
