#include "data/text/DbText.h"

#include "data/text/Errors.h"

namespace {

/// Windows-1252 bytes 0x80 to 0x9F. The five bytes the character set leaves unassigned (0x81,
/// 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, so that text
/// other programs stored with them reads back and is sent back unchanged.
constexpr char16_t high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

/// The byte of a character, or -1 when the database's text cannot hold it: no Windows-1252
/// form, a NUL, or half of a surrogate pair.
int byteOf(char16_t c) {
    if (c == 0)
        return -1;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (high[i] == c)
            return 0x80 + i;
    return -1;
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

/// Converts the text byte by byte into `out`; -1, or the position of the first character the
/// database's text cannot hold.
qsizetype convert(const QString& text, QByteArray& out) {
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf(text.at(i).unicode());
        if (b < 0)
            return i;
        out[i] = static_cast<char>(b);
    }
    return -1;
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
    QString out(length, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (int i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        to[i] = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t{b};
    }
    return out;
}

} // namespace DbText
