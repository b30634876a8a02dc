#include "tools/common/folder_overrides.h"

#include "platform/cf/user_folders.h"

#include <cstdlib>

namespace zelvar {

void applyFolderOverridesFromEnvironment() {
    // secure_getenv answers nothing when the program runs with rights its caller lacks.
    if (const char* root = ::secure_getenv("ZELVAR_SYSTEM_ROOT"); root && *root == '/')
        cf::setSystemRootOverride(root);
}

} // namespace zelvar
