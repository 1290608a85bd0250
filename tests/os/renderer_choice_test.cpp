// The renderer choice: which OpenGL renderer strings are a CPU emulation, and the headless path.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "os/renderer_choice.h"

TEST(RendererChoice, SoftwareOpenGlIsToldByItsRendererString) {
    const struct {
        const char* gl;
        int software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
        {"softpipe", 1},
        {"Software Rasterizer", 1},
        {"Mesa X11 swrast", 1},
        {"GDI Generic", 1},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", 1},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", 0},  // LLVM is not llvmpipe
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 0},
        {"virgl (NVIDIA GeForce RTX 3060)", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.software, is_software_gl(c.gl)) << (c.gl != nullptr ? c.gl : "(null)");
}

// Headless (SDL's dummy driver) there is no OpenGL: the software renderer, as the suites draw with.
TEST(RendererChoice, WithoutOpenGlTheSoftwareRendererDraws) {
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 640, 480, 0);
    ASSERT_NE(nullptr, window);
    GlProbe none{0, -1, -1};
    const RendererChoice choice = choose_renderer(window, &none);
    ASSERT_NE(nullptr, choice.renderer);
    EXPECT_STREQ("software", choice.name);
    EXPECT_STREQ("", choice.gl);
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);  // the Windows suites name the software one
    EXPECT_EQ(named != nullptr && named[0] != '\0' ? 1 : 0, choice.listener_chose);
    SDL_DestroyRenderer(choice.renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
