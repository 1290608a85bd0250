// NanoSVG's parser and rasterizer, with the two macros the bundled copy expects from its includer.
#pragma once

#ifndef SDLCALL
#define SDLCALL
#endif
#ifndef HAVE_STDIO_H
#define HAVE_STDIO_H 1
#endif

#include <nanosvg.h>
#include <nanosvgrast.h>
