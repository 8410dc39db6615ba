#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

class QIODevice;

/// Overwrites a text that held a password where it lies, in every copy that shares it, and
/// empties it.
void wipe(QString& text) noexcept;
void wipe(QByteArray& bytes) noexcept;

/// Overwrites the unused stack below the caller: a call that has just returned (the client
/// library's attach) may have left copies of the password it was given in its frames.
void wipeStackBelow() noexcept;

/// A password held for one use: overwritten once wiped, and when it goes however the work ends.
/// Copies of its text (QString shares one buffer) are overwritten with it.
class Secret {
public:
    Secret() = default;
    explicit Secret(QString text) noexcept : m_text(std::move(text)) {}
    Secret(Secret&& other) noexcept : m_text(std::exchange(other.m_text, QString())) {}
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { wipe(); }

    const QString& text() const noexcept { return m_text; }
    bool isEmpty() const noexcept { return m_text.isEmpty(); }
    /// Overwrites the text, and what the calls just made left of it on the stack.
    void wipe() noexcept;
    /// Hands the text to an owner that overwrites it itself (ConnectionSettings::wipePassword).
    QString take() noexcept { return std::exchange(m_text, QString()); }

private:
    QString m_text;
};

/// A password a run keeps between the attaches that need it: not as its text, but masked with a
/// random pad of its own, so that the text itself is in memory only while one is being made.
/// This keeps it out of anything that looks for the text (a search of memory, of a swapped
/// page); whoever can read both halves can still put it together. Overwritten when it goes.
class SealedSecret {
public:
    explicit SealedSecret(const Secret& secret);
    SealedSecret(SealedSecret&& other) noexcept = default;
    SealedSecret& operator=(SealedSecret&& other) noexcept;
    SealedSecret(const SealedSecret&) = delete;
    SealedSecret& operator=(const SealedSecret&) = delete;
    ~SealedSecret() { forget(); }

    /// The text again, in a buffer of its own that nothing else shares.
    Secret open() const;
    void forget() noexcept;

private:
    QByteArray m_masked;
    QByteArray m_pad;
};

/// A parameter block (DPB, SPB) that carries a password. Its room is reserved up front, so that
/// appending never moves it and leaves a copy behind in freed memory; overwritten when it goes.
class SecretBlock {
public:
    static constexpr qsizetype Room = 2048;
    SecretBlock() { m_bytes.reserve(Room); }
    SecretBlock(const SecretBlock&) = delete;
    SecretBlock& operator=(const SecretBlock&) = delete;
    ~SecretBlock() { ::wipe(m_bytes); }

    QByteArray& bytes() noexcept { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// The first line of a file opened unbuffered (QIODevice::Unbuffered), without its line end:
/// read a byte at a time, so that no buffer is left holding the rest of it.
Secret firstLineOf(QIODevice& file);
