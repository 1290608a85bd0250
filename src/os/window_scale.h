// The 640×480 frame in a window of any size: drawn off screen at its own size, shown at the
// largest whole factor that fits (centred on black), the mouse mapped back into it, and nothing
// drawn while the window cannot be seen.
#pragma once

#include <cstdint>

#include "shared/draw.h"
#include "shared/pointer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_KeyboardEvent;
union SDL_Event;

constexpr int MAX_WINDOW_SCALE = 8;
constexpr float STANDARD_DPI = 96.0f;

struct WindowScale {
    SDL_Window* window;       // not owned
    SDL_Renderer* renderer;   // not owned
    SDL_Texture* frame;   // the off-screen frame, the render target between presents; null: the
                          // renderer cannot target textures and the frame is drawn as it always was
    int frame_w, frame_h;
    int window_w, window_h;  // window size in points, the unit of mouse coordinates
    int output_w, output_h;  // the window's drawable size in pixels
    Rect shown;              // where the frame lands in the output, in pixels
    int factor;              // whole factor it is shown at; 0 when fitted below 1× or sharp (filtered)
    int fill_share;          // percent of the output's limiting side the frame fills at least; 0: whole factors
    int sharp;               // >1: the frame is enlarged this many times into `sharp_frame`, then smoothed down
    SDL_Texture* sharp_frame;  // made when first needed, remade when `sharp` changes
    int visible;             // 0 while minimised or hidden: the frame draws nothing
    int border_press;        // a left press that began on the border; hidden from the frame until released
    int keeps_pixels;        // the output keeps its pixels from one present to the next (SDL's software renderer)
    int border_stale;        // the black border must be filled at the next present: new geometry, a window event
    uint32_t (*read_mouse)(int* x, int* y);  // SDL_GetMouseState; tests press buttons through a stand-in
};

struct FrameFit {
    Rect rect;
    int factor;  // 0: not a whole factor (below 1×, or enlarged sharp and smoothed down), the aspect kept
    int sharp;   // >1: the whole factor the frame is enlarged to, pixel for pixel, before it is smoothed down
};

// Where a frame_w×frame_h frame lands in an out_w×out_h output: the largest whole factor that fits,
// centred; when even 1× does not fit, the largest rectangle of the frame's aspect, centred.
FrameFit frame_fit(int out_w, int out_h, int frame_w, int frame_h);

// As frame_fit, but the frame fills at least `share_percent` of the output's limiting side: where
// whole factors fall short it fills that side, enlarged to the next whole factor and smoothed down
// (crisp edges that do not shimmer). 0 keeps frame_fit's rule.
FrameFit frame_fill(int out_w, int out_h, int frame_w, int frame_h, int share_percent);

// Maps a window point (points) into frame coordinates through the geometry in `ws`. Points beyond
// the frame map on along the same scale (a drag may leave it); returns 1 when the point is on the frame.
int window_to_frame(const WindowScale& ws, int x, int y, int* fx, int* fy);

// A move of `move`/`units` of the window's height (a finger's) in frame pixels.
int window_scale_swipe(const WindowScale& ws, int move, int units);

// The whole factor to open the window at so the frame looks as large as on a standard screen:
// 1 where the system already scales (drawable larger than the window) or the display is not
// high-density, else the display's DPI over 96, rounded down; never more than fits `usable_w`×`usable_h`.
int high_density_factor(int window_w, int window_h, int drawable_w, int drawable_h, float display_dpi,
                        int usable_w, int usable_h, int frame_w, int frame_h);

// The visibility after one SDL window event id (SDL_WINDOWEVENT_*).
int visible_after(int visible, uint8_t window_event);

// F11, or Enter with Alt held; key repeats do not count.
int is_fullscreen_key(const SDL_KeyboardEvent& key);

// Creates the off-screen frame (when `use_target` and the renderer can target textures) and makes
// it the render target; otherwise sets the renderer's logical size as the direct path always did.
void window_scale_start(WindowScale* ws, SDL_Window* window, SDL_Renderer* renderer, int frame_w, int frame_h,
                        int use_target);

// Re-reads the window and drawable sizes and where the frame lands.
void window_scale_refresh(WindowScale* ws);

// Window events and mouse coordinates: maps the event's mouse position into the
// frame in place; returns 1 when the frame must not see the event (handled here, or a press on the border).
int window_scale_event(WindowScale* ws, SDL_Event* event);

// The frame's one sample of the mouse (SDL_GetMouseState) in frame coordinates, after the previous
// frame's; press_events are the buttons pressed by events the frame saw. A left press that began
// on the border is hidden until released.
Pointer window_scale_pointer(WindowScale* ws, const Pointer& previous, uint32_t press_events);

void window_scale_set_fullscreen(WindowScale* ws, int on);
// Fullscreen off when the window is in it now, else on.
void window_scale_toggle_fullscreen(WindowScale* ws);

// Shows the frame: the scaled copy into the window with black around, the present, and the frame
// made the render target again. Draws nothing while the window is not visible. Where the output
// keeps its pixels, the border is filled only when it may have changed.
void window_scale_present(WindowScale* ws, SDL_Renderer* renderer);

// Before the renderer goes.
void window_scale_release(WindowScale* ws);
