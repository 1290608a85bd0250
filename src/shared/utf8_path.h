// Paths as the player carries them: UTF-8 strings. On Windows the narrow C and C++ calls read a
// name in the ANSI code page, so everything that names a file goes through these.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

std::filesystem::path utf8_path(const std::string& text);
std::string path_utf8(const std::filesystem::path& path);
// fopen with a UTF-8 name; mode as fopen's ("rb", "wb").
std::FILE* open_utf8(const std::string& path, const char* mode);
