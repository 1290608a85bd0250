// Arbitrary bytes through the decoder, the span drawer, the width measure and README line breaking.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "text/font.h"
#include "text/readme_layout.h"

namespace {

struct Walk {
    const char* text_end;
};

void check_line(const ReadmeLine& line, void* context) {
    const auto* walk = static_cast<const Walk*>(context);
    if (line.begin > line.end || line.end > walk->text_end) std::abort();
    int bold = 0;
    draw_readme_span(nullptr, line.begin, line.end, 0, 0, 0xFFFFFFFFu, &bold);
    (void)readme_text_width(line.begin, static_cast<int>(line.end - line.begin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The player's texts are NUL-terminated; give the walk exactly that, with no slack behind it.
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) return 0;
    std::memcpy(text, data, size);
    text[size] = '\0';
    const char* end = text + std::strlen(text);

    for (const char* p = text; *p != '\0';) {
        const char* before = p;
        utf8_next(&p);
        if (p <= before || p > end) std::abort();
    }
    int bold = 0;
    draw_readme_span(nullptr, text, text + size, 0, 0, 0xFFFFFFFFu, &bold);
    if (bold != 0 && bold != 1) std::abort();
    (void)text_width(text);

    Walk walk{end};
    for (int wt : {256, 264, 6, 1}) {
        const int lines = readme_walk_lines(text, wt, check_line, &walk);
        if (lines < 0) std::abort();
    }
    std::free(text);
    return 0;
}
