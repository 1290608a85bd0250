#include "text/readme_layout.h"

#include "text/font.h"

// The end of the unit at q: a space, a "**" pair, or one UTF-8 sequence.
static const char* unit_end(const char* q) {
    if (*q == ' ') return q + 1;
    if (q[0] == '*' && q[1] == '*') return q + 2;
    const char* c = q;
    utf8_next(&c);
    return c;
}

const char* readme_break_line(const char* s, int wt, ReadmeLine* line) {
    line->begin = s;
    line->blank = 0;
    if (*s == '\n') {
        line->end = s;
        line->blank = 1;
        return s + 1;
    }
    const char* q = s;
    const char* last_space = nullptr;
    const char* next = nullptr;
    // Units split the text the way the width measure walks it, so widths add up unit by unit.
    int width = 0;
    for (;;) {
        if (*q == '\0' || *q == '\n') {
            line->end = q;
            next = q;
            break;
        }
        const char* c = unit_end(q);
        if (*q == ' ') last_space = q;
        width += readme_text_width(q, int(c - q));
        if (width > wt) {
            if (last_space != nullptr && last_space > s) {
                line->end = last_space;
                next = last_space + 1;
            } else if (q > s) {
                line->end = q;
                next = q;
            } else {
                // A unit wider than the whole area still takes a line of its own, so the walk moves on.
                line->end = c;
                next = c;
            }
            break;
        }
        q = c;
    }
    if (*next == '\n') ++next;  // the LF ends the line just broken off
    return next;
}

int readme_walk_lines(const char* text, int wt, ReadmeLineVisitor visit, void* context) {
    if (text == nullptr) return 0;
    int count = 0;
    const char* s = text;
    while (*s != '\0') {
        ReadmeLine line;
        s = readme_break_line(s, wt, &line);
        if (visit != nullptr) visit(line, context);
        ++count;
    }
    return count;
}
