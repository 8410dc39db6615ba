#pragma once

#include <cstddef>

/// Whether `head`, the first `size` bytes of a file, starts with a Firebird database's header
/// page: the header page's type, a known page size and an on-disk structure version.
inline bool isDatabaseHeader(const char* head, std::size_t size) {
    if (size < 20 || head[0] != 1) // the header page comes first
        return false;
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(head[i]));
    };
    const unsigned pageSize = byte(16) | (byte(17) << 8);
    const unsigned ods = byte(18) | (byte(19) << 8);
    const bool knownSize =
        pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    // Firebird marks its on-disk structure versions with the top bit.
    return knownSize && (ods & 0x8000U) != 0;
}
