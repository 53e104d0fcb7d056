// Where the running executable lies.
#include "platform/runtime/executable_directory.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

std::string RunningExecutableDirectory() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            throw PlatformError(E_FAIL, std::string("RunningExecutableDirectory: cannot read /proc/self/exe: ") +
                                            std::strerror(errno));
        }
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            break;
        }
        // The link may have been cut short: try again with room to spare.
        path.resize(path.size() * 2);
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        throw PlatformError(E_FAIL, "RunningExecutableDirectory: the executable's path has no directory: " + path);
    }
    // An executable in the root directory gives "", so that "/particle.bmp"
    // joins to "/particle.bmp".
    return path.substr(0, slash);
}
