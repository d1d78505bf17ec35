#pragma once
// The lucky wheel as the server keeps it: the pieces it shows ("getWheel") and the draw of a spin
// ("spinWheel"). The server draws every spin, so the wheel pays what it shows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace wheelserver {

struct Piece {
    std::string category;  // "Money", "Gold", ... as the wheel's RewardEnum names them
    int32_t amount = 0;
    int32_t chance = 0;
};
struct Table {
    bool weighted = false;
    std::vector<Piece> pieces;
};
struct Draw {
    int32_t index = 0;
    Piece piece;  // the piece drawn, as the server's table holds it
};

// Whether the game is signed in to a backend (without it the wheel cannot turn).
bool Available(const engine::Component& owner);
// Reads the server's wheel; `done` runs on the main thread while `owner` lives, with nothing when
// the server did not answer with a table.
void ReadTable(engine::Component* owner, const std::function<void(std::optional<Table>)>& done);
// Asks the server to draw a spin; `done` gets the draw, or nothing and the reason (the server's
// refusal, such as no spins left today, or the call's error).
void Spin(engine::Component* owner,
          const std::function<void(std::optional<Draw>, const std::string& reason)>& done);

}  // namespace wheelserver
