#pragma once
// The game's icons: glyphs of the distribution's icon font merged into the widget font, looked up
// by the names the scenes give images and buttons ("star", "key", "chest", ...).

#include <string>

struct ImFont;
struct ImFontAtlas;

namespace viewer {

// Adds the widget font (the distribution's bold sans) with the icons merged into it; ImGui's own
// font when the sans is missing.
void AddWidgetFonts(ImFontAtlas& atlas);
// The widget font, built once in an atlas of its own, to measure texts with outside any window (a
// window's font is the same file at the same size).
const ImFont& MeasuringFont();

// Merges the icon glyphs into the font last added to `atlas`; false when the icon font is missing
// (icons then fall back to plain shapes).
bool MergeIconFont(ImFontAtlas& atlas, float size);
bool IconsLoaded();

// The UTF-8 text of the icon called `name`, or empty for a name with no icon.
std::string IconGlyph(const std::string& name);

}  // namespace viewer
