#include "app/viewer/UiGl.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace viewer {
namespace {

// Whether a plain fill is small enough to draw with the font texture on: Dear ImGui gives its
// shapes the atlas's white texel, so the pixels come out the same, and a texture lookup on a few
// pixels costs a software rasteriser less than the switch of pipeline and the extra draw call.
bool SmallFill(const ImDrawList& list, const ImDrawCmd& cmd, int width, int height) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImVec2 p = list.VtxBuffer[list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]].pos;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return (x1 - x0) * (y1 - y0) * 32 <= static_cast<float>(width) * static_cast<float>(height);
}

}  // namespace

void UiBeginSolid(const ImDrawList*, const ImDrawCmd*) {}
void UiEndSolid(const ImDrawList*, const ImDrawCmd*) {}

UiGl::UiGl() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    fontTexture_ = tex;
    // Dear ImGui carries the GL texture name in its pointer-sized id.
    io.Fonts->SetTexID(
        reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex)));  // NOLINT(performance-no-int-to-ptr)
}

UiGl::~UiGl() {
    GLuint tex = fontTexture_;
    glDeleteTextures(1, &tex);
    ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void UiGl::Render(const ImDrawData& data, int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Each draw call costs a software rasteriser far more than its few vertices, and the plain
    // fills' markers keep Dear ImGui from merging its commands; so neighbouring commands with the
    // same texture, clip and fill mode are drawn as one call, in the same order, small plain fills
    // going with the textured ones.
    struct Run {
        bool solid = false;
        GLuint texture = 0;
        GLint clip[4] = {};
        unsigned first = 0, count = 0;
    };
    const GLenum indexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    bool texturing = true;
    GLuint bound = ~0u;  // whatever the scene left bound
    bool solid = false;
    GLint scissor[4] = {-1, -1, -1, -1};
    const auto total = static_cast<unsigned>(data.TotalIdxCount);
    unsigned drawn = 0;
    bool flushed = false;
    auto flush = [&](const ImDrawList& list, Run& run) {
        if (run.count == 0) {
            return;
        }
        if (texturing == run.solid) {
            texturing = !run.solid;
            texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        }
        if (!std::equal(run.clip, run.clip + 4, scissor)) {
            std::copy(run.clip, run.clip + 4, scissor);
            glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        }
        if (run.texture != bound) {
            bound = run.texture;
            glBindTexture(GL_TEXTURE_2D, bound);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), indexType,
                       list.IdxBuffer.Data + run.first);
        // Half way through the indices, let the rasteriser's threads start on what is drawn.
        drawn += run.count;
        if (!flushed && drawn * 2 >= total) {
            glFlush();
            flushed = true;
        }
        run.count = 0;
    };
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        const char* vtx = reinterpret_cast<const char*>(list->VtxBuffer.Data);
        glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), vtx + IM_OFFSETOF(ImDrawVert, pos));
        glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), vtx + IM_OFFSETOF(ImDrawVert, uv));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), vtx + IM_OFFSETOF(ImDrawVert, col));
        Run run;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback == &UiBeginSolid) {
                solid = true;
                continue;
            }
            if (cmd.UserCallback == &UiEndSolid) {
                solid = false;
                continue;
            }
            if (cmd.UserCallback) {
                continue;
            }
            float x0 = cmd.ClipRect.x, y0 = cmd.ClipRect.y, x1 = cmd.ClipRect.z, y1 = cmd.ClipRect.w;
            if (x1 <= x0 || y1 <= y0) {
                continue;
            }
            const GLint clip[4] = {static_cast<GLint>(x0),
                                   static_cast<GLint>(static_cast<float>(height) - y1),
                                   static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0)};
            const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID()));
            const bool plain = solid && !SmallFill(*list, cmd, width, height);
            if (run.count > 0 && run.solid == plain && run.texture == texture &&
                std::equal(clip, clip + 4, run.clip) && run.first + run.count == cmd.IdxOffset) {
                run.count += cmd.ElemCount;
                continue;
            }
            flush(*list, run);
            run.solid = plain;
            run.texture = texture;
            std::copy(clip, clip + 4, run.clip);
            run.first = cmd.IdxOffset;
            run.count = cmd.ElemCount;
        }
        flush(*list, run);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

}  // namespace viewer
