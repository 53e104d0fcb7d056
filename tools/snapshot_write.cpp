// Writing the snapshot's picture: through links and descriptors, keeping
// mode, owner, attributes and links.
#include "tools/snapshot_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* TerminalRefused =
    "will not write a PNG to a terminal: redirect standard output, or give --out FILE.png";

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

// Every signal that can be held, held while it lives; the mask before
// comes back when it goes.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_{};
};

// ---- where the picture goes --------------------------------------------------------

// The descriptor a path names when its directory is this process's own
// descriptor directory (/proc/self/fd, /dev/fd, /proc/PID/fd, a thread's), or -1.
int descriptorNamed(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return -1;
    char resolved[PATH_MAX];
    if (::realpath(directoryOf(path).c_str(), resolved) == nullptr) return -1;
    const std::string directory = resolved;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const bool ours = directory == own + "/fd" ||
                      (directory.starts_with(own + "/task/") && directory.ends_with("/fd") &&
                       directory.find('/', own.size() + 6) == directory.size() - 3);
    return ours ? std::stoi(name) : -1;
}

struct Destination {
    std::string path;    // the final target of the links
    int descriptor = -1; // or the descriptor of ours the name stands for
};

// Follows a chain of symbolic links to its final target (the path itself
// when it is none; one that does not exist yet is where the picture goes),
// stopping at a name that stands for one of our descriptors. 0, or the error.
int resolve(const std::string& named, Destination& destination) {
    destination = Destination{named, -1};
    std::string& path = destination.path;
    for (int hops = 0; hops < 40; ++hops) {
        if ((destination.descriptor = descriptorNamed(path)) >= 0) return 0;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        if (static_cast<size_t>(length) >= target.size()) return ENAMETOOLONG;
        target.resize(static_cast<size_t>(length));
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
    return ELOOP;
}

std::optional<std::string> cannotWrite(const std::string& shown, int error) {
    return "cannot write " + shown + ": " + std::strerror(error);
}

// Whether a descriptor can take the picture: open now and when the tool
// started, open for writing, and not a terminal.
std::optional<std::string> refuseDescriptor(int fd, const std::string& shown, const SnapshotWriteOptions& options) {
    if (fd <= 2 && (options.closedAtStart >> fd & 1u) != 0) return cannotWrite(shown, EBADF);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return cannotWrite(shown, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) return cannotWrite(shown, EBADF);
    if (::isatty(fd) == 1) return std::string(TerminalRefused);
    return std::nullopt;
}

std::string shownName(const std::string& out) { return out == SnapshotStandardOutput ? "standard output" : out; }

// ---- keeping what a replaced file carries -------------------------------------------

struct Attribute {
    std::string name;
    std::string value;
};

// The file's extended attributes (its ACL among them), as many as we may read.
int readAttributes(const std::string& path, std::vector<Attribute>& attributes) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t length = ::llistxattr(path.c_str(), nullptr, 0);
        if (length < 0) return errno == ENOTSUP ? 0 : errno;
        std::string names(static_cast<size_t>(length), '\0');
        const ssize_t listed = ::llistxattr(path.c_str(), names.data(), names.size());
        if (listed < 0 && errno == ERANGE) continue; // grew in between
        if (listed < 0) return errno;
        names.resize(static_cast<size_t>(listed));
        attributes.clear();
        for (size_t at = 0; at < names.size();) {
            const std::string name = names.c_str() + at;
            at += name.size() + 1;
            std::string value;
            ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
            if (size >= 0) {
                value.resize(static_cast<size_t>(size));
                size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
            }
            if (size < 0 && errno == ENODATA) continue; // removed in between
            if (size < 0) return errno;
            value.resize(static_cast<size_t>(size));
            attributes.push_back({name, value});
        }
        return 0;
    }
    return EAGAIN;
}

// The user's own attributes and the ACL must come along; another
// namespace's (security., trusted.) only where we are allowed to set it, as
// cp -a does.
bool mustKeep(const std::string& name) { return name.starts_with("user.") || name.starts_with("system.posix_acl"); }

// Gives the new file the replaced one's owner (where we may), mode and
// attributes; a new name gets the usual permissions. 0, or the error and
// the attribute that could not be kept.
int takeOver(int fd, const struct stat* old, const std::vector<Attribute>& attributes, std::string& failedAttribute) {
    mode_t mode = 0;
    if (old != nullptr) {
        mode = old->st_mode & 07777;
        (void)!::fchown(fd, old->st_uid, old->st_gid); // only where we may
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return errno;
    for (const Attribute& attribute : attributes) {
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) == 0) continue;
        if (!mustKeep(attribute.name) && (errno == EPERM || errno == ENOTSUP || errno == EACCES)) continue;
        failedAttribute = attribute.name;
        return errno;
    }
    return 0;
}

