#pragma once
// `pebble-backend verify-run`: the process the server replays one player's run in (stdin: the run
// log; stdout: its outcome as one JSON line). Kept apart from the other commands: the level rules'
// headers bring the game engine's own assert macro.
namespace pebble {

int VerifyRunCommand();

}  // namespace pebble
