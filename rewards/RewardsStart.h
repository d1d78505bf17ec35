#pragma once
// Starts the rewards side for a run of the game: resolves its settings against the backend's
// address and registers the services the online client calls into.

#include <string>

#include "platform/Settings.h"

// False with *error when the rewards settings are refused (the game then does not start).
bool StartRewards(const platform::Settings& settings, const std::string& backendAddress, std::string* error);
// Unregisters them again.
void StopRewards();
