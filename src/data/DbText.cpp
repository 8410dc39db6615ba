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

// Plain ASCII reads the same in Windows-1252, and most text is plain ASCII. A NUL is not plain:
// the database's text never holds one.
bool isPlain(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || c.unicode() == 0)
            return false;
    return true;
}

/// The whole code point at a position, joining a surrogate pair.
char32_t codePointAt(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

/// Converts text that is not plain; -1, or the position of the first character that has no
/// Windows-1252 form, is a NUL or is half of a surrogate pair.
qsizetype convert(const QString& text, QByteArray& out) {
    const QByteArray utf8 = text.toUtf8();
    size_t failedAt = 0;
    qsizetype bad = -1;
    if (!encoder().convert(utf8.constData(), static_cast<size_t>(utf8.size()), out, &failedAt))
        bad = QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(failedAt)).size();
    // A NUL, and half of a surrogate pair (which UTF-8 would turn into a '?'), have no form
    // the database's text can hold either.
    for (qsizetype i = 0; i < text.size() && (bad < 0 || i < bad); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() == 0 || c.isSurrogate())
            bad = i;
    }
    return bad < text.size() ? bad : -1;
}

} // namespace

namespace DbText {

bool canEncode(const QString& text, char32_t* bad) {
    if (isPlain(text))
        return true;
    QByteArray out;
    const qsizetype at = convert(text, out);
    if (at < 0)
        return true;
    if (bad)
        *bad = codePointAt(text, at);
    return false;
}

QString characterName(char32_t c) {
    const QString code = QString::number(c, 16).toUpper().rightJustified(4, u'0');
    // A control character shows as nothing: only its code names it.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return QStringLiteral("U+") + code;
    return QStringLiteral("'%1' (U+%2)").arg(QString::fromUcs4(&c, 1), code);
}

QString toUpper(const QString& text) {
    if (isPlain(text))
        return text.toUpper();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = codePointAt(text, i) > 0xFFFF ? 2 : 1;
        const QString typed = text.mid(i, length);
        const QString upper = typed.toUpper();
        out += upper.size() == 1 && canEncode(upper) ? upper : typed;
        i += length;
    }
    return out;
}

QByteArray encode(const QString& text) {
    if (isPlain(text))
        return text.toLatin1();
    QByteArray out;
    const qsizetype at = convert(text, out);
    if (at >= 0) {
        const char32_t bad = codePointAt(text, at);
        if (bad == 0)
            throw ConversionError(
                QStringLiteral("The character U+0000 (NUL) cannot be sent to the database"));
        throw ConversionError(QStringLiteral("The character %1 cannot be stored: the database "
                                             "holds only Windows-1252 text")
                                  .arg(characterName(bad)));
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
