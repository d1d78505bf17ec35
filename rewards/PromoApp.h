#pragma once
// A promotion tile: a picture and a link that its own button opens.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class PromoApp : public engine::Component {
  public:
    engine::Ref<engine::Image> _image;
    std::string _url;

    void Setup(const std::string& sprite, const std::string& url);
    void OnClick();
};
