// A mouse the frame samples instead of SDL's, since SDL offers no way to press a button.
#pragma once

#include <cstdint>

struct FakeMouse {
    int x = 0, y = 0;
    uint32_t buttons = 0;
};

inline FakeMouse mouse;

inline uint32_t fake_mouse_state(void*, int* x, int* y) {
    if (x != nullptr) *x = mouse.x;
    if (y != nullptr) *y = mouse.y;
    return mouse.buttons;
}
