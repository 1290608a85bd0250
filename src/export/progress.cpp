/*
 * Draws one terminal line per track, going back to its start for each redraw and ending it with
 * the outcome.
 */
#include "export/progress.h"

#include <cstdint>

void progress_start(ExportProgress* p, const std::string& label) {
    p->label = label;
    // No real percentage is -1, so a live line draws at once: 0 of 1 gives 0%.
    p->shown_percent = -1;
    progress_update(p, 0, 1);
}

void progress_update(ExportProgress* p, uint64_t done, uint64_t total) {
    if (!p->live) return;
    const int percent = total == 0 ? 100 : static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == p->shown_percent) return;
    p->shown_percent = percent;
    std::fprintf(p->out, "\r%s  %3d%%", p->label.c_str(), percent);
    std::fflush(p->out);
}

void progress_end(ExportProgress* p, const char* outcome) {
    if (!p->live) return;
    std::fprintf(p->out, "\r%s  %s\n", p->label.c_str(), outcome);
    std::fflush(p->out);
}
