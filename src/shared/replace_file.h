// Writing a small file whole: written beside and renamed over, so a failed write never leaves a
// cut file under its name.
#pragma once

#include <string>

// Creates the file's folder when missing. False when anything failed; the old file then stays.
bool replace_file(const std::string& path, const std::string& contents);
