#include <iostream>
#include <string>
#include <vector>

#include "platform/engine/commands/command.h"
#include "platform/engine/commands/start_descriptors.h"

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard output must stay recognisable as closed.
    zelvar::engine::holdStartDescriptors();
    std::vector<std::string> args(argv + 1, argv + argc);
    return zelvar::engine::runVimo(args, std::cout, std::cerr);
}
