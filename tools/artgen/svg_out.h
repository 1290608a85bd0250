// Writes the documents as text.
#pragma once

#include <string>
#include <vector>

#include "fit.h"

// The opacity goes once on the group, or on every polygon when `opacity_each` is set.
std::string background_svg(const std::vector<Quad>& quads, unsigned backdrop_grey, bool opacity_each);
bool write_file(const std::string& path, const std::string& text);
// Writes an RGB float image (0..255) as binary PPM.
bool write_ppm(const std::string& path, const std::vector<float>& rgb, int w, int h);
