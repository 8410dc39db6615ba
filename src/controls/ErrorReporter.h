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
};
