// Line breaking of the README text: one walk that both the measure and the drawing use,
// so the two always agree on where display lines start and end.
#pragma once

struct ReadmeLine {
    const char* begin;  // the line's bytes are [begin, end)
    const char* end;
    int blank;          // 1 for a line that is only an LF
};

// Breaks off the display line that starts at s (not at the terminating NUL) for a text area
// wt pixels wide; returns where the next display line starts.
const char* readme_break_line(const char* s, int wt, ReadmeLine* line);

using ReadmeLineVisitor = void (*)(const ReadmeLine& line, void* context);

// Visits every display line of a NUL-terminated text in order; returns how many there are.
// A null visitor only counts.
int readme_walk_lines(const char* text, int wt, ReadmeLineVisitor visit, void* context);
