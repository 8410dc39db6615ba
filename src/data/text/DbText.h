#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

/// Text as the database holds it: the desktop's 8-bit character set, Windows-1252, which is
/// what existing databases of this program hold in their NONE columns. Each byte is one
/// character; the five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) read
/// as U+0081, U+008D, U+008F, U+0090 and U+009D and are written back as the same bytes, so
/// every stored value round-trips.
namespace DbText {
/// Throws ConversionError when a character has no Windows-1252 form.
QByteArray encode(const QString& text);
QString decode(const char* data, int length);
/// Whether every character has a Windows-1252 form; `bad` gets the first that has none, as a
/// whole code point (an emoji is one character, not half of a surrogate pair).
bool canEncode(const QString& text, char32_t* bad = nullptr);
/// A character as messages name it: itself in quotes and its code point, '😀' (U+1F600).
QString characterName(char32_t c);
/// Upper case that stays within Windows-1252: a letter whose capital has no Windows-1252 form
/// (µ, whose capital is Greek) or is more than one letter (ß) stays as it is.
QString toUpper(const QString& text);
} // namespace DbText
