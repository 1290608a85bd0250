// Retries of a device that does not open yet would each have alsa-lib print its complaints.
#include "engine_internal.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>

namespace {

extern "C" void alsa_say_nothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void alsa_errors_quiet() {
    // Only when SDL has loaded it; our own reference keeps it (and the handler) past SDL's unload.
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(alsa_say_nothing);
}
#else
void alsa_errors_quiet() {}
#endif
