#include "platform/engine/commands/start_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace zelvar::engine {

namespace {

bool gRecorded = false;
std::set<int> gOpen;

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

void holdStartDescriptors() {
    gOpen.clear();
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(listing);
        while (const dirent* e = ::readdir(listing)) {
            char* end = nullptr;
            const long fd = std::strtol(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0' && fd != own)
                gOpen.insert(static_cast<int>(fd));
        }
        ::closedir(listing);
    } else {
        for (int fd = 0; fd < 1024; ++fd) {
            if (isOpen(fd))
                gOpen.insert(fd);
        }
    }
    gRecorded = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (gOpen.count(fd) != 0)
            continue;
        // The lowest free number is fd itself: the ones below it are open or held already.
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd)
            ::close(held);
    }
}

bool openAtStart(int fd) {
    if (!gRecorded)
        return isOpen(fd);
    return gOpen.count(fd) != 0 && isOpen(fd);
}

} // namespace zelvar::engine
