/*
 * Applies the environment's system root before the registrar touches the configuration store.
 */
#include "tools/common/folder_overrides.h"
#include "tools/ledgerhand/registrar.h"

#include <iostream>

int main(int argc, char** argv) {
    zelvar::applyFolderOverridesFromEnvironment();
    return zelvar::ledgerhand::run(argc, argv, std::cout, std::cerr);
}
