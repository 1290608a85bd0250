// A file written under a temporary name beside its final one and renamed only when complete,
// so a failed export never leaves a cut file under the name a listener would open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes `bytes` from data to file; returns how many were written (fewer on failure, with errno
// set). The default is fwrite; tests pass one that runs out of space.
using ExportWriteFn = size_t (*)(const void* data, size_t bytes, std::FILE* file);

struct OutputFile {
    std::FILE* file = nullptr;
    std::string final_path;  // UTF-8
    std::string temp_path;   // final_path + ".part"
    ExportWriteFn write_fn = nullptr;
    int error = 0;           // the first failure's code, 0 while all is well
    int closed = 0;          // 1 once output_close has closed the temporary file intact
    std::string error_text;  // and its phrase
};

// Creates the temporary file. Returns 1, or 0 with out->error set.
int output_open(OutputFile* out, const std::string& final_path, ExportWriteFn write_fn);
// Each returns 1, or 0 once anything has failed (later calls then do nothing).
int output_write(OutputFile* out, const void* data, size_t bytes);
int output_seek(OutputFile* out, uint64_t offset);
int output_tell(OutputFile* out, uint64_t* offset);
// Flushes and closes the temporary file, which stays under its temporary name (to be tagged
// before the rename). Returns 1; on failure 0, and the temporary file is gone.
int output_close(OutputFile* out);
// Closes (when still open) and renames onto the final name. Returns 1; on failure 0, and the
// temporary file is gone.
int output_commit(OutputFile* out);
// Closes and deletes the temporary file. Safe on a file never opened or already finished.
void output_abandon(OutputFile* out);
// The first failure as one phrase ("No space left on device").
std::string output_error_text(const OutputFile& out);
