// The reveal's next picture drawn ahead on a helper thread.
//
// After each frame the UI thread asks for the count the next frame is likely to show; while it
// sleeps, the helper brings the slot's kept canvas to that count and finishes it into a ready
// buffer in the texture's layout. A frame whose count is ready copies that buffer; any other
// frame draws its own picture on the same canvas. The canvas and the rasterizer are shared:
// every use of them, on either thread, happens inside reveal_ahead_lock_canvas. The helper works
// in short pieces and gives the canvas up at the next piece when the UI thread asks for it, so a
// frame waits at most one piece, never a whole re-render. It never touches SDL's renderer.
#pragma once

#include "visuals/raster_compose.h"

struct NSVGrasterizer;
struct RevealAhead;
struct RevealCache;
struct VisualsSeams;

// Starts the helper (its buffers allocated through `seams`) on `cache` (w×h) drawn with `rasterizer`, finishing in `layout`; both stay
// owned by the caller and must outlive the helper. Null when memory, a lock or the thread cannot
// be had.
RevealAhead* reveal_ahead_start(const VisualsSeams* seams, RevealCache* cache, NSVGrasterizer* rasterizer, const PixelLayout& layout);
// Stops and joins the helper (it gives up a picture it is drawing) and frees its buffers. Null is ignored.
void reveal_ahead_stop(RevealAhead* ahead);

// Wants the picture of count q (-1: none) ready for a later frame. The helper starts on it a few
// milliseconds later, unless it is already ready.
void reveal_ahead_request(RevealAhead* ahead, int q);
// Whether the picture of count q is ready.
int reveal_ahead_ready(RevealAhead* ahead, int q);
// Copies the ready picture of count q into `out` (rows `out_pitch` bytes apart) and returns 1,
// or returns 0 when the ready picture is of another count.
int reveal_ahead_take(RevealAhead* ahead, int q, unsigned char* out, int out_pitch);

// The UI thread's own use of the shared canvas and rasterizer. Null is ignored.
void reveal_ahead_lock_canvas(RevealAhead* ahead);
void reveal_ahead_unlock_canvas(RevealAhead* ahead);
