// Where a path given to --out leads, worked out one link at a time without touching anything.
#pragma once

#include <string>

namespace zelvar::engine {

struct OutTarget {
    enum Kind {
        Path,       // a name that is no link: the file there is made or replaced, a node written to
        Descriptor, // a descriptor of this process, named through /dev/fd, /proc/PID/fd or
                    // /dev/std*
        Refused,
    } kind = Refused;
    std::string path;    // Path: where the links end (it may not exist yet: a dangling link)
    int descriptor = -1; // Descriptor
    std::string why;     // Refused
};

// Follows the links of path to the name they end at, so that a link is never replaced by what is
// written through it. A name under /dev/fd, /proc/PID/fd or /dev/std* (as given, through a link,
// or through a folder that resolves there) ends the walk as the descriptor it names: the file
// that descriptor happens to lead to is never the target.
OutTarget findOutTarget(const std::string& path);

} // namespace zelvar::engine
