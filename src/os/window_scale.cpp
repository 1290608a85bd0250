#include "os/window_scale.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

// The largest rectangle of the frame's aspect in the output, centred.
static Rect aspect_fit(int out_w, int out_h, int frame_w, int frame_h) {
    int w = out_w, h = out_h;
    if (int64_t(out_w) * frame_h <= int64_t(out_h) * frame_w) {
        h = int(int64_t(out_w) * frame_h / frame_w);
    } else {
        w = int(int64_t(out_h) * frame_w / frame_h);
    }
    return Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

FrameFit frame_fit(int out_w, int out_h, int frame_w, int frame_h) {
    if (out_w <= 0 || out_h <= 0 || frame_w <= 0 || frame_h <= 0) return FrameFit{{0, 0, 0, 0}, 0, 0};
    const int n = std::min(out_w / frame_w, out_h / frame_h);
    if (n >= 1) {
        const int w = n * frame_w, h = n * frame_h;
        return FrameFit{{(out_w - w) / 2, (out_h - h) / 2, w, h}, n, 0};
    }
    return FrameFit{aspect_fit(out_w, out_h, frame_w, frame_h), 0, 0};
}

FrameFit frame_fill(int out_w, int out_h, int frame_w, int frame_h, int share_percent) {
    const FrameFit whole = frame_fit(out_w, out_h, frame_w, frame_h);
    if (share_percent <= 0 || whole.factor == 0) return whole;
    const Rect full = aspect_fit(out_w, out_h, frame_w, frame_h);
    if (int64_t(whole.rect.w) * 100 >= int64_t(full.w) * share_percent) return whole;
    return FrameFit{full, 0, whole.factor + 1};
}

// Rounds toward negative infinity, so points left of or above the frame stay outside it.
static int floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return int(q);
}

int window_to_frame(const WindowScale& ws, int x, int y, int* fx, int* fy) {
    const Rect& s = ws.shown;
    if (s.w <= 0 || s.h <= 0 || ws.frame_w <= 0 || ws.frame_h <= 0) {
        *fx = x;
        *fy = y;
        return 0;
    }
    // Points to drawable pixels: they differ where the system scales a high-density display.
    const int px = ws.window_w > 0 ? floor_div(int64_t(x) * ws.output_w, ws.window_w) : x;
    const int py = ws.window_h > 0 ? floor_div(int64_t(y) * ws.output_h, ws.window_h) : y;
    *fx = floor_div(int64_t(px - s.x) * ws.frame_w, s.w);
    *fy = floor_div(int64_t(py - s.y) * ws.frame_h, s.h);
    return px >= s.x && py >= s.y && px < s.x + s.w && py < s.y + s.h ? 1 : 0;
}

int window_scale_swipe(const WindowScale& ws, int move, int units) {
    if (units <= 0 || ws.shown.h <= 0) return 0;
    return int(std::llround(double(move) / units * ws.output_h * ws.frame_h / ws.shown.h));
}

int high_density_factor(int window_w, int window_h, int drawable_w, int drawable_h, float display_dpi,
                        int usable_w, int usable_h, int frame_w, int frame_h) {
    if (drawable_w > window_w || drawable_h > window_h) return 1;
    if (!(display_dpi >= 2.0f * STANDARD_DPI)) return 1;
    int n = std::min(int(display_dpi / STANDARD_DPI), MAX_WINDOW_SCALE);
    if (usable_w > 0 && usable_h > 0 && frame_w > 0 && frame_h > 0)
        n = std::min(n, std::min(usable_w / frame_w, usable_h / frame_h));
    return std::max(n, 1);
}

int visible_after(int visible, uint8_t window_event) {
    switch (window_event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: return 0;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED: return 1;
        default: return visible;
    }
}

int is_fullscreen_key(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) return 0;
    const SDL_Keycode sym = key.keysym.sym;
    if (sym == SDLK_F11) return 1;
    return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0 ? 1 : 0;
}

