/* lantern-present-probe: an LD_PRELOAD library that timestamps every SDL_RenderPresent the
   process makes, so the bench measures frames from outside the player. The file named by
   LANTERN_PRESENT_LOG receives one CLOCK_MONOTONIC time in nanoseconds per line. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*PresentFn)(void *renderer);

static PresentFn real_present;
static int log_fd = -2;

void SDL_RenderPresent(void *renderer) {
    if (real_present == NULL) real_present = (PresentFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (real_present != NULL) real_present(renderer);
    if (log_fd == -2) {
        const char *path = getenv("LANTERN_PRESENT_LOG");
        log_fd = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    if (log_fd < 0) return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    if (n > 0) (void)!write(log_fd, line, (size_t)n);
}
