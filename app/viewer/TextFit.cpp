#include "app/viewer/TextFit.h"

#include <imgui.h>

#include <algorithm>

namespace viewer {
namespace {

// A text shrinks to this share of its size before it wraps.
constexpr float kShrink = 0.8f;

float LineWidth(const ImFont& font, float size, const std::string& line) {
    return font.CalcTextSizeA(size, 1e9f, 0, line.c_str()).x;
}

float LineHeight(const ImFont& font, float size) {
    return font.CalcTextSizeA(size, 1e9f, 0, "Ag").y;
}

// Breaks at the words (and at the text's own line breaks) so that each line is at most `width` wide;
// a word wider than that is broken inside, and *split says so.
std::vector<std::string> Wrap(const ImFont& font, float size, const std::string& text, float width,
                              bool* split) {
    std::vector<std::string> lines;
    const float scale = size / font.FontSize;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        const char* p = text.c_str() + start;
        const char* stop = text.c_str() + end;
        if (p == stop) {
            lines.emplace_back();
        }
        while (p < stop) {
            const char* brk = font.CalcWordWrapPositionA(scale, p, stop, width);
            if (brk == p) {
                ++brk;  // a single glyph wider than the box still advances
            }
            if (brk < stop && *brk != ' ' && brk[-1] != ' ') {
                *split = true;  // "energ" / "y": the word did not fit
            }
            std::string line(p, brk);
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            lines.push_back(line);
            p = brk;
            while (p < stop && *p == ' ') {
                ++p;
            }
        }
        if (nl == std::string::npos) {
            break;
        }
        start = nl + 1;
    }
    return lines;
}

FittedText Lay(const ImFont& font, float size, std::vector<std::string> lines) {
    FittedText f;
    f.size = size;
    for (const std::string& l : lines) {
        f.width = std::max(f.width, LineWidth(font, size, l));
    }
    f.height = LineHeight(font, size) * static_cast<float>(lines.size());
    f.lines = std::move(lines);
    return f;
}

// One line, shrunk as far as allowed, then cut at a whole character with "..." after it.
FittedText Cut(const ImFont& font, const std::string& text, float boxWidth, float boxHeight, float size,
               float least) {
    const float natural = LineWidth(font, size, text);
    float s = natural > boxWidth && natural > 0 ? std::max(least, size * boxWidth / natural) : size;
    const float tall = LineHeight(font, s);
    if (tall > boxHeight && tall > 0) {
        s = std::max(least, s * boxHeight / tall);
    }
    std::string line = text;
    if (LineWidth(font, s, line) > boxWidth) {
        while (!line.empty() && LineWidth(font, s, line + "...") > boxWidth) {
            do {
                line.pop_back();
            } while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80);
            if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0xC0) {
                line.pop_back();  // the lead byte of the character just cut
            }
        }
        line += "...";
    }
    FittedText f = Lay(font, s, {line});
    f.fits = f.width <= boxWidth + 0.5f && f.height <= boxHeight + 0.5f;
    return f;
}

}  // namespace

FittedText FitText(const ImFont& font, const std::string& text, float boxWidth, float boxHeight, float size,
                   float smallest, bool ellipsis) {
    const float least = std::min(size, std::max(size * kShrink, smallest));
    if (ellipsis) {
        return Cut(font, text, boxWidth, boxHeight, size, least);
    }
    const bool oneLine = text.find('\n') == std::string::npos;
    if (oneLine) {
        const float natural = LineWidth(font, size, text);
        // Text widths grow with the size: the largest size that fits the width, down to the least.
        float s = natural > boxWidth && natural > 0 ? std::max(least, size * boxWidth / natural) : size;
        FittedText f = Lay(font, s, {text});
        if (f.width <= boxWidth + 0.5f && f.height <= boxHeight + 0.5f) {
            return f;
        }
    }
    // Wrapped: the largest size, in small steps down to the least, whose lines fit the box.
    for (float s = size;; s = std::max(least, s * 0.95f)) {
        bool split = false;
        FittedText f = Lay(font, s, Wrap(font, s, text, boxWidth, &split));
        if (f.width <= boxWidth + 0.5f && f.height <= boxHeight + 0.5f && !split) {
            return f;
        }
        if (s <= least) {
            f.fits = false;
            return f;
        }
    }
}

}  // namespace viewer
