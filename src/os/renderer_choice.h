// Which renderer draws the window: the accelerated one where a GPU backs it, SDL's software
// renderer on its own window framebuffer where "accelerated" would be OpenGL emulated on the CPU.
#pragma once

#include <cstddef>

struct SDL_Renderer;
struct SDL_Window;

// 1 when an OpenGL GL_RENDERER string names a CPU rasterizer (llvmpipe, softpipe, swrast, the
// Windows GDI fallback); such a "GPU" costs several times what SDL's own software path does.
int is_software_gl(const char* gl_renderer);

// The GL_RENDERER question asked in a child process: opening a software GL maps its compiler
// into the process, which would stay in the player's peak memory had it asked itself.
struct GlProbe {
    int running;  // 0: no child (not needed, or not possible here)
    int fd;       // the child's answer, one line
    long pid;
};

// Before SDL_Init and before any thread starts (it forks): starts the child when SDL's
// accelerated renderer would be OpenGL and the listener did not name a render driver.
GlProbe gl_probe_start();

// Ends the child without waiting for its answer (the player stops before it has a window).
void gl_probe_end(GlProbe* probe);

struct RendererChoice {
    SDL_Renderer* renderer;  // null when none could be made
    char name[32];           // SDL's renderer name ("software", "opengl", ...)
    char gl[128];            // GL_RENDERER of the OpenGL the accelerated renderer would use; empty when unknown
    int listener_chose;      // SDL_RENDER_DRIVER was set: taken as given
};

// Creates the window's renderer, before anything is drawn in the window. With SDL_RENDER_DRIVER
// set, SDL's choice stands; otherwise the accelerated renderer unless its OpenGL is a software
// one, then the software renderer on SDL's native framebuffer. Takes the probe's answer (and
// ends the child); without a probe it asks in this process.
RendererChoice choose_renderer(SDL_Window* window, GlProbe* probe);

// With LANTERN_SHOW_RENDERER=1 in the environment, one line on stderr naming the path taken.
void report_renderer(const RendererChoice& choice);