// ---- the named temporary, removed by any signal that ends the process --------------

char temporaryPath[PATH_MAX + 1] = {};
volatile std::sig_atomic_t temporaryExists = 0;

void removeTemporaryAndStop(int number) {
    if (temporaryExists) ::unlink(temporaryPath);
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// Whether the signal's default action ends the process (and it can be caught).
bool endsTheProcess(int number) {
    switch (number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
        return false;
    default:
        return true;
    }
}

// Removes the named temporary, while it exists, on every signal whose
// default ends the process (the real-time ones too).
class TemporaryGuard {
public:
    explicit TemporaryGuard(const std::string& path) {
        const size_t length = std::min(path.size(), sizeof temporaryPath - 1);
        std::memcpy(temporaryPath, path.data(), length);
        temporaryPath[length] = '\0';
        struct sigaction action {};
        action.sa_handler = &removeTemporaryAndStop;
        sigfillset(&action.sa_mask); // one handler at a time
        for (int number = 1; number < NSIG; ++number) {
            if (!endsTheProcess(number) || sigaction(number, nullptr, &previous_[number]) != 0) continue;
            // A signal the caller ignores stays ignored; one the caller
            // handles is the caller's own business.
            if (previous_[number].sa_handler != SIG_DFL) continue;
            installed_[number] = sigaction(number, &action, nullptr) == 0;
        }
    }
    void Exists(bool exists) { temporaryExists = exists ? 1 : 0; }
    ~TemporaryGuard() {
        temporaryExists = 0;
        for (int number = 1; number < NSIG; ++number)
            if (installed_[number]) sigaction(number, &previous_[number], nullptr);
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

private:
    struct sigaction previous_[NSIG] {};
    bool installed_[NSIG] = {};
};

// The temporary's name beside the picture: ".NAME." and `more` characters
// after it, within NAME_MAX, a long name lending only its start.
std::string temporaryPrefix(const std::string& path, size_t more) {
    const std::string name = nameOf(path);
    const size_t kept = std::min(name.size(), static_cast<size_t>(NAME_MAX) - 2 - more);
    return directoryOf(path) + "/." + name.substr(0, kept) + ".";
}

// mkostemp's six characters; the unnamed file's process number (six digits
// at most), a dot and its attempt (two digits at most).
constexpr size_t NamedSuffix = 6;
constexpr size_t UnnamedSuffix = 9;

// Writes the picture to a named temporary and renames it over the path.
int replaceThroughNamedTemporary(const std::string& path, const uint8_t* bytes, size_t size, const struct stat* old,
                                 const std::vector<Attribute>& attributes, const SnapshotWriteOptions& options,
                                 std::string& failedAttribute) {
    std::string temporary = temporaryPrefix(path, NamedSuffix) + "XXXXXX";
    TemporaryGuard guard(temporary);
    int fd = -1;
    int error = 0;
    {
        // No signal between making the file and recording it as made.
        HeldSignals held;
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        error = errno;
        if (fd >= 0) {
            std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
            guard.Exists(true);
        }
    }
    if (fd < 0) return error;
    error = takeOver(fd, old, attributes, failedAttribute);
    if (error == 0 && !(writeAll(fd, bytes, size) && ::fsync(fd) == 0)) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && options.whileTemporaryNamed != nullptr) options.whileTemporaryNamed();
    HeldSignals held;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    guard.Exists(false);
    return error;
}

// ---- the unnamed temporary -----------------------------------------------------------

// Whether unnamed files can be given a name here: through /proc's link to
// the descriptor, which needs no privilege.
std::string descriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the written unnamed file the path's name: directly where the path
// is new, else under a temporary name renamed over the path at once.
int nameUnnamed(int fd, const std::string& path, bool replacing) {
    const std::string link = descriptorLink(fd);
    HeldSignals held; // nothing that can be held ends us with the name made and not yet renamed
    if (!replacing) {
        if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    const std::string prefix = temporaryPrefix(path, UnnamedSuffix) + std::to_string(::getpid() % 1000000) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = prefix + std::to_string(attempt);
        if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (::rename(temporary.c_str(), path.c_str()) == 0) return 0;
        const int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    return EEXIST;
}

// Replaces (or makes) the regular file at path with the picture, through an
// unnamed temporary where the file system has them.
int replace(const std::string& path, const uint8_t* bytes, size_t size, const struct stat* old,
            const SnapshotWriteOptions& options, std::string& failedAttribute) {
    std::vector<Attribute> attributes;
    if (old != nullptr)
        if (const int error = readAttributes(path, attributes); error != 0) return error;
    const bool unnamed = options.unnamedTemporary && ::access("/proc/self/fd", X_OK) == 0;
    const int fd = unnamed ? ::open(directoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd < 0 && unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    if (fd < 0)
        return replaceThroughNamedTemporary(path, bytes, size, old, attributes, options, failedAttribute);
    int error = takeOver(fd, old, attributes, failedAttribute);
    if (error == 0 && !(writeAll(fd, bytes, size) && ::fsync(fd) == 0)) error = errno;
    if (error == 0) error = nameUnnamed(fd, path, old != nullptr);
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// ---- in place --------------------------------------------------------------------

// Overwrites a regular file in place: room first, so that running out of it
// changes nothing; every write, the new length and the sync checked.
int writeInPlace(const std::string& path, const uint8_t* bytes, size_t size) {
    HeldSignals held;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat before {};
    int error = ::fstat(fd, &before) == 0 ? 0 : errno;
    if (error == 0 && size > 0) {
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (error == EOPNOTSUPP || error == ENOSYS) error = 0; // nowhere to ask: written as it comes
        if (error != 0) {
            // What a failed allocation may have added to the end goes again.
            struct stat after {};
            if (::fstat(fd, &after) == 0 && after.st_size > before.st_size)
                (void)!::ftruncate(fd, before.st_size);
        }
    }
    if (error == 0 &&
        !(writeAll(fd, bytes, size) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0))
        error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A character device, as it is; a terminal refused.
std::optional<std::string> writeDevice(const std::string& path, const std::string& shown, const uint8_t* bytes,
                                       size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return cannotWrite(shown, errno);
    if (::isatty(fd) == 1) {
        ::close(fd);
        return std::string(TerminalRefused);
    }
    int error = writeAll(fd, bytes, size) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error != 0 ? cannotWrite(shown, error) : std::nullopt;
}

std::optional<std::string> writeFile(const std::string& named, const std::string& path, const uint8_t* bytes,
                                     size_t size, const SnapshotWriteOptions& options) {
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return cannotWrite(named, EISDIR);
    if (exists && S_ISCHR(status.st_mode)) return writeDevice(path, named, bytes, size);
    if (exists && !S_ISREG(status.st_mode))
        return "cannot write " + named + ": not a regular file or a character device";

    std::string failedAttribute;
    int error = 0;
    if (!exists) {
        error = replace(path, bytes, size, nullptr, options, failedAttribute);
    } else if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        // Only what the user could open for writing is replaced.
        error = errno;
    } else if (status.st_nlink > 1 || ::faccessat(AT_FDCWD, directoryOf(path).c_str(), W_OK, AT_EACCESS) != 0) {
        error = writeInPlace(path, bytes, size);
    } else {
        error = replace(path, bytes, size, &status, options, failedAttribute);
    }
    if (error != 0 && !failedAttribute.empty())
        return "cannot write " + named + ": cannot keep its extended attribute " + failedAttribute + ": " +
               std::strerror(error);
    return error != 0 ? cannotWrite(named, error) : std::nullopt;
}

} // namespace

std::optional<std::string> RefuseSnapshotDestination(const std::string& out, const SnapshotWriteOptions& options) {
    if (out == SnapshotStandardOutput) return refuseDescriptor(STDOUT_FILENO, shownName(out), options);
    Destination destination;
    if (resolve(out, destination) != 0) return std::nullopt; // the write says why
    if (destination.descriptor >= 0) return refuseDescriptor(destination.descriptor, out, options);
    struct stat status {};
    if (::stat(destination.path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
    const int fd = ::open(destination.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal ? std::optional<std::string>(TerminalRefused) : std::nullopt;
}

std::optional<std::string> WriteSnapshot(const std::string& out, const uint8_t* bytes, size_t size,
                                         const SnapshotWriteOptions& options) {
    const std::string shown = shownName(out);
    Destination destination;
    if (out == SnapshotStandardOutput) {
        destination.descriptor = STDOUT_FILENO;
    } else if (const int error = resolve(out, destination); error != 0) {
        return cannotWrite(shown, error);
    }
    if (destination.descriptor < 0) return writeFile(shown, destination.path, bytes, size, options);
    if (auto refused = refuseDescriptor(destination.descriptor, shown, options)) return refused;
    if (!writeAll(destination.descriptor, bytes, size)) return cannotWrite(shown, errno);
    return std::nullopt;
}
