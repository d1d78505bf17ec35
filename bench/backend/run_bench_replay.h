#pragma once
// The CPU one in-process replay of a run log takes, in ms (apart from run_bench.cpp: the level
// rules' headers bring the game engine's assert macro).
#include <string>

double ReplayCpuMs(const std::string& log);
