/*
 * Checks a typed withdrawal amount in stages: emptiness, a leading zero or a minus sign, then the
 * number format, then the balance of the chosen currency. The first failure shows a message for
 * 1.5 seconds and ends the check. An amount that passes is stored with its currency flag, and the
 * withdrawal object then takes over.
 */
#include "rewards/MainScriptPlumoWallet.h"

#include <cstdlib>

#include "engine/World.h"
#include "rewards/OnlineCalls.h"
#include "rewards/RewardsSettings.h"
#include "rewards/mithdraw.h"

MainScriptPlumoWallet::MainScriptPlumoWallet() {
    const RewardsSettings& s = world().services().Get<RewardsSettings>();
    plumoUrl = s.walletHost;
    apiKey = s.walletApiKey;
    appName = s.walletAppName;
    // Invoke in ShowError names the method by this text, so the two spellings must match.
    RegisterInvokable("DisableErrorMessage", &MainScriptPlumoWallet::DisableErrorMessage);
}

void MainScriptPlumoWallet::OnEnable() {
    world().time().timeScale = 1;
    OnStartReset();
}

void MainScriptPlumoWallet::OnStartReset() {
    withdrawPanel.With([](engine::SceneObject& o) { o.SetActive(true); });
    messagePanel.With([](engine::SceneObject& o) { o.SetActive(false); });
}

void MainScriptPlumoWallet::DisableAllPanel() {
    withdrawPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
    messagePanel.With([](engine::SceneObject& o) { o.SetActive(false); });
    object().SetActive(false);
}

// Counts whole digits, then decimals. "12.340" passes because a third decimal may be 0, "1.005"
// and "5." do not, and "5.00" still counts as whole for sats.
std::optional<std::string> MainScriptPlumoWallet::ServerRefusal(const std::string& text,
                                                                const std::string& currency) {
    // The server reads amounts as digits with an optional "." and at most two significant
    // decimals; sats must be whole.
    std::size_t i = 0, whole = 0, decimals = 0;
    bool fractional = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++whole;
    }
    bool readable = whole > 0 && whole <= 15;
    if (readable && i < text.size()) {
        readable = text[i] == '.';
        ++i;
        for (; readable && i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') {
                readable = false;
            } else if (++decimals > 2 && text[i] != '0') {
                readable = false;
            } else if (text[i] != '0') {
                fractional = true;
            }
        }
        readable = readable && decimals > 0;
    }
    if (!readable) {
        return "Invalid amount";
    }
    // Any currency text other than PMO falls under the sats rule, as it does in AmountValidate.
    if (currency != "PMO" && fractional) {
        return "Sats are whole numbers";
    }
    return std::nullopt;
}

void MainScriptPlumoWallet::AmountValidate() {
    // A missing input field reads as empty text and is refused just below.
    const std::string text = withdrawlAmountInput ? withdrawlAmountInput->text : std::string();
    const std::string currency = dropDownCurrencyText ? dropDownCurrencyText->text : std::string();
    if (text.empty() || text[0] == '0' || text.find('-') != std::string::npos) {
        ShowError("Invalid Input");
        return;
    }
    if (std::optional<std::string> refusal = ServerRefusal(text, currency)) {
        ShowError(*refusal);
        return;
    }
    // The format check has left only digits and one optional point, so the whole text is
    // converted.
    const float x = std::strtof(text.c_str(), nullptr);
    if (currency == "PMO") {
        if (x > onlinecalls::TotalPlumo()) {
            ShowError("Insuffiecient Balance");
            return;
        }
        isSatSelected = false;
    } else {
        if (x > static_cast<float>(onlinecalls::Totalsats())) {
            ShowError("Insuffiecient Balance");
            return;
        }
        isSatSelected = true;
    }
    // Reached only after the balance check has passed; amount and currency flag are both set
    // before the withdrawal object is called.
    transactedAmount = x;
    withdrawlObject.With([](mithdraw& w) { w.CheckWalletApp(); });
}

void MainScriptPlumoWallet::ShowError(const std::string& message) {
    errorMessage.With([&](engine::Text& t) {
        t.SetText(message);
        t.object().SetActive(true);
    });
    Invoke("DisableErrorMessage", 1.5f);
}

void MainScriptPlumoWallet::DisableErrorMessage() {
    errorMessage.With([](engine::Text& t) { t.object().SetActive(false); });
}
