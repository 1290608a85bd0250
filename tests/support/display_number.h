// The display an Xvfb started with -displayfd FD has taken: it writes the number once it accepts
// connections.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

// Reads the number from fd (and closes it); ":N", or "" when none came within timeout_ms.
inline std::string read_display_number(int fd, int timeout_ms = 10000) {
    std::string number;
    const auto start = std::chrono::steady_clock::now();
    while (number.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c[16];
        const ssize_t n = read(fd, c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<size_t>(n));
    }
    close(fd);
    if (number.find('\n') == std::string::npos) return "";
    return ":" + number.substr(0, number.find('\n'));
}
