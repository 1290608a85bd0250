// The size-bound part of the logo's frame drawn ahead on a helper thread.
//
// The shape pass and the upscale depend on the raster size alone (LogoPlain), the raster size
// on the logo clock. While the UI thread sleeps between frames, the helper draws the sizes the
// next frame's clock is likely to ask for; a frame whose size is ready takes that picture
// instead of drawing it, any other frame draws its own. The helper has its own parse of the
// logo and its own rasterizer, so it shares nothing with the UI thread but the slots below;
// pixels and the clock are untouched.
#pragma once

#include "visuals/logo_plain.h"

struct LogoAhead;

constexpr int LOGO_AHEAD_SLOTS = 3;

// Starts the helper; null when its logo, rasterizer, lock or thread cannot be made.
LogoAhead* logo_ahead_start();
// Stops and joins the helper and frees everything it drew. Null is ignored.
void logo_ahead_stop(LogoAhead* ahead);

// Hands over the picture of raster size rw×rh for an ow×oh output if it is ready (returns 1;
// release it with logo_plain_free), else returns 0.
int logo_ahead_take(LogoAhead* ahead, int rw, int rh, int ow, int oh, LogoPlain* out);

// Wants the pictures of these raster sizes (at most LOGO_AHEAD_SLOTS, nearest first) for an
// ow×oh output, with `shrink` also halved (logo_plain_shrink); ready pictures of other sizes are
// dropped. The helper starts on them at once.
void logo_ahead_request(LogoAhead* ahead, const int (*sizes)[2], int count, int ow, int oh, int shrink = 0);
