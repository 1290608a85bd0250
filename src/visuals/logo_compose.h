// The logo's shape pass: NanoSVG's own, each shape stopped below its last row.
#pragma once

struct NSVGimage;
struct NSVGrasterizer;

// Composites every shape of `image`, in document order, over the premultiplied canvas (w×h,
// rows w×4 bytes apart) at the given scale, leaving exactly what NanoSVG's shape pass leaves.
// NanoSVG visits every row of the canvas for each shape; a shape cannot change a row more than
// a pixel or so below its bounds, so its pass stops there. The shape list is cut after each
// shape and restored around its draw.
void logo_compose(NSVGrasterizer* rasterizer, NSVGimage* image, float scale, unsigned char* canvas, int w, int h);
