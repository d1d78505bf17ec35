/*
 * Tries the environment variable, then the folders from the executable's upward, then the source
 * tree. Only the search from the executable checks that the folder exists.
 */
#include "content/AssetsDir.h"

#include <cstdlib>
#include <system_error>

namespace content {

std::filesystem::path AssetsDir() {
    namespace fs = std::filesystem;
    // An empty variable counts as unset.
    if (const char* env = std::getenv("PEBBLE_ASSETS"); env && *env) {
        return env;
    }
    std::error_code ec;
    // This link is Linux's; where it cannot be read, the error code skips the search.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (fs::is_directory(dir / "assets" / "levels", ec)) {
                return dir / "assets";
            }
            // The root's parent is the root itself, so without this break the loop would not end.
            if (dir == dir.root_path()) {
                break;
            }
        }
    }
    // Builds run from anywhere still find the checkout they were built from.
    return fs::path(__FILE__).parent_path().parent_path() / "assets";
}

}  // namespace content
