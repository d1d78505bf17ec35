// The layout audit of `make test`: every menu panel and level page in each state, at each window size,
// with no text leaving its widget, no widget off screen, no overlapping controls of different panels
// and one modal panel at a time; and the audit does catch a label too long or a panel moved over another.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/UiAudit.h"
#include "engine/Modal.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

namespace app::test {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l + "\n";
    }
    return out;
}

bool Any(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(LayoutAudit, EveryPanelAndPageFitsAtEveryWindowSize) {
    const AuditReport report = RunUiAudit();
    EXPECT_TRUE(report.faults.empty()) << Joined(report.faults);
    for (const char* check : {"MainMenu:empty at 1280x720", "WithdrawScreen:locked at 1024x768",
                              "LuckyWheelPanel:won at 2560x1080", "Chest_Page:filled at 1920x1080"}) {
        EXPECT_TRUE(Any(report.checked, check)) << check;
    }
}

TEST(LayoutAudit, NamesTheWidgetOfAFault) {
    const std::vector<WindowSize> one = {{1280, 720}};
    struct Case {
        const char* name;
        std::function<void(engine::World&)> tamper;
        const char* fault;
    };
    const Case cases[] = {
        {"a label too long for its button",
         [](engine::World& w) {
             if (engine::SceneObject* o = w.FindIncludingInactive("PlayButton")) {
                 o->GetComponent<engine::Button>()->label = std::string(300, 'W');
             }
         },
         "MainMenu:empty at 1280x720: text leaves its widget: PlayButton"},
        {"a panel moved over another",
         [](engine::World& w) {
             if (engine::SceneObject* o = w.FindIncludingInactive("ProfileStrip")) {
                 o->transform().SetLocalPosition({500, -130, 0});
             }
         },
         "MainMenu:empty at 1280x720: overlap: PlayButton (MainMenu) and ProfileTournament (ProfileStrip)"},
        {"a widget pushed off the screen",
         [](engine::World& w) {
             if (engine::SceneObject* o = w.FindIncludingInactive("PlayButton")) {
                 o->transform().SetLocalPosition({0, -200, 0});
             }
         },
         "MainMenu:empty at 1280x720: off screen: PlayButton"},
        {"a text beneath a modal panel running out of its panel",
         [](engine::World& w) {
             if (engine::SceneObject* o = w.FindIncludingInactive("TopPlayersEmptyLine")) {
                 o->transform().SetLocalPosition({-120, 0, 0});
             }
         },
         "EarnSatPanel:filled at 1280x720: text leaves its panel: TopPlayersEmptyLine (TopPlayers)"},
        {"a second modal that does not take its turn",
         [](engine::World& w) {
             // A panel within a panel, each marked modal: both would be drawn at once.
             if (engine::SceneObject* o = w.FindIncludingInactive("RewardPopup")) {
                 o->AddComponent<engine::ModalPanel>();
                 o->SetActive(true);
             }
         },
         "two modal panels at once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuditReport report = RunUiAudit(one, c.tamper);
        EXPECT_TRUE(Any(report.faults, c.fault)) << Joined(report.faults);
    }
}

}  // namespace
}  // namespace app::test
