// The three background scenes, painted as colour functions over the 256x192 group area.
#pragma once

#include <vector>

#include "paint.h"

using SceneFn = Rgb (*)(float u, float v);

// "Tide Hours": dusk over the sea, a low sun, a pier with a lantern at its end.
Rgb scene_tide(float u, float v);
// "Static Bloom" / "Iron Lullaby": a night works by the water under a blooming light.
Rgb scene_ironworks(float u, float v);
// "Hollow Antenna" / "gHoSt": a lattice mast on a fogged hill sending rings into the night.
Rgb scene_antenna(float u, float v);

// Samples a scene into a w x h RGB float image (0..255); pixel (i, j) covers the unit cell
// around group point (i / res, j / res), supersampled ss x ss.
std::vector<float> render_scene(SceneFn fn, int w, int h, float res, int ss);