void window_scale_start(WindowScale* ws, SDL_Window* window, SDL_Renderer* renderer, int frame_w, int frame_h,
                        int use_target) {
    *ws = WindowScale{};
    ws->window = window;
    ws->renderer = renderer;
    ws->frame_w = frame_w;
    ws->frame_h = frame_h;
    ws->visible = 1;
    ws->read_mouse = SDL_GetMouseState;
    if (use_target && SDL_RenderTargetSupported(renderer)) {
        // The window's own format: the frame's blending and copies then match drawing into the window.
        uint32_t format = window != nullptr ? SDL_GetWindowPixelFormat(window) : uint32_t{SDL_PIXELFORMAT_UNKNOWN};
        SDL_RendererInfo info;
        const bool known = SDL_GetRendererInfo(renderer, &info) == 0;
        // The software renderer copies the frame into the window's surface at each present, which on
        // the page is of another channel order than the display's: a frame in its order is a plain copy.
        SDL_Surface* surface = known && (info.flags & SDL_RENDERER_SOFTWARE) != 0 && window != nullptr
                                   ? SDL_GetWindowSurface(window)
                                   : nullptr;
        if (surface != nullptr) format = surface->format->format;
        bool taken = false;
        for (uint32_t i = 0; known && i < info.num_texture_formats; ++i) taken |= info.texture_formats[i] == format;
        if (!taken) format = SDL_PIXELFORMAT_ARGB8888;
        ws->frame = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, frame_w, frame_h);
        if (ws->frame != nullptr && SDL_SetRenderTarget(renderer, ws->frame) != 0) {
            SDL_DestroyTexture(ws->frame);
            ws->frame = nullptr;
        }
    }
    SDL_RendererInfo info;
    ws->keeps_pixels = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    ws->border_stale = 1;
    if (ws->frame != nullptr) {
        SDL_SetTextureBlendMode(ws->frame, SDL_BLENDMODE_NONE);
    } else {
        SDL_RenderSetLogicalSize(renderer, frame_w, frame_h);
    }
    window_scale_refresh(ws);
}

// Where the frame lands in an output of out_w×out_h pixels; the border is filled anew when that moves.
static void place_frame(WindowScale* ws, int out_w, int out_h) {
    const FrameFit fit = frame_fill(out_w, out_h, ws->frame_w, ws->frame_h, ws->fill_share);
    const Rect& s = ws->shown;
    if (out_w != ws->output_w || out_h != ws->output_h || fit.rect.x != s.x || fit.rect.y != s.y ||
        fit.rect.w != s.w || fit.rect.h != s.h)
        ws->border_stale = 1;
    ws->output_w = out_w;
    ws->output_h = out_h;
    ws->shown = fit.rect;
    ws->factor = fit.factor;
    ws->sharp = fit.sharp;
}

void window_scale_refresh(WindowScale* ws) {
    if (ws->window == nullptr) return;
    SDL_GetWindowSize(ws->window, &ws->window_w, &ws->window_h);
    int out_w = 0, out_h = 0;
    SDL_GetWindowSizeInPixels(ws->window, &out_w, &out_h);
    place_frame(ws, out_w, out_h);
}

// Mouse coordinates of an event, mapped in place; 1 when they are on the frame.
static int map_point(const WindowScale& ws, int32_t* x, int32_t* y) {
    int fx = 0, fy = 0;
    const int inside = window_to_frame(ws, *x, *y, &fx, &fy);
    *x = fx;
    *y = fy;
    return inside;
}

int window_scale_event(WindowScale* ws, SDL_Event* event) {
    switch (event->type) {
        case SDL_WINDOWEVENT:
            ws->visible = visible_after(ws->visible, event->window.event);
            ws->border_stale = 1;  // the window's pixels may have been made anew (a resize, a new surface)
            if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) window_scale_refresh(ws);
            return 0;
        default: break;
    }
    // The direct path keeps SDL's logical size, which maps events itself.
    if (ws->frame == nullptr) return 0;
    switch (event->type) {
        case SDL_MOUSEBUTTONDOWN: return map_point(*ws, &event->button.x, &event->button.y) ? 0 : 1;
        case SDL_MOUSEBUTTONUP: map_point(*ws, &event->button.x, &event->button.y); return 0;
        case SDL_MOUSEMOTION: map_point(*ws, &event->motion.x, &event->motion.y); return 0;
        case SDL_MOUSEWHEEL: map_point(*ws, &event->wheel.mouseX, &event->wheel.mouseY); return 0;
        default: return 0;
    }
}

Pointer window_scale_pointer(WindowScale* ws, const Pointer& previous, uint32_t press_events) {
    int wx = 0, wy = 0, x = 0, y = 0;
    uint32_t buttons = (ws->read_mouse != nullptr ? ws->read_mouse : SDL_GetMouseState)(&wx, &wy);
    if (ws->frame == nullptr) {
        // The direct path: SDL's logical size places the frame; map through it as SDL maps events.
        float lx = float(wx), ly = float(wy);
        if (ws->renderer != nullptr) SDL_RenderWindowToLogical(ws->renderer, wx, wy, &lx, &ly);
        return pointer_next(int(std::floor(lx)), int(std::floor(ly)), buttons, press_events);
    }
    const int inside = window_to_frame(*ws, wx, wy, &x, &y);
    if ((buttons & SDL_BUTTON_LMASK) == 0) {
        ws->border_press = 0;
    } else if (!ws->border_press && !inside && (previous.buttons & SDL_BUTTON_LMASK) == 0) {
        ws->border_press = 1;
    }
    if (ws->border_press) buttons &= ~uint32_t(SDL_BUTTON_LMASK);
    return pointer_next(x, y, buttons, press_events);
}

