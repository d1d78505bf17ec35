/*
 * Setup fills the tile and hooks its button; the link is read at the click, so a later change of
 * _url takes effect.
 */
#include "rewards/PromoApp.h"

#include "engine/SceneObject.h"
#include "platform/Device.h"

void PromoApp::Setup(const std::string& sprite, const std::string& url) {
    _url = url;
    _image.With([&](engine::Image& i) {
        i.sprite = sprite;
        i.object().SetActive(true);
    });
    if (engine::Button* b = GetComponent<engine::Button>()) {
        b->onClick.Add(this, &PromoApp::OnClick);
    }
}

void PromoApp::OnClick() {
    platform::OpenUrl(_url);
}
