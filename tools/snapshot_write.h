// Writing the snapshot's picture where the user named, keeping what it
// replaces.
//
//   - "-" is standard output. A name that is one of this process's own
//     descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, whatever links
//     lead there) is written the same way, through that descriptor: a pipe
//     gets the bytes, an appending descriptor is appended to, a terminal is
//     refused, and one that was closed when the tool started is "Bad file
//     descriptor" (the tool opens /dev/null on it, so that nothing else
//     takes its number).
//   - A symbolic link is written through: the picture goes to the link's
//     final target (made if missing), the link stays a link.
//   - A regular file is replaced only where the user could open it for
//     writing, as cp does; a read-only one is refused.
//   - A new file, or a regular file with one link in a directory we may
//     write, is written to a temporary file beside it, synced, and put in its
//     place only when whole, so a failed write never leaves a truncated
//     picture; the replaced file's mode, owner (where allowed), extended
//     attributes and ACL are kept. The temporary has no name while it is
//     written (O_TMPFILE), so that whatever ends the process, SIGKILL
//     included, leaves nothing behind; it is linked under a name, with every
//     signal that can be held held, only to be renamed over the picture at
//     once. Where the file system has no unnamed files, it is made under a
//     name (".NAME.XXXXXX", within NAME_MAX for any legal name) that every
//     signal whose default ends the process removes before it does.
//   - A regular file with other hard links, or in a directory we cannot
//     write, is written in place so that its links and its place stay: room
//     for the new picture is made first (posix_fallocate), so a full file
//     system or a size limit leaves the old picture as it was, and no signal
//     that can be held lands half way through.
//   - A character device (/dev/null) is written as it is; a terminal is
//     refused.
//   - Anything else (a named FIFO, a socket, a directory) is refused: a FIFO
//     with no reader would block for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// "--out -": standard output.
inline constexpr const char* SnapshotStandardOutput = "-";

struct SnapshotWriteOptions {
    // Which of descriptors 0, 1 and 2 were closed when the tool started (the
    // bits OpenClosedStandardDescriptors returns).
    unsigned closedAtStart = 0;
    // False makes the named temporary even where unnamed ones exist, for the
    // file systems that have none; tests take that way on purpose.
    bool unnamedTemporary = true;
    // Called once the named temporary holds the picture, before it is put in
    // place; a test ends the process there.
    void (*whileTemporaryNamed)() = nullptr;
};

// Why the picture cannot go where `out` names, when that is known before
// any work is done: a terminal, or a descriptor that is closed. Nothing
// otherwise (the write itself reports the rest).
std::optional<std::string> RefuseSnapshotDestination(const std::string& out, const SnapshotWriteOptions& options);

// Nothing when written; otherwise the one line's text ("cannot write OUT: why").
std::optional<std::string> WriteSnapshot(const std::string& out, const uint8_t* bytes, size_t size,
                                         const SnapshotWriteOptions& options);
