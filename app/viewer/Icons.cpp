/*
 * Loads the fonts that widgets are drawn with and turns icon names into text those fonts can show.
 * AddWidgetFonts loads the sans and has MergeIconFont add the icon glyphs to it; MeasuringFont
 * does the same on an atlas of its own. The merge records its outcome in the shared flag `loaded`,
 * and IconGlyph answers with an empty string until a merge has succeeded, so fonts must be added
 * before icon names are looked up.
 */
#include "app/viewer/Icons.h"

#include <imgui.h>

#include <filesystem>
#include <map>
#include <vector>

namespace viewer {
namespace {

// Font Awesome's code points.
const std::map<std::string, ImWchar>& Codes() {
    static const std::map<std::string, ImWchar> codes = {
        {"star", 0xF005},      {"key", 0xF084},     {"chest", 0xF187},      {"gear", 0xF013},
        {"restart", 0xF01E},   {"video", 0xF03D},   {"lock", 0xF023},       {"trophy", 0xF091},
        {"coin", 0xF111},      {"play", 0xF04B},    {"check", 0xF00C},      {"close", 0xF00D},
        {"gift", 0xF06B},      {"bolt", 0xF0E7},    {"shield", 0xF132},     {"heart", 0xF004},
        {"rocket", 0xF135},    {"fire", 0xF06D},    {"leaf", 0xF06C},       {"diamond", 0xF219},
        {"flag", 0xF024},      {"user", 0xF007},    {"forward", 0xF04E},    {"back", 0xF053},
        {"music", 0xF001},     {"volume", 0xF028},  {"mobile", 0xF10B},     {"crosshairs", 0xF05B},
        {"snowflake", 0xF2DC}, {"anchor", 0xF13D},  {"magnet", 0xF076},     {"star-half", 0xF123},
        {"bitcoin", 0xF15A},   {"sats", 0xF15A},    {"clock", 0xF017},      {"list", 0xF03A},
        {"share", 0xF1E0},     {"users", 0xF0C0},   {"thumbs", 0xF164},     {"info", 0xF129},
        {"link", 0xF0C1},      {"unlink", 0xF127},  {"card", 0xF09D},       {"globe", 0xF0AC},
        {"copy", 0xF0C5},      {"refresh", 0xF021}, {"send", 0xF1D8},       {"hourglass", 0xF254},
        {"question", 0xF128},  {"wifi", 0xF1EB},    {"caret-down", 0xF0D7}, {"money", 0xF0D6},
    };
    return codes;
}

const char* const kIconFonts[] = {
    "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf",
    "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
};

// Outcome of the latest merge that found a font file, whichever atlas it was for.
bool loaded = false;

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Three bytes reach up to 0xFFFF, enough for every code in the table: 0xF005 becomes EF 80 85.
std::string Utf8(unsigned code) {
    std::string s;
    if (code < 0x80) {
        s += static_cast<char>(code);
    } else if (code < 0x800) {
        s += static_cast<char>(0xC0 | (code >> 6));
        s += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (code >> 12));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    }
    return s;
}

}  // namespace

bool MergeIconFont(ImFontAtlas& atlas, float size) {
    // Only the glyphs the game names: the atlas stays small.
    static const std::vector<ImWchar> ranges = [] {
        // ImGui reads pairs of first and last code up to a 0, so a single glyph is its code twice.
        // It keeps the pointer, not a copy, until the atlas is built, hence the static vector.
        std::vector<ImWchar> r;
        for (const auto& [name, code] : Codes()) {
            r.push_back(code);
            r.push_back(code);
        }
        r.push_back(0);
        return r;
    }();
    for (const char* path : kIconFonts) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            continue;
        }
        ImFontConfig config;
        config.MergeMode = true;
        config.PixelSnapH = true;
        config.GlyphMinAdvanceX = size;
        loaded = atlas.AddFontFromFileTTF(path, size, &config, ranges.data()) != nullptr;
        return loaded;
    }
    return false;
}

void AddWidgetFonts(ImFontAtlas& atlas) {
    std::error_code ec;
    if (std::filesystem::exists(kFontPath, ec)) {
        atlas.AddFontFromFileTTF(kFontPath, 32);
        // Merging needs a font already in the atlas, so the icons come only with the sans, not
        // with ImGui's default font.
        MergeIconFont(atlas, 30);
    }
    if (atlas.Fonts.empty()) {
        atlas.AddFontDefault();
    }
}

const ImFont& MeasuringFont() {
    static ImFontAtlas atlas;
    // The atlas is static as well because it owns the font; Build must run before glyph widths can
    // be read.
    static ImFont* font = [] {
        AddWidgetFonts(atlas);
        atlas.Build();
        return atlas.Fonts[0];
    }();
    return *font;
}

bool IconsLoaded() {
    return loaded;
}

std::string IconGlyph(const std::string& name) {
    auto it = Codes().find(name);
    if (it == Codes().end() || !loaded) {
        return {};
    }
    return Utf8(it->second);
}

}  // namespace viewer
