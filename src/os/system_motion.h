// Whether the desktop asks for less motion: GNOME's enable-animations read through the desktop
// portal's settings on the session bus (Linux), the client-area animations setting (Windows).
#pragma once

struct CalmStart {
    int on;      // calm mode at start
    int chosen;  // the listener chose it (flag or file): the system's wish does not move it later
};

// The flag (1, or -1 when not given) wins over the settings file's line (1, 0, -1 when none),
// which wins over the system's wish; `system_prefers` is asked only when neither chose.
CalmStart choose_calm(int command_line, int settings_file, int (*system_prefers)());

// 1 when the system asks for less motion; 0 when it does not, or cannot be asked. Blocks for at
// most SYSTEM_MOTION_TIMEOUT_MS (a portal that does not answer).
int system_prefers_calm();

constexpr int SYSTEM_MOTION_TIMEOUT_MS = 300;
