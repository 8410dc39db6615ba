#pragma once

#include <QString>
#include <stdexcept>
#include <utility>

/// Base of every error the program reports. The message is the text shown to the user.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }
    /// The name of the error's kind, shown in the start-up error box.
    virtual const char* kindName() const noexcept { return "Exception"; }

private:
    QString m_message;
};

/// An error reported by the Firebird client or server, with its codes.
class DatabaseError : public AppError {
public:
    DatabaseError(const QString& message, long sqlCode, long gdsCode, bool linkLost = false,
                  bool lockConflict = false, QString ownSentence = {})
        : AppError(message), m_sqlCode(sqlCode), m_gdsCode(gdsCode), m_linkLost(linkLost),
          m_lockConflict(lockConflict), m_ownSentence(std::move(ownSentence)) {}
    long sqlCode() const noexcept { return m_sqlCode; }
    long gdsCode() const noexcept { return m_gdsCode; }
    /// The connection to the server was lost or the server went silent: the call did not
    /// complete, and the connection is of no further use.
    bool linkLost() const noexcept { return m_linkLost; }
    /// Another desk's transaction held the row past the lock timeout: the message's first line
    /// says so in Portuguese, the engine's lines follow.
    bool lockConflict() const noexcept { return m_lockConflict; }
    /// The program's own sentence that the message starts with, on a line of its own before
    /// the engine's lines (what the desk can act on); empty when the message is the engine's.
    const QString& ownSentence() const noexcept { return m_ownSentence; }
    /// The engine's lines of the message, without the program's own sentence.
    QString engineText() const {
        return m_ownSentence.isEmpty() ? message()
                                       : message().mid(m_ownSentence.size() + 2); // its "\r\n"
    }
    const char* kindName() const noexcept override { return "EIBInterBaseError"; }

private:
    long m_sqlCode;
    long m_gdsCode;
    bool m_linkLost;
    bool m_lockConflict;
    QString m_ownSentence;
};

/// An error of the database layer that is not the server's (a missing client library, an
/// operation a record set cannot perform, a field that does not match its column, ...).
class DataError : public AppError {
public:
    using AppError::AppError;
    const char* kindName() const noexcept override { return "EDatabaseError"; }
};

/// Raises a DataError prefixed with the name of the component it concerns ("IBDataSet1: ...").
[[noreturn]] inline void throwNamed(const QString& name, const QString& message) {
    throw DataError(QStringLiteral("%1: %2").arg(name, message));
}

/// Ends the operation under way without a message: the user said no to a question that
/// stands before it, and nothing is wrong.
class AbortError : public AppError {
public:
    AbortError() : AppError(QStringLiteral("Operation aborted")) {}
    const char* kindName() const noexcept override { return "EAbort"; }
};

/// A text that cannot be converted into a field's kind, or that a mask refuses.
class ConversionError : public AppError {
public:
    using AppError::AppError;
    const char* kindName() const noexcept override { return "EConvertError"; }
};

/// Connection settings that cannot be used.
class ConfigError : public AppError {
public:
    using AppError::AppError;
    const char* kindName() const noexcept override { return "EConfigError"; }
};
