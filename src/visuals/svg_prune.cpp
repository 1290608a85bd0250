/*
 * Compacts each path's points in place, moving the kept segments down over the dropped ones and
 * then shortening npts. A path made only of such segments keeps just its start point.
 */
#include "visuals/svg_prune.h"

#include "visuals/svg_library.h"

static bool is_point(const float* seg) {
    return seg[0] == seg[2] && seg[2] == seg[4] && seg[4] == seg[6] && seg[1] == seg[3] && seg[3] == seg[5] &&
           seg[5] == seg[7];
}

int svg_drop_empty_segments(NSVGimage* image) {
    if (image == nullptr) return 0;
    int dropped = 0;
    for (NSVGshape* shape = image->shapes; shape != nullptr; shape = shape->next) {
        for (NSVGpath* path = shape->paths; path != nullptr; path = path->next) {
            // pts holds the start point, then three points per segment.
            if (path->npts < 4 || (path->npts - 1) % 3 != 0) continue;
            int kept = 1;
            for (int i = 0; i + 3 < path->npts; i += 3) {
                const float* seg = &path->pts[i * 2];
                if (is_point(seg)) {
                    ++dropped;
                    continue;
                }
                // The segment's start is not copied: a dropped segment ends where it began, so the
                // last kept point already equals it.
                for (int k = 2; k < 8; ++k) path->pts[kept * 2 + k - 2] = seg[k];
                kept += 3;
            }
            path->npts = kept;
        }
    }
    return dropped;
}
