#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

/// Text as the database holds it: the desktop's 8-bit character set, Windows-1252, which is
/// what existing databases of this program hold in their NONE columns.
namespace DbText {
/// Throws ConversionError when a character has no Windows-1252 form.
QByteArray encode(const QString& text);
QString decode(const char* data, int length);
/// Whether every character has a Windows-1252 form; `bad` gets the first that has none.
bool canEncode(const QString& text, QChar* bad = nullptr);
} // namespace DbText
