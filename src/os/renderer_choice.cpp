/*
 * Decides between SDL's accelerated and software renderers by reading the driver's OpenGL name and
 * looking for known CPU rasterizers in it. gl_probe_start forks a child that writes that name down
 * a pipe; choose_renderer later collects it through finish_probe, or asks in-process when no child
 * runs. An empty name means unknown and leaves the accelerated path in place. GlProbe carries the
 * pipe and pid between the calls, and its running flag makes gl_probe_end harmless to repeat.
 */
#include "os/renderer_choice.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "os/display_check.h"

namespace {

constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER, without pulling in the GL headers
constexpr int PROBE_TIMEOUT_MS = 3000;
using GetStringFn = const unsigned char*(SDLCALL*)(unsigned);

// Matched as substrings in any letter case, so "GDI Generic" is found by the last entry.
const char* const SOFTWARE_GL_NAMES[] = {"llvmpipe", "softpipe", "software rasterizer", "swrast", "gdi generic"};

void copy_name(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from != nullptr ? from : ""); }

int render_driver_named() {
    // SDL also looks in the environment for a hint, so SDL_RENDER_DRIVER counts here even before
    // SDL is initialised.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return driver != nullptr && driver[0] != '\0' ? 1 : 0;
}

// Whether the renderer SDL picks for SDL_RENDERER_ACCELERATED, the first in its order, is OpenGL.
int accelerated_is_gl() {
    const int n = SDL_GetNumRenderDrivers();
    for (int i = 0; i < n; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) continue;
        // Comparing six characters accepts "opengles2" as well as "opengl". The loop ends at the
        // first accelerated driver, whatever it is.
        return std::strncmp(info.name, "opengl", 6) == 0 ? 1 : 0;
    }
    return 0;
}

// GL_RENDERER from a bare context on a hidden window of its own (video initialised).
void read_gl_renderer(char* out, size_t size) {
    out[0] = '\0';
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    if (context != nullptr) {
        // Looked up only once the context exists, since creating it also makes it current and
        // glGetString needs a current context.
        const auto get_string = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
        if (get_string != nullptr) copy_name(out, size, reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)));
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
}

void finish_probe(GlProbe* probe, char* out, size_t size) {
    out[0] = '\0';
#if !defined(_WIN32)
    size_t got = 0;
    // One deadline for the whole answer, not for each read: if the first bytes take 2000 ms, the
    // rest have 1000 ms.
    const uint64_t end = SDL_GetTicks64() + PROBE_TIMEOUT_MS;
    while (got + 1 < size) {
        const int64_t left = static_cast<int64_t>(end) - static_cast<int64_t>(SDL_GetTicks64());
        if (left <= 0) break;
        pollfd p{probe->fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;  // a quit signal early on is the loop's business
        if (ready <= 0) break;
        const ssize_t n = read(probe->fd, out + got, size - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the pipe, reached once the child has exited; a newline alone does not
        // end the loop.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out[got] = '\0';
    char* line_end = std::strchr(out, '\n');
    // Only a whole line is an answer; a child that hung or died says nothing.
    if (line_end != nullptr) *line_end = '\0';
    else out[0] = '\0';
#else
    (void)size;  // no child is ever started there
#endif
    gl_probe_end(probe);
}

}  // namespace

int is_software_gl(const char* gl_renderer) {
    if (gl_renderer == nullptr) return 0;
    for (const char* name : SOFTWARE_GL_NAMES) {
        const size_t n = std::strlen(name);
        // Tries every start position: "Mesa llvmpipe" matches at offset 5. The comparison stops at
        // the terminator, so a short tail is not overrun.
        for (const char* p = gl_renderer; *p != '\0'; ++p)
            if (SDL_strncasecmp(p, name, n) == 0) return 1;
    }
    return 0;
}

GlProbe gl_probe_start() {
    GlProbe probe{0, -1, -1};
#if !defined(_WIN32)
    if (render_driver_named() || !accelerated_is_gl() || !display_named()) return probe;
    int fds[2];
    if (pipe(fds) != 0) return probe;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);  // a GL driver's chatter is not the player's
        char gl[128] = "";
        if (start_video(0)) read_gl_renderer(gl, sizeof gl);  // retried like the player's own connection
        char line[160];
        const int n = std::snprintf(line, sizeof line, "%s\n", gl);
        // The newline goes out even when the name is empty, so "no name" arrives as a whole line.
        // At most 127 characters, newline and terminator fit in 160 bytes.
        if (n > 0) (void)!write(fds[1], line, static_cast<size_t>(n));
        // Skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(0);
    }
    // While the parent held this write end open, finish_probe would never see the end of the pipe
    // and would wait out its timeout.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return probe;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    probe = GlProbe{1, fds[0], static_cast<long>(pid)};
#endif
    return probe;
}

void gl_probe_end(GlProbe* probe) {
    if (!probe->running) return;
#if !defined(_WIN32)
    close(probe->fd);
    const pid_t pid = static_cast<pid_t>(probe->pid);
    // A child that already exited is reaped here; otherwise it is killed, and the blocking wait
    // keeps it from staying a zombie.
    if (waitpid(pid, nullptr, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
#endif
    probe->running = 0;
}

RendererChoice choose_renderer(SDL_Window* window, GlProbe* probe) {
    // Zeroed, so the null checks on renderer below also cover the case where no creation was tried
    // yet.
    RendererChoice choice{};
    choice.listener_chose = render_driver_named();
    if (probe != nullptr && probe->running) {
        finish_probe(probe, choice.gl, sizeof choice.gl);
    } else if (!choice.listener_chose && accelerated_is_gl()) {
        read_gl_renderer(choice.gl, sizeof choice.gl);
    }
    if (!choice.listener_chose && is_software_gl(choice.gl)) {
        // Without this SDL would show the software renderer's window through OpenGL again;
        // an environment setting of the listener's still wins over it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        choice.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    // Reached with null both when software was not wanted and when creating it failed.
    if (choice.renderer == nullptr) choice.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // A machine without a GPU must still show the player.
    if (choice.renderer == nullptr) choice.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_RendererInfo info;
    if (choice.renderer != nullptr && SDL_GetRendererInfo(choice.renderer, &info) == 0)
        copy_name(choice.name, sizeof choice.name, info.name);
    return choice;
}

void report_renderer(const RendererChoice& choice) {
    const char* show = std::getenv("LANTERN_SHOW_RENDERER");
    if (show == nullptr || std::strcmp(show, "1") != 0) return;
    const int software = std::strcmp(choice.name, "software") == 0;
    const char* framebuffer = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // For example "lantern: renderer software, OpenGL is llvmpipe, framebuffer acceleration 0"
    // after the hint was set above.
    std::fprintf(stderr, "lantern: renderer %s%s%s%s%s%s\n", choice.name[0] != '\0' ? choice.name : "none",
                 choice.listener_chose ? " (SDL_RENDER_DRIVER)" : "", choice.gl[0] != '\0' ? ", OpenGL is " : "",
                 choice.gl, software ? ", framebuffer acceleration " : "",
                 software ? (framebuffer != nullptr ? framebuffer : "default") : "");
}
