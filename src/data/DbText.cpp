#include "DbText.h"

#include "Errors.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

// One converter per direction and thread; iconv descriptors keep shift state between calls.
/// What iconv_open returns when it cannot convert.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
const iconv_t NoConversion = reinterpret_cast<iconv_t>(-1);

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != NoConversion)
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /// Converts the whole input; returns false at the first character the target cannot hold,
    /// leaving `failedAt` at its byte offset in the input.
    bool convert(const char* in, size_t inLength, QByteArray& out, size_t* failedAt) {
        if (m_cd == NoConversion)
            throw DataError(QStringLiteral("The Windows-1252 character set is not available"));
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(static_cast<qsizetype>(inLength) * 4 + 4);
        char* src = const_cast<char*>(in);
        size_t srcLeft = inLength;
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
                if (errno == E2BIG) { // cannot happen with the size above; grow anyway
                    const auto used = static_cast<qsizetype>(dst - out.data());
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    dstLeft = static_cast<size_t>(out.size() - used);
                    continue;
                }
                if (failedAt)
                    *failedAt = inLength - srcLeft;
                return false;
            }
        }
        out.resize(static_cast<qsizetype>(dst - out.data()));
        return true;
    }

private:
    iconv_t m_cd;
};

Converter& encoder() {
    thread_local Converter c("WINDOWS-1252", "UTF-8");
    return c;
}
Converter& decoder() {
    thread_local Converter c("UTF-8", "WINDOWS-1252");
    return c;
}

// Plain ASCII reads the same in Windows-1252, and most text is plain ASCII.
bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

namespace DbText {

bool canEncode(const QString& text, QChar* bad) {
    if (isAscii(text))
        return true;
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    size_t failedAt = 0;
    if (encoder().convert(utf8.constData(), static_cast<size_t>(utf8.size()), out, &failedAt))
        return true;
    if (bad) {
        const QString before = QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(failedAt));
        *bad = before.size() < text.size() ? text.at(before.size()) : QChar();
    }
    return false;
}

QByteArray encode(const QString& text) {
    if (isAscii(text))
        return text.toLatin1();
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    size_t failedAt = 0;
    if (!encoder().convert(utf8.constData(), static_cast<size_t>(utf8.size()), out, &failedAt)) {
        const QString before = QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(failedAt));
        const qsizetype at = before.size();
        const QString bad = at < text.size() ? text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1)
                                             : QString();
        throw ConversionError(
            QStringLiteral("The character '%1' cannot be stored: the database holds only "
                           "Windows-1252 text")
                .arg(bad));
    }
    return out;
}

QString decode(const char* data, int length) {
    if (length <= 0)
        return QString();
    // Plain ASCII reads the same in Windows-1252, and most stored text is plain ASCII.
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(data[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(data, length);
    QByteArray out;
    size_t failedAt = 0;
    // Every byte but five unassigned ones has a Windows-1252 meaning; those few pass as Latin-1.
    if (!decoder().convert(data, static_cast<size_t>(length), out, &failedAt))
        return QString::fromLatin1(data, length);
    return QString::fromUtf8(out);
}

} // namespace DbText
