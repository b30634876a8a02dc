// The tools find the user's and the system's folders through the home folder ($HOME) and the
// system root. ZELVAR_SYSTEM_ROOT moves the system root, so that a test never writes the
// machine's own preferences; it is ignored in a privileged (set-user-id) run.
#pragma once

namespace zelvar {

void applyFolderOverridesFromEnvironment();

} // namespace zelvar
