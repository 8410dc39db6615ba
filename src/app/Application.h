#pragma once

#include <QString>

struct ConnectionSettings;

/// The application object: builds the window set in its fixed order, runs the message loop
/// and destroys the set in reverse order at the end.
class Application {
public:
    /// The program: reads the settings, builds the window set, shows the main window and runs
    /// until it is closed. Returns 0 after a normal end, 1 after a failed start (shown in the
    /// start-up error box).
    static int run();
    /// What `agenda --help` prints, in Portuguese.
    static QString usage();

    /// Builds the seven components (main window, data module, clients, exams, employees,
    /// appointment and information windows), then the day's schedule and the week windows, each
    /// reachable by its name. The windows' controls are built while the connection is made; then
    /// each window's record set opens and its creation handler runs, in that order. An error while
    /// a component is built destroys what was built and is thrown on.
    static void createWindowSet(const ConnectionSettings& settings);
    /// Destroys the window set in reverse order of creation; never throws.
    static void destroyWindowSet() noexcept;

    /// Ends the program: sets the terminate flag, closes a modal window with result 2 and
    /// leaves the message loop.
    static void terminate();
    static bool terminated() noexcept;

    /// Blocks the signals that ask the program to end (SIGTERM, SIGHUP, SIGINT) in this thread
    /// and every thread started after it; run() then waits for them on a thread of its own and
    /// ends the program in order. Called first thing in main.
    static void blockEndSignals();

    /// Keeps the process's memory, which holds the password for a moment and patients' data
    /// for the whole run, out of core files and away from other processes of the same user:
    /// no core dumps, not dumpable (which also makes /proc/PID owned by root). Called first
    /// thing in main.
    static void keepSecrets();

    /// Registers the program's own images (the user-interface library is linked statically).
    static void initResources();
};
