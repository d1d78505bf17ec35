#include "app/Cli.h"

#include <iostream>

namespace app {

int RunPebble(int, char**) {
    std::cout << "usage: pebble [--headless] [--seconds S | --frames N] [--scene NAME] [--data-dir DIR] "
                 "[--seed N]\n";
    return 0;
}

}  // namespace app
