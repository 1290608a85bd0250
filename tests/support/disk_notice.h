// SDL's disk audio driver announces itself on standard error; the suites that capture sound
// through it compare what else the player wrote there.
#pragma once

#include <string>

// `err` without SDL's "CRITICAL:" lines; anything left is the player's own.
inline std::string without_disk_driver_notice(const std::string& err) {
    std::string kept, line;
    for (char ch : err) {
        line += ch;
        if (ch != '\n') continue;
        if (line.rfind("CRITICAL:", 0) != 0) kept += line;
        line.clear();
    }
    return kept + line;
}
