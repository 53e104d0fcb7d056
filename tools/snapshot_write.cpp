// Writing the snapshot's picture: through links, keeping mode and links.
#include "tools/snapshot_write.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of the bytes to the descriptor; false with errno set otherwise.
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The final target of a chain of symbolic links (the path itself when it is
// none); a target that does not exist yet is where the picture goes.
bool followLinks(std::string& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<size_t>(length));
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
    error = ELOOP;
    return false;
}

// The temporary file while it exists, for the stop signals to remove.
char temporaryPath[PATH_MAX + 1] = {};
volatile std::sig_atomic_t temporaryExists = 0;
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeTemporaryAndStop(int number) {
    if (temporaryExists) ::unlink(temporaryPath);
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// Removes the temporary on the stop signals while it exists.
class TemporaryGuard {
public:
    explicit TemporaryGuard(const std::string& path) {
        const size_t length = std::min(path.size(), sizeof temporaryPath - 1);
        std::memcpy(temporaryPath, path.data(), length);
        temporaryPath[length] = '\0';
        struct sigaction action {};
        action.sa_handler = &removeTemporaryAndStop;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(StopSignals); ++i) {
            sigaction(StopSignals[i], nullptr, &previous_[i]);
            // A signal the caller ignores stays ignored.
            if (previous_[i].sa_handler != SIG_IGN) sigaction(StopSignals[i], &action, nullptr);
        }
    }
    void Exists(bool exists) { temporaryExists = exists ? 1 : 0; }
    ~TemporaryGuard() {
        temporaryExists = 0;
        for (size_t i = 0; i < std::size(StopSignals); ++i) sigaction(StopSignals[i], &previous_[i], nullptr);
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

private:
    struct sigaction previous_[std::size(StopSignals)] {};
};

// In place: every write, the new length, the sync and the close checked.
int writeInPlace(const std::string& path, const uint8_t* bytes, size_t size, bool regular) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (regular ? 0 : O_TRUNC));
    if (fd < 0) return errno;
    bool done = writeAll(fd, bytes, size);
    if (done && regular) done = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
    int error = done ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

} // namespace

std::optional<std::string> WriteSnapshotFile(const std::string& named, const uint8_t* bytes, size_t size) {
    const auto failure = [&named](int error) {
        return std::optional<std::string>("cannot write " + named + ": " + std::strerror(error));
    };
    std::string path = named;
    int error = 0;
    if (!followLinks(path, error)) return failure(error);

    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return failure(EISDIR);
    if (exists && S_ISCHR(status.st_mode)) {
        error = writeInPlace(path, bytes, size, false);
        return error != 0 ? failure(error) : std::nullopt;
    }
    if (exists && !S_ISREG(status.st_mode))
        return std::optional<std::string>("cannot write " + named + ": not a regular file or a character device");

    const std::string directory = directoryOf(path);
    if (exists && (status.st_nlink > 1 || ::access(directory.c_str(), W_OK) != 0)) {
        error = writeInPlace(path, bytes, size, true);
        return error != 0 ? failure(error) : std::nullopt;
    }

    // ".NAME.XXXXXX" within NAME_MAX: a long name lends only its start.
    const std::string name = nameOf(path);
    const size_t kept = std::min(name.size(), static_cast<size_t>(NAME_MAX) - 8);
    std::string temporary = directory + "/." + name.substr(0, kept) + ".XXXXXX";
    TemporaryGuard guard(temporary);
    // No stop signal between making the file and recording it as made.
    sigset_t stops;
    sigset_t before;
    sigemptyset(&stops);
    for (const int number : StopSignals) sigaddset(&stops, number);
    sigprocmask(SIG_BLOCK, &stops, &before);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    error = errno;
    if (fd >= 0) {
        std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
        guard.Exists(true);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) return failure(error);

    // The replaced file's mode and owner; a new one gets the usual permissions.
    mode_t mode = 0;
    if (exists) {
        mode = status.st_mode & 07777;
        (void)!::fchown(fd, status.st_uid, status.st_gid); // only where we may
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool done = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, size) && ::fsync(fd) == 0;
    error = errno;
    if (::close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    sigprocmask(SIG_BLOCK, &stops, &before);
    if (done && ::rename(temporary.c_str(), path.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) ::unlink(temporary.c_str());
    guard.Exists(false);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return done ? std::nullopt : failure(error);
}

std::optional<std::string> WriteSnapshotStandardOutput(const uint8_t* bytes, size_t size) {
    if (!writeAll(STDOUT_FILENO, bytes, size)) return std::string("cannot write standard output: ") + std::strerror(errno);
    return std::nullopt;
}
