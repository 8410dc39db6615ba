#include "DbText.h"

#include "Errors.h"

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

/// The byte of a character, or -1 when Windows-1252 has none for it.
int byteOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (high[i] == c)
            return 0x80 + i;
    return -1;
}

/// The position of the first character without a Windows-1252 byte, or -1.
qsizetype firstUnencodable(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (byteOf(text.at(i).unicode()) < 0)
            return i;
    return -1;
}

} // namespace

namespace DbText {

bool canEncode(const QString& text, QChar* bad) {
    const qsizetype at = firstUnencodable(text);
    if (at < 0)
        return true;
    if (bad)
        *bad = text.at(at);
    return false;
}

QByteArray encode(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf(text.at(i).unicode());
        if (b < 0) {
            const QString bad = text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1);
            throw ConversionError(
                QStringLiteral("The character '%1' cannot be stored: the database holds only "
                               "Windows-1252 text")
                    .arg(bad));
        }
        out[i] = static_cast<char>(b);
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
