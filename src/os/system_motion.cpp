#include "os/system_motion.h"

CalmStart choose_calm(int command_line, int settings_file, int (*system_prefers)()) {
    if (command_line >= 0) return CalmStart{command_line != 0 ? 1 : 0, 1};
    if (settings_file >= 0) return CalmStart{settings_file != 0 ? 1 : 0, 1};
    return CalmStart{system_prefers != nullptr && system_prefers() != 0 ? 1 : 0, 0};
}

#if defined(_WIN32)
#include <windows.h>

int system_prefers_calm() {
    BOOL animate = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return 0;
    return animate ? 0 : 1;
}

#elif defined(LANTERN_MPRIS)
#include <systemd/sd-bus.h>

#include <cstdint>

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";

// The boolean inside the reply's variant; Read (the portal's first version) wraps it once more.
int read_boolean(sd_bus_message* reply, int* value) {
    for (int depth = 0; depth < 3; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(reply, &type, &contents) <= 0) return 0;
        if (type == SD_BUS_TYPE_BOOLEAN) return sd_bus_message_read_basic(reply, 'b', value) > 0;
        if (type != SD_BUS_TYPE_VARIANT || sd_bus_message_enter_container(reply, 'v', contents) <= 0) return 0;
    }
    return 0;
}

// 1 with *animations set, 0 when not answered; *unknown_method when the portal lacks `method`.
int ask(sd_bus* bus, const char* method, int* animations, int* unknown_method) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int ok = 0;
    // A portal not running is not started for this: the player's start would wait for it.
    if (sd_bus_message_new_method_call(bus, &call, PORTAL, PORTAL_PATH, SETTINGS, method) >= 0 &&
        sd_bus_message_set_auto_start(call, 0) >= 0 &&
        sd_bus_message_append(call, "ss", "org.gnome.desktop.interface", "enable-animations") >= 0) {
        if (sd_bus_call(bus, call, 0, &error, &reply) >= 0) ok = read_boolean(reply, animations);
        *unknown_method = sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return ok;
}

}  // namespace

int system_prefers_calm() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return 0;
    sd_bus_set_method_call_timeout(bus, static_cast<uint64_t>(SYSTEM_MOTION_TIMEOUT_MS) * 1000);
    int animations = 1;
    int unknown_method = 0;
    // ReadOne came with the portal's second version; the first has Read alone.
    if (!ask(bus, "ReadOne", &animations, &unknown_method)) {
        animations = 1;
        if (!unknown_method || !ask(bus, "Read", &animations, &unknown_method)) animations = 1;
    }
    sd_bus_flush_close_unref(bus);
    return animations ? 0 : 1;
}

#else
// The page asks the browser (prefers-reduced-motion) and tells the player through an action.
int system_prefers_calm() { return 0; }
#endif
