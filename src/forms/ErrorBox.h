#pragma once

#include <QString>
#include <exception>
#include <functional>

/// The program's message boxes: for errors, the error box of a failed event handler and the
/// start-up error box of a failed start, both through one function, which a test can replace
/// to observe them; and the question box, which asks before a step the user may not want.
class ErrorBox {
public:
    /// Receives the caption and the text of a box instead of showing it.
    using Hook = std::function<void(const QString& caption, const QString& text)>;
    /// Installs a hook (an empty one shows real boxes again); returns the previous one.
    static Hook setHook(Hook hook);

    /// The program title: the program file's name without directory, cut at its first ".",
    /// every character after the first in lower case.
    static QString programTitle();
    static QString programTitleFrom(const QString& programFile);

    /// The error box's text: the message, with "." appended when its last character sorts
    /// after ".".
    static QString errorText(const QString& message);
    /// Shows the error box: caption the program title, a stop icon and one OK button.
    static void showError(const QString& message);
    static void showError(const std::exception& error);
    /// Shows a notice that is no error (the connection came back): the same box with the
    /// information icon.
    static void showInformation(const QString& message);

    /// The start-up error box's text.
    static QString startupText(const QString& kindName, const QString& moduleName, quint32 address,
                               const QString& message);
    /// Shows the start-up error box ("Application Error", no owner window).
    static void showStartupError(const std::exception& error);

    /// Shows the question box: caption the program title, a question icon, the buttons "Sim"
    /// and "Não". "Não" has the focus when the box opens, and Esc and the close box answer it
    /// too; Enter presses the button that has the focus. True when "Sim" was pressed.
    static bool askYesNo(const QString& question);

    /// Makes the error box the reporter of every event handler's errors.
    static void installAsReporter();

private:
    static void show(const QString& caption, const QString& text, bool information = false);
};
