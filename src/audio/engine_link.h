// How the binding reaches the engine's entry points: a library opened at run time on the
// desktop (engine_link_dynamic.cpp), the engine linked in on the web (engine_link_static.cpp).
// CMake picks the file.
#pragma once

// The engine at `path`, or null. The static link ignores the path and never fails.
void* engine_link_open(const char* path);
// The entry point called `name`, or null.
void* engine_link_symbol(void* engine, const char* name);
void engine_link_close(void* engine);
