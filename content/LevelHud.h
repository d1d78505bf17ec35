#pragma once
// Two readings of the level on the in-game page: a badge over the squad with its number of units,
// and a progress bar of the course (enemies and boxes left of those the level started with).

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

// Shows the squad's size (the leader and its live units) in `count`, floating over the leader.
class SquadBadge : public engine::Component {
  public:
    engine::Ref<engine::Text> count;
    engine::Ref<engine::Image> back;
    void OnFrame() override;
};

// Fills `bar` with the share of the level's enemies and boxes dealt with; `label` says what is left.
class LevelProgress : public engine::Component {
  public:
    engine::Ref<engine::Image> bar;
    engine::Ref<engine::Text> label;
    void OnFrame() override;

  private:
    // The level being counted (a new ground is a new level) and what it held at the most.
    const void* level_ = nullptr;
    int enemies_ = 0, boxes_ = 0;
    // The label as last written, made again only when a count changed (or the label was changed).
    int shownEnemies_ = -1, shownBoxes_ = -1;
    std::string shown_;
};
