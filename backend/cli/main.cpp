#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    return pebble::RunCommandLine(std::vector<std::string>(argv, argv + argc));
}
