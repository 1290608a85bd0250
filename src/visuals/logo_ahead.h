// The size-bound part of the logo's frame drawn ahead on a helper thread, and kept.
//
// The shape pass and the upscale depend on the raster size alone (LogoPlain), the raster size
// on the logo clock, whose pulse repeats every 2.5 s over a few dozen raster widths. While the
// UI thread sleeps between frames, the helper draws the sizes the next frame's clock is likely
// to ask for; every picture drawn, by the helper or by a frame, is kept (its lit parts only), so
// after one pulse no frame and no helper draws the logo's shapes again. The helper has its own
// parse of the logo and its own rasterizer, so it shares nothing with the UI thread but the
// keep below; pixels and the clock are untouched.
#pragma once

#include "visuals/logo_plain.h"

struct LogoAhead;

// Pictures kept at most (one per raster width, a few more where the height matters).
constexpr int LOGO_KEEP_MAX = 192;
// Sizes wanted at most at a time.
constexpr int LOGO_AHEAD_SLOTS = 3;

// Starts the helper with its own parse of the logo (through `seams`); null when its logo,
// rasterizer or lock cannot be made. Without `helper`, or where no thread can be made (the page),
// there is the keep alone: frames keep what they draw, and after one pulse draw no more.
LogoAhead* logo_ahead_start(const VisualsSeams* seams, int helper);
// Stops and joins the helper and frees every picture kept. Null is ignored.
void logo_ahead_stop(LogoAhead* ahead);

// Lends the kept picture that serves raster size rw×rh for an ow×oh output as a view in *out
// (returns 1), valid until the helper stops; logo_plain_free on the view frees only what was
// added to it (its halved rows). Returns 0 when no kept picture serves that size.
int logo_ahead_find(LogoAhead* ahead, int rw, int rh, int ow, int oh, LogoPlain* out);

// Keeps a picture a frame drew itself: ownership passes and *plain becomes a view of it (returns
// 1). Returns 0, leaving *plain the caller's, when one serving its size is kept or the keep is full.
int logo_ahead_keep(LogoAhead* ahead, LogoPlain* plain);

// Wants the pictures of these raster sizes (at most LOGO_AHEAD_SLOTS, nearest first) for an
// ow×oh output, unless they are kept. The helper starts on them a few milliseconds later.
void logo_ahead_request(LogoAhead* ahead, const int (*sizes)[2], int count, int ow, int oh);
