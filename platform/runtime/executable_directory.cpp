// Where the running executable lies, and where the program's images are.
#include "platform/runtime/executable_directory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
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

std::string ChooseImageDirectory(const std::string& executableDirectory, std::string_view dataFromExecutable) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto holdsEveryImage = [&error](const fs::path& directory) {
        for (const std::string_view name : ProgramImageFiles)
            if (!fs::exists(directory / name, error)) return false;
        return true;
    };
    const fs::path beside = executableDirectory.empty() ? fs::path("/") : fs::path(executableDirectory);
    if (holdsEveryImage(beside) || dataFromExecutable.empty()) return executableDirectory;
    // The executable's path has no links in it (the kernel resolves them), so
    // ".." can be taken lexically.
    std::string data = (beside / dataFromExecutable).lexically_normal().string();
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    if (!fs::is_directory(data, error)) return executableDirectory;
    return data == "/" ? std::string() : data;
}

std::string ProgramImageDirectory() {
    return ChooseImageDirectory(RunningExecutableDirectory(), LUMIVANE_DATA_FROM_EXECUTABLE);
}
