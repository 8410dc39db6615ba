#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

/// The IPv4 loopback address at `port` (0: one the system picks when bound).
inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
