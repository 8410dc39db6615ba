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
/// Whether every character has a Windows-1252 form; `bad` gets the first that has none.
bool canEncode(const QString& text, QChar* bad = nullptr);
} // namespace DbText
