#pragma once
// The wallet screen's panels and its amount check: the amount typed, the currency chosen
// ("SAT" or "PMO") and the wallet service's settings (login host, API key, app name).

#include <optional>
#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class mithdraw;

class MainScriptPlumoWallet : public engine::Component {
  public:
    std::string plumoUrl;  // the wallet login's host, with its scheme
    std::string apiKey;    // secret: never logged
    std::string appName;
    engine::Ref<engine::SceneObject> withdrawPanel;
    engine::Ref<engine::SceneObject> messagePanel;
    engine::Ref<engine::Text> errorMessage;
    engine::Ref<engine::InputField> withdrawlAmountInput;
    engine::Ref<engine::Text> dropDownCurrencyText;
    static inline bool isSatSelected = false;
    PEBBLE_CLASS_SLOT(isSatSelected);
    float transactedAmount = 0;
    engine::Ref<mithdraw> withdrawlObject;

    MainScriptPlumoWallet();
    void OnEnable() override;

    void AmountValidate();
    void OnStartReset();
    void DisableAllPanel();
    void DisableErrorMessage();

    // Why the server would refuse `text` as an amount of `currency` ("SAT" or "PMO"), in its own
    // words; nullopt when it would take it.
    static std::optional<std::string> ServerRefusal(const std::string& text, const std::string& currency);

  private:
    void ShowError(const std::string& message);
};
