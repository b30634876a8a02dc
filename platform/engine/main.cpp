#include <iostream>
#include <string>
#include <vector>

#include "platform/engine/commands/command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zelvar::engine::runVimo(args, std::cout, std::cerr);
}
