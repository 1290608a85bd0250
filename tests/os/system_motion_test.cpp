// The system's wish for less motion, read from a desktop portal that this test serves on the
// session bus the suite runs under (dbus-run-session): GNOME's enable-animations, through the
// portal's ReadOne or, from an older portal, Read (the value wrapped in one more variant).
#include "os/system_motion.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

struct FakePortal {
    bool read_one = true;  // offers ReadOne (else only Read, as the portal's first version)
    int animations = 1;    // enable-animations
    bool has_key = true;   // the desktop has the setting at all
};

FakePortal g_portal;  // set by the test between calls, read by the serving thread
std::mutex g_portal_lock;

FakePortal portal_now() {
    std::lock_guard<std::mutex> hold(g_portal_lock);
    return g_portal;
}

int answer(sd_bus_message* call, bool wrapped) {
    const FakePortal portal = portal_now();
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(call, "ss", &space, &key) < 0) return -EINVAL;
    if (!portal.has_key || std::strcmp(space, "org.gnome.desktop.interface") != 0 ||
        std::strcmp(key, "enable-animations") != 0)
        return sd_bus_reply_method_errorf(call, "org.freedesktop.portal.Error.NotFound", "no such setting");
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0 && wrapped) r = sd_bus_message_open_container(reply, 'v', "v");
    if (r >= 0) r = sd_bus_message_append(reply, "v", "b", portal.animations);
    if (r >= 0 && wrapped) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int read_one(sd_bus_message* m, void*, sd_bus_error* error) {
    if (!portal_now().read_one) return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_METHOD, "no ReadOne here");
    return answer(m, false);
}
int read_wrapped(sd_bus_message* m, void*, sd_bus_error*) { return answer(m, true); }

const sd_bus_vtable SETTINGS_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ReadOne", "ss", "v", read_one, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Read", "ss", "v", read_wrapped, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The portal on the bus while it lives, served from a thread of its own.
struct PortalService {
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
    bool ok = false;

    PortalService() {
        if (sd_bus_open_user(&bus) < 0) return;
        if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                     SETTINGS_VTABLE, nullptr) < 0)
            return;
        if (sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) return;
        ok = true;
        thread = std::thread([this] {
            while (!stop) {
                while (sd_bus_process(bus, nullptr) > 0) {
                }
                sd_bus_wait(bus, 20000);
            }
        });
    }
    ~PortalService() {
        stop = true;
        if (thread.joinable()) thread.join();
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }
};

TEST(SystemMotion, TheDesktopPortalsAnimationSetting) {
    ASSERT_NE(nullptr, std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "runs under dbus-run-session";
    EXPECT_EQ(0, system_prefers_calm()) << "no portal on the bus: no wish";
    PortalService portal;
    ASSERT_TRUE(portal.ok);
    struct Case {
        FakePortal portal;
        int calm;
    } cases[] = {
        {{true, 1, true}, 0},
        {{true, 0, true}, 1},
        {{false, 0, true}, 1},  // an older portal: Read only
        {{false, 1, true}, 0},
        {{true, 0, false}, 0},  // a desktop without the setting
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> hold(g_portal_lock);
            g_portal = c.portal;
        }
        EXPECT_EQ(c.calm, system_prefers_calm()) << "read_one " << c.portal.read_one << ", animations " << c.portal.animations
                                                 << ", has_key " << c.portal.has_key;
    }
}

}  // namespace
