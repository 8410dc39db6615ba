#include "data/client/Secret.h"

#include <QIODevice>
#include <QRandomGenerator>
#include <array>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is declared here

void wipe(QString& text) noexcept {
    // Overwritten where it lies, not detached first: every copy sharing it is wiped too.
    if (!text.isEmpty() && text.data_ptr().isMutable())
        explicit_bzero(text.data_ptr().data(), static_cast<size_t>(text.size()) * sizeof(char16_t));
    text = QString();
}

void wipe(QByteArray& bytes) noexcept {
    if (!bytes.isEmpty() && bytes.data_ptr().isMutable())
        explicit_bzero(bytes.data_ptr().data(), static_cast<size_t>(bytes.size()));
    bytes = QByteArray();
}

[[gnu::noinline]] void wipeStackBelow() noexcept {
    // The client library's attach runs a few frames deep and keeps copies of the parameter
    // block in buffers of its frames; over a server's encrypted link with the SRP login its
    // frames reach further down than an embedded attach's. 256 KiB covers them with room to
    // spare (every thread here has megabytes of stack).
    std::array<char, std::size_t{256} * 1024> area;
    explicit_bzero(area.data(), area.size());
    asm volatile("" : : "r"(area.data()) : "memory");
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        ::wipe(m_text);
        m_text = std::exchange(other.m_text, QString());
    }
    return *this;
}

void Secret::wipe() noexcept {
    const bool held = !m_text.isEmpty();
    ::wipe(m_text);
    if (held)
        wipeStackBelow();
}

SealedSecret::SealedSecret(const Secret& secret) {
    const QString& text = secret.text();
    const auto size = static_cast<qsizetype>(text.size() * qsizetype(sizeof(char16_t)));
    if (size == 0)
        return;
    m_pad.resize(size);
    m_masked.resize(size);
    char* pad = m_pad.data();
    for (qsizetype i = 0; i < size; ++i)
        pad[i] = static_cast<char>(QRandomGenerator::system()->generate());
    const auto* clear = reinterpret_cast<const char*>(text.constData());
    char* masked = m_masked.data();
    for (qsizetype i = 0; i < size; ++i)
        masked[i] = static_cast<char>(clear[i] ^ pad[i]);
}

SealedSecret& SealedSecret::operator=(SealedSecret&& other) noexcept {
    if (this != &other) {
        forget();
        m_masked = std::exchange(other.m_masked, QByteArray());
        m_pad = std::exchange(other.m_pad, QByteArray());
    }
    return *this;
}

Secret SealedSecret::open() const {
    if (m_masked.isEmpty())
        return {};
    QString text(m_masked.size() / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    auto* clear = reinterpret_cast<char*>(text.data());
    const char* masked = m_masked.constData();
    const char* pad = m_pad.constData();
    for (qsizetype i = 0; i < m_masked.size(); ++i)
        clear[i] = static_cast<char>(masked[i] ^ pad[i]);
    return Secret(std::move(text));
}

void SealedSecret::forget() noexcept {
    ::wipe(m_masked);
    ::wipe(m_pad);
}

Secret firstLineOf(QIODevice& file) {
    std::array<char, 1024> line;
    qsizetype size = 0;
    char c = 0;
    while (size < qsizetype(line.size()) && file.getChar(&c) && c != '\n')
        line[static_cast<size_t>(size++)] = c;
    while (size > 0 && line[static_cast<size_t>(size - 1)] == '\r')
        --size;
    Secret text(QString::fromUtf8(line.data(), size));
    explicit_bzero(line.data(), line.size());
    c = 0;
    return text;
}
