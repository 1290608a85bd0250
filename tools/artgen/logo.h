// The player's logo: traced-style letter outlines and a lantern mark.
#pragma once

#include <string>

std::string logo_svg();
