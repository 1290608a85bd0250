// Parsed SVG images without the curve segments that draw nothing.
#pragma once

struct NSVGimage;

// Removes every cubic segment whose four points are all the same point, such as the closing
// segment NanoSVG adds to a path that already ends where it began. NanoSVG's flattening never
// finds such a segment flat, so it subdivides it to its depth limit and then adds no point:
// dropping it changes no pixel and saves about two thousand calls per closed path and render.
// Returns how many segments were removed.
int svg_drop_empty_segments(NSVGimage* image);
