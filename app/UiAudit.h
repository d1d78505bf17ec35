#pragma once
// The layout audit: opens every panel of the main menu and every page of the level scene in each of
// its states, at each window size the game is played in, and checks what would be drawn (see
// viewer::WidgetLayer::Audit). `pebble --ui-audit` prints the walk; the tests run the same walk.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/World.h"

namespace app {

struct WindowSize {
    int width, height;
};

// 1280×720, 1920×1080, 1024×768 and 2560×1080.
const std::vector<WindowSize>& AuditSizes();

struct AuditReport {
    // "<panel or page>:<state> at <W>x<H>", one per check.
    std::vector<std::string> checked;
    // "<panel or page>:<state> at <W>x<H>: <fault>", one per fault.
    std::vector<std::string> faults;
};

// Walks the screens in a world of its own, offline, with stored settings of its own in memory (the
// current store is cleared at the end). `tamper`, when set, runs on each scene after it
// is built and before its states are checked (the tests break a layout on purpose with it).
AuditReport RunUiAudit(const std::vector<WindowSize>& sizes = AuditSizes(),
                       const std::function<void(engine::World&)>& tamper = {});

// `pebble --ui-audit`: prints the report; 1 when there is any fault.
int PrintUiAudit(std::ostream& out);

}  // namespace app
