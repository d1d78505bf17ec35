/*
 * Replays a stored run log to a verdict, and holds the helpers that store such logs.
 * RunReplayCommand reads the whole file, decodes it, replays it and prints one result whose win
 * decides the exit code. On the recording side, RunLogPath picks the file and WriteRunLogFile puts
 * the bytes there by way of a temporary neighbour.
 */
#include "app/ReplayCommand.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "content/LevelReplay.h"
#include "content/RunLog.h"

namespace app {

std::filesystem::path RunLogPath(const std::filesystem::path& path, int level) {
    std::error_code ec;
    // A path that does not exist yet, or cannot be examined, is taken as a file name.
    if (!std::filesystem::is_directory(path, ec)) {
        return path;
    }
    char name[32];
    // Pads to at least two digits: level 7 gives level07.plr and level 123 gives level123.plr.
    std::snprintf(name, sizeof name, "level%02d.plr", level);
    return path / name;
}

bool WriteRunLogFile(const std::filesystem::path& file, const std::string& bytes, std::string* error) {
    const std::filesystem::path part = file.string() + ".part";
    {
        // The inner scope closes the stream, flushing its buffer, before the file is renamed.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            *error = "cannot write " + part.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::permissions(
        part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    // Replaces an earlier log of the same name, which stays untouched until this step.
    std::filesystem::rename(part, file, ec);
    if (ec) {
        *error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

int RunReplayCommand(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err) {
    // Help is the only one-word case that gets in here, so the word count alone picks the stream
    // and the exit code.
    if (args.size() != 1 || args[0] == "--help") {
        (args.size() == 1 ? out : err) << "usage: pebble replay FILE [--json]\n";
        return args.size() == 1 ? 0 : 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        err << "pebble: cannot read " << args[0] << "\n";
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    std::optional<content::RunLog> log = content::DecodeRunLog(bytes.str(), &error);
    if (!log) {
        err << "pebble: " << args[0] << ": " << error << "\n";
        return 2;
    }
    const content::ReplayOutcome outcome = content::ReplayRun(*log);
    if (json) {
        out << content::OutcomeJson(*log, outcome).dump() << std::endl;
    } else {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", outcome.resultSeconds);
        out << "level " << log->level << ": "
            << (outcome.won           ? "won"
                : outcome.resultFrame ? "lost"
                                      : "no result")
            << " in " << seconds << " s" << std::endl;
    }
    // A loss and a run without a result share exit code 1; the printed line tells them apart.
    return outcome.won ? 0 : 1;
}

}  // namespace app
