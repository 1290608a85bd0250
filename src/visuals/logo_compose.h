// The logo's shape pass: NanoSVG's own, each shape's pass kept to the rows and columns it can reach.
#pragma once

struct NSVGimage;
struct NSVGrasterizer;

// Composites every shape of `image`, in document order, over the premultiplied canvas (w×h,
// rows w×4 bytes apart) at the given scale, leaving exactly what NanoSVG's shape pass leaves.
// NanoSVG visits, and clears a scanline across, the whole canvas for each shape; a shape cannot
// change a pixel more than a pixel or so below or right of its bounds, so its pass stops there.
// The shape list is cut after each shape and restored around its draw.
void logo_compose(NSVGrasterizer* rasterizer, NSVGimage* image, float scale, unsigned char* canvas, int w, int h);

// How many canvas rows from the top logo_compose can change; the rows below stay as they were.
int logo_reach_rows(const NSVGimage* image, float scale, int h);
