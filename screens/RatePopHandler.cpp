#include "screens/RatePopHandler.h"

#include "screens/AdManager.h"

void RatePopHandler::OnCreate() {
    instance = this;
    object().SetActive(false);
}

void RatePopHandler::Open() {
    object().SetActive(true);
    for (auto* button : {&RateBtn, &ThankYouBtn}) {
        if (*button) {
            (*button)->SetActive(false);
        }
    }
    if (Desc && AdManager::Instance()) {
        Desc->SetText(AdManager::Instance()->Ratetext);
    }
}

void RatePopHandler::Close() {
    object().SetActive(false);
}
