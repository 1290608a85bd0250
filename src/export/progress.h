// The export's terminal line: the track and its percentage, rewritten in place on a terminal.
#pragma once

#include <cstdio>
#include <string>

struct ExportProgress {
    std::FILE* out = nullptr;
    int live = 0;          // 0: say nothing until the summary
    int shown_percent = -1;
    std::string label;     // "[2/5] 02 - Static Bloom.flac"
};

void progress_start(ExportProgress* p, const std::string& label);
// Redraws only when the whole percentage changes.
void progress_update(ExportProgress* p, uint64_t done, uint64_t total);
// Ends the track's line: "done" or what went wrong.
void progress_end(ExportProgress* p, const char* outcome);
