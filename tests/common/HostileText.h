#pragma once

#include <QChar>
#include <QString>
#include <initializer_list>

/// A UTF-8 literal (accented letters, Greek, an emoji) as text.
inline QString u8(const char* text) { return QString::fromUtf8(text); }

/// Text with control characters, which a literal cannot hold after a NUL.
inline QString withControls(std::initializer_list<char16_t> chars) {
    QString s;
    for (char16_t c : chars)
        s += QChar(c);
    return s;
}
