#include "visuals/svg_style_guard.h"

#include <cstring>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool names_class(const char* from, const char* to) {
    for (const char* p = from; p + 5 <= to; ++p)
        if (std::memcmp(p, "class", 5) == 0) return true;
    return false;
}

// The parser reads a body's last declaration one byte past its end unless it holds a ':'.
bool last_declaration_ends(const char* from, const char* to) {
    const char* last = from;
    for (const char* p = from; p < to; ++p)
        if (*p == ';') last = p + 1;
    if (last == to) return true;
    for (const char* p = last; p < to; ++p)
        if (*p == ':') return true;
    return false;
}

// The parser's reading of one text as rules: selectors, then a body between braces.
bool text_rules_safe(const char* s, const char* end) {
    while (s < end && is_space(*s)) ++s;
    enum { BETWEEN, SELECTOR, BODY } state = BETWEEN;
    int open_classes = 0;
    const char* start = s;
    for (; s < end; ++s) {
        const char c = *s;
        if (state == BODY) {
            if (c == '{') {
                start = s + 1;
            } else if (c == '}') {
                if (open_classes > 0 && (names_class(start, s) || !last_declaration_ends(start, s))) return false;
                open_classes = 0;
                state = BETWEEN;
            }
        } else if (is_space(c) || c == '{' || c == ',') {
            if (state == SELECTOR) {
                if (*start == '.') ++open_classes;
                start = s + 1;
                state = c == ',' ? BETWEEN : BODY;
            }
        } else if (state == BETWEEN) {
            start = s;
            state = SELECTOR;
        }
    }
    return open_classes == 0;
}

}  // namespace

bool svg_style_rules_safe(const char* text) {
    // The parser's split: text runs to a '<', a tag to the next '>'.
    const char* mark = text;
    bool in_tag = false;
    const char* s = text;
    for (; *s != '\0'; ++s) {
        if (!in_tag && *s == '<') {
            if (!text_rules_safe(mark, s)) return false;
            in_tag = true;
        } else if (in_tag && *s == '>') {
            mark = s + 1;
            in_tag = false;
        }
    }
    return in_tag || text_rules_safe(mark, s);
}