void window_scale_toggle_fullscreen(WindowScale* ws) {
    // The window's own flag: fullscreen may have ended without us (the window manager).
    const int now = ws->window != nullptr && (SDL_GetWindowFlags(ws->window) & SDL_WINDOW_FULLSCREEN) != 0;
    window_scale_set_fullscreen(ws, now ? 0 : 1);
}

void window_scale_set_fullscreen(WindowScale* ws, int on) {
    if (ws->window == nullptr) return;
    SDL_SetWindowFullscreen(ws->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_scale_refresh(ws);
}

// Black wherever the frame does not land; the frame's copy sets every pixel inside it.
static void fill_border(SDL_Renderer* renderer, int out_w, int out_h, Rect s) {
    const SDL_Rect bands[4] = {{0, 0, out_w, s.y},
                               {0, s.y + s.h, out_w, out_h - s.y - s.h},
                               {0, s.y, s.x, s.h},
                               {s.x + s.w, s.y, out_w - s.x - s.w, s.h}};
    set_draw_colour(renderer, 0xFF000000u);
    for (const SDL_Rect& b : bands)
        if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer, &b);
}

// The frame enlarged pixel for pixel to the sharp factor, ready to be smoothed down; null when the
// frame is not shown that way or the copy cannot be made (then the frame is filtered as it is).
static SDL_Texture* sharp_copy(WindowScale* ws, SDL_Renderer* renderer) {
    if (ws->sharp <= 1) return nullptr;
    const int w = ws->sharp * ws->frame_w, h = ws->sharp * ws->frame_h;
    int made_w = 0, made_h = 0;
    if (ws->sharp_frame != nullptr && (SDL_QueryTexture(ws->sharp_frame, nullptr, nullptr, &made_w, &made_h) != 0 ||
                                       made_w != w || made_h != h)) {
        SDL_DestroyTexture(ws->sharp_frame);
        ws->sharp_frame = nullptr;
    }
    if (ws->sharp_frame == nullptr) {
        uint32_t format = SDL_PIXELFORMAT_ARGB8888;
        SDL_QueryTexture(ws->frame, &format, nullptr, nullptr, nullptr);
        ws->sharp_frame = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
        if (ws->sharp_frame == nullptr) return nullptr;
        SDL_SetTextureBlendMode(ws->sharp_frame, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(ws->sharp_frame, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer, ws->sharp_frame) != 0) return nullptr;
    SDL_SetTextureScaleMode(ws->frame, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer, ws->frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return ws->sharp_frame;
}

void window_scale_present(WindowScale* ws, SDL_Renderer* renderer) {
    if (ws->frame == nullptr) {
        SDL_RenderPresent(renderer);
        return;
    }
    SDL_SetRenderTarget(renderer, nullptr);
    window_scale_refresh(ws);
    int out_w = 0, out_h = 0;
    // Draw where the renderer says the pixels are; mapping follows the same geometry.
    if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) == 0) place_frame(ws, out_w, out_h);
    if (ws->border_stale || !ws->keeps_pixels) {
        fill_border(renderer, ws->output_w, ws->output_h, ws->shown);
        ws->border_stale = 0;
    }
    const SDL_Rect dst = {ws->shown.x, ws->shown.y, ws->shown.w, ws->shown.h};
    SDL_Texture* sharp = sharp_copy(ws, renderer);
    if (sharp != nullptr) {
        SDL_RenderCopy(renderer, sharp, nullptr, &dst);
    } else {
        // Whole factors stay crisp: each frame pixel an N×N block; below 1× filtering keeps text legible.
        SDL_SetTextureScaleMode(ws->frame, ws->factor > 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_RenderCopy(renderer, ws->frame, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, ws->frame);
}

void window_scale_release(WindowScale* ws) {
    if (ws->frame != nullptr) SDL_DestroyTexture(ws->frame);
    if (ws->sharp_frame != nullptr) SDL_DestroyTexture(ws->sharp_frame);
    ws->frame = nullptr;
    ws->sharp_frame = nullptr;
}
