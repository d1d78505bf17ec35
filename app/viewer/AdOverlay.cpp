/*
 * Draws the sandbox ad over the window and turns presses into calls on the ad client. Nothing is
 * kept here: PointerDown and Draw each ask the client for its current overlay through Showing,
 * which also accepts a null client. Both take the close button from CloseButton, so the place
 * drawn is the place that reacts.
 */
#include "app/viewer/AdOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/viewer/UiGl.h"
#include "platform/ads/AdClient.h"

namespace viewer {
namespace {

// Without a client *out is left untouched, so read it only after a true result.
bool Showing(const platform::ads::AdClient* ads, platform::ads::AdOverlay* out) {
    if (!ads) {
        return false;
    }
    *out = ads->overlay();
    return out->showing;
}

// The point (cx, cy) is the middle of the text. The huge width limit keeps a long line from being
// cut short while it is measured.
void Centered(ImDrawList& draw, const std::string& text, float cx, float cy, float size, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    ImVec2 extent = font->CalcTextSizeA(size, 1e6f, 0, text.c_str());
    draw.AddText(font, size, ImVec2(cx - extent.x / 2, cy - extent.y / 2), colour, text.c_str());
}

}  // namespace

AdOverlay::Rect AdOverlay::CloseButton(int width, int height) {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // Sized by the height alone, so the button stays square at any aspect. At 1280x720 the side is
    // 64.8 and the margin 21.6, giving x from 1193.6 to 1258.4 and y from 21.6 to 86.4.
    float side = 0.09f * h;
    return {w - side - 0.03f * h, 0.03f * h, w - 0.03f * h, 0.03f * h + side};
}

void AdOverlay::LeaveClosingToPlayer(platform::ads::AdClient* ads, bool player) {
    if (ads) {
        ads->SetAutoClose(!player);
    }
}

bool AdOverlay::PointerDown(platform::ads::AdClient* ads, float x, float y, int width, int height) {
    platform::ads::AdOverlay ad;
    if (!Showing(ads, &ad)) {
        return false;
    }
    Rect close = CloseButton(width, height);
    // The edges belong to the button. The countdown is not looked at here: Close is called
    // whatever time is left.
    if (x >= close.x0 && x <= close.x1 && y >= close.y0 && y <= close.y1) {
        ads->Close();
    } else {
        ads->Click();
    }
    return true;
}

void AdOverlay::Draw(const platform::ads::AdClient* ads, ImDrawList& draw, int width, int height) {
    platform::ads::AdOverlay ad;
    if (!Showing(ads, &ad)) {
        return;
    }
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float scale = h / 720;
    // Callbacks run when the list is rendered, not now, so the pair has to enclose the gradient in
    // the list's order.
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(w, h), IM_COL32(40, 20, 90, 255),
                                 IM_COL32(40, 20, 90, 255), IM_COL32(10, 70, 120, 255),
                                 IM_COL32(10, 70, 120, 255));
    draw.AddCallback(&UiEndSolid, nullptr);
    bool rewarded = ad.format == platform::ads::AdFormat::Rewarded;
    Centered(draw, rewarded ? "SANDBOX REWARDED AD" : "SANDBOX APP-OPEN AD", w / 2, h * 0.35f, 48 * scale,
             IM_COL32(255, 255, 255, 255));
    Centered(draw, ad.adUnitId, w / 2, h * 0.45f, 20 * scale, IM_COL32(200, 200, 230, 255));
    // Rounded up, so 4.2 seconds left reads 5 and the closing text appears only once the time has
    // run out.
    int left = static_cast<int>(std::ceil(std::max(0.0, ad.secondsLeft)));
    std::string countdown = left > 0 ? (rewarded ? "Reward in " : "Ad ends in ") + std::to_string(left) + " s"
                                     : (rewarded ? "Reward earned: close the ad" : "Close the ad");
    Centered(draw, countdown, w / 2, h * 0.6f, 36 * scale, IM_COL32(255, 220, 90, 255));
    // A progress bar of the ad's length.
    float done = ad.length > 0 ? static_cast<float>(std::clamp(1 - ad.secondsLeft / ad.length, 0.0, 1.0)) : 1;
    draw.AddRectFilled(ImVec2(w * 0.2f, h * 0.7f), ImVec2(w * 0.8f, h * 0.72f), IM_COL32(255, 255, 255, 60));
    draw.AddRectFilled(ImVec2(w * 0.2f, h * 0.7f), ImVec2(w * (0.2f + 0.6f * done), h * 0.72f),
                       IM_COL32(255, 220, 90, 255));
    Rect close = CloseButton(width, height);
    draw.AddRectFilled(ImVec2(close.x0, close.y0), ImVec2(close.x1, close.y1), IM_COL32(0, 0, 0, 150),
                       6 * scale);
    float m = (close.x1 - close.x0) * 0.28f;
    ImU32 cross = IM_COL32(255, 255, 255, 255);
    draw.AddLine(ImVec2(close.x0 + m, close.y0 + m), ImVec2(close.x1 - m, close.y1 - m), cross, 4 * scale);
    draw.AddLine(ImVec2(close.x1 - m, close.y0 + m), ImVec2(close.x0 + m, close.y1 - m), cross, 4 * scale);
}

}  // namespace viewer
