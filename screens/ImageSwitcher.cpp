/*
 * Keeps one image active by rewriting the active state of the whole list at start and on each
 * step.
 */
#include "screens/ImageSwitcher.h"

void ImageSwitcher::OnFirstFrame() {
    panel.With([](engine::SceneObject& p) { p.SetActive(true); });
    ShowOnly(currentIndex);
}

void ImageSwitcher::ShowOnly(int index) {
    for (std::size_t i = 0; i < images.size(); ++i) {
        images[i].With([&](engine::SceneObject& o) { o.SetActive(static_cast<int>(i) == index); });
    }
}

void ImageSwitcher::ActivateNextImage() {
    if (images.empty()) {
        return;
    }
    // Wraps to the first image after the last: with three images, 2 becomes (2 + 1) % 3 = 0.
    currentIndex = (currentIndex + 1) % static_cast<int>(images.size());
    ShowOnly(currentIndex);
}

void ImageSwitcher::close() {
    panel.With([](engine::SceneObject& p) { p.SetActive(false); });
}
