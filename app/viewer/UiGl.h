#pragma once
// Draws Dear ImGui's draw data with fixed-function OpenGL, and owns the font atlas texture.

struct ImDrawData;
struct ImDrawList;
struct ImDrawCmd;

namespace viewer {

// Draw-list markers (added with ImDrawList::AddCallback) around plain fills: the renderer draws what
// lies between them without the font texture, which a software rasteriser fills much faster.
void UiBeginSolid(const ImDrawList*, const ImDrawCmd*);
void UiEndSolid(const ImDrawList*, const ImDrawCmd*);

class UiGl {
  public:
    // Builds the font atlas of the current ImGui context into a texture; needs a current context.
    UiGl();
    ~UiGl();
    UiGl(const UiGl&) = delete;
    UiGl& operator=(const UiGl&) = delete;
    void Render(const ImDrawData& data, int width, int height);

  private:
    unsigned fontTexture_ = 0;
};

}  // namespace viewer
